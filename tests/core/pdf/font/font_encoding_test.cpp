#include "core/pdf/font/font_encoding.h"

#include <gtest/gtest.h>

namespace {

TEST(FontEncodingTest, PredefinedTablesHoldTheReferenceEncodings) {
  struct Case {
    int32_t id;
    uint32_t code;
    uint16_t unicode;
    const char* name;
  } cases[] = {
      {kEncodingWinAnsi, 0x80, 0x20AC, "Euro"},       {kEncodingWinAnsi, 0x7F, 0x2022, "bullet"},
      {kEncodingWinAnsi, 0xA0, 0x0020, "space"},      {kEncodingWinAnsi, 0xAD, 0x002D, "hyphen"},
      {kEncodingWinAnsi, 0x1F, 0, nullptr},           {kEncodingMacRoman, 0x80, 0x00C4, "Adieresis"},
      {kEncodingMacExpert, 0x61, 0xF761, "Asmall"},   {kEncodingStandard, 0x27, 0x2019, "quoteright"},
      {kEncodingAdobeSymbol, 0x61, 0x03B1, "alpha"},  {kEncodingZapfDingbats, 0x21, 0x2701, "a1"},
      {kEncodingPdfDoc, 0x05, 0x0005, nullptr},       {kEncodingPdfDoc, 0x18, 0x02D8, "breve"},
      {kEncodingPdfDoc, 0xAD, 0, nullptr},            {kEncodingMsSymbol, 0x60, 0x203E, nullptr},
      {kEncodingMsSymbol, 0xA0, 0, nullptr},          {kEncodingMsSymbol, 0x61, 0x03B1, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PredefinedEncodingTable(c.id)[c.code], c.unicode) << c.id << " " << c.code;
    const char* name = GlyphNameInEncoding(c.id, c.code);
    if (c.name)
      EXPECT_STREQ(name, c.name) << c.id << " " << c.code;
    else
      EXPECT_EQ(name, nullptr) << c.id << " " << c.code;
  }
  EXPECT_EQ(PredefinedEncodingTable(0), nullptr);
  EXPECT_EQ(PredefinedEncodingTable(9), nullptr);
}

TEST(FontEncodingTest, CharsetTagsConvertCodesAndUnicode) {
  EXPECT_EQ(UnicodeInCharset(kCharsetTagAppleRoman, 0x180), 0x00C4u);  // low byte only
  EXPECT_EQ(UnicodeInCharset(kCharsetTagUnicode, 0x4E2D), 0x4E2Du);
  EXPECT_EQ(UnicodeInCharset(kCharsetTagMsSymbol, 0x61), 0u);  // from Unicode only
  EXPECT_EQ(CodeInCharset(kCharsetTagMsSymbol, 0x03B1), 0x61u);
  EXPECT_EQ(CodeInCharset(kCharsetTagLatin1, 0x20AC), 0x80u);
  EXPECT_EQ(CodeInCharset(kCharsetTagLatin1, 0x4E2D), 0u);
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
  EXPECT_EQ(standard.CodeOf(0x4E2D), 0xFFFFFFFFu);
  EXPECT_EQ(RIRE_EncodingTable().UnicodeOf(0x41), 0);
}

}  // namespace
