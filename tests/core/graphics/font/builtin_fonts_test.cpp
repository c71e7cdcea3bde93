// The built-in font programs through FreeType, held against fontTools reading the URW files they
// were made from (Debian's fonts-urw-base35), and the manager's and mapper's built-in paths,
// which a font manager without system font info takes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H
#include FT_OUTLINE_H
#include FT_BBOX_H
#include FT_FONT_FORMATS_H

#include "core/graphics/font/font.h"
#include "core/graphics/font/font_manager.h"
#include "core/graphics/font/substitute_font.h"
#include "core/graphics/graphics_root.h"
#include "testing/test_files.h"

namespace {

const char kUrwFolder[] = "/usr/share/fonts/opentype/urw-base35/";
// fontTools lives in Debian's python, which a pyenv python3 on the path may not see.
const char kPython[] = "/usr/bin/python3";

// The URW file each standard index comes from, in the font manager's order.
const char* const kStandardSources[14] = {
    "NimbusMonoPS-Regular", "NimbusMonoPS-Bold", "NimbusMonoPS-BoldItalic", "NimbusMonoPS-Italic",
    "NimbusSans-Regular",   "NimbusSans-Bold",   "NimbusSans-BoldItalic",   "NimbusSans-Italic",
    "NimbusRoman-Regular",  "NimbusRoman-Bold",  "NimbusRoman-BoldItalic",  "NimbusRoman-Italic",
    "StandardSymbolsPS",    "D050000L",
};

// The index is the font manager's: 14 is the serif program and 15 the sans one. The source is the
// file whose glyph count the program must match.
struct MultipleMaster {
  int index;
  const char* source;
  const char* postScriptName;
  const char* family;
};
const MultipleMaster kMultipleMasters[] = {
    {14, "NimbusRoman-Regular", "VarneSerifMM", "Varne Serif"},
    {15, "NimbusSans-Regular", "VarneSansMM", "Varne Sans"},
};

// Lines printed by a fontTools script run over the given URW sources.
std::vector<std::string> FontTools(const std::string& script, const std::vector<std::string>& sources) {
  // The script is passed inside single quotes, so it may hold newlines and double quotes but no
  // single quote. The sources follow as arguments in the order given. A script that stops early
  // leaves fewer lines, so callers check the line count before they index the result.
  std::string command = std::string(kPython) + " -c '" + script + "'";
  for (const std::string& source : sources) command += " " + std::string(kUrwFolder) + source + ".otf";
  std::istringstream in(CommandOutput(command));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class BuiltinFontsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A successful import prints nothing, so the echo after && is what tells success from failure:
    // empty output means that the import failed.
    ASSERT_FALSE(CommandOutput(std::string(kPython) + " -c 'import fontTools' && echo ok").empty())
        << "apt-get install python3-fonttools";
    ASSERT_FALSE(ReadFileBytes(std::string(kUrwFolder) + "NimbusSans-Regular.otf").empty())
        << "apt-get install fonts-urw-base35";
  }
  // A manager without system font info: the mapper answers from the built-in faces.
  void SetUp() override {
    // The manager is stored on the graphics root, so the root has to come first. With a new
    // manager for each test, an override filled in by one is gone in the next.
    CreateGraphicsRoot();
    GetGraphicsRoot()->m_pFontManager = new CQV_FontManager;
  }
  void TearDown() override {
    // The faces that Load opened are closed while the manager that opened them still exists. Faces
    // from the mapper or from GetMultipleMasterSubstitute are not in this list, since they stay
    // the manager's to close.
    for (FT_Face face : m_Loaded) FT_Done_Face(face);
    delete GetGraphicsRoot()->m_pFontManager;
    GetGraphicsRoot()->m_pFontManager = nullptr;
    DestroyGraphicsRoot();
  }
  CQV_FontManager* Manager() { return GetGraphicsRoot()->m_pFontManager; }
  FT_Face Load(int index) {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    // An index without data and bytes that don't open both come back as null. An opened face is
    // recorded for TearDown, so callers must not close it themselves.
    if (!Manager()->GetBuiltinFontData(index, &data, &size)) return nullptr;
    FT_Face face = Manager()->LoadFixedFace(data, size, 0);
    if (face) m_Loaded.push_back(face);
    return face;
  }
  // The clear-text part of a PFB program.
  std::string ClearText(int index) {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    // The size test stands before the byte tests because the header takes six bytes: the marker
    // 0x80, the segment type, here 1 for clear text, and a four-byte length.
    if (!Manager()->GetBuiltinFontData(index, &data, &size) || size < 6 || data[0] != 0x80 || data[1] != 1)
      return std::string();
    // The length is little-endian: bytes 10 02 00 00 give 0x210, or 528. The last byte is widened
    // to uint32_t first, because an int of 0x80 or more shifted by 24 would run into the sign bit.
    const uint32_t length = data[2] | (data[3] << 8) | (data[4] << 16) | (uint32_t{data[5]} << 24);
    // size is at least 6 here, so size - 6 can't wrap. A length that runs past the data gives an
    // empty string, in which the caller finds no design map.
    return length <= size - 6 ? std::string(reinterpret_cast<const char*>(data) + 6, length) : std::string();
  }
  std::vector<FT_Face> m_Loaded;
};

