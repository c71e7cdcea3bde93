// Fonts loaded from font dictionaries, held against outside tools: for a page of embedded and
// non-embedded Type 1, TrueType, Type 0 (Identity-H, 90ms-RKSJ-H) and Type 3 fonts, the kind and
// embedding equal what pdffonts reports, the text of each shown string equals pdftotext -raw,
// and the widths equal those fontTools reads from the embedded programs (Debian's URW, Liberation
// and DejaVu font files). Then the rules of the font dictionaries, case by case.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/graphics/font/font.h"
#include "core/graphics/font/font_cache.h"
#include "core/graphics/font/substitute_font.h"
#include "core/pdf/document/font_registry.h"
#include "core/pdf/document/module_manager.h"
#include "core/pdf/document/page_caches.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/document/render_caches.h"
#include "core/pdf/font/cid_font.h"
#include "core/pdf/font/default_form_fonts.h"
#include "core/pdf/font/font.h"
#include "core/pdf/font/font_builders.h"
#include "core/pdf/font/simple_font.h"
#include "core/pdf/font/system_font.h"
#include "core/runtime/file_stream.h"
#include "core/runtime/memory_manager.h"
#include "platform/win32/gdi.h"
#include "platform/win32/utf16.h"
#include "tests/core/pdf/document/pdf_document_test_support.h"
#include "tests/core/pdf/font/font_test_support.h"

namespace {

const char kType1File[] = "/usr/share/fonts/type1/urw-base35/C059-Roman.t1";
const char kTrueTypeFile[] = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
const char kCIDFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// One font of the test page. The object number leads both to the font dictionary and to the
// matching line of pdffonts, and the string holds raw code bytes, zeros included.
struct ShownFont {
  const char* resource;
  int object;
  std::string shown;
};

TEST_F(FontLoadingTest, KindsTextAndWidthsEqualPdffontsPdftotextAndFontPrograms) {
  // A missing tool fails the test and does not skip it, so a machine without the tools cannot
  // report a pass.
  for (const char* tool : {"pdffonts", "pdftotext"})
    if (RunTestCommand(std::string("command -v ") + tool).empty())
      FAIL() << tool << " missing: install poppler-utils";
  if (RunTestCommand(std::string(kFontTestPython) + " -c 'import fontTools' && echo ok").empty())
    FAIL() << "install python3-fonttools";
  const std::string type1 = ReadTestFile(kType1File);
  const std::string trueType = ReadTestFile(kTrueTypeFile);
  const std::string cid = ReadTestFile(kCIDFile);
  ASSERT_FALSE(type1.empty() || trueType.empty() || cid.empty())
      << "install fonts-urw-base35 fonts-liberation fonts-dejavu-core";

  // Objects are keyed by number. Each font has its own block of ten: the dictionary at the round
  // number, then its descendant, descriptor and streams.
  std::map<int, std::string> objects;
  // Type 1 embedded, Differences naming accented letters; no Widths: the program gives them.
  objects[10] =
      "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+C059-Roman /FontDescriptor 11 0 R "
      "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /eacute /germandbls /Aring] >> >>";
  // Flags 34 is 2 for serif plus 32 for non-symbolic.
  objects[11] =
      "<< /Type /FontDescriptor /FontName /C059-Roman /Flags 34 /FontBBox [-200 -300 1200 1000] "
      "/ItalicAngle 0 /Ascent 900 /Descent -250 /CapHeight 700 /StemV 80 /FontFile 12 0 R >>";
  objects[12] = FontTestStream("/Length1 " + std::to_string(type1.size()) + " /Length2 0 /Length3 0", type1);
  // TrueType embedded, WinAnsiEncoding, no Widths.
  objects[20] =
      "<< /Type /Font /Subtype /TrueType /BaseFont /LiberationSans /FontDescriptor 21 0 R "
      "/Encoding /WinAnsiEncoding >>";
  objects[21] =
      "<< /Type /FontDescriptor /FontName /LiberationSans /Flags 32 /FontBBox [0 0 0 0] "
      "/ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 700 /StemV 80 /FontFile2 22 0 R >>";
  objects[22] = FontTestStream("/Length1 " + std::to_string(trueType.size()), trueType);
  // Type 0 Identity-H over an embedded CIDFontType2 whose CIDs are glyph ids.
  objects[30] =
      "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H "
      "/DescendantFonts [31 0 R] /ToUnicode 34 0 R >>";
  // The identity CIDToGIDMap makes each code a glyph id as well. W gives 684 and 686 to CIDs 36
  // and 37 and 613 to 68, and a CID outside W, such as 69, gets the DW of 500.
  objects[31] =
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDToGIDMap /Identity "
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 32 0 R "
      "/W [36 [684 686] 68 [613]] /DW 500 >>";
  objects[32] =
      "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
      "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 700 /StemV 80 /FontFile2 33 0 R >>";
  objects[33] = FontTestStream("/Length1 " + std::to_string(cid.size()), cid);
  // The glyph ids say nothing about text, so this map supplies it: 0024 is A, 0025 is B and 0044
  // is a, and the shown string must decode to "ABa".
  objects[34] =
      FontTestStream("",
                     "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T def\n"
                     "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                     "3 beginbfchar <0024> <0041> <0025> <0042> <0044> <0061> endbfchar\n"
                     "endcmap CMapName currentdict /CMap defineresource pop end end\n");
  // Type 0 90ms-RKSJ-H, not embedded.
  objects[40] =
      "<< /Type /Font /Subtype /Type0 /BaseFont /Ryumin-Light-90ms-RKSJ-H /Encoding /90ms-RKSJ-H "
      "/DescendantFonts [41 0 R] >>";
  // W gives CIDs 231 to 325 the width 500. Code 0x41 maps to CID 264 and falls inside that range,
  // while 0x82A0 maps to CID 843 and takes the DW of 1000.
  objects[41] =
      "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Ryumin-Light /DW 1000 /W [231 325 500] "
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> /FontDescriptor 42 0 R >>";
  objects[42] =
      "<< /Type /FontDescriptor /FontName /Ryumin-Light /Flags 4 /FontBBox [-170 -331 1024 903] "
      "/ItalicAngle 0 /Ascent 723 /Descent -241 /CapHeight 709 /StemV 69 >>";
  // Type 3 with Differences names.
  objects[50] =
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 750 750] /FontMatrix [0.001 0 0 0.001 0 0] "
      "/CharProcs << /square 51 0 R /tri 51 0 R >> /Encoding << /Type /Encoding /Differences [65 /a /b] >> "
      "/FirstChar 65 /LastChar 66 /Widths [750 500] >>";
  objects[51] = FontTestStream("", "750 0 0 0 750 750 d1 0 0 750 750 re f");
  // F3 needs an explicit length because its string starts with a zero byte. F4 mixes lengths: 82
  // A0 and 88 9F are two-byte codes and 41 is a single byte. In F2 the byte 80 is the euro sign of
  // WinAnsiEncoding.
  const std::vector<ShownFont> shown = {
      {"F1", 10, "ABCHello"},
      {"F2", 20, "AWi\xE9\x80!"},
      {"F3", 30, std::string("\x00\x24\x00\x25\x00\x44", 6)},
      {"F4", 40, "\x82\xA0\x88\x9F\x41"},
      {"F5", 50, "AB"},
  };
  std::string fonts;
  std::string content;
  int y = 750;
  // Each string is set 40 units below the one before, so pdftotext puts it on a line of its own
  // and in this order. The strings are written in hex, which spares escaping zero bytes and
  // parentheses.
  for (const ShownFont& font : shown) {
    fonts += std::string("/") + font.resource + " " + std::to_string(font.object) + " 0 R ";
    content += std::string("BT /") + font.resource + " 12 Tf 20 " + std::to_string(y) + " Td <" +
               FontTestHex(font.shown) + "> Tj ET\n";
    y -= 40;
  }
  RIRE_Document* document = OpenDocument(objects, fonts, content);
  ASSERT_NE(document, nullptr);

