// Fonts written and subset by the TrueType writer and subsetter, loaded back in FreeType and held
// against fontTools (Debian's python3-fonttools): the written tables against the source face,
// the subsets against pyftsubset on the same glyph set.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include "core/graphics/font/font.h"
#include "core/graphics/font/font_manager.h"
#include "core/graphics/graphics_root.h"
#include "core/truetype/sfnt_file.h"
#include "core/truetype/truetype_subsetter.h"
#include "core/truetype/truetype_writer.h"
#include "testing/test_files.h"

namespace {

// fontTools lives in Debian's python, which a pyenv python3 on the path may not see.
const char kPython[] = "/usr/bin/python3";
// The script takes a mode word first (subset or written) and prints OK with a line feed when it
// has nothing to object to; the tests compare that whole output.
const std::string kChecker = std::string(KTW_SOURCE_DIR) + "/tests/core/truetype/check_fonts.py";
const char kUrw[] = "/usr/share/fonts/opentype/urw-base35/";
const char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char kLiberation[] = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
const char kZenHei[] = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";

// Shell quoting for one path: spaces and dollar signs pass unchanged, but a single quote in the
// text would end the quoting early, so paths must not hold one.
std::string Quote(const std::string& text) {
  return "'" + text + "'";
}

class TrueTypeFontTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The echo runs only when the import succeeds, so empty output means that python or the module
    // is missing.
    ASSERT_FALSE(CommandOutput(std::string(kPython) + " -c 'import fontTools' && echo ok").empty())
        << "apt-get install python3-fonttools";
    for (const std::string& path : {std::string(kUrw) + "NimbusSans-Regular.otf", std::string(kDejaVu),
                                    std::string(kLiberation), std::string(kZenHei)})
      ASSERT_FALSE(ReadFileBytes(path).empty()) << path
                                                << " is missing: apt-get install fonts-urw-base35 "
                                                   "fonts-dejavu-core fonts-liberation fonts-wqy-zenhei";
  }
  void SetUp() override {
    CreateGraphicsRoot();
    // The manager hangs on the graphics root, so the root has to exist first.
    GetGraphicsRoot()->m_pFontManager = new CQV_FontManager;
  }
  void TearDown() override {
    // Reverse of SetUp: the fonts go while the manager and the root they were loaded under still
    // exist. The manager pointer is cleared after the delete so that the root holds no dangling
    // pointer while it is destroyed.
    m_Fonts.clear();
    delete GetGraphicsRoot()->m_pFontManager;
    GetGraphicsRoot()->m_pFontManager = nullptr;
    DestroyGraphicsRoot();
  }

  // A font over bytes kept by the test (face 0).
  CQV_Font* Load(const Bytes& bytes) {
    // m_Fonts owns the font and the caller borrows it until TearDown. A font that fails to load
    // stays in the list too; only the returned pointer is null.
    m_Fonts.emplace_back(new CQV_Font);
    CQV_Font* font = m_Fonts.back().get();
    return font->LoadEmbedded(bytes.data(), static_cast<uint32_t>(bytes.size())) ? font : nullptr;
  }

  // FreeType opens the file and loads every glyph of it.
  static std::string FreeTypeProblems(const Bytes& file, uint32_t expectedGlyphs) {
    // Returns an empty string when all is well, otherwise the first problem found.
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    FT_Face face = nullptr;
    std::string problems;
    // FreeType reads from the caller's bytes without copying them, so they must stay alive until
    // FT_Done_Face.
    if (FT_New_Memory_Face(library, file.data(), static_cast<FT_Long>(file.size()), 0, &face) != 0) {
      problems = "FreeType cannot open the font";
    } else {
      if (static_cast<uint32_t>(face->num_glyphs) != expectedGlyphs)
        problems = "FreeType sees " + std::to_string(face->num_glyphs) + " glyphs";
      // A wrong glyph count already fills problems and skips the loop; otherwise the loop stops at
      // the first glyph that fails. FT_LOAD_NO_SCALE reads outlines in font units, so no size has
      // to be set first.
      for (FT_Long glyph = 0; glyph < face->num_glyphs && problems.empty(); ++glyph)
        if (FT_Load_Glyph(face, static_cast<FT_UInt>(glyph), FT_LOAD_NO_SCALE) != 0)
          problems = "FreeType cannot load glyph " + std::to_string(glyph);
      FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return problems;
  }

  // Dumping to XML makes fontTools parse the tables of the font. Despite the name, success gives
  // "OK\n" and failure gives an empty string. For "ours.ttf" the dump lands beside it as
  // "ours.ttf.ttx".
  static std::string TtxProblems(const std::string& path) {
    return CommandOutput(std::string(kPython) + " -m fontTools.ttx -q -o " + Quote(path + ".ttx") + " " +
                         Quote(path) + " >/dev/null 2>&1 && echo OK");
  }

  // Copies the bytes out, so the result outlives the buffer.
  static Bytes ToBytes(const CQV_BinaryBuffer& buffer) {
    return Bytes(buffer.GetBuffer(), buffer.GetBuffer() + buffer.GetSize());
  }

  // The written font of the face: each glyph's code is the lowest Unicode value that maps to it.
  Bytes WriteFont(CQV_Font* font) {
    FT_Face face = font->GetFace();
    // 0xFFFF marks a glyph that no character maps to.
    std::vector<uint32_t> codes(static_cast<size_t>(face->num_glyphs), 0xFFFF);
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    FT_UInt glyph = 0;
    // FreeType walks the charmap in rising code order and reports glyph 0 at the end, so the first
    // code seen for a glyph is its lowest. If U+0020 and U+00A0 share a glyph, 0x20 is stored and
    // 0xA0 finds the slot taken.
    for (FT_ULong code = FT_Get_First_Char(face, &glyph); glyph; code = FT_Get_Next_Char(face, code, &glyph))
      if (glyph < codes.size() && codes[glyph] == 0xFFFF) codes[glyph] = static_cast<uint32_t>(code);
    // Applied after the charmap, so these codes win over the face's own. Their glyph indexes must
    // be below the face's glyph count, since they index the vector directly.
    for (const auto& [glyphIndex, code] : m_ExtraCodes) codes[glyphIndex] = code;
    FT_ULong cffLength = 0;
    // With a null buffer this call only reports the table's length. A face without a CFF table
    // leaves the length at 0, and the writer then gets an empty table.
    FT_Load_Sfnt_Table(face, FT_MAKE_TAG('C', 'F', 'F', ' '), 0, nullptr, &cffLength);
    std::vector<uint8_t> cff(cffLength);
    if (cffLength) FT_Load_Sfnt_Table(face, FT_MAKE_TAG('C', 'F', 'F', ' '), 0, cff.data(), &cffLength);
    CQV_TrueTypeWriter writer(font, codes.data(), static_cast<uint32_t>(codes.size()), cff.data(),
                              static_cast<uint32_t>(cff.size()));
    CQV_BinaryBuffer file;
    // An empty result stands for a failed write, which is why callers check it or let the next
    // step fail on it.
    if (!writer.WriteFontFile(&file)) return {};
    return ToBytes(file);
  }

  // Our subset of the glyphs, checked in FreeType, ttx and against pyftsubset on the same glyphs.
  void ExpectSubsetLikePyftsubset(const char* path, int fontNumber, const std::vector<uint32_t>& glyphs) {
    const Bytes source = ReadFileBytes(path);
    m_Fonts.emplace_back(new CQV_Font);
    CQV_Font* font = m_Fonts.back().get();
    // fontNumber is passed on to pyftsubset and the checker, but LoadEmbedded has no such
    // parameter; any other value would compare two different faces.
    ASSERT_EQ(fontNumber, 0) << "the font layer loads face 0 of memory";
    ASSERT_TRUE(font->LoadEmbedded(source.data(), static_cast<uint32_t>(source.size())));
    CQV_TrueTypeSubsetter subsetter(font);
    CQV_BinaryBuffer file;
    ASSERT_TRUE(subsetter.Subset(glyphs.data(), static_cast<uint32_t>(glyphs.size()), 0, &file)) << path;
    const Bytes ours = ToBytes(file);
    EXPECT_EQ(FreeTypeProblems(ours, subsetter.GetKeptCount()), "") << path;
    // The source glyph of each new index, in the new order. This list can be longer than the
    // request, because components of composites are kept as well: asking for e and eacute yields
    // three entries.
    std::string kept;
    for (uint32_t i = 0; i < subsetter.GetKeptCount(); ++i)
      kept += (i ? "," : "") + std::to_string(subsetter.GetSourceGlyph(i));
    // The request as given, repeats included: {0, 5, 7, 5} becomes "0,5,7,5".
    std::string gids;
    for (uint32_t glyph : glyphs) gids += (gids.empty() ? "" : ",") + std::to_string(glyph);
    TestTempDir dir("ktw_truetype");
    const std::string oursPath = dir.File("ours.ttf");
    const std::string referencePath = dir.File("reference.ttf");
    WriteFileBytes(oursPath, ours);
    EXPECT_EQ(TtxProblems(oursPath), "OK\n");
    // Without layout closure pyftsubset adds no glyphs reached through substitution rules, only
    // components, so both sides keep the same set. --notdef-outline keeps the outline of glyph 0,
    // which it would otherwise empty. The output of this command is dropped; the checker judges
    // the file it leaves.
    CommandOutput(std::string(kPython) + " -m fontTools.subset " + Quote(path) +
                  " --font-number=" + std::to_string(fontNumber) + " --gids=" + gids +
                  " --glyph-names --no-layout-closure --notdef-outline --output-file=" +
                  Quote(referencePath) + " 2>/dev/null");
    EXPECT_EQ(CommandOutput(std::string(kPython) + " " + kChecker + " subset " + Quote(path) + " " +
                            std::to_string(fontNumber) + " " + Quote(oursPath) + " " + Quote(referencePath) +
                            " " + kept),
              "OK\n")
        << path << " glyphs " << gids;
  }

  // Entry 0 is glyph 0, so the character at position k of the text is found at k + 1: for U"e" the
  // glyph of e is at [1]. A character the font lacks also gives 0, and a file that does not open
  // gives just {0}.
  static std::vector<uint32_t> GlyphsOf(const char* path, const std::u32string& text) {
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    FT_Face face = nullptr;
    std::vector<uint32_t> glyphs = {0};
    if (FT_New_Face(library, path, 0, &face) == 0) {
      for (char32_t c : text) glyphs.push_back(FT_Get_Char_Index(face, c));
      FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return glyphs;
  }

  // Held by pointer, so the raw CQV_Font pointers handed out stay valid when the vector grows.
  std::vector<std::unique_ptr<CQV_Font>> m_Fonts;
  std::vector<std::pair<uint32_t, uint32_t>> m_ExtraCodes;  // glyph, code
};

// FreeType, ttx and the checker each read the same written file. They use EXPECT, so one objection
// does not hide the others.
TEST_F(TrueTypeFontTest, WrittenCffFontsKeepOutlinesMetricsCodesAndNames) {
  for (const char* name : {"NimbusSans-Regular", "NimbusRoman-BoldItalic"}) {
    const std::string path = std::string(kUrw) + name + ".otf";
    const Bytes source = ReadFileBytes(path);
    CQV_Font* font = Load(source);
    ASSERT_NE(font, nullptr);
    const Bytes written = WriteFont(font);
    ASSERT_FALSE(written.empty()) << name;
    EXPECT_EQ(FreeTypeProblems(written, static_cast<uint32_t>(font->GetFace()->num_glyphs)), "") << name;
    TestTempDir dir("ktw_truetype");
    const std::string out = dir.File("written.otf");
    WriteFileBytes(out, written);
    EXPECT_EQ(TtxProblems(out), "OK\n") << name;
    EXPECT_EQ(
        CommandOutput(std::string(kPython) + " " + kChecker + " written " + Quote(path) + " " + Quote(out)),
        "OK\n")
        << name;
  }
}

TEST_F(TrueTypeFontTest, WrittenStyleNamesWeightAndSelectionFollowTheFace) {
  struct Case {
    const char* font;
    const char* style;
    int weight;
    int selection;
  };
  // The last number is OS/2 fsSelection: bit 0 is italic (1) and bit 5 is bold (32), so bold
  // italic is 1 + 32 = 33. The regular face is expected to have no bit set at all.
  for (const Case& c :
       {Case{"NimbusSans-Regular", "Regular", 400, 0}, Case{"NimbusSans-Bold", "Bold", 700, 32},
        Case{"NimbusSans-Italic", "Italic", 400, 1}, Case{"NimbusSans-BoldItalic", "Bold Italic", 700, 33}}) {
    const Bytes source = ReadFileBytes(std::string(kUrw) + c.font + ".otf");
    CQV_Font* font = Load(source);
    ASSERT_NE(font, nullptr);
    TestTempDir dir("ktw_truetype");
    const std::string out = dir.File("written.otf");
    WriteFileBytes(out, WriteFont(font));
    // Name 2 is the style name and name 6 the PostScript name, which has to equal the name inside
    // the CFF table. For the bold face the script prints "Bold 700 32 True".
    EXPECT_EQ(
        CommandOutput(
            std::string(kPython) +
            " -c 'import sys; from fontTools.ttLib import TTFont; f = TTFont(sys.argv[1]); "
            "print(f[\"name\"].getDebugName(2), f[\"OS/2\"].usWeightClass, f[\"OS/2\"].fsSelection, "
            "f[\"name\"].getDebugName(6) == f[\"CFF \"].cff.fontNames[0])' " +
            Quote(out)),
        std::string(c.style) + " " + std::to_string(c.weight) + " " + std::to_string(c.selection) + " True\n")
        << c.font;
  }
}

// A face that gives no advanceWidthMax gets the largest glyph advance; one whose OS/2 table has
// no code-page ranges gets them from the codes (simplified Chinese for U+4E2D).
TEST_F(TrueTypeFontTest, WrittenHeadersFillWhatTheFaceLeavesOut) {
  // The source is made here by zeroing the three fields in a copy of a good font, so whatever the
  // written file has in them was filled in by the writer.
  TestTempDir dir("ktw_truetype");
  const std::string blank = dir.File("blank.otf");
  CommandOutput(
      std::string(kPython) +
      " -c 'import sys; from fontTools.ttLib import TTFont; f = TTFont(sys.argv[1]); "
      "f[\"hhea\"].advanceWidthMax = 0; f[\"OS/2\"].ulCodePageRange1 = 0; f[\"OS/2\"].ulCodePageRange2 = 0; "
      "f.save(sys.argv[2])' " +
      Quote(std::string(kUrw) + "NimbusSans-Regular.otf") + " " + Quote(blank));
  const Bytes source = ReadFileBytes(blank);
  CQV_Font* font = Load(source);
  ASSERT_NE(font, nullptr);
  // Glyph 1 is given a Chinese code whatever it looks like; the code ranges are derived from
  // codes, not from outlines.
  m_ExtraCodes = {{1, 0x4E2D}};
  const std::string out = dir.File("written.otf");
  WriteFileBytes(out, WriteFont(font));
  // The mask keeps bit 0 (Latin 1) and bit 18 (simplified Chinese, 0x40000) of the first range
  // word. Other bits may be set without failing the test.
  EXPECT_EQ(
      CommandOutput(std::string(kPython) +
                    " -c 'import sys; from fontTools.ttLib import TTFont; f = TTFont(sys.argv[1]); "
                    "print(f[\"hhea\"].advanceWidthMax == max(a for a, b in f[\"hmtx\"].metrics.values()), "
                    "hex(f[\"OS/2\"].ulCodePageRange1 & 0x40001))' " +
                    Quote(out)),
      "True 0x40001\n");
}

TEST_F(TrueTypeFontTest, SubsetsKeepTheGlyphsAskedForAndTheirComponentsAsPyftsubsetDoes) {
  // Accented letters are composites in both fonts; U+01FA (A ring acute) nests a composite.
  const std::u32string latin = U"Aa\u00e9\u00c5\u01fa\u0150\u20ac%&\u1ec7";
  ExpectSubsetLikePyftsubset(kDejaVu, 0, GlyphsOf(kDejaVu, latin));
  ExpectSubsetLikePyftsubset(kLiberation, 0, GlyphsOf(kLiberation, latin));
  // A face of a collection, read through the collection's header.
  ExpectSubsetLikePyftsubset(kZenHei, 0, GlyphsOf(kZenHei, U"\u4e2d\u6587\u5b57\u9ad4\u6e2c\u8a66Ag\u00e9"));
  // Asked for out of order and with a repeat: the new order is the order asked for.
  std::vector<uint32_t> shuffled = GlyphsOf(kLiberation, U"\u01fazA");
  // The list is now glyph 0, ring acute A, z, A and ring acute A again: five requests for four
  // distinct glyphs.
  shuffled.push_back(shuffled[1]);
  ExpectSubsetLikePyftsubset(kLiberation, 0, shuffled);
}

// A short-loca source whose glyphs, padded to 4 bytes, reach past what a short loca addresses:
// the subset of all its glyphs gets a long loca (and says so in head).
TEST_F(TrueTypeFontTest, SubsetPastTheShortLocaRangeGetsALongLoca) {
  TestTempDir dir("ktw_truetype");
  const std::string source = dir.File("short_loca.ttf");
  // A short loca stores offsets halved in 16 bits, so it reaches 2 * 65535 = 131070 bytes. The
  // script's answer "short" confirms that the source starts in that format; without it the test
  // would prove nothing.
  ASSERT_EQ(CommandOutput(std::string(kPython) + " " + KTW_SOURCE_DIR +
                          "/tests/core/truetype/make_short_loca.py " + Quote(source) + " 2>/dev/null"),
            "short\n");
  FT_Library library = nullptr;
  FT_Init_FreeType(&library);
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Face(library, source.c_str(), 0, &face), 0);
  std::vector<uint32_t> glyphs(static_cast<size_t>(face->num_glyphs));
  // Each glyph is asked for at its own index, so components are in the request already and the
  // order does not change.
  for (uint32_t i = 0; i < glyphs.size(); ++i) glyphs[i] = i;
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  ExpectSubsetLikePyftsubset(source.c_str(), 0, glyphs);
}