// FreeType answers -1 when the coordinates are the ones already set.
bool SetDesign(FT_Face face, FT_Long weight, FT_Long width) {
  // The order is weight, then width, in whole design units, whereas FT_MM_Var holds 16.16 fixed
  // point. Callers therefore shift a limit right by 16 before they pass it on.
  FT_Long coords[2] = {weight, width};
  const FT_Error error = FT_Set_MM_Design_Coordinates(face, 2, coords);
  return error == 0 || error == -1;
}

int Advance(FT_Face face, FT_UInt glyph) {
  // Unscaled, the advance is in font units. The result is in thousandths of the em, with the
  // fraction cut off: 1024 units at 2048 per em give 500. A glyph that doesn't load gives -1.
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH) != 0) return -1;
  return static_cast<int>(face->glyph->metrics.horiAdvance * 1000 / face->units_per_EM);
}

TEST_F(BuiltinFontsTest, StandardProgramsAreBareCffWithTheNamesAndGlyphsOfTheirUrwSources) {
  // The script prints the PostScript name (name record 6) and the glyph count with a space between
  // them. The string built from the FreeType face below has the same form, so one comparison
  // covers both.
  const std::vector<std::string> expected = FontTools(
      "import sys\nfrom fontTools.ttLib import TTFont\nfor f in sys.argv[1:]:\n"
      " t = TTFont(f)\n print(t[\"name\"].getDebugName(6), t[\"maxp\"].numGlyphs)",
      std::vector<std::string>(std::begin(kStandardSources), std::end(kStandardSources)));
  ASSERT_EQ(expected.size(), 14u);
  for (int index = 0; index < 14; ++index) {
    SCOPED_TRACE(kStandardSources[index]);
    FT_Face face = Load(index);
    ASSERT_NE(face, nullptr);
    EXPECT_STREQ(FT_Get_Font_Format(face), "CFF");
    EXPECT_FALSE(FT_IS_SFNT(face));  // the bare font set, not the OpenType wrapper
    EXPECT_EQ(std::string(FT_Get_Postscript_Name(face)) + " " + std::to_string(face->num_glyphs),
              expected[index]);
  }
}