  // pdffonts: name type encoding emb sub uni object ID, one line per font in object order.
  const std::vector<std::string> report = FontTestLines(RunTestCommand("pdffonts " + path));
  const std::vector<std::string> text =
      FontTestLines(RunTestCommand("pdftotext -q -raw -enc UTF-8 " + path + " -"));
  // The comparisons below pair line i with font i, so a missing or extra line has to stop the test
  // here.
  ASSERT_EQ(text.size(), shown.size());
  for (size_t i = 0; i < shown.size(); ++i) {
    RIRE_Font* font = FontOf(document, shown[i].object);
    ASSERT_NE(font, nullptr) << shown[i].resource;
    std::string line;
    // The line is found by the object number followed by its generation 0. The blank in front
    // keeps object 10 from matching a number that merely ends in 10.
    for (const std::string& candidate : report)
      if (candidate.find(" " + std::to_string(shown[i].object) + "  0") != std::string::npos)
        line = candidate;
    ASSERT_FALSE(line.empty()) << shown[i].resource;
    // Indexed by GetFontType, so the order of the names must follow the font type constants. The
    // empty entry at 0 would match any line.
    static const char* const kKinds[] = {"", "Type 1", "TrueType", "Type 3", "CID "};
    EXPECT_NE(line.find(kKinds[font->GetFontType()]), std::string::npos) << line;
    // The emb column is the first yes/no of the line.
    const size_t yes = line.find(" yes ");
    const size_t no = line.find(" no ");
    // The line has three yes/no columns and embedding is the first of them, so whichever word
    // comes earlier is the answer. A line with a yes and no "no" at all counts as embedded.
    const bool reportedEmbedded = yes != std::string::npos && (no == std::string::npos || yes < no);
    // Type 3 glyphs are procedures in the document and not a font program, so the embedding flag
    // is not compared for them.
    if (font->GetFontType() != kFontTypeType3) {
      EXPECT_EQ(font->IsEmbedded(), reportedEmbedded) << line;
    }
    // The length is passed along because the codes of F3 contain zero bytes.
    const CQV_ByteString bytes(reinterpret_cast<const uint8_t*>(shown[i].shown.data()),
                               static_cast<int32_t>(shown[i].shown.size()));
    EXPECT_EQ(FontTestUtf8(font->DecodeText(bytes)), text[i]) << shown[i].resource;
  }

  // Widths of the embedded programs, as fontTools reads them: simple-font widths rounded to the
  // nearest thousandth, the face's own glyph advance (the CID font's) truncated.
  const std::string expected =
      RunTestCommand(std::string(kFontTestPython) +
                     " -c \"\nfrom fontTools.t1Lib import T1Font\nfrom fontTools.ttLib import TTFont\n"
                     "from fontTools.pens.basePen import NullPen\n"
                     "gs=T1Font('" +
                     kType1File +
                     "').getGlyphSet()\n"
                     "def w(n):\n  g=gs[n]; g.draw(NullPen()); return round(g.width)\n"
                     "print(*[w(n) for n in ['eacute','germandbls','Aring','H','e','l','o']])\n"
                     "f=TTFont('" +
                     kTrueTypeFile +
                     "'); m=f['hmtx']; u=f['head'].unitsPerEm; c=f.getBestCmap()\n"
                     "print(*[int((u//2+m[c[x]][0]*1000)/u) for x in [0x41,0x57,0x69,0xE9,0x20AC]])\n"
                     "f=TTFont('" +
                     kCIDFile +
                     "'); m=f['hmtx']; u=f['head'].unitsPerEm; o=f.getGlyphOrder()\n"
                     "print(*[m[o[g]][0]*1000//u for g in [36,37,68]])\n\"");
  // The two roundings differ. At 2048 units per em, an advance of 1366 gives (1024 + 1366000) /
  // 2048 = 667.49, so 667 as a simple font's width, but 1366000 / 2048 = 666.99, so 666 as a
  // truncated glyph advance.
  std::vector<std::string> rows = FontTestLines(expected);
  ASSERT_EQ(rows.size(), 3u) << expected;
  // Prints the widths in the format of the script's rows, separated by blanks, so that whole rows
  // compare as text. The flag chooses between the advance of the face and the width by the font
  // dictionary's rules.
  auto ours = [&](int object, const std::vector<uint32_t>& codes, bool advance) {
    RIRE_Font* font = FontOf(document, object);
    std::string out;
    for (uint32_t code : codes) {
      if (!out.empty()) out += ' ';
      out += std::to_string(advance ? font->GetGlyphAdvance(code) : font->GetCharWidth(code));
    }
    return out;
  };
  // Codes 65, 66 and 67 are renamed by Differences to eacute, germandbls and Aring, the first
  // three glyphs the script measures, so this also checks that widths follow the renamed glyphs.
  EXPECT_EQ(ours(10, {65, 66, 67, 'H', 'e', 'l', 'o'}, false), rows[0]);
  // Code 0x80 is U+20AC in WinAnsiEncoding, which is why the script asks for 0x20AC in the last
  // place.
  EXPECT_EQ(ours(20, {0x41, 0x57, 0x69, 0xE9, 0x80}, false), rows[1]);
  EXPECT_EQ(ours(30, {36, 37, 68}, true), rows[2]);
  // The Type 0 widths are the W entries (and DW), the Type 3 widths the dictionary's.
  EXPECT_EQ(ours(30, {36, 37, 68, 69}, false), "684 686 613 500");
  EXPECT_EQ(ours(40, {0x82A0, 0x41}, false), "1000 500");
  // Code 67 lies beyond LastChar 66 and has no width entry, so it answers 0.
  EXPECT_EQ(ours(50, {65, 66, 67}, false), "750 500 0");
}