// The first kept glyph has new index 0: a composite that names it must find it kept rather than
// keep it a second time.
TEST_F(TrueTypeFontTest, ComponentKeptFirstIsNotKeptTwice) {
  const Bytes source = ReadFileBytes(kDejaVu);
  CQV_Font* font = Load(source);
  ASSERT_NE(font, nullptr);
  const std::vector<uint32_t> composite = GlyphsOf(kDejaVu, U"\u00e9");  // e + acute
  const std::vector<uint32_t> plain = GlyphsOf(kDejaVu, U"e");
  // Glyph 0 is left out of the request on purpose, so that e takes new index 0.
  const uint32_t glyphs[] = {plain[1], composite[1]};
  CQV_TrueTypeSubsetter subsetter(font);
  CQV_BinaryBuffer file;
  ASSERT_TRUE(subsetter.Subset(glyphs, 2, 0, &file));
  // e gets 0 and eacute 1; of eacute's two components e is found at 0 and only the acute is added,
  // at 2. A lookup that took index 0 for "not kept" would give 4.
  ASSERT_EQ(subsetter.GetKeptCount(), 3u);  // e, eacute, acute
  std::set<uint32_t> distinct;
  for (uint32_t i = 0; i < 3; ++i) distinct.insert(subsetter.GetSourceGlyph(i));
  EXPECT_EQ(distinct.size(), 3u);
  EXPECT_EQ(subsetter.GetSourceGlyph(0), plain[1]);
  EXPECT_EQ(FreeTypeProblems(ToBytes(file), 3), "");
}

