/*
 * Holds the font mapper against fc-match: a request goes in through a font's LoadSubstFont, and
 * the face and the substitute record that come out are compared with the family fontconfig names
 * for a matching pattern. The fixture writes a fontconfig file and points FONTCONFIG_FILE at it
 * for the whole process, and FcMatchFamily gives the tool the same file, so both sides choose from
 * one set. Its tests each get a new graphics root, with the manager attached before the platform
 * fonts are set up. The tests outside the fixture check the name helpers without a root, or a
 * manager that has no platform fonts.
 */
#include "core/graphics/font/font_mapper.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/graphics/font/font.h"
#include "core/graphics/font/font_manager.h"
#include "core/graphics/font/scanned_face.h"
#include "core/graphics/font/substitute_font.h"
#include "core/graphics/font/system_font_info.h"
#include "core/graphics/graphics_root.h"
#include "path_font_provider.h"
#include "testing/test_files.h"

namespace fs = std::filesystem;

namespace {

// A fontconfig configuration over three Debian font packages only, with the system's rules
// (metric aliases, generic families) so that fc-match and the stand-in see the same fonts.
class FontMapperTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
#ifdef _WIN32
    return;  // SetUp skips: see there
#endif
    for (const char* dir : {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/truetype/liberation",
                            "/usr/share/fonts/truetype/wqy"})
      ASSERT_TRUE(fs::exists(dir)) << dir
                                   << ": apt-get install fonts-dejavu-core fonts-liberation fonts-wqy-zenhei";
    // The process id keeps runs side by side apart. The fontconfig cache goes into the same
    // folder, so removing that folder at the end clears both.
    s_Dir = fs::temp_directory_path() / ("ktw_fontmapper_" + std::to_string(getpid()));
    fs::create_directories(s_Dir);
    std::ofstream(s_Dir / "fonts.conf")
        << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM "
           "\"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n"
        << "<dir>/usr/share/fonts/truetype/dejavu</dir>\n<dir>/usr/share/fonts/truetype/liberation</dir>\n"
        << "<dir>/usr/share/fonts/truetype/wqy</dir>\n<cachedir>" << (s_Dir / "cache").string()
        << "</cachedir>\n"
        << "<include ignore_missing=\"yes\">/etc/fonts/conf.d</include>\n</fontconfig>\n";
    // The variable has to be set before the reload, so that the reload picks up this file.
    // TearDownTestSuite unsets it and reloads in the same order, so that later suites don't depend
    // on a folder that is gone.
    setenv("FONTCONFIG_FILE", (s_Dir / "fonts.conf").string().c_str(), 1);
    ASSERT_TRUE(KtwReloadFontConfiguration());
  }
  static void TearDownTestSuite() {
#ifdef _WIN32
    return;
#endif
    fs::remove_all(s_Dir);
    unsetenv("FONTCONFIG_FILE");
    KtwReloadFontConfiguration();
  }
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "the mapper is held against fc-match over a fontconfig set of the test's own; Windows "
                    "maps through GDI and the system's fonts";
#endif
    CreateGraphicsRoot();
    GetGraphicsRoot()->m_pFontManager = new CQV_FontManager;
    InitPlatformFonts(GetGraphicsRoot());
  }
  // googletest calls TearDown even when SetUp skipped, and then there is no root to take down.
  void TearDown() override {
#ifdef _WIN32
    return;  // SetUp skipped
#endif
    // The manager goes while the platform fonts still exist, the reverse of SetUp, and the root
    // goes last.
    CQV_GraphicsRoot* root = GetGraphicsRoot();
    delete root->m_pFontManager;
    root->m_pFontManager = nullptr;
    ReleasePlatformFonts(root);
    DestroyGraphicsRoot();
  }
  static std::string FcMatchFamily(const std::string& pattern) {
    // The variable is set for this one command too, and family[0] takes just the first of a font's
    // family names. The pattern sits in single quotes and so must not contain one.
    std::string line = CommandOutput("FONTCONFIG_FILE='" + (s_Dir / "fonts.conf").string() +
                                     "' fc-match -f '%{family[0]}' '" + pattern + "'");
    return line;
  }
  static fs::path s_Dir;
};
fs::path FontMapperTest::s_Dir;