// The rules of one font dictionary each, on fonts made without a file.
struct DictCase {
  // One dictionary and the facts expected of it. The font is always object 5; object 6 is written
  // only when its text is not empty, and then it is the descendant the font refers to.
  const char* title;
  std::string font;
  std::string descendantOrExtra;  // object 6 when given
  std::function<void(RIRE_Font*)> check;
};

TEST_F(FontLoadingTest, DictionaryRules) {
  // The W array mixes both forms: a start with a list, giving CID 1 the width 500 and CID 2 the
  // width 600, and a first, last and width triple, giving 10 to 20 the width 700. There is no DW,
  // so other CIDs take the default of 1000.
  const std::string descendant =
      "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Ryumin-Light /W [1 [500 600] 10 20 700] "
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> >>";
  const std::vector<DictCase> cases = {
      // With a FontBBox the substitute face's metrics do not replace the descriptor's.
      {"ItalicAngle -90 gives the italic flag and -15; Descent 200 reads -200",
       "<< /Type /Font /Subtype /Type1 /BaseFont /Foo /FontDescriptor << /Flags 32 /ItalicAngle -90 /Descent "
       "200 "
       "/FontBBox [0 -200 1000 800] >> >>",
       "",
       [](RIRE_Font* font) {
         // An angle of -90 is too steep to use, so it is replaced by -15 but still marks the font
         // italic. The positive Descent has its sign turned, so it lies below the baseline.
         EXPECT_TRUE(font->GetFlags() & kFontFlagItalic);
         EXPECT_EQ(font->GetItalicAngle(), -15);
         EXPECT_EQ(font->GetDescent(), -200);
       }},
      {"ItalicAngle 12 leaves no angle and no italic flag",
       "<< /Type /Font /Subtype /Type1 /BaseFont /Foo /FontDescriptor << /Flags 32 /ItalicAngle 12 >> >>", "",
       [](RIRE_Font* font) {
         // A positive angle leans to the left and is not taken as italic, so both the flag and the
         // angle stay clear.
         EXPECT_FALSE(font->GetFlags() & kFontFlagItalic);
         EXPECT_EQ(font->GetItalicAngle(), 0);
       }},
      {"FirstChar 32, LastChar 0 and three widths set codes 32 to 34",
       "<< /Type /Font /Subtype /TrueType /BaseFont /Foo /FirstChar 32 /LastChar 0 /Widths [310 320 330] >>",
       "",
       [](RIRE_Font* font) {
         // LastChar lies before FirstChar, so the number of widths sets the range: 32 + 3 - 1 =
         // 34.
         EXPECT_EQ(font->GetCharWidth(32), 310);
         EXPECT_EQ(font->GetCharWidth(34), 330);
         // A simple font has 256 codes; a larger one answers like code 0.
         EXPECT_EQ(font->GetCharWidth(300), font->GetCharWidth(0));
       }},
      {"FirstChar 250 with 20 widths stores codes 250 to 255",
       "<< /Type /Font /Subtype /TrueType /BaseFont /Foo /FirstChar 250 /LastChar 269 "
       "/Widths [1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20] >>",
       "", [](RIRE_Font* font) { EXPECT_EQ(font->GetCharWidth(255), 6); }},
      {"Widths all 600 give a non-embedded font the fixed-pitch bit",
       "<< /Type /Font /Subtype /TrueType /BaseFont /Foo /FirstChar 65 /LastChar 67 /Widths [600 0 600] "
       "/FontDescriptor << /Flags 32 >> >>",
       "", [](RIRE_Font* font) { EXPECT_TRUE(font->GetFlags() & kFontFlagFixedPitch); }},
      {"A non-embedded Courier without Widths answers 600",
       "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>", "",
       [](RIRE_Font* font) {
         // Both a plain letter and an accented one answer 600, the fixed width of the Courier
         // family.
         EXPECT_EQ(font->GetCharWidth('A'), 600);
         EXPECT_EQ(font->GetCharWidth(0xE9), 600);
       }},
      {"Arial,Bold becomes Helvetica-Bold, non-symbolic, StandardEncoding",
       "<< /Type /Font /Subtype /Type1 /BaseFont /Arial,Bold >>", "",
       [](RIRE_Font* font) {
         // The cast holds because Subtype Type1 makes the loader build a RIRE_Type1Font. Index 5
         // is Helvetica-Bold, reached through the alternative name.
         EXPECT_EQ(static_cast<RIRE_Type1Font*>(font)->GetStandardIndex(), 5);
         EXPECT_TRUE(font->GetFlags() & kFontFlagNonSymbolic);
         EXPECT_EQ(static_cast<RIRE_SimpleFont*>(font)->GetBaseEncoding(), kEncodingStandard);
         EXPECT_EQ(font->GlyphFromCodeExt('A'), kNoGlyph);
       }},
      {"ToUnicode /Identity-H maps 0x4E2D to itself; a code without Unicode decodes as itself",
       "<< /Type /Font /Subtype /Type0 /BaseFont /Ryumin-Light /Encoding /Identity-H /DescendantFonts [6 0 "
       "R] "
       "/ToUnicode /Identity-H >>",
       "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Foo "
       "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>",
       [](RIRE_Font* font) {
         // E4 B8 AD is the UTF-8 form of U+4E2D.
         EXPECT_EQ(FontTestUtf8(font->UnicodeFromCode(0x4E2D)), "\xE4\xB8\xAD");
         // The code is the two bytes 00 07, so the length has to be given; measured as a C string
         // it would be empty.
         EXPECT_EQ(font->DecodeText(CQV_ByteString(std::string("\x00\x07", 2).c_str(), 2)).GetAt(0), 7);
       }},
      {"W [1 [500 600] 10 20 700]: CIDs 1, 2, 10-20, others DW",
       "<< /Type /Font /Subtype /Type0 /BaseFont /Ryumin-Light /Encoding /Identity-V /DescendantFonts [6 0 "
       "R] >>",
       descendant,
       [](RIRE_Font* font) {
         RIRE_CIDFont* cid = static_cast<RIRE_CIDFont*>(font);
         // CID 15 lies inside the triple 10 to 20, and CID 21 is the first one past it and falls
         // back to the default.
         EXPECT_EQ(font->GetCharWidth(1), 500);
         EXPECT_EQ(font->GetCharWidth(2), 600);
         EXPECT_EQ(font->GetCharWidth(15), 700);
         EXPECT_EQ(font->GetCharWidth(21), 1000);
         EXPECT_TRUE(font->IsVertical());
         int16_t vx = 0, vy = 0;
         // Without vertical metrics in the dictionary the defaults apply. The origin lies at half
         // the width of 1000, so vx is 500, with vy at 880, and the advance is -1000 because
         // vertical text runs downward.
         cid->GetVerticalOrigin(30, vx, vy);
         EXPECT_EQ(vx, 500);
         EXPECT_EQ(vy, 880);
         EXPECT_EQ(cid->GetVertAdvance(30), -1000);
       }},
      // The first triple covering a CID wins, whether the widths are laid out in a table (CIDs
      // close together) or searched (a triple reaching the top of the CIDs).
      {"W triples laid over each other: the first covering a CID gives its width",
       "<< /Type /Font /Subtype /Type0 /BaseFont /Foo /Encoding /Identity-H /DescendantFonts [6 0 R] >>",
       "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Foo /DW 777 "
       "/W [300 310 400 305 [900] 200 100 50 -5 2 250] "
       "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>",
       [](RIRE_Font* font) {
         // The array holds four entries in this order: 300 to 310 at 400, 305 alone at 900, 200 to
         // 100 at 50, and -5 to 2 at 250. CID 305 stays at 400 because the first entry covers it
         // already. The reversed entry covers nothing, so 150 gets the DW of 777. The negative
         // start still covers CIDs 0 to 2.
         EXPECT_EQ(font->GetCharWidth(305), 400);
         EXPECT_EQ(font->GetCharWidth(310), 400);
         EXPECT_EQ(font->GetCharWidth(311), 777);
         EXPECT_EQ(font->GetCharWidth(150), 777);
         EXPECT_EQ(font->GetCharWidth(0), 250);
         EXPECT_EQ(font->GetCharWidth(3), 777);
       }},
      {"W triples far apart: the first covering a CID gives its width",
       "<< /Type /Font /Subtype /Type0 /BaseFont /Foo /Encoding /Identity-H /DescendantFonts [6 0 R] >>",
       "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Foo /DW 777 "
       "/W [300 310 400 305 [900] 60000 70000 800] "
       "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>",
       [](RIRE_Font* font) {
         EXPECT_EQ(font->GetCharWidth(305), 400);
         // The triple ends at 70000, beyond the largest CID, and still has to cover 0xFFFF; 59999
         // lies one below its start and gets DW.
         EXPECT_EQ(font->GetCharWidth(0xFFFF), 800);
         EXPECT_EQ(font->GetCharWidth(59999), 777);
       }},
      {"A TrueType font named by GBK bytes with Identity-H loads as a GBK composite font",
       "<< /Type /Font /Subtype /TrueType /BaseFont /\xCB\xCE\xCC\xE5 /Encoding /Identity-H >>", "",
       [](RIRE_Font* font) {
         EXPECT_EQ(font->GetFontType(), kFontTypeCID);
         // The composite font reads GBK codes: the single byte 0x41 is half an em wide and the
         // two-byte code 0xB0A1 a full em.
         EXPECT_EQ(font->GetCharWidth(0x41), 500);
         EXPECT_EQ(font->GetCharWidth(0xB0A1), 1000);
       }},
      {"The same with WinAnsiEncoding and non-symbolic flags stays TrueType",
       "<< /Type /Font /Subtype /TrueType /BaseFont /\xCB\xCE\xCC\xE5 /Encoding /WinAnsiEncoding "
       "/FontDescriptor << /Flags 32 >> >>",
       "", [](RIRE_Font* font) { EXPECT_EQ(font->GetFontType(), kFontTypeTrueType); }},
  };
  for (const DictCase& c : cases) {
    std::map<int, std::string> objects;
    objects[5] = c.font;
    if (!c.descendantOrExtra.empty()) objects[6] = c.descendantOrExtra;
    SCOPED_TRACE(c.title);
    // The fixture has one parser for all cases, so the previous document is closed before the next
    // is opened. That drops its fonts, so a font pointer must not be kept from one case to the
    // next.
    parser.CloseParser();
    RIRE_Document* document = OpenDocument(objects, "/F1 5 0 R", "");
    ASSERT_NE(document, nullptr);
    RIRE_Font* font = FontOf(document, 5);
    ASSERT_NE(font, nullptr);
    // Runs while the trace is in scope, so a failed expectation inside the check also prints the
    // title of its case.
    c.check(font);
  }
}

