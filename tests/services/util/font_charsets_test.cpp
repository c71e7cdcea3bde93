#include "services/util/font_charsets.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/code_page_api.h"
#include "testing/test_files.h"

namespace fs = std::filesystem;

namespace {

const fs::path kFontFolder = "/usr/share/fonts/truetype/dejavu";

#ifdef _WIN32
// Windows' GDI has the DejaVu faces among the system's (under Wine: the host's fonts).
const char16_t* const kFace = u"DejaVu Sans";
// GDI reports a charset for each code page the file declares, in the order of their bits:
// Vietnamese comes last.
constexpr int32_t kFaceCharset = 163;

class TestFace : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(GetFontCharset(kFace), -1) << "install the DejaVu fonts (fonts-dejavu-core) as system fonts";
  }
};
#else
const char16_t* const kFace = u"Ktw Test Sans";
constexpr int32_t kFaceCharset = 204;

// Installs, for the stand-in's fonts, the regular and the bold DejaVu Sans files under one
// family "Ktw Test Sans" whose languages are English and Russian.
class TestFace : public ::testing::Test {
 protected:
  // A failed assertion here skips the test body, but TearDown still runs; folder_ is then empty
  // and nothing is removed.
  void SetUp() override {
    for (const char* file : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"})
      ASSERT_TRUE(fs::exists(kFontFolder / file))
          << "install fonts-dejavu-core (apt-get install -y fonts-dejavu-core)";
    char pattern[] = "/tmp/ktw-fonts-XXXXXX";
    folder_ = mkdtemp(pattern);
    fs::create_directories(folder_ / "fonts");
    // The bold file gets the name that sorts first, so a choice by file order alone would pick the
    // wrong weight and fail the range test.
    fs::copy_file(kFontFolder / "DejaVuSans-Bold.ttf", folder_ / "fonts" / "a-bold.ttf");
    fs::copy_file(kFontFolder / "DejaVuSans.ttf", folder_ / "fonts" / "b-regular.ttf");
    // The unnamed stream closes at the end of this statement, so the configuration is complete
    // before the reload reads it. The rule applies at scan time and gives both files the same
    // family and languages, leaving the weight to tell them apart.
    std::ofstream(folder_ / "fonts.conf")
        << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n<dir>"
        << (folder_ / "fonts").string() << "</dir>\n<cachedir>" << (folder_ / "cache").string()
        << "</cachedir>\n<match target=\"scan\"><edit name=\"family\" mode=\"assign_replace\"><string>Ktw "
           "Test "
           "Sans</string></edit><edit name=\"lang\" "
           "mode=\"assign_replace\"><langset><string>en</string><string>"
           "ru</string></langset></edit></match>\n</fontconfig>\n";
    setenv("FONTCONFIG_FILE", (folder_ / "fonts.conf").string().c_str(), 1);
    ASSERT_TRUE(KtwReloadFontConfiguration());
  }
  void TearDown() override {
    // The variable has to go before the reload, or the reload would take in the test's folder
    // again just before it is deleted.
    unsetenv("FONTCONFIG_FILE");
    KtwReloadFontConfiguration();
    fs::remove_all(folder_);
  }
  fs::path folder_;
};

#endif

}  // namespace

TEST(FontCharsets, GuessCharsetFollowsRangesAndTheCodePage) {
  // Some characters depend on the code page and some do not: 0x4E2D gives 134, 128, 129 or 136
  // under 1252, 932, 949 and 950, while 0x30A2 stays 128 even under 950.
  const struct {
    WCHAR c;
    const char* codePage;
    int32_t charset;
  } cases[] = {
      {u'A', "1252", 0},     {0x00E9, "1252", 0},   {0x011F, "1252", 162}, {0x0101, "1252", 238},
      {0x4E2D, "1252", 134}, {0x4E2D, "932", 128},  {0x4E2D, "949", 129},  {0x4E2D, "950", 136},
      {0x30A2, "950", 128},  {0xAC00, "1252", 129}, {0x0E01, "1252", 222}, {0x03B1, "1252", 161},
      {0x0627, "1252", 178}, {0x05D0, "1252", 177}, {0x0416, "1252", 204}, {0x1EA0, "1252", 163},
      {0x2014, "1252", 134}, {0x20AC, "1252", 0},
  };
  for (const auto& c : cases) {
#ifdef _WIN32
    // Windows' code page is the system's, not a setting of the process: only its cases apply.
    if (std::to_string(GetACP()) != c.codePage) continue;
#endif
    setenv("KTW_ACP", c.codePage, 1);
    EXPECT_EQ(GuessCharsetForChar(c.c), c.charset)
        << std::hex << static_cast<int>(c.c) << " under " << c.codePage;
  }
  unsetenv("KTW_ACP");
}

