/*
 * Checks the predefined encoding tables, the conversions between codes and Unicode, and the
 * reading of a font's Encoding entry. The table tests look up single codes whose answers are fixed
 * by the encodings. The last test runs ReadFontEncoding on combinations of font kind, flags and
 * starting base, then passes the names it filled to CharNameOf, which turns to the base encoding
 * where no name was given.
 */
#include "core/pdf/font/font_encoding.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_object.h"

namespace {

TEST(FontEncodingTest, PredefinedTablesHoldTheReferenceEncodings) {
  struct Case {
    // A row can have a Unicode value and still a null name, as code 0x05 of kEncodingPdfDoc does;
    // the two lookups are independent.
    int32_t id;
    uint32_t code;
    uint16_t unicode;
    const char* name;
  } cases[] = {
      {kEncodingWinAnsi, 0x80, 0x20AC, "Euro"},      {kEncodingWinAnsi, 0x7F, 0x2022, "bullet"},
      {kEncodingWinAnsi, 0xA0, 0x0020, "space"},     {kEncodingWinAnsi, 0xAD, 0x002D, "hyphen"},
      {kEncodingWinAnsi, 0x1F, 0, nullptr},          {kEncodingMacRoman, 0x80, 0x00C4, "Adieresis"},
      {kEncodingMacExpert, 0x61, 0xF761, "Asmall"},  {kEncodingStandard, 0x27, 0x2019, "quoteright"},
      {kEncodingAdobeSymbol, 0x61, 0x03B1, "alpha"}, {kEncodingZapfDingbats, 0x21, 0x2701, "a1"},
      {kEncodingPdfDoc, 0x05, 0x0005, nullptr},      {kEncodingPdfDoc, 0x18, 0x02D8, "breve"},
      {kEncodingPdfDoc, 0xAD, 0, nullptr},           {kEncodingMsSymbol, 0x60, 0x203E, nullptr},
      {kEncodingMsSymbol, 0xA0, 0, nullptr},         {kEncodingMsSymbol, 0x61, 0x03B1, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PredefinedEncodingTable(c.id)[c.code], c.unicode) << c.id << " " << c.code;
    const char* name = GlyphNameInEncoding(c.id, c.code);
    if (c.name)
      EXPECT_STREQ(name, c.name) << c.id << " " << c.code;
    else
      EXPECT_EQ(name, nullptr) << c.id << " " << c.code;
  }
  // The ids 0 and 9 have no table, so a caller must check for null before indexing.
  EXPECT_EQ(PredefinedEncodingTable(0), nullptr);
  EXPECT_EQ(PredefinedEncodingTable(9), nullptr);
}

TEST(FontEncodingTest, CharsetTagsConvertCodesAndUnicode) {
  // 0x180 is cut to its low byte 0x80, which is 0x00C4 in the Mac Roman table.
  EXPECT_EQ(UnicodeInCharset(kCharsetTagAppleRoman, 0x180), 0x00C4u);  // low byte only
  EXPECT_EQ(UnicodeInCharset(kCharsetTagUnicode, 0x4E2D), 0x4E2Du);
  EXPECT_EQ(UnicodeInCharset(kCharsetTagMsSymbol, 0x61), 0u);  // from Unicode only
  EXPECT_EQ(CodeInCharset(kCharsetTagMsSymbol, 0x03B1), 0x61u);
  EXPECT_EQ(CodeInCharset(kCharsetTagLatin1, 0x20AC), 0x80u);
  EXPECT_EQ(CodeInCharset(kCharsetTagLatin1, 0x4E2D), 0u);
  // The 9 is a marker: a name that is not recognized must leave the caller's value unchanged.
  int32_t id = 9;
  EXPECT_FALSE(EncodingIdFromName("StandardEncoding", id));
  EXPECT_EQ(id, 9);
  EXPECT_TRUE(EncodingIdFromName("PDFDocEncoding", id));
  EXPECT_EQ(id, kEncodingPdfDoc);
}

TEST(FontEncodingTest, TablesCompareAndFindCodes) {
  RIRE_EncodingTable standard(kEncodingStandard);
  EXPECT_TRUE(standard.IsIdentical(RIRE_EncodingTable(kEncodingStandard)));
  EXPECT_FALSE(standard.IsIdentical(RIRE_EncodingTable(kEncodingWinAnsi)));
  EXPECT_EQ(standard.CodeOf(0x0041), 0x41u);
  // A missing character gives 0xFFFFFFFF and not 0, since 0 could be a real code.
  EXPECT_EQ(standard.CodeOf(0x4E2D), 0xFFFFFFFFu);
  EXPECT_EQ(RIRE_EncodingTable().UnicodeOf(0x41), 0);
}

// The base encoding and Differences names a font's Encoding entry gives, from the base the
// font's loader set before.
TEST(FontEncodingTest, EncodingEntriesSetBaseAndDifferences) {
  RIRE_Object* macExpert = RIRE_Name::Create("MacExpertEncoding");
  RIRE_Object* winAnsi = RIRE_Name::Create("WinAnsiEncoding");
  RIRE_Dictionary* withDifferences = RIRE_Dictionary::Create();
  RIRE_Array* differences = RIRE_Array::Create();
  // A number sets the current code and each name after it takes the next one, so A goes to 65 and
  // B to 66. The codes 300 and -1 lie outside the 256 names, so C and D must be dropped and not
  // written past the array.
  differences->AppendInteger(65);
  differences->AppendName("A");
  differences->AppendName("B");
  differences->AppendInteger(300);
  differences->AppendName("C");
  differences->AppendInteger(-1);
  differences->AppendName("D");
  // The array now belongs to the dictionary, so releasing the dictionary at the end covers both.
  withDifferences->SetAt("Differences", differences);
  // baseIn is what the loader had chosen before the entry was read. MacExpertEncoding is refused
  // for the TrueType row, which ends in WinAnsi, and accepted for the other kind. Differences
  // without a base encoding start from Standard when the font is not embedded and from the
  // built-in encoding when it is.
  struct Case {
    const char* font;
    bool trueType;
    bool embedded;
    uint32_t flags;
    RIRE_Object* encoding;
    int32_t baseIn;
    int32_t baseOut;
  } cases[] = {
      {"Arial", true, true, kFontFlagNonSymbolic, macExpert, kEncodingBuiltin, kEncodingWinAnsi},
      {"Foo", false, true, kFontFlagNonSymbolic, macExpert, kEncodingBuiltin, kEncodingMacExpert},
      {"ZapfDingbats", false, false, kFontFlagSymbolic, winAnsi, kEncodingZapfDingbats,
       kEncodingZapfDingbats},
      {"ZapfDingbats", false, false, kFontFlagSymbolic, winAnsi, kEncodingBuiltin, kEncodingZapfDingbats},
      {"Symbol", false, false, kFontFlagSymbolic, nullptr, kEncodingBuiltin, kEncodingAdobeSymbol},
      {"Symbol", true, false, kFontFlagSymbolic, nullptr, kEncodingBuiltin, kEncodingMsSymbol},
      {"Foo", false, false, kFontFlagNonSymbolic, nullptr, kEncodingBuiltin, kEncodingWinAnsi},
      {"Foo", false, true, kFontFlagSymbolic, nullptr, kEncodingBuiltin, kEncodingBuiltin},
      {"Foo", false, false, kFontFlagSymbolic, withDifferences, kEncodingBuiltin, kEncodingStandard},
      {"Foo", false, true, kFontFlagSymbolic, withDifferences, kEncodingBuiltin, kEncodingBuiltin},
  };
  for (const Case& c : cases) {
    RIRE_FontEncodingRequest request;
    request.baseFontName = c.font;
    request.flags = c.flags;
    request.embedded = c.embedded;
    request.trueType = c.trueType;
    int32_t base = c.baseIn;
    // Fresh names for each case, so one row cannot pass on what an earlier row wrote.
    std::vector<CQV_ByteString> names(256);
    bool hasNames = false;
    ReadFontEncoding(c.encoding, request, base, names.data(), hasNames);
    EXPECT_EQ(base, c.baseOut) << c.font << " " << c.trueType << " " << c.embedded;
    EXPECT_EQ(hasNames, c.encoding == withDifferences);
    if (hasNames) {
      EXPECT_TRUE(names[65].Equal("A"));
      EXPECT_TRUE(names[66].Equal("B"));
      EXPECT_TRUE(names[67].IsEmpty());
      EXPECT_STREQ(CharNameOf(kEncodingStandard, names.data(), 66), "B");
      // No name was given for 67, so the base answers with its own C; the C of the Differences
      // array was dropped at 300. The next line asks for a code beyond 255 and gets null.
      EXPECT_STREQ(CharNameOf(kEncodingStandard, names.data(), 67), "C");  // from the base
      EXPECT_EQ(CharNameOf(kEncodingStandard, names.data(), 300), nullptr);
    }
  }
  RIRE_Object::Release(macExpert);
  RIRE_Object::Release(winAnsi);
  RIRE_Object::Release(withDifferences);
}

}  // namespace
