// The Unicode that our CMaps, ToUnicode maps and encodings give for the codes a page shows,
// held against what pdftotext -raw (poppler-utils) extracts from the same file. Each fixture is
// one page with one font showing one string; the fonts are not embedded (text extraction reads
// no font program).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/font/cmap_table.h"
#include "core/pdf/font/font_encoding.h"
#include "core/pdf/font/unicode_map.h"
#include "core/runtime/file_stream.h"
#include "platform/win32/utf16.h"
#include "tests/core/pdf/document/pdf_document_test_support.h"
#include "tests/core/pdf/font/font_test_support.h"

namespace {

// Builds a one-page PDF for each fixture, decodes the shown bytes with the program's own tables
// and expects the text pdftotext prints for that file. Fixtures supplies the font objects and
// ObjectEight the one extra stream two of them need; the test writes the file, runs the tool,
// parses the same file and hands font object 5 to OurText. OurText repeats the order of lookup for
// simple and composite fonts on UTF-16 text, which is turned into UTF-8 here because the tool
// prints UTF-8.
std::string Utf8(const std::u16string& text) {
  return KtwUtf16ToUtf8(text);
}

struct Fixture {
  // Also the key by which ObjectEight picks its stream, so a title changed here has to change
  // there too.
  const char* title;
  std::string font;    // object 5
  std::string extra6;  // object 6 (ToUnicode, descendant or CMap), when given
  std::string extra7;  // object 7, when given
  std::string shown;   // the bytes of the shown string
};

// Opens a ToUnicode CMap and leaves it open: the codespace and bf sections go between this and
// kToUnicodeTail, which closes it.
const char kToUnicodeHead[] =
    "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Test-UCS def /CMapType 2 def\n";
const char kToUnicodeTail[] = "endcmap CMapName currentdict /CMap defineresource pop end end\n";

// Strings holding zero bytes are built with an explicit length, since a plain literal would end at
// the first zero. In the TrueType case the range sends 41 and 42 to 0078 and 0079 and the single
// entry sends 43 to two letters, so "ABC" reads "xyff". The 90ms-RKSJ-H string mixes five two-byte
// codes with a final one-byte 41, so it also checks where codes are split.
std::vector<Fixture> Fixtures() {
  const std::string cidJapan1 =
      "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /KozMinPr6N-Regular "
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 6 >> /FontDescriptor 7 0 R >>";
  const std::string descriptor =
      "<< /Type /FontDescriptor /FontName /KozMinPr6N-Regular /Flags 4 /FontBBox [0 -100 1000 900] "
      "/ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 700 /StemV 80 >>";
  return {
      {"Type 1, WinAnsiEncoding",
       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>", "", "",
       "Caf\xE9 \x80\x93ok\x94\xA9"},
      {"Type 1, MacRomanEncoding base",
       "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding << /BaseEncoding /MacRomanEncoding "
       ">> >>",
       "", "", "x\x80\x8E\xA5\xD0"},
      {"Type 1 Symbol, built-in encoding", "<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>", "", "",
       "abgW"},
      {"TrueType with a ToUnicode map",
       "<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FirstChar 65 /LastChar 67 /Widths [500 500 500] "
       "/Encoding /WinAnsiEncoding /ToUnicode 6 0 R >>",
       FontTestStream(
           "", std::string(kToUnicodeHead) +
                   "1 begincodespacerange <00> <FF> endcodespacerange\n"
                   "1 beginbfrange <41> <42> <0078> endbfrange 1 beginbfchar <43> <00660066> endbfchar\n" +
                   kToUnicodeTail),
       "", "ABC"},
      {"Type 0 Identity-H with a ToUnicode map",
       "<< /Type /Font /Subtype /Type0 /BaseFont /KozMinPr6N-Regular /Encoding /Identity-H "
       "/DescendantFonts [6 0 R] /ToUnicode 8 0 R >>",
       cidJapan1, descriptor, std::string("\x00\x01\x00\x02\x00\x03\x01\x00", 8)},
      {"Type 0 90ms-RKSJ-H",
       "<< /Type /Font /Subtype /Type0 /BaseFont /KozMinPr6N-Regular-90ms-RKSJ-H "
       "/Encoding /90ms-RKSJ-H /DescendantFonts [6 0 R] >>",
       cidJapan1, descriptor, "\x82\xA0\x82\xA2\x88\x9F\x8E\x9A\x81\x41\x41"},
      {"Type 0 UniGB-UCS2-H",
       "<< /Type /Font /Subtype /Type0 /BaseFont /STSong-Light-UniGB-UCS2-H /Encoding /UniGB-UCS2-H "
       "/DescendantFonts [6 0 R] >>",
       "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /STSong-Light "
       "/CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) /Supplement 4 >> /FontDescriptor 7 0 R >>",
       descriptor, std::string("\x4E\x2D\x65\x87\x00\x41", 6)},
      {"Type 0 with an embedded CMap",
       "<< /Type /Font /Subtype /Type0 /BaseFont /KozMinPr6N-Regular /Encoding 8 0 R /DescendantFonts [6 0 "
       "R] >>",
       cidJapan1, descriptor, "\x41\x81\x40\x42"},
  };
}

// In the Identity-H fixture a range target of two characters counts up in its last one: 0002 gives
// 6587 0041 and 0003 gives 6587 0042. Code 0100 gives a surrogate pair, one character in two
// UTF-16 units. In the embedded CMap the codespace splits 41 81 40 42 into 41, 8140 and 42, and
// the range starting at CID 1 for 20 sends 41 to CID 1 + 0x21 = 34.
std::string ObjectEight(const Fixture& fixture) {
  if (std::string(fixture.title) == "Type 0 Identity-H with a ToUnicode map")
    return FontTestStream("", std::string(kToUnicodeHead) +
                                  "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                                  "2 beginbfchar <0001> <4E2D> <0100> <D835DC9C> endbfchar\n"
                                  "1 beginbfrange <0002> <0003> <65870041> endbfrange\n" +
                                  kToUnicodeTail);
  if (std::string(fixture.title) == "Type 0 with an embedded CMap")
    return FontTestStream(
        "/Type /CMap /CMapName /Test-Mixed /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) "
        "/Supplement 6 >>",
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 6 >> def\n"
        "/CMapName /Test-Mixed def\n"
        "2 begincodespacerange <00> <80> <8140> <9FFC> endcodespacerange\n"
        "1 begincidrange <20> <7E> 1 endcidrange\n"
        "1 begincidchar <8140> 843 endcidchar\n"
        "endcmap CMapName currentdict /CMap defineresource pop end end\n");
  // The other fixtures do not refer to object 8, so a null object fills the number.
  return "null";
}

// What our tables say the shown bytes stand for, the way the font kinds combine them.
std::u16string OurText(RIRE_CMapRegistry* registry, RIRE_Dictionary* font, const std::string& shown) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(shown.data());
  const int32_t size = static_cast<int32_t>(shown.size());
  std::u16string text;
  const bool composite = font->GetString("Subtype").Equal("Type0");
  std::unique_ptr<RIRE_UnicodeMap> toUnicode;
  // Without a ToUnicode entry the pointer stays null, and both branches below go straight to their
  // own tables.
  if (RIRE_Object* stream = font->GetResolvedItem("ToUnicode")) {
    toUnicode.reset(new RIRE_UnicodeMap);
    toUnicode->Load(stream, composite, registry);
  }
  auto append = [&text](const CQV_WideString& s) {
    text.append(s.c_str(), static_cast<size_t>(s.GetLength()));
  };
  if (composite) {
    RIRE_CMapTable* cmap = nullptr;
    std::unique_ptr<RIRE_CMapTable> own;
    RIRE_Object* encoding = font->GetResolvedItem("Encoding");
    if (encoding->GetType() == kPDFObjName) {
      cmap = registry->GetCMap(encoding->GetString().AsView(), false);
    } else {
      // cmap is a bare pointer in both cases: the registry supplies a CMap given by name, while
      // one embedded as a stream is held by own, which therefore has to live as long as the loop.
      own.reset(new RIRE_CMapTable);
      own->LoadEmbedded(encoding);
      cmap = own.get();
    }
    RIRE_Dictionary* descendant = font->GetArray("DescendantFonts")->GetDict(0);
    int32_t charset = cmap->GetCharset();
    // A CMap that names no character collection leaves the choice to the descendant font: its
    // Ordering, such as Japan1, picks the table from CID to Unicode.
    if (charset == kCharsetNone)
      charset =
          CharsetFromCollectionName(descendant->GetDict("CIDSystemInfo")->GetString("Ordering").AsView());
    RIRE_CIDUnicodeTable* cidTable = registry->GetCIDUnicodeTable(charset, false);
    int32_t offset = 0;
    while (offset < size) {
      // NextCode has to move offset on by the bytes it used, one or more depending on the CMap;
      // nothing else advances the loop.
      const uint32_t code = cmap->NextCode(bytes, size, offset);
      if (toUnicode) {
        const CQV_WideString mapped = toUnicode->Lookup(code);
        // An empty result means ToUnicode has no entry for this code, so the code falls through to
        // the CMap instead of vanishing from the text.
        if (!mapped.IsEmpty()) {
          append(mapped);
          continue;
        }
      }
      // In a CMap with Unicode coding the code is already the character: 4E 2D is U+4E2D. Other
      // codes go through their CID, and add nothing when no table is loaded.
      if (cmap->GetCoding() == kCMapCodingUCS2 || cmap->GetCoding() == kCMapCodingUTF16)
        text += static_cast<char16_t>(code);
      else if (cidTable && cidTable->IsLoaded())
        text += static_cast<char16_t>(cidTable->UnicodeFromCID(cmap->CIDFromCode(code)));
    }
    return text;
  }
  // Simple fonts: the standard 14 names give their flags, Symbol its own encoding.
  const CQV_ByteString baseFont = font->GetString("BaseFont");
  int32_t baseId = kEncodingBuiltin;
  uint32_t flags = kFontFlagNonSymbolic;
  if (baseFont.Equal("Symbol")) {
    flags = kFontFlagSymbolic;
    baseId = kEncodingAdobeSymbol;
  } else {
    baseId = kEncodingStandard;
  }
  RIRE_FontEncodingRequest request;
  request.baseFontName = baseFont.AsView();
  request.flags = flags;
  request.trueType = font->GetString("Subtype").Equal("TrueType");
  std::vector<CQV_ByteString> names(256);
  bool hasNames = false;
  // The table below is built from baseId after this call, because the Encoding entry can replace
  // the default chosen above. Symbol has no Encoding here and keeps its own. The names are not
  // used for the text, which suits these fixtures since none of the simple fonts has Differences.
  ReadFontEncoding(font->GetResolvedItem("Encoding"), request, baseId, names.data(), hasNames);
  const RIRE_EncodingTable table(baseId);
  for (int32_t i = 0; i < size; ++i) {
    if (toUnicode) {
      // A simple font takes each byte as one code, and ToUnicode again comes before the encoding.
      const CQV_WideString mapped = toUnicode->Lookup(bytes[i]);
      if (!mapped.IsEmpty()) {
        append(mapped);
        continue;
      }
    }
    text += static_cast<char16_t>(table.UnicodeOf(bytes[i]));
  }
  return text;
}