TEST_F(FontLoadingTest, StandardFontsThroughThePageCachesAndTheFormFontServices) {
  RIRE_Document* document = OpenDocument({}, "", "");
  ASSERT_NE(document, nullptr);
  RIRE_PageCaches* caches = document->GetPageCaches();
  void* first = caches->AcquireStandardFont("Helvetica", nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(caches->AcquireStandardFont("Helvetica", nullptr), first);
  // Two acquires leave the count at three, so the entry counts one use beyond those of the
  // callers.
  EXPECT_EQ(caches->LookupFontEntry(static_cast<RIRE_Font*>(first)->GetFontDict())->m_Count, 3u);

  // Form text's default font under code page 1252: Helvetica with WinAnsiEncoding.
  RIRE_Dictionary* dict = AddStandardFormFont(document, "Helvetica");
  ASSERT_NE(dict, nullptr);
  EXPECT_EQ(dict->GetString("BaseFont"), CQV_ByteString("Helvetica"));
  EXPECT_EQ(dict->GetString("Encoding"), CQV_ByteString("WinAnsiEncoding"));
  // A non-zero object number means the dictionary was added as an indirect object, so other
  // objects can refer to it.
  EXPECT_NE(dict->GetObjNum(), 0u);
  EXPECT_EQ(AddStandardFormFont(document, "NotAStandardFont"), nullptr);
  RIRE_Dictionary* dingbats = AddStandardFormFont(document, "ZapfDingbats");
  ASSERT_NE(dingbats, nullptr);
  EXPECT_FALSE(dingbats->HasKey("Encoding"));

  RIRE_Font* standard = RIRE_Font::GetStandardFont(document, "Times-Roman");
  ASSERT_NE(standard, nullptr);
  // The globals keep standard fonts per document and name, so a second request gives the same
  // font.
  EXPECT_EQ(RIRE_Font::GetStandardFont(document, "Times-Roman"), standard);
  EXPECT_EQ(RIRE_Font::GetStandardFont(document, "Unknown"), nullptr);
  // The globals belong to the process and outlive this document, so its fonts are taken out before
  // the document goes away.
  RIRE_PageFontGlobals::Get()->ClearDocument(document);
}

TEST_F(FontLoadingTest, RenderCachesOwnAGlyphCacheThatKeepsHeldFacesAndFreesTheRest) {
  RIRE_ModuleManager::Get()->InstallRenderModule();
  RIRE_RenderModuleDef* render = RIRE_ModuleManager::Get()->GetRenderModule();
  // The module's own caches hold no glyph cache here; the document's caches checked below do.
  EXPECT_EQ(render->GetOwnCaches()->m_pFontCache, nullptr);
  RIRE_Document* document = OpenDocument({}, "", "");
  ASSERT_NE(document, nullptr);
  RIRE_RenderCaches* caches = document->GetRenderCaches();
  ASSERT_NE(caches, nullptr);
  CQV_FontCache* cache = static_cast<CQV_FontCache*>(caches->m_pFontCache);
  ASSERT_NE(cache, nullptr);

  const std::string data = ReadTestFile(kCIDFile);
  ASSERT_FALSE(data.empty());
  // Both fonts are declared after the bytes they load from, so they are destroyed before them. The
  // same bytes loaded twice still make two faces, which is why two separate entries are expected.
  CQV_Font held, loose;
  for (CQV_Font* font : {&held, &loose})
    ASSERT_TRUE(font->LoadEmbedded(reinterpret_cast<const uint8_t*>(data.data()),
                                   static_cast<uint32_t>(data.size())));
  // The two lines after the null check repeat this call, so held ends with three users, against
  // one for loose.
  CQV_FaceGlyphCache* heldCache = cache->AcquireFaceCache(held.GetFace(), false);
  ASSERT_NE(heldCache, nullptr);
  EXPECT_EQ(cache->AcquireFaceCache(held.GetFace(), false), heldCache);
  EXPECT_EQ(cache->AcquireFaceCache(held.GetFace(), false), heldCache);
  EXPECT_NE(cache->AcquireFaceCache(loose.GetFace(), false), heldCache);
  EXPECT_EQ(cache->m_Faces.GetCount(), 2u);

  // A clear without force frees only what one user at most holds.
  render->ClearDocumentCaches(caches);
  // The single use of loose does not protect it, while held with its three users stays.
  EXPECT_EQ(cache->m_Faces.GetCount(), 1u);
  // Two releases bring held from three users down to one. Releasing does not remove the entry
  // itself, so the count stays at 1 until the next clear.
  cache->ReleaseCachedFace(&held);
  cache->ReleaseCachedFace(&held);
  EXPECT_EQ(cache->m_Faces.GetCount(), 1u);
  render->ClearDocumentCaches(caches);
  EXPECT_EQ(cache->m_Faces.GetCount(), 0u);

  // A forced clear takes the cache with it, held faces and all (the sanitizer sees no leak).
  cache->AcquireFaceCache(held.GetFace(), false);
  cache->AcquireFaceCache(held.GetFace(), false);
  // The cache object itself is destroyed here, so cache and heldCache are dangling afterwards and
  // must not be used.
  caches->Clear(1);
  EXPECT_EQ(caches->m_pFontCache, nullptr);
}

// Integers of an array as text, nested arrays in brackets.
std::string ArrayText(RIRE_Array* array) {
  // A null array gives an empty string, because the loop condition checks the pointer. A nested
  // array is written by the same function, so 231 followed by an array of 1000 and 500 becomes
  // "231 [1000 500]".
  std::string out;
  for (int32_t i = 0; array && i < array->GetCount(); ++i) {
    if (!out.empty()) out += ' ';
    RIRE_Object* item = array->GetResolvedItem(i);
    out += item && item->GetType() == kPDFObjArray ? "[" + ArrayText(static_cast<RIRE_Array*>(item)) + "]"
                                                   : std::to_string(array->GetInteger(i));
  }
  return out;
}

// fontTools' reading of the file fontconfig chose for the record: the box, cap height and
// italic angle line, then the widths of each run of codes.
std::vector<std::string> OracleMetrics(const LOGFONTA& logFont, const char* codePage,
                                       const std::vector<std::pair<uint32_t, uint32_t>>& runs) {
  // The request is copied so that the caller's record keeps its height. A height of -1000 makes
  // the em 1000 units, so the figures read directly in thousandths of an em.
  LOGFONTA asked = logFont;
  asked.lfHeight = -1000;
  HFONT font = CreateFontIndirectA(&asked);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  char file[512] = {};
  int index = 0;
  // The file is known only once the font is selected, because that is when fontconfig has matched
  // the request. The index names the face inside a collection file.
  const bool chosen = KtwGetSelectedFontFile(dc, file, sizeof file, &index);
  // The old object goes back first, since GDI does not allow a font to be deleted while it is
  // selected.
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
  // With no font chosen the result is empty, and the callers stop at their check of the number of
  // rows.
  if (!chosen) return {};
  std::string command = std::string(kFontTestPython) + " " + KTW_TEST_SOURCE_DIR +
                        "/system_font_metrics.py '" + file + "' " + std::to_string(index) + " " + codePage;
  // Each run adds its first and last code, and the script answers each run with one row, so row r
  // + 1 belongs to run r.
  for (const auto& run : runs) command += " " + std::to_string(run.first) + " " + std::to_string(run.second);
  return FontTestLines(RunTestCommand(command));
}

// The record starts zeroed and at most LF_FACESIZE - 1 bytes are copied, so the name is always
// terminated and a longer one is cut.
LOGFONTA Request(const char* face, LONG weight, BYTE italic, BYTE charSet) {
  LOGFONTA logFont = {};
  logFont.lfWeight = weight;
  logFont.lfItalic = italic;
  logFont.lfCharSet = charSet;
  std::strncpy(logFont.lfFaceName, face, LF_FACESIZE - 1);
  return logFont;
}

TEST(SystemFontMetrics, NarrowFontCreationGivesTheLogicalFontOfTheWideOne) {
#ifdef _WIN32
  GTEST_SKIP() << "held against the fonts fontconfig chooses on Linux (their files and figures); Windows "
                  "chooses among its own fonts through GDI";
#endif
  // A UTF-8 face name turns wide; a narrow name is cut to the record's 31 bytes first.
  const char* const faces[] = {"Arial", "", nullptr, "\xEF\xBC\xAD\xEF\xBC\xB3 \xE6\x98\x8E\xE6\x9C\x9D",
                               "A face name of forty bytes, cut to 31"};
  for (const char* face : faces) {
    SCOPED_TRACE(face ? face : "(null)");
    // The cut is made in bytes, before the conversion. The Japanese name is 13 bytes of UTF-8 but
    // 5 UTF-16 units, so it stays whole, while the long name ends after the word "cut", its 31st
    // byte.
    const std::u16string wide = face ? KtwUtf8ToUtf16(std::string(face).substr(0, LF_FACESIZE - 1)) : u"";
    // Height, width, escapement, orientation and weight all have different values, so an exchange
    // of two of them would show in the comparison.
    HFONT narrow = CreateFontA(-12, 3, 900, 450, 700, 1, 1, 0, 128, OUT_TT_ONLY_PRECIS, 2, 4, 0x31, face);
    HFONT reference = CreateFontW(-12, 3, 900, 450, 700, 1, 1, 0, 128, OUT_TT_ONLY_PRECIS, 2, 4, 0x31,
                                  face ? wide.c_str() : nullptr);
    ASSERT_NE(narrow, nullptr);
    ASSERT_NE(reference, nullptr);
    // Both records start zeroed and are compared as raw memory, so the unused part of the face
    // name has to agree as well.
    LOGFONTW got = {}, expected = {};
    ASSERT_EQ(GetObjectW(narrow, sizeof got, &got), static_cast<int>(sizeof got));
    ASSERT_EQ(GetObjectW(reference, sizeof expected, &expected), static_cast<int>(sizeof expected));
    EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0);
    EXPECT_EQ(std::u16string(got.lfFaceName), wide);
    EXPECT_EQ(got.lfWeight, 700);
    EXPECT_EQ(got.lfCharSet, 128);
    DeleteObject(narrow);
    DeleteObject(reference);
  }
}