TEST_F(BuiltinFontsTest, MultipleMasterProgramsHaveTheTwoAxesTheirDesignMapDeclares) {
  for (const MultipleMaster& mm : kMultipleMasters) {
    SCOPED_TRACE(mm.postScriptName);
    const std::string clear = ClearText(mm.index);
    const size_t at = clear.find("/BlendDesignMap");
    ASSERT_NE(at, std::string::npos) << "no PFB clear-text segment declaring the design map";
    long range[4] = {};
    // The numbers land in range as least and greatest weight, then least and greatest width, and
    // sscanf returns 4 only when it found them all. The 0 and 1 in the pattern tie each design
    // value to its end of the blend scale.
    ASSERT_EQ(std::sscanf(clear.c_str() + at, "/BlendDesignMap [[[%ld 0] [%ld 1]] [[%ld 0] [%ld 1]]]",
                          &range[0], &range[1], &range[2], &range[3]),
              4);
    EXPECT_NE(clear.find("/BlendAxisTypes [/Weight /Width]"), std::string::npos);
    FT_Face face = Load(mm.index);
    ASSERT_NE(face, nullptr);
    EXPECT_TRUE(FT_HAS_MULTIPLE_MASTERS(face));
    EXPECT_STREQ(FT_Get_Postscript_Name(face), mm.postScriptName);
    EXPECT_STREQ(face->family_name, mm.family);
    FT_MM_Var* var = nullptr;
    ASSERT_EQ(FT_Get_MM_Var(face, &var), 0);
    ASSERT_EQ(var->num_axis, 2u);
    EXPECT_STREQ(var->axis[0].name, "Weight");
    EXPECT_STREQ(var->axis[1].name, "Width");
    for (int axis = 0; axis < 2; ++axis) {
      // FreeType gives the limits in 16.16, so a declared 300 would have to come back as 300 *
      // 65536 = 19660800. Axis 0 reads range[0] and range[1], axis 1 reads range[2] and range[3].
      EXPECT_EQ(var->axis[axis].minimum, range[2 * axis] * 65536);
      EXPECT_EQ(var->axis[axis].maximum, range[2 * axis + 1] * 65536);
    }
    FT_Done_MM_Var(Manager()->m_Library, var);
    const std::vector<std::string> source = FontTools(
        "import sys\nfrom fontTools.ttLib import TTFont\nprint(TTFont(sys.argv[1])[\"maxp\"].numGlyphs)",
        {mm.source});
    ASSERT_EQ(source.size(), 1u);
    EXPECT_EQ(std::to_string(face->num_glyphs), source[0]);  // every glyph of the source
  }
}

TEST_F(BuiltinFontsTest, IndexesOutsideTheTableFailAndAFilledOverrideWins) {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  // Valid indexes run from 0 to 15, the 14 standard programs and two multiple masters, so these
  // are the nearest ones outside on either side.
  for (int index : {-1, 16}) EXPECT_FALSE(Manager()->GetBuiltinFontData(index, &data, &size)) << index;
  const uint8_t replacement[] = {1, 2, 3};
  Manager()->m_BuiltinOverrides[4].data = replacement;
  Manager()->m_BuiltinOverrides[4].size = sizeof replacement;
  ASSERT_TRUE(Manager()->GetBuiltinFontData(4, &data, &size));
  // The address itself is compared: a filled override is handed back as it is, not copied, so its
  // bytes must stay valid for as long as the data is used.
  EXPECT_EQ(data, replacement);
  EXPECT_EQ(size, sizeof replacement);
  ASSERT_TRUE(Manager()->GetBuiltinFontData(15, &data, &size));
  ASSERT_GT(size, 2u);
  EXPECT_EQ(data[0], 0x80);  // a PFB segment header
  EXPECT_EQ(data[1], 0x01);
}