TEST_F(FontMapperTest, RequestsGiveTheFamiliesFcMatchGivesAndTheSubstitutionFlags) {
  struct Case {
    const char* name;
    uint32_t flags;
    int codePage;
    const char* fcPattern;  // null: no system face answers (the built-in multiple-master substitute)
    // The name recorded in m_Family, which need not be the loaded face's own: for Arial it stays
    // Arial, while GetFamilyName is held against what fc-match finds.
    const char* substFamily;
    uint32_t substFlags;
    int charset;
  } cases[] = {
      // A standard font by its PDF style name goes to the system as Arial bold.
      {"Helvetica,Bold", 0, 0, "Arial:bold", "Arial", kSubstStandardAlias | kSubstStandard, 0},
      {"Arial,BoldItalic", 0, 0, "Arial:bold:italic", "Arial", kSubstStandardAlias | kSubstStandard, 0},
      // No Japanese face by that name: the first family the system lists for the charset.
      {"MS Mincho", 0, 932, "MS Mincho:lang=ja", "WenQuanYi Zen Hei", 0, 128},
      // fontconfig's fallback is refused by name, so the serif multiple-master stands in.
      {"UnknownSerif", kFontFlagSerif, 0, nullptr, "Varne Serif", kSubstStandard | kSubstMultipleMaster, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CQV_Font font;
    const bool loaded = font.LoadSubstFont(CQV_ByteString(c.name), false, c.flags, 0, 0, c.codePage);
    ASSERT_NE(font.m_pSubstFont, nullptr);
    EXPECT_EQ(std::string(font.m_pSubstFont->m_Family.c_str()), c.substFamily);
    EXPECT_EQ(font.m_pSubstFont->m_Flags, c.substFlags);
    EXPECT_EQ(font.m_pSubstFont->m_Charset, c.charset);
    if (c.fcPattern) {
      ASSERT_TRUE(loaded);
      EXPECT_EQ(std::string(font.GetFamilyName().c_str()), FcMatchFamily(c.fcPattern));
      EXPECT_EQ(font.m_pSubstFont->m_Weight, 0);  // the face's own weight is right
    } else {
      // The built-in multiple-master program, whose family is the substitute's.
      ASSERT_TRUE(loaded);
      EXPECT_TRUE(FT_HAS_MULTIPLE_MASTERS(font.GetFace()));
      EXPECT_EQ(std::string(font.GetFamilyName().c_str()), c.substFamily);
    }
  }
  EXPECT_EQ(GetGraphicsRoot()->m_pFontManager->m_pBuiltinMapper->m_CharsetFaces.GetSize() > 0, true);
}

TEST_F(FontMapperTest, CjkRequestWithoutInstalledFamilyRecordsTheCjkSimulation) {
  CQV_Font font;
  // Apart from the code page the numbers passed are 0, so the 700 expected below has to come from
  // the Bold in the name.
  ASSERT_TRUE(font.LoadSubstFont(CQV_ByteString("SimSun,Bold"), false, 0, 0, 0, 936));
  EXPECT_EQ(font.m_pSubstFont->m_bSubstCJK, 1);
  EXPECT_EQ(font.m_pSubstFont->m_WeightCJK, 700);
  EXPECT_EQ(font.m_pSubstFont->m_Weight, 700);  // the face is regular: bold is simulated
  EXPECT_EQ(std::string(font.GetFamilyName().c_str()), FcMatchFamily("SimSun:lang=zh-cn"));
}

TEST_F(FontMapperTest, ScannedFacesAnswerBeforeTheSystemOnlyWhileAProviderIsInstalled) {
  // IPA Mincho is outside the fontconfig set; DejaVu Serif is in both.
  PathFontProvider provider({"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
                             "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf"});
  ASSERT_TRUE(fs::exists(provider.m_Paths[1])) << "apt-get install fonts-ipafont-mincho";
  CQV_FontMapper* mapper = GetGraphicsRoot()->m_pFontManager->m_pBuiltinMapper;
  struct Case {
    const char* name;
    int codePage;
    // The scanned name of DejaVu Serif carries the style, Book, so the two sources can be told
    // apart even for the font that both have.
    const char* scannedFamily;  // with the provider
    int charset;
    const char* systemPattern;  // without it: what fc-match gives
  } cases[] = {
      {"DejaVu Serif", 0, "DejaVu Serif Book", 0, "DejaVu Serif"},
      {"MS Mincho", 932, "IPAMincho", 128, "MS Mincho:lang=ja"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mapper->SetFontFileProvider(&provider);
    {
      // This scope ends before the provider is taken away, because the font's face still reads
      // from the provider's file.
      CQV_Font font;
      ASSERT_TRUE(font.LoadSubstFont(CQV_ByteString(c.name), false, 0, 0, 0, c.codePage));
      EXPECT_STREQ(font.m_pSubstFont->m_Family.c_str(), c.scannedFamily);
      EXPECT_EQ(font.m_pSubstFont->m_Flags, kSubstNonSymbol);
      EXPECT_EQ(font.m_pSubstFont->m_Charset, c.charset);
      EXPECT_EQ(font.m_pSubstFont->m_Weight, 400);
      // FreeType leaves the read callback null for a stream over memory, so a callback here means
      // that the bytes are fetched through the provider.
      EXPECT_NE(font.m_Face->stream->read, nullptr);  // read from the provider's file
    }
    mapper->SetFontFileProvider(nullptr);
    CQV_Font font;
    ASSERT_TRUE(font.LoadSubstFont(CQV_ByteString(c.name), false, 0, 0, 0, c.codePage));
    EXPECT_EQ(font.m_Face->stream->read, nullptr);  // the system's file, in memory
    EXPECT_EQ(std::string(font.GetFamilyName().c_str()), FcMatchFamily(c.systemPattern));
  }
}

TEST(FontNames, StandardNamesNormalisationAndCharsets) {
  struct Alias {
    const char* name;
    int index;
    const char* after;
  } aliases[] = {{"ARIAL", 4, "Helvetica"},
                 {"Arial-BoldMT", 5, "Helvetica-Bold"},
                 {"symbol", -1, "symbol"},
                 {"SymbolMT", 12, "Symbol"},
                 {"Verdana", -1, "Verdana"},
                 {"ZapfDingbats", 13, "ZapfDingbats"},
                 {"TimesNewRomanPSMT,Italic", 11, "Times-Italic"}};
  for (const Alias& a : aliases) {
    // A fresh string each time, because the lookup rewrites a name it finds: Arial-BoldMT gives 5
    // and becomes Helvetica-Bold, while Verdana gives -1 and stays as it is.
    CQV_ByteString name(a.name);
    EXPECT_EQ(CQV_FontManager::LookupStandardFontName(&name), a.index) << a.name;
    EXPECT_STREQ(name.c_str(), a.after);
  }
  // A plus sign cuts off itself and what follows, but not when it is the first character. What is
  // kept is lower-cased and loses its spaces, hyphens and commas.
  EXPECT_STREQ(CQV_FontMapper::NormalizeFontName(CQV_ByteString("ABCDEF+Times New-Roman,Bold")).c_str(),
               "abcdef");
  EXPECT_STREQ(CQV_FontMapper::NormalizeFontName(CQV_ByteString("+Times New-Roman,Bold")).c_str(),
               "+timesnewromanbold");
  EXPECT_EQ(CodePageToCharset(10003), 79);
  EXPECT_EQ(CodePageToCharset(1200), 1);
  EXPECT_EQ(CharsetToCodePageBit(2), 0x80000000u);
}

}  // namespace

// A substitute chosen by charset alone maps that charset's text (the default charset through
// the code page); for a CJK charset the family is fontconfig's choice for its language.
TEST_F(FontMapperTest, SubstituteByCharsetMapsTheCharsetsText) {
  struct Case {
    int charset;
    int codePage;
    uint32_t character;
    const char* fcPattern;
  };
  // Charset 134, and the default charset 1 with code page 936, must lead to the same family. A
  // null pattern leaves out the comparison with fc-match.
  for (const Case& c :
       {Case{134, 0, 0x4E2D, ":lang=zh-cn"}, Case{1, 936, 0x4E2D, ":lang=zh-cn"}, Case{0, 0, 'A', nullptr}}) {
    CQV_Font font;
    ASSERT_TRUE(font.LoadSubstFontByCharset(c.charset, c.codePage, 400)) << c.charset;
    // Index 0 is the missing glyph, so anything else means that the face maps the character.
    EXPECT_NE(FT_Get_Char_Index(font.GetFace(), c.character), 0u) << c.charset;
    if (c.fcPattern) {
      EXPECT_EQ(std::string(font.GetSubstFont()->m_Family.c_str()), FcMatchFamily(c.fcPattern)) << c.charset;
    }
  }
}

TEST(FontMapperBuiltinTest, SubstituteByCharsetWithoutSystemFontsIsLatinOnly) {
  CreateGraphicsRoot();
  GetGraphicsRoot()->m_pFontManager = new CQV_FontManager;
  {
    // InitPlatformFonts isn't called, so the built-in faces alone can answer, and the Chinese
    // request fails instead of falling back to a Latin face. The fonts sit in a block of their own
    // so that they are destroyed before the manager.
    CQV_Font latin;
    EXPECT_TRUE(latin.LoadSubstFontByCharset(0, 0, 400));
    EXPECT_NE(FT_Get_Char_Index(latin.GetFace(), 'A'), 0u);
    CQV_Font chinese;
    EXPECT_FALSE(chinese.LoadSubstFontByCharset(134, 0, 400));
  }
  delete GetGraphicsRoot()->m_pFontManager;
  GetGraphicsRoot()->m_pFontManager = nullptr;
  DestroyGraphicsRoot();
}