TEST(SystemFontMetrics, OutlineMetricsAndWidthsEqualTheChosenFontProgram) {
#ifdef _WIN32
  GTEST_SKIP() << "held against the fonts fontconfig chooses on Linux (their files and figures); Windows "
                  "chooses among its own fonts through GDI";
#endif
  if (RunTestCommand(std::string(kFontTestPython) + " -c 'import fontTools' && echo ok").empty())
    FAIL() << "install python3-fonttools";
  // The runs are codes of the case's code page, both ends included. The larger ones are two-byte
  // codes: 33439 to 33521 is 829F to 82F1, and 43428 to 43503 is A9A4 to A9EF.
  struct Case {
    LOGFONTA request;
    const char* codePage;
    std::vector<std::pair<uint32_t, uint32_t>> runs;
  };
  const Case cases[] = {
      {Request("Arial", 700, 1, 0), "1252", {{32, 255}}},
      {Request("Times New Roman", 400, 0, 161), "1253", {{32, 255}}},
      {Request("MS Mincho", 400, 0, 128), "932", {{32, 126}, {161, 223}, {33439, 33521}}},
      {Request("SimSun", 400, 0, 134), "936", {{32, 126}, {43428, 43503}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request.lfFaceName);
    const std::vector<std::string> expected = OracleMetrics(c.request, c.codePage, c.runs);
    ASSERT_EQ(expected.size(), c.runs.size() + 1);
    LOGFONTA asked = c.request;
    // The same height that OracleMetrics uses; with another one the two sets of figures would be
    // in different units.
    asked.lfHeight = -1000;
    HFONT font = CreateFontIndirectA(&asked);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    // A null buffer asks for the size. It is larger than the structure because the name strings
    // are stored behind it, so the buffer cannot be a plain OUTLINETEXTMETRICA.
    const UINT size = GetOutlineTextMetricsA(dc, 0, nullptr);
    ASSERT_GT(size, sizeof(OUTLINETEXTMETRICA));
    std::vector<uint8_t> buffer(size);
    auto* metrics = reinterpret_cast<OUTLINETEXTMETRICA*>(buffer.data());
    EXPECT_EQ(GetOutlineTextMetricsA(dc, size - 1, metrics), size);  // too small: measures
    ASSERT_EQ(GetOutlineTextMetricsA(dc, size, metrics), size);
    EXPECT_EQ(metrics->otmSize, size);
    const RECT& box = metrics->otmrcFontBox;
    // The order is that of the script's first row: left, bottom, right, top, cap height, angle.
    EXPECT_EQ(std::to_string(box.left) + " " + std::to_string(box.bottom) + " " + std::to_string(box.right) +
                  " " + std::to_string(box.top) + " " + std::to_string(metrics->otmsCapEmHeight) + " " +
                  std::to_string(metrics->otmItalicAngle),
              expected[0]);
    // The field has a pointer type but holds an offset from the start of the buffer. It is checked
    // against the size before it is added to the buffer's address.
    const uintptr_t familyOffset = reinterpret_cast<uintptr_t>(metrics->otmpFamilyName);
    ASSERT_LT(familyOffset, size);
    char face[LF_FACESIZE] = {};
    GetTextFaceA(dc, LF_FACESIZE, face);
    EXPECT_STREQ(reinterpret_cast<const char*>(buffer.data() + familyOffset), face);
    for (size_t r = 0; r < c.runs.size(); ++r) {
      // Both ends belong to the run, hence the + 1: codes 32 to 255 need 224 widths.
      std::vector<int> widths(c.runs[r].second - c.runs[r].first + 1);
      ASSERT_TRUE(GetCharWidthA(dc, c.runs[r].first, c.runs[r].second, widths.data()));
      std::string text;
      for (int width : widths) text += (text.empty() ? "" : " ") + std::to_string(width);
      EXPECT_EQ(text, expected[r + 1]) << "run " << r;
    }
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
  }
}

TEST_F(FontLoadingTest, SystemFontsWriteTheirMetricsNamesAndEncodings) {
#ifdef _WIN32
  GTEST_SKIP() << "held against the fonts fontconfig chooses on Linux (their files and figures); Windows "
                  "chooses among its own fonts through GDI";
#endif
  RIRE_Document* document = OpenDocument({}, "", "");
  ASSERT_NE(document, nullptr);
  // Returns null for a null dictionary, so a check of a missing descriptor fails or passes without
  // a crash at this point.
  auto descriptor = [](RIRE_Dictionary* dict) { return dict ? dict->GetDict("FontDescriptor") : nullptr; };

  // Simple fonts: style suffix, blanks removed, flags, encoding by character set, 224 widths.
  struct Simple {
    LOGFONTA request;
    const char* codePage;
    const char* baseFont;
    int32_t flags;
    const char* encoding;  // a name, "Differences" or "" for none
  };
  // Flags 96 is 32 for non-symbolic plus 64 for italic. The two Times New Roman rows mark the
  // border for bold: weight 501 gets the suffix and 500 does not. Character set 161 needs a
  // Differences table, and set 77 gets no encoding at all.
  const Simple simples[] = {
      {Request("Arial", 700, 1, 0), "1252", "Arial,BoldItalic", 96, "WinAnsiEncoding"},
      {Request("Times New Roman", 501, 0, 0), "1252", "TimesNewRoman,Bold", 32, "WinAnsiEncoding"},
      {Request("Times New Roman", 500, 0, 161), "1253", "TimesNewRoman", 32, "Differences"},
      {Request("Arial", 400, 0, 77), "1252", "Arial", 32, ""},
  };
  for (const Simple& c : simples) {
    SCOPED_TRACE(c.baseFont);
    // AddSystemFont writes its own height into the record it is given, so it works on a copy and
    // the case keeps the original request.
    LOGFONTA request = c.request;
    RIRE_Font* font = AddSystemFont(document, &request, 0, 1);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(request.lfHeight, -1000);
    RIRE_Dictionary* dict = font->GetFontDict();
    EXPECT_EQ(dict->GetString("Subtype"), CQV_ByteString("TrueType"));
    EXPECT_EQ(dict->GetString("BaseFont"), CQV_ByteString(c.baseFont));
    RIRE_Dictionary* fd = descriptor(dict);
    ASSERT_NE(fd, nullptr);
    EXPECT_EQ(fd->GetString("FontName"), CQV_ByteString(c.baseFont));
    EXPECT_EQ(fd->GetInteger("Flags"), c.flags);
    // StemV is derived from the weight by integer division: 700 gives 140, and 501 gives 100.
    EXPECT_EQ(fd->GetInteger("StemV"), c.request.lfWeight / 5);
    const std::vector<std::string> expected = OracleMetrics(c.request, c.codePage, {{32, 255}});
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_EQ(ArrayText(dict->GetArray("Widths")), expected[1]);
    // The six figures come apart in the order the script prints them. Ascent and Descent are then
    // expected to equal the top and bottom of the box.
    std::istringstream numbers(expected[0]);
    int left, bottom, right, top, cap, angle;
    numbers >> left >> bottom >> right >> top >> cap >> angle;
    EXPECT_EQ(ArrayText(fd->GetArray("FontBBox")), std::to_string(left) + " " + std::to_string(bottom) + " " +
                                                       std::to_string(right) + " " + std::to_string(top));
    EXPECT_EQ(fd->GetInteger("Ascent"), top);
    EXPECT_EQ(fd->GetInteger("Descent"), bottom);
    EXPECT_EQ(fd->GetInteger("CapHeight"), cap);
    // The metrics give the angle in tenths of a degree and the dictionary in whole degrees, so
    // -120 becomes -12.
    EXPECT_EQ(fd->GetInteger("ItalicAngle"), angle / 10);
    const std::string encoding = c.encoding;
    if (encoding == "Differences") {
      RIRE_Dictionary* table = dict->GetDict("Encoding");
      ASSERT_NE(table, nullptr);
      EXPECT_EQ(table->GetString("BaseEncoding"), CQV_ByteString("WinAnsiEncoding"));
      RIRE_Array* differences = table->GetArray("Differences");
      ASSERT_NE(differences, nullptr);
      // One starting code and a name for each of the 128 codes from 128 to 255 make 129 items.
      ASSERT_EQ(differences->GetCount(), 129);
      EXPECT_EQ(differences->GetInteger(0), 128);
      // Python's cp1253 knows which codes Windows-1253 leaves undefined.
      const std::vector<std::string> undefined = FontTestLines(
          RunTestCommand(std::string(kFontTestPython) +
                         " -c \"\nfor c in range(128,256):\n  try: bytes([c]).decode('cp1253')\n  except "
                         "UnicodeDecodeError: print(c)\""));
      ASSERT_FALSE(undefined.empty());
      for (int32_t code = 128; code < 256; ++code) {
        const bool isUndefined =
            std::find(undefined.begin(), undefined.end(), std::to_string(code)) != undefined.end();
        // The names start at index 1, so code 128 is at 128 - 127 = 1 and code 255 at 128. A code
        // has to be .notdef exactly when the code page leaves it undefined.
        EXPECT_EQ(differences->GetString(code - 127) == ".notdef", isUndefined) << code;
      }
      EXPECT_EQ(differences->GetString(0xC1 - 127), CQV_ByteString("Alpha"));
    } else if (encoding.empty()) {
      EXPECT_FALSE(dict->HasKey("Encoding"));
    } else {
      EXPECT_EQ(dict->GetString("Encoding"), CQV_ByteString(c.encoding));
    }
  }

  // East-Asian: Type0 over CIDFontType2, CMap by the vertical flag, W runs from the widths of
  // the code page's codes, the PostScript name of the font program.
  LOGFONTA mincho = Request("MS Mincho", 400, 0, 128);
  // The third argument asks for vertical writing, which shows in the -V at the end of the CMap
  // name below.
  RIRE_Font* vertical = AddSystemFont(document, &mincho, 1, 1);
  ASSERT_NE(vertical, nullptr);
  RIRE_Dictionary* type0 = vertical->GetFontDict();
  EXPECT_EQ(type0->GetString("Subtype"), CQV_ByteString("Type0"));
  EXPECT_EQ(type0->GetString("Encoding"), CQV_ByteString("90ms-RKSJ-V"));
  RIRE_Array* descendants = type0->GetArray("DescendantFonts");
  ASSERT_NE(descendants, nullptr);
  RIRE_Dictionary* cid = descendants->GetDict(0);
  ASSERT_NE(cid, nullptr);
  EXPECT_EQ(cid->GetString("Subtype"), CQV_ByteString("CIDFontType2"));
  RIRE_Dictionary* info = cid->GetDict("CIDSystemInfo");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->GetString("Registry"), CQV_ByteString("Adobe"));
  EXPECT_EQ(info->GetString("Ordering"), CQV_ByteString("Japan1"));
  EXPECT_EQ(info->GetInteger("Supplement"), 5);
  EXPECT_EQ(descriptor(cid)->GetInteger("Flags"), 32);
  // In a composite font the descriptor belongs to the descendant, so the outer dictionary must not
  // have one.
  EXPECT_FALSE(descriptor(type0));
  // The runs are in the order of their CIDs and not of their codes, which is why 126, at CID 631,
  // comes after 161 to 223. The last two runs are split at 33663, or 837F, because 7F is not a
  // valid second byte in this encoding.
  const std::vector<std::pair<uint32_t, uint32_t>> runs = {
      {32, 125}, {160, 160}, {161, 223}, {126, 126}, {33439, 33521}, {33600, 33662}, {33664, 33686}};
  const std::vector<std::string> widths = OracleMetrics(Request("MS Mincho", 400, 0, 128), "932", runs);
  ASSERT_EQ(widths.size(), runs.size() + 1);
  // The first CID of each run; the rest follow one by one. The run 33439 to 33521 has 83 codes and
  // so covers 842 to 924, and the next run starts at 925.
  const uint32_t cids[] = {231, 326, 327, 631, 842, 925, 988};
  std::string w;
  for (size_t r = 0; r < runs.size(); ++r) {
    std::istringstream in(widths[r + 1]);
    std::vector<std::string> values{std::istream_iterator<std::string>(in),
                                    std::istream_iterator<std::string>()};
    const bool same =
        std::all_of(values.begin(), values.end(), [&](const std::string& v) { return v == values[0]; });
    // Builds the expected W text by the two forms of the array. A run of equal widths becomes
    // first, last and width, so 83 codes of width 1000 from CID 842 read "842 924 1000"; mixed
    // widths become the first CID and a bracketed list.
    w += (w.empty() ? "" : " ") + std::to_string(cids[r]) + " ";
    w += same ? std::to_string(cids[r] + values.size() - 1) + " " + values[0] : "[" + widths[r + 1] + "]";
  }
  EXPECT_EQ(ArrayText(cid->GetArray("W")), w);
  // fc-match names the file and the face index for a Japanese request, and fontTools reads name
  // record 6, the PostScript name, from that face. A failed command gives an empty string, which
  // then does not match the font's name.
  auto postScriptName = [](const std::string& face) {
    const std::vector<std::string> lines =
        FontTestLines(RunTestCommand(std::string(kFontTestPython) +
                                     " -c \"\nimport subprocess\nfrom fontTools.ttLib import TTFont\n"
                                     "f=subprocess.check_output(['fc-match','-f','%{file}|%{index}','" +
                                     face +
                                     ":lang=ja']).decode().split('|')\n"
                                     "print(TTFont(f[0],fontNumber=int(f[1]))['name'].getDebugName(6))\""));
    return lines.empty() ? std::string() : lines[0];
  };
  const std::string postScript = postScriptName("MS Mincho");
  // The composite font and its descendant carry the same name, without a suffix for the CMap.
  EXPECT_EQ(std::string(type0->GetString("BaseFont").c_str()), postScript);
  EXPECT_EQ(std::string(cid->GetString("BaseFont").c_str()), postScript);

  // The default form font of a CJK character set comes through the same road, from the face
  // the enumeration found.
  LOGFONTA found;
  // The name found here is used afterwards to look up the expected PostScript name;
  // AddFormFontForCharSet makes its own search and has to arrive at the same face.
  const CQV_ByteString face = FindFormFontForCharSet(128, &found);
  ASSERT_FALSE(face.IsEmpty());
  RIRE_Dictionary* form = AddFormFontForCharSet(128, document);
  ASSERT_NE(form, nullptr);
  // Form fonts are added for horizontal writing, hence -H where the font above had -V.
  EXPECT_EQ(form->GetString("Encoding"), CQV_ByteString("90ms-RKSJ-H"));
  EXPECT_EQ(std::string(form->GetString("BaseFont").c_str()), postScriptName(face.c_str()));
  // The system fonts were added for this document, so the process-wide globals are cleared of them
  // before it closes.
  RIRE_PageFontGlobals::Get()->ClearDocument(document);
}