TEST(FontCharsets, DefaultFacesAndBaseFontNames) {
  EXPECT_EQ(std::u16string(GetDefaultFontForCharset(134)), u"SimSun");
  EXPECT_EQ(std::u16string(GetDefaultFontForCharset(204)), u"Arial");
  // A charset without a default face gives an empty string, not null, so callers can build a
  // string from the result directly.
  EXPECT_EQ(std::u16string(GetDefaultFontForCharset(162)), u"");
  EXPECT_TRUE(IsBaseFontName(u"Times-Roman"));
  // Names are compared whole and by exact case.
  EXPECT_FALSE(IsBaseFontName(u"helvetica"));
  EXPECT_FALSE(IsBaseFontName(u"Times-Bold"));
  EXPECT_FALSE(IsBaseFontName(nullptr));
}

TEST(FontCharsets, GlyphSetRangeEndsAreExclusive) {
  // GLYPHSET has room for one range within itself, so a single range needs no further memory. It
  // starts at 0x41 and holds 26 characters, so 0x5A is the last inside and 0x41 + 26 = 0x5B the
  // first outside.
  GLYPHSET set = {};
  set.cRanges = 1;
  set.ranges[0] = WCRANGE{0x0041, 26};
  EXPECT_TRUE(IsCharInGlyphSet(&set, 0x0041));
  EXPECT_TRUE(IsCharInGlyphSet(&set, 0x005A));
  EXPECT_FALSE(IsCharInGlyphSet(&set, 0x005B));
  EXPECT_FALSE(IsCharInGlyphSet(&set, 0x0040));
}

TEST_F(TestFace, CharsetIsTheLastOneTheEnumerationReports) {
  EXPECT_EQ(GetFontCharset(kFace), kFaceCharset);
  EXPECT_EQ(GetFontCharset(u"No Such Face"), -1);
}

// The peer: fc-query's character map of the regular file (the bold one must not be the one
// chosen), within the 16-bit range a glyph set can hold.
TEST_F(TestFace, UnicodeRangesAreThoseOfTheNormalWeightFile) {
  GlyphSetBlock glyphSet;
  ASSERT_TRUE(GetFontUnicodeRangesOf(kFace, glyphSet));
  // The block's size is a header of four 4-byte fields plus 4 bytes for each range; three ranges
  // would give 28.
  ASSERT_EQ(glyphSet->cbThis, 16 + glyphSet->cRanges * 4);
  std::string ours;
  DWORD count = 0;
  const WCRANGE* ranges = glyphSet->ranges;
  for (DWORD i = 0; i < glyphSet->cRanges; ++i) {
    char text[32];
    // A range stores its first character and a count, while fc-query prints both ends inclusive,
    // hence the minus one.
    const unsigned first = ranges[i].wcLow, last = ranges[i].wcLow + ranges[i].cGlyphs - 1;
    if (first == last)
      snprintf(text, sizeof(text), "%x ", first);
    else
      snprintf(text, sizeof(text), "%x-%x ", first, last);
    ours += text;
    count += ranges[i].cGlyphs;
  }
  EXPECT_EQ(count, glyphSet->cGlyphsSupported);
  std::string peer = CommandOutput("fc-query " + (kFontFolder / "DejaVuSans.ttf").generic_string() +
                                   " --format '%{charset}'");
  ASSERT_FALSE(peer.empty()) << "fc-query is missing: apt-get install -y fontconfig";
  // Keep the peer's runs below U+10000, cutting one that crosses it.
  std::string clipped;
  // Runs are separated by blanks. After the last one, start passes the end of the text and the
  // loop stops.
  size_t start = 0;
  while (start < peer.size()) {
    size_t end = peer.find(' ', start);
    if (end == std::string::npos) end = peer.size();
    const std::string run = peer.substr(start, end - start);
    start = end + 1;
    if (run.empty()) continue;
    const size_t dash = run.find('-');
    const unsigned long first = std::stoul(run.substr(0, dash), nullptr, 16);
    unsigned long last = dash == std::string::npos ? first : std::stoul(run.substr(dash + 1), nullptr, 16);
    // A run wholly above 0xFFFF is dropped, and one such as fff9-10100 would be kept as fff9-ffff.
    if (first > 0xFFFF) continue;
    if (last > 0xFFFF) last = 0xFFFF;
    char text[32];
    if (first == last)
      snprintf(text, sizeof(text), "%lx ", first);
    else
      snprintf(text, sizeof(text), "%lx-%lx ", first, last);
    clipped += text;
  }
  // Comparing as text also demands the same order and the same joining of neighbouring characters
  // into runs.
  EXPECT_EQ(ours, clipped);
  EXPECT_TRUE(IsCharInFont(kFace, 0x0416));
  EXPECT_FALSE(IsCharInFont(kFace, 0x4E2D));
  EXPECT_FALSE(IsCharInFont(u"No Such Face", u'A'));
  // glyphSet still holds the ranges from the call above; a failed query must reset it to null
  // rather than leave the old ones.
  EXPECT_FALSE(GetFontUnicodeRangesOf(u"No Such Face", glyphSet));
  EXPECT_EQ(glyphSet, nullptr);
}