// Composite records are read only inside their glyph and name glyphs the font has; a glyph asked
// for past the count fails the same way.
TEST_F(TrueTypeFontTest, MalformedCompositesAndIndexesFailTheSubset) {
  Bytes source = ReadFileBytes(kDejaVu);
  const uint32_t eacute = GlyphsOf(kDejaVu, U"\u00e9")[1];
  // Find the composite's bytes through the table directory.
  uint32_t glyf = 0, loca = 0, head = 0;
  // In an sfnt file the table count is at byte 4 and the 16-byte entries start at byte 12. Each
  // entry holds tag, checksum, offset and length, so the offset from the start of the file is at
  // entry + 8.
  for (uint32_t i = 0; i < GetU16(source.data() + 4); ++i) {
    const uint8_t* entry = source.data() + 12 + 16 * i;
    if (GetU32(entry) == SfntTag('g', 'l', 'y', 'f')) glyf = GetU32(entry + 8);
    if (GetU32(entry) == SfntTag('l', 'o', 'c', 'a')) loca = GetU32(entry + 8);
    if (GetU32(entry) == SfntTag('h', 'e', 'a', 'd')) head = GetU32(entry + 8);
  }
  ASSERT_TRUE(glyf && loca && head);
  // Byte 50 of head is indexToLocFormat: 0 for 16-bit halved offsets, 1 for 32-bit offsets.
  const bool longLoca = GetU16(source.data() + head + 50) != 0;
  auto locaAt = [&](uint32_t g) {
    return longLoca ? GetU32(source.data() + loca + 4 * g) : 2 * GetU16(source.data() + loca + 2 * g);
  };
  const uint32_t start = glyf + locaAt(eacute);
  // The next glyph's offset is where this glyph ends.
  const uint32_t end = glyf + locaAt(eacute + 1);
  // A glyph starts with its contour count, which is negative for a composite.
  ASSERT_LT(static_cast<int16_t>(GetU16(source.data() + start)), 0) << "eacute is no composite";
  // The last component's record, found by walking the records.
  uint32_t position = start + 10;
  uint32_t last = position;
  // Flag 0x20 says that another record follows; starting with it set lets the loop read the first
  // one.
  for (uint32_t flags = 0x20; flags & 0x20;) {
    last = position;
    flags = GetU16(source.data() + position);
    // Flags, glyph index and two byte arguments take 6 bytes, or 8 when bit 0 makes the arguments
    // words. A scale adds 2 bytes, separate x and y scales 4, a 2x2 matrix 8. Flags 0x29 therefore
    // make a record of 8 + 2 = 10 bytes, with another after it.
    position += ((flags & 1) ? 8 : 6) + ((flags & 8) ? 2 : (flags & 0x40) ? 4 : (flags & 0x80) ? 8 : 0);
  }
  // The records may end before the glyph does, since instructions or padding can follow them.
  ASSERT_LE(position, end);
  // One damage: a 16-bit value written over the file at an absolute offset.
  struct Case {
    const char* what;
    uint32_t offset;
    uint16_t value;
  };
  const uint32_t glyphCount = static_cast<uint32_t>(Load(source)->GetFace()->num_glyphs);
  // The glyph index sits 2 bytes into a record, and glyphCount is the first index the font lacks.
  // The second case sets 0x20 on the last record, so that a reader goes on into bytes that are no
  // record.
  for (const Case& c : {Case{"component past the glyph count", last + 2, static_cast<uint16_t>(glyphCount)},
                        Case{"more components past the glyph's end", last,
                             static_cast<uint16_t>(GetU16(source.data() + last) | 0x20)}}) {
    // Each case damages a fresh copy, so a failure has one cause.
    Bytes broken = source;
    PutU16(broken.data() + c.offset, c.value);
    CQV_Font* font = Load(broken);
    // The damaged font still loads; it is the subsetter that has to notice.
    ASSERT_NE(font, nullptr);
    CQV_TrueTypeSubsetter subsetter(font);
    CQV_BinaryBuffer file;
    const uint32_t glyphs[] = {0, eacute};
    EXPECT_FALSE(subsetter.Subset(glyphs, 2, 0, &file)) << c.what;
    // A failed subset leaves nothing in the buffer.
    EXPECT_EQ(file.GetSize(), 0) << c.what;
  }
  CQV_Font* font = Load(source);
  CQV_TrueTypeSubsetter subsetter(font);
  CQV_BinaryBuffer file;
  // Valid indexes run from 0 to glyphCount - 1, so this is the smallest one out of range.
  const uint32_t pastTheEnd[] = {0, glyphCount};
  EXPECT_FALSE(subsetter.Subset(pastTheEnd, 2, 0, &file));
}

}  // namespace