TEST(FontEncodingObject, PredefinedTablesGiveNamesOthersDifferences) {
  // The standard encoding gives no object, so a caller has to be ready for null and leave the
  // Encoding entry out.
  EXPECT_EQ(RIRE_EncodingTable(kEncodingStandard).ToEncodingObject(), nullptr);
  // The caller owns the returned object and releases it.
  RIRE_Object* name = RIRE_EncodingTable(kEncodingMacRoman).ToEncodingObject();
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->GetString(), CQV_ByteString("MacRomanEncoding"));
  RIRE_Object::Release(name);
  RIRE_EncodingTable table(kEncodingWinAnsi);
  // One changed code is enough to make the table differ from each predefined one. Code 0x80 was
  // the euro sign and becomes U+00C4, so Differences lists 128 and Adieresis and leaves out the
  // 255 codes that did not change.
  table.SetUnicode(0x80, 0x00C4);
  RIRE_Object* dict = table.ToEncodingObject();
  ASSERT_NE(dict, nullptr);
  RIRE_Array* differences = dict->GetDict()->GetArray("Differences");
  ASSERT_NE(differences, nullptr);
  ASSERT_EQ(differences->GetCount(), 2);
  EXPECT_EQ(differences->GetInteger(0), 128);
  EXPECT_EQ(differences->GetString(1), CQV_ByteString("Adieresis"));
  // This releases the Differences array too, so the pointer to it must not be used afterwards.
  RIRE_Object::Release(dict);
}

