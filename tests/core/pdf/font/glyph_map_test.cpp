// Which glyph each code of a font draws, held against the font programs as fontTools reads them
// (glyph ids by name, advances from hmtx), mupdf's reading of the same page (mutool trace) and
// poppler's text (pdftotext -raw): the all-cap rule, TrueType glyph names ("g57" and the other
// forms), symbol TrueType fonts with a (3, 0) charmap, CIDToGIDMap streams, and the Japan1 swap
// of the yen sign and the backslash.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/graphics/font/font.h"
#include "core/pdf/font/font.h"
#include "core/pdf/font/simple_font.h"
#include "tests/core/pdf/font/font_test_support.h"

namespace {

const char kType1File[] = "/usr/share/fonts/type1/urw-base35/C059-Roman.t1";
const char kTrueTypeFile[] = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
const char kCIDFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct ProgramGlyph {
  uint32_t id = 0;
  int advance = 0;  // thousandths of an em, rounded to the nearest
};

// fontTools' glyph id and advance of each glyph asked for: a glyph name, "#n" for glyph n, or
// "U+hex" for the glyph the font's Unicode charmap gives.
std::vector<ProgramGlyph> ProgramGlyphs(const std::string& file, const std::vector<std::string>& glyphs) {
  std::string command = std::string(kFontTestPython) +
                        " -c \"\nimport sys\nfrom fontTools.ttLib import TTFont\n"
                        "f=TTFont(sys.argv[1]); o=f.getGlyphOrder(); m=f['hmtx']; u=f['head'].unitsPerEm\n"
                        "c=f.getBestCmap() or {}\n"
                        "for a in sys.argv[2:]:\n"
                        "  n=o[int(a[1:])] if a[0]=='#' else c[int(a[2:],16)] if a[:2]=='U+' else a\n"
                        "  print(f.getGlyphID(n), int((u//2+m[n][0]*1000)/u))\" '" +
                        file + "'";
  for (const std::string& glyph : glyphs) command += " '" + glyph + "'";
  std::vector<ProgramGlyph> out;
  for (const std::string& line : FontTestLines(RunTestCommand(command))) {
    ProgramGlyph glyph;
    std::istringstream(line) >> glyph.id >> glyph.advance;
    out.push_back(glyph);
  }
  return out;
}

// The glyph names mupdf draws for the shown strings, in page order.
std::vector<std::string> MupdfGlyphNames(const std::string& path) {
  std::vector<std::string> names;
  for (const std::string& line : FontTestLines(RunTestCommand("mutool trace '" + path + "' 2>/dev/null"))) {
    const size_t at = line.find(" glyph=\"");
    if (at == std::string::npos) continue;
    const size_t start = at + 8;
    names.push_back(line.substr(start, line.find('"', start) - start));
  }
  return names;
}

std::string Descriptor(int flags, const std::string& fontFile = "") {
  return "<< /Type /FontDescriptor /FontName /F /Flags " + std::to_string(flags) +
         " /FontBBox [0 0 0 0] /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 " +
         fontFile + " >>";
}

class GlyphMapTest : public FontLoadingTest {
 protected:
  void SetUp() override {
    FontLoadingTest::SetUp();
    for (const char* tool : {"pdftotext", "mutool"})
      if (RunTestCommand(std::string("command -v ") + tool).empty())
        FAIL() << tool << " missing: install poppler-utils and mupdf-tools";
    if (RunTestCommand(std::string(kFontTestPython) + " -c 'import fontTools' && echo ok").empty())
      FAIL() << "install python3-fonttools";
  }
  // One line of content per font resource: /Fn shows the bytes given.
  static std::string Content(const std::vector<std::string>& shown) {
    std::string content;
    for (size_t i = 0; i < shown.size(); ++i)
      content += "BT /F" + std::to_string(i + 1) + " 12 Tf 20 " +
                 std::to_string(750 - 40 * static_cast<int>(i)) + " Td <" + FontTestHex(shown[i]) +
                 "> Tj ET\n";
    return content;
  }
  static std::string Resources(const std::vector<int>& objects) {
    std::string fonts;
    for (size_t i = 0; i < objects.size(); ++i)
      fonts += "/F" + std::to_string(i + 1) + " " + std::to_string(objects[i]) + " 0 R ";
    return fonts;
  }
  static CQV_ByteString Bytes(const std::string& text) {
    return CQV_ByteString(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
  }
  // The text of each shown string equals pdftotext's line for it.
  void ExpectTextOfPdftotext(RIRE_Document* document, const std::vector<int>& objects,
                             const std::vector<std::string>& shown) {
    const std::vector<std::string> text =
        FontTestLines(RunTestCommand("pdftotext -q -raw -enc UTF-8 " + path + " -"));
    ASSERT_EQ(text.size(), shown.size());
    for (size_t i = 0; i < shown.size(); ++i)
      EXPECT_EQ(FontTestUtf8(FontOf(document, objects[i])->DecodeText(Bytes(shown[i]))), text[i])
          << objects[i];
  }
};

std::string File(const char* path) {
  const std::string data = ReadTestFile(path);
  EXPECT_FALSE(data.empty()) << path << ": install fonts-urw-base35 fonts-liberation fonts-dejavu-core";
  return data;
}

TEST_F(GlyphMapTest, AllCapFontsDrawSmallLettersWithTheGlyphsAndWidthsOfCapitals) {
  const std::string type1 = File(kType1File);
  std::map<int, std::string> objects;
  // Not embedded: every small letter takes its capital's glyph, and its width once measured.
  objects[10] =
      "<< /Type /Font /Subtype /TrueType /BaseFont /Arial /Encoding /WinAnsiEncoding /FontDescriptor 11 0 R "
      ">>";
  objects[11] = Descriptor(32 | 0x10000);
  // The same without the flag keeps its small letters.
  objects[20] =
      "<< /Type /Font /Subtype /TrueType /BaseFont /Arial /Encoding /WinAnsiEncoding /FontDescriptor 21 0 R "
      ">>";
  objects[21] = Descriptor(32);
  // Widths given: a capital of width 0 gives its glyph but not its width.
  std::string widths = "700 0";
  for (int code = 67; code < 97; ++code) widths += " 600";
  widths += " 500 450";
  objects[30] =
      "<< /Type /Font /Subtype /TrueType /BaseFont /Arial /Encoding /WinAnsiEncoding /FirstChar 65 "
      "/LastChar 98 /Widths [" +
      widths + "] /FontDescriptor 11 0 R >>";
  // Embedded: only a code without a glyph (here "a", named .notdef) borrows its capital's.
  objects[40] =
      "<< /Type /Font /Subtype /Type1 /BaseFont /C059-Roman /FontDescriptor 41 0 R "
      "/Encoding << /Differences [97 /.notdef] >> >>";
  objects[41] = Descriptor(34 | 0x10000, "/FontFile 42 0 R");
  objects[42] = FontTestStream("/Length1 " + std::to_string(type1.size()) + " /Length2 0 /Length3 0", type1);
  const std::vector<int> fonts = {10, 20, 30, 40};
  const std::vector<std::string> shown = {"Abc\xE0\xF7", "Abc\xE0\xF7", "Abc", "Abc"};
  RIRE_Document* document = OpenDocument(objects, Resources(fonts), Content(shown));
  ASSERT_NE(document, nullptr);
  ExpectTextOfPdftotext(document, fonts, shown);

  RIRE_Font* allCap = FontOf(document, 10);
  ASSERT_NE(allCap->GetFace()->GetFace(), nullptr) << "a face for Arial (fontconfig: fonts-liberation)";
  EXPECT_NE(allCap->GlyphFromCode('A', nullptr), kNoGlyph);
  for (uint32_t code = 0x60; code < 0x100; ++code) {
    const bool capitalised =
        (code >= 0x61 && code <= 0x7A) || (code >= 0xE0 && code <= 0xF6) || (code >= 0xF8 && code <= 0xFD);
    if (!capitalised) continue;
    EXPECT_EQ(allCap->GlyphFromCode(code, nullptr), allCap->GlyphFromCode(code - 32, nullptr)) << code;
    EXPECT_EQ(allCap->GetCharWidth(code), allCap->GetCharWidth(code - 32)) << code;
  }
  // The codes just outside the three ranges keep their own glyphs.
  for (uint32_t code : {0x60u, 0x7Bu, 0xF7u, 0xFEu, 0xFFu})
    EXPECT_NE(allCap->GlyphFromCode(code, nullptr), allCap->GlyphFromCode(code - 32, nullptr)) << code;
  RIRE_Font* plain = FontOf(document, 20);
  EXPECT_NE(plain->GlyphFromCode('a', nullptr), plain->GlyphFromCode('A', nullptr));
  EXPECT_NE(plain->GlyphFromCode(0xE0, nullptr), plain->GlyphFromCode(0xC0, nullptr));

  RIRE_Font* given = FontOf(document, 30);
  EXPECT_EQ(given->GetCharWidth('a'), 700);
  EXPECT_EQ(given->GlyphFromCode('b', nullptr), given->GlyphFromCode('B', nullptr));
  EXPECT_EQ(given->GetCharWidth('b'), 450);

  // The Type 1 program's own widths, as fontTools reads them.
  const std::vector<std::string> widthLines = FontTestLines(RunTestCommand(
      std::string(kFontTestPython) +
      " -c \"\nfrom fontTools.t1Lib import T1Font\nfrom fontTools.pens.basePen import NullPen\n"
      "gs=T1Font('" +
      kType1File +
      "').getGlyphSet()\n"
      "def w(n):\n  g=gs[n]; g.draw(NullPen()); return round(g.width)\n"
      "print(w('A'), w('b'))\""));
  ASSERT_EQ(widthLines.size(), 1u);
  RIRE_Font* embedded = FontOf(document, 40);
  EXPECT_EQ(embedded->GlyphFromCode('a', nullptr), embedded->GlyphFromCode('A', nullptr));
  EXPECT_NE(embedded->GlyphFromCode('b', nullptr), embedded->GlyphFromCode('B', nullptr));
  EXPECT_EQ(std::to_string(embedded->GetCharWidth('a')) + " " + std::to_string(embedded->GetCharWidth('b')),
            widthLines[0]);
}

TEST_F(GlyphMapTest, TrueTypeGlyphNamesFindGlyphsByNumberUnicodeNameOrToUnicode) {
  const std::string program = File(kTrueTypeFile);
  struct Case {
    const char* name;   // the Differences name of the code
    const char* glyph;  // the glyph it draws, for fontTools
  };
  // Codes from 65 on, in order.
  const std::vector<Case> cases = {
      {"g57", "#57"},  // g and digits: that glyph number
      {"g057", "#57"},
      {"g0", "U+43"},                            // glyph 0 is no glyph: the code's own character
      {"g5x", "U+44"},                           // not all digits: no name, the code's character
      {"g70000", "U+45"},                        // past the 16-bit glyph numbers: the same
      {"g", "g"},                                // too short to be a number: the Unicode name of "g"
      {"Aring", "Aring"},                        // a glyph list name: its Unicode through the charmap
      {"uni0416", "U+416"},                      // uniXXXX
      {".notdef", "U+20"},                       // .notdef draws the space
      {"nonmarkingreturn", "nonmarkingreturn"},  // no Unicode: the font's own glyph name
      // Past U+FFFF, which the 16-bit encoding table cannot hold: no Unicode, not U+0041 cut
      // from U+10041 (poppler's text keeps U+10041, so this code is left out of the shown line).
      {"u10041", "U+4B"},
  };
  std::string differences;
  std::vector<std::string> glyphs;
  for (const Case& c : cases) {
    differences += std::string(" /") + c.name;
    glyphs.push_back(c.glyph);
  }
  // A name that finds nothing takes the glyph of its ToUnicode text; a found one keeps its
  // glyph and takes the text.
  glyphs.push_back("U+416");
  glyphs.push_back("#57");
  std::map<int, std::string> objects;
  objects[10] =
      "<< /Type /Font /Subtype /TrueType /BaseFont /LiberationSans /FontDescriptor 11 0 R "
      "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65" +
      differences + "] >> >>";
  objects[11] = Descriptor(32, "/FontFile2 12 0 R");
  objects[12] = FontTestStream("/Length1 " + std::to_string(program.size()), program);
  objects[20] =
      "<< /Type /Font /Subtype /TrueType /BaseFont /LiberationSans /FontDescriptor 11 0 R "
      "/Encoding << /Differences [65 /unknownname /g57] >> /ToUnicode 21 0 R >>";
  objects[21] = FontTestStream("",
                               "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                               "1 begincodespacerange <00> <FF> endcodespacerange\n"
                               "2 beginbfchar <41> <0416> <42> <0042> endbfchar\n"
                               "endcmap CMapName currentdict /CMap defineresource pop end end\n");
  std::string shownNames;
  for (size_t i = 0; i + 1 < cases.size(); ++i) shownNames += static_cast<char>(65 + i);
  const std::vector<int> fonts = {10, 20};
  const std::vector<std::string> shown = {shownNames, "AB"};
  RIRE_Document* document = OpenDocument(objects, Resources(fonts), Content(shown));
  ASSERT_NE(document, nullptr);
  ExpectTextOfPdftotext(document, fonts, shown);

  const std::vector<ProgramGlyph> expected = ProgramGlyphs(kTrueTypeFile, glyphs);
  ASSERT_EQ(expected.size(), glyphs.size());
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const bool named = i < cases.size();
    RIRE_Font* font = FontOf(document, named ? 10 : 20);
    const uint32_t code = static_cast<uint32_t>(65 + (named ? i : i - cases.size()));
    SCOPED_TRACE(named ? cases[i].name : "ToUnicode");
    EXPECT_EQ(font->GlyphFromCode(code, nullptr), expected[i].id);
    EXPECT_EQ(font->GetCharWidth(code), expected[i].advance);
  }
  EXPECT_TRUE(FontOf(document, 10)->UnicodeFromCode(static_cast<uint32_t>(65 + cases.size() - 1)).IsEmpty());
}

TEST_F(GlyphMapTest, SymbolTrueTypeFontsFindCodesAtTheSymbolRangesOfTheirWindowsCharmap) {
  const std::string fixture = folder.File("symbol.ttf");
  ASSERT_EQ(RunTestCommand(std::string(kFontTestPython) + " " + KTW_TEST_SOURCE_DIR +
                           "/make_symbol_font.py '" + kTrueTypeFile + "' '" + fixture + "' && echo ok"),
            "ok\n");
  const std::string program = ReadTestFile(fixture);
  std::map<int, std::string> objects;
  // No Encoding: the charmap alone, Unicode by Latin-1; WinAnsiEncoding: the same glyphs.
  objects[10] = "<< /Type /Font /Subtype /TrueType /BaseFont /Symbolic /FontDescriptor 11 0 R >>";
  objects[11] = Descriptor(4, "/FontFile2 12 0 R");
  objects[12] = FontTestStream("/Length1 " + std::to_string(program.size()), program);
  objects[20] =
      "<< /Type /Font /Subtype /TrueType /BaseFont /Symbolic /Encoding /WinAnsiEncoding "
      "/FontDescriptor 11 0 R >>";
  const std::vector<int> fonts = {10, 20};
  const std::string codes = "ABCDEa";
  RIRE_Document* document = OpenDocument(objects, Resources(fonts), Content({codes, codes}));
  ASSERT_NE(document, nullptr);
  ExpectTextOfPdftotext(document, fonts, {codes, codes});

  // Where the fixture put each code: U+F041, U+F142, U+F243, U+0044, U+0045 before U+F045,
  // U+F061.
  const std::vector<ProgramGlyph> expected = ProgramGlyphs(fixture, {"A", "B", "C", "D", "X", "a"});
  ASSERT_EQ(expected.size(), codes.size());
  for (int object : fonts) {
    RIRE_Font* font = FontOf(document, object);
    for (size_t i = 0; i < codes.size(); ++i) {
      SCOPED_TRACE(std::to_string(object) + ": " + codes[i]);
      EXPECT_EQ(font->GlyphFromCode(static_cast<uint8_t>(codes[i]), nullptr), expected[i].id);
      EXPECT_EQ(font->GetCharWidth(static_cast<uint8_t>(codes[i])), expected[i].advance);
    }
  }
}

TEST_F(GlyphMapTest, CIDToGIDMapStreamsGiveTwoBytesPerCIDAndNoGlyphPastTheirEnd) {
  const std::string program = File(kCIDFile);
  const std::vector<ProgramGlyph> mapped = ProgramGlyphs(kCIDFile, {"A", "uni0416", "B"});
  ASSERT_EQ(mapped.size(), 3u);
  auto be16 = [](uint32_t value) {
    return std::string{static_cast<char>(value >> 8), static_cast<char>(value)};
  };
  // CIDs 0 to 3 through an ASCIIHex-coded map; CIDs 0 and 1 in four bytes; and in five, whose
  // last byte is half an entry.
  const std::string full = be16(0) + be16(mapped[0].id) + be16(mapped[1].id) + be16(mapped[2].id);
  const std::vector<std::string> maps = {
      FontTestStream("/Filter /ASCIIHexDecode", FontTestHex(full) + ">"),
      FontTestStream("", be16(0) + be16(mapped[0].id)),
      FontTestStream("", be16(0) + be16(mapped[0].id) + std::string(1, '\0')),
  };
  std::map<int, std::string> objects;
  objects[9] = FontTestStream("/Length1 " + std::to_string(program.size()), program);
  objects[8] = Descriptor(32, "/FontFile2 9 0 R");
  std::vector<int> fonts;
  for (size_t i = 0; i < maps.size(); ++i) {
    const int object = 10 * static_cast<int>(i + 1);
    objects[object] =
        "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H "
        "/DescendantFonts [" +
        std::to_string(object + 1) + " 0 R] >>";
    objects[object + 1] = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDToGIDMap " +
                          std::to_string(object + 2) +
                          " 0 R /CIDSystemInfo << /Registry (Adobe) /Ordering "
                          "(Identity) /Supplement 0 >> /FontDescriptor 8 0 R >>";
    objects[object + 2] = maps[i];
    fonts.push_back(object);
  }
  const std::string cids = std::string("\0\1\0\2\0\3\0\4", 8);
  // Each line shows only CIDs the map holds, so mupdf draws each by the map too.
  const std::vector<std::string> shown = {cids.substr(0, 6), cids.substr(0, 2), cids.substr(0, 2)};
  RIRE_Document* document = OpenDocument(objects, Resources(fonts), Content(shown));
  ASSERT_NE(document, nullptr);

  const std::vector<std::string> drawn = MupdfGlyphNames(path);
  ASSERT_EQ(drawn.size(), 5u);
  const std::vector<ProgramGlyph> byMupdf = ProgramGlyphs(kCIDFile, drawn);
  ASSERT_EQ(byMupdf.size(), drawn.size());
  struct Expected {
    int font;
    uint32_t cid;
    int drawnIndex;  // -1: no glyph
  };
  const Expected expected[] = {{10, 1, 0}, {10, 2, 1},  {10, 3, 2}, {10, 4, -1},
                               {20, 1, 3}, {20, 2, -1}, {30, 1, 4}, {30, 2, -1}};
  for (const Expected& e : expected) {
    SCOPED_TRACE(std::to_string(e.font) + ": CID " + std::to_string(e.cid));
    RIRE_Font* font = FontOf(document, e.font);
    if (e.drawnIndex < 0) {
      EXPECT_EQ(font->GlyphFromCode(e.cid, nullptr), kNoGlyph);
      EXPECT_EQ(font->GetGlyphAdvance(e.cid), 0);
      continue;
    }
    const ProgramGlyph& glyph = byMupdf[static_cast<size_t>(e.drawnIndex)];
    EXPECT_EQ(font->GlyphFromCode(e.cid, nullptr), glyph.id);
    EXPECT_EQ(font->GetFace()->GetGlyphAdvance(glyph.id), font->GetGlyphAdvance(e.cid));
  }
}

TEST_F(GlyphMapTest, Japan1FontsDrawTheYenSignsCIDAsBackslashAndTheBackslashAsSlash) {
  // Not embedded, so the face is a Japanese substitute; CID 97 is U+005C in Adobe-Japan1,
  // CID 61 U+00A5.
  std::map<int, std::string> objects;
  objects[10] =
      "<< /Type /Font /Subtype /Type0 /BaseFont /MS-Mincho /Encoding /Identity-H /DescendantFonts [11 0 R] "
      ">>";
  objects[11] =
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /MS-Mincho "
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 6 >> /FontDescriptor 12 0 R >>";
  objects[12] = Descriptor(4);
  const std::string shown = std::string("\0\x61\0\x3D", 4);
  RIRE_Document* document = OpenDocument(objects, Resources({10}), Content({shown}));
  ASSERT_NE(document, nullptr);
  // The text stays what the CIDs stand for; only the glyphs move.
  ExpectTextOfPdftotext(document, {10}, {shown});

  RIRE_Font* font = FontOf(document, 10);
  FT_Face face = font->GetFace()->GetFace();
  ASSERT_NE(face, nullptr) << "a Japanese face (fontconfig: fonts-ipafont-mincho)";
  const uint32_t backslash = font->GlyphFromCode(97, nullptr);
  const uint32_t yen = font->GlyphFromCode(61, nullptr);
  ASSERT_EQ(FT_Select_Charmap(face, FT_ENCODING_UNICODE), 0);
  EXPECT_EQ(backslash, FT_Get_Char_Index(face, 0x2F));
  EXPECT_EQ(yen, FT_Get_Char_Index(face, 0x5C));
  EXPECT_NE(yen, backslash);
}

}  // namespace