using ShownTextOracleTest = FontEngineTest;

// An ASSERT ends the whole test at the first file that does not parse, while a text that differs
// is reported under its title and the next fixture still runs.
TEST_F(ShownTextOracleTest, UnicodeOfShownCodesEqualsPdftotext) {
  if (RunTestCommand("command -v pdftotext").empty()) FAIL() << "pdftotext missing: install poppler-utils";
  TestTempFolder folder;
  for (const Fixture& fixture : Fixtures()) {
    std::map<int, std::string> objects;
    objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    objects[3] =
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 100] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 4 0 R >>";
    objects[4] = FontTestStream("", "BT /F1 12 Tf 10 50 Td <" + FontTestHex(fixture.shown) + "> Tj ET");
    objects[5] = fixture.font;
    // Objects 6 and 7 are left out when the fixture gives none.
    if (!fixture.extra6.empty()) objects[6] = fixture.extra6;
    if (!fixture.extra7.empty()) objects[7] = fixture.extra7;
    objects[8] = ObjectEight(fixture);
    std::string bytes = BuildTestPdf(objects, "/Root 1 0 R", "%PDF-1.7\n");
    // Each fixture overwrites the same file, so the parser of the one before is closed at the end
    // of its round.
    const std::string path = folder.File("font.pdf");
    WriteTestFile(path, bytes);
    // pdftotext ends lines with a newline and the page with a form feed; both are cut because
    // OurText yields only the characters shown.
    std::string expected = RunTestCommand("pdftotext -q -raw -enc UTF-8 " + path + " -");
    while (!expected.empty() && (expected.back() == '\n' || expected.back() == '\f')) expected.pop_back();

    RIRE_Parser parser;
    ASSERT_EQ(parser.StartParse(CreateFileRead(path.c_str()), false, true), 0) << fixture.title;
    RIRE_Dictionary* font = parser.GetDocument()->GetObjectByNumber(5)->GetDict();
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(Utf8(OurText(registry, font, fixture.shown)), expected) << fixture.title;
    // Two empty strings would compare equal, so the tool must have found some text.
    EXPECT_FALSE(expected.empty()) << fixture.title;
    parser.CloseParser();
  }
}

}  // namespace