// The mapper with no system fonts: the standard faces, Symbol and ZapfDingbats, and the
// multiple-master substitutes, each loaded once.
TEST_F(BuiltinFontsTest, MapperWithoutSystemFontsAnswersFromTheBuiltinFaces) {
  struct Case {
    const char* name;
    bool trueType;
    uint32_t flags;
    const char* postScriptName;
    const char* family;  // the substitute's
    // Compared as a whole, so an extra bit fails too. In these cases kSubstStandardAlias marks a
    // name that had to be translated to a standard one: Arial,BoldItalic carries it,
    // Courier-Oblique doesn't.
    uint32_t substFlags;
    int charset;
    // This is 0 for the standard faces. The sans substitute records 400 and the serif one 400 * 4
    // / 5 = 320.
    int weight;
  } cases[] = {
      {"Helvetica", false, 0, "NimbusSans-Regular", "", kSubstStandard, 0, 0},
      {"Helvetica,Bold", false, 0, "NimbusSans-Bold", "", kSubstStandardAlias | kSubstStandard, 0, 0},
      {"Arial,BoldItalic", false, 0, "NimbusSans-BoldItalic", "", kSubstStandardAlias | kSubstStandard, 0, 0},
      {"Courier-Oblique", false, 0, "NimbusMonoPS-Italic", "", kSubstStandard, 0, 0},
      {"TimesNewRomanPS-BoldMT", false, 0, "NimbusRoman-Bold", "", kSubstStandardAlias | kSubstStandard, 0,
       0},
      {"Symbol", false, kFontFlagSymbolic, "StandardSymbolsPS", "Varne Symbol", kSubstStandard, 2, 0},
      {"ZapfDingbats", false, kFontFlagSymbolic, "D050000L", "Varne Dingbats", kSubstStandard, 2, 0},
      // A serif font asks the serif multiple master for four fifths of its weight.
      {"UnknownSerif", false, kFontFlagSerif, "VarneSerifMM", "Varne Serif",
       kSubstStandard | kSubstMultipleMaster, 0, 320},
      {"UnknownSans", false, 0, "VarneSansMM", "Varne Sans", kSubstStandard | kSubstMultipleMaster, 0, 400},
      // Symbol asked for as TrueType does not take the built-in symbol face.
      {"Symbol", true, kFontFlagSymbolic, "VarneSansMM", "Varne Sans", kSubstStandard | kSubstMultipleMaster,
       0, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.trueType ? " (TrueType)" : ""));
    CQV_Font font;
    ASSERT_TRUE(font.LoadSubstFont(CQV_ByteString(c.name), c.trueType, c.flags, 0, 0, 0));
    EXPECT_STREQ(font.GetPostScriptName().c_str(), c.postScriptName);
    EXPECT_STREQ(font.m_pSubstFont->m_Family.c_str(), c.family);
    EXPECT_EQ(font.m_pSubstFont->m_Flags, c.substFlags);
    EXPECT_EQ(font.m_pSubstFont->m_Charset, c.charset);
    EXPECT_EQ(font.m_pSubstFont->m_Weight, c.weight);
    CQV_Font again;
    // The second request is made while the first font still holds its face. Equal face pointers
    // show that a loaded face is kept and handed out again, so several fonts share it and none of
    // them may close it.
    ASSERT_TRUE(again.LoadSubstFont(CQV_ByteString(c.name), c.trueType, c.flags, 0, 0, 0));
    EXPECT_EQ(again.GetFace(), font.GetFace());
  }
  // The substitute a font object asks for directly: serif by the font flags' serif bit.
  CQV_SubstituteFont serif;
  // 700 * 4 / 5 gives the 560 expected below. Called directly, the method records
  // kSubstMultipleMaster alone; the kSubstStandard bit seen in the table above is added on the way
  // through LoadSubstFont.
  FT_Face face = Manager()->GetMultipleMasterSubstitute(kFontFlagSerif, 700, -12, &serif);
  ASSERT_NE(face, nullptr);
  EXPECT_STREQ(FT_Get_Postscript_Name(face), "VarneSerifMM");
  EXPECT_EQ(serif.m_Weight, 560);
  EXPECT_EQ(serif.m_ItalicAngle, -12);
  EXPECT_EQ(serif.m_Flags, kSubstMultipleMaster);
  CQV_SubstituteFont sans;
  face = Manager()->GetMultipleMasterSubstitute(0, 0, 0, &sans);
  ASSERT_NE(face, nullptr);
  EXPECT_STREQ(FT_Get_Postscript_Name(face), "VarneSansMM");
  EXPECT_STREQ(sans.m_Family.c_str(), "Varne Sans");
}