// A document's fonts are dropped when it closes, which first makes the process's font globals if
// nothing has yet; with the engine's memory gone that making fails, and the close still ends well.
TEST(FontGlobals, DroppingFontsWithoutMemoryForTheGlobalsEndsWell) {
#ifdef _WIN32
  GTEST_SKIP()
      << "runs the close in a forked child whose engine heap refuses every block; Windows has no fork";
#else
  // Output still buffered at the fork would exist in both processes and could be written twice.
  std::fflush(nullptr);
  // The engine's heap is broken on purpose below, so this happens in a child process and the other
  // tests keep a working one.
  const pid_t child = fork();
  if (child == 0) {
    RegisterFontBuilders();
    // The globals are destroyed while the heap still works, so that the drop below finds none and
    // has to try to make them.
    RIRE_PageFontGlobals::DestroyProcessGlobals();
    // Static, because the memory manager keeps just the pointer. Each allocation entry answers
    // null, as a heap without memory does, and the functions need no captures, so they convert to
    // plain function pointers.
    static CQV_HeapFunctions refusing = {};
    refusing.Alloc = [](CQV_HeapFunctions*, uint64_t, uint32_t) -> void* { return nullptr; };
    refusing.AllocDebug = [](CQV_HeapFunctions*, uint64_t, uint32_t, const char*, int32_t) -> void* {
      return nullptr;
    };
    refusing.Realloc = [](CQV_HeapFunctions*, void*, uint64_t, uint32_t) -> void* { return nullptr; };
    refusing.ReallocDebug = [](CQV_HeapFunctions*, void*, uint64_t, uint32_t, const char*, int32_t) -> void* {
      return nullptr;
    };
    // Does nothing, because a block passed here was handed out by the earlier heap and not by this
    // one.
    refusing.Free = [](CQV_HeapFunctions*, void*, uint32_t) {};
    CoreMemGetManager()->heapFunctions = &refusing;
    RIRE_FontRegistry().DropDocumentFonts(nullptr);
    // Get still returns null when making the globals failed, which is the success case and gives
    // status 0. _exit leaves at once, without exit handlers or static destructors, which would
    // otherwise run on the refusing heap.
    _exit(RIRE_PageFontGlobals::Get() == nullptr ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A crash ends the child by a signal, so WIFEXITED is false and the test fails even though no
  // status was returned.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
#endif
}

}  // namespace