// A font whose own program failed to load takes a shared substitute and must leave it to the
// manager (the freed face would be read here, which AddressSanitizer reports).
TEST_F(BuiltinFontsTest, AFontWhoseProgramFailedLeavesItsSharedSubstituteAlone) {
  const uint8_t notAFont[] = {0x00, 0x01, 0x00, 0x00, 0x00, 0x04, 0x00, 0x10};
  for (const char* name : {"UnknownSans", "Helvetica"}) {
    SCOPED_TRACE(name);
    FT_Face shared = nullptr;
    {
      // The inner scope destroys font before the second font is made, so a face wrongly freed with
      // it would still be known to the manager by its old address.
      CQV_Font font;
      EXPECT_FALSE(font.LoadEmbedded(notAFont, sizeof notAFont));
      ASSERT_TRUE(font.LoadSubstFont(CQV_ByteString(name), false, 0, 0, 0, 0));
      shared = font.GetFace();
    }
    CQV_Font again;
    ASSERT_TRUE(again.LoadSubstFont(CQV_ByteString(name), false, 0, 0, 0, 0));
    // Comparing the pointers reads nothing from the face and would pass on a freed one too.
    // Reading num_glyphs is what touches its memory.
    ASSERT_EQ(again.GetFace(), shared);
    EXPECT_GT(again.GetFace()->num_glyphs, 800);
  }
}

TEST_F(BuiltinFontsTest, FitMultipleMasterWidthSetsTheDefaultsOrReachesTheWantedAdvance) {
  for (const MultipleMaster& mm : kMultipleMasters) {
    SCOPED_TRACE(mm.postScriptName);
    CQV_Font font;  // as a font object holds a multiple-master substitute
    font.m_pSubstFont = new CQV_SubstituteFont;
    font.m_Face =
        Manager()->GetMultipleMasterSubstitute(mm.index == 14 ? kFontFlagSerif : 0, 0, 0, font.m_pSubstFont);
    FT_Face face = font.m_Face;
    ASSERT_NE(face, nullptr);
    FT_MM_Var* var = nullptr;
    ASSERT_EQ(FT_Get_MM_Var(face, &var), 0);
    // The limits are copied out because var is freed just below. They are in 16.16, like the
    // values that current returns.
    const FT_Fixed minimum[2] = {var->axis[0].minimum, var->axis[1].minimum};
    const FT_Fixed maximum[2] = {var->axis[0].maximum, var->axis[1].maximum};
    const FT_Fixed defaults[2] = {var->axis[0].def, var->axis[1].def};
    FT_Done_MM_Var(Manager()->m_Library, var);
    auto current = [&](int axis) {
      FT_Fixed coords[2] = {};
      EXPECT_EQ(FT_Get_Var_Design_Coordinates(face, 2, coords), 0);
      return coords[axis];
    };
    const FT_UInt glyphA = FT_Get_Name_Index(face, const_cast<char*>("A"));
    // Moves the face to the far corner first. Otherwise the defaults found after the call could
    // just be the position the face already had.
    ASSERT_TRUE(SetDesign(face, maximum[0] >> 16, maximum[1] >> 16));
    Manager()->FitMultipleMasterWidth(&font, glyphA, 0, 0);
    EXPECT_EQ(current(0), defaults[0]);
    EXPECT_EQ(current(1), defaults[1]);
    // The third argument is the wanted advance and the fourth the weight. With both at 0 the call
    // gave the defaults; a weight alone is taken over.
    Manager()->FitMultipleMasterWidth(&font, glyphA, 0, static_cast<int>(maximum[0] >> 16));
    EXPECT_EQ(current(0), maximum[0]);
    for (const char* name : {"A", "o", "W", "period", "emdash"}) {
      SCOPED_TRACE(name);
      const FT_UInt glyph = FT_Get_Name_Index(face, const_cast<char*>(name));
      ASSERT_NE(glyph, 0u);
      // Both ends are measured at the default weight because the calls below pass weight 0, which
      // selects that weight.
      ASSERT_TRUE(SetDesign(face, defaults[0] >> 16, minimum[1] >> 16));
      const int narrow = Advance(face, glyph);
      ASSERT_TRUE(SetDesign(face, defaults[0] >> 16, maximum[1] >> 16));
      const int wide = Advance(face, glyph);
      ASSERT_LT(narrow, wide);
      // One value lies just inside each end and one two thirds of the way up: advances of 400 and
      // 700 would give 401, 600 and 699. Each call starts from where the last one left the face,
      // so the result must not depend on that.
      for (int wanted : {narrow + 1, (narrow + 2 * wide) / 3, wide - 1}) {
        Manager()->FitMultipleMasterWidth(&font, glyph, wanted, 0);
        EXPECT_NEAR(Advance(face, glyph), wanted, 2) << "between " << narrow << " and " << wide;
      }
    }
  }
}

// At the default design position the outlines are their source's; the narrow light master is
// the source scaled in x; the face's box holds them all.
TEST_F(BuiltinFontsTest, MultipleMasterOutlinesFollowTheirSourceScaledInX) {
  const char* const glyphs[] = {"A", "g", "O", "ampersand", "eacute", "Oslash"};
  std::string list;
  for (const char* name : glyphs) list += std::string(" ") + name;
  for (const MultipleMaster& mm : kMultipleMasters) {
    SCOPED_TRACE(mm.postScriptName);
    // Prints xMin, yMin, xMax and yMax, one glyph to a line in the order of the list, so bounds[i]
    // belongs to glyphs[i].
    const std::vector<std::string> bounds = FontTools(
        "import sys\nfrom fontTools.ttLib import TTFont\nfrom fontTools.pens.boundsPen import BoundsPen\n"
        "gs = TTFont(sys.argv[1]).getGlyphSet()\nfor n in \"" +
            list +
            "\".split():\n"
            " p = BoundsPen(gs)\n gs[n].draw(p)\n print(\" \".join(\"%.2f\" % v for v in p.bounds))",
        {mm.source});
    ASSERT_EQ(bounds.size(), std::size(glyphs));
    FT_Face face = Load(mm.index);
    ASSERT_NE(face, nullptr);
    FT_MM_Var* var = nullptr;
    ASSERT_EQ(FT_Get_MM_Var(face, &var), 0);
    const FT_Long lightNarrow[2] = {var->axis[0].minimum >> 16, var->axis[1].minimum >> 16};
    const double narrowScale = (var->axis[1].minimum >> 16) / 1000.0;  // the width axis is in thousandths
    FT_Done_MM_Var(Manager()->m_Library, var);
    // Pass 0 measures the face as Load opened it, at its default position, and so has to run
    // before SetDesign moves it.
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass == 0 ? "default" : "light narrow");
      if (pass == 1) {
        ASSERT_TRUE(SetDesign(face, lightNarrow[0], lightNarrow[1]));
      }
      const double scale = pass == 1 ? narrowScale : 1.0;
      for (size_t i = 0; i < std::size(glyphs); ++i) {
        SCOPED_TRACE(glyphs[i]);
        double source[4] = {};
        ASSERT_EQ(
            std::sscanf(bounds[i].c_str(), "%lf %lf %lf %lf", &source[0], &source[1], &source[2], &source[3]),
            4);
        ASSERT_EQ(
            FT_Load_Glyph(face, FT_Get_Name_Index(face, const_cast<char*>(glyphs[i])), FT_LOAD_NO_SCALE), 0);
        FT_BBox box;
        // This measures the curves themselves, as BoundsPen does. A control box would also take in
        // control points that lie outside the curve.
        FT_Outline_Get_BBox(&face->glyph->outline, &box);
        // The scale applies to x alone: the narrow light position must leave the heights as they
        // are.
        EXPECT_NEAR(box.xMin, source[0] * scale, 2);
        EXPECT_NEAR(box.yMin, source[1], 2);
        EXPECT_NEAR(box.xMax, source[2] * scale, 2);
        EXPECT_NEAR(box.yMax, source[3], 2);
        // The face's box holds the glyph wherever the design position is.
        EXPECT_TRUE(face->bbox.xMin <= box.xMin && face->bbox.yMin <= box.yMin &&
                    box.xMax <= face->bbox.xMax && box.yMax <= face->bbox.yMax);
      }
    }
  }
}

}  // namespace
