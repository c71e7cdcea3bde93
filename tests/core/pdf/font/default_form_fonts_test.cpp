/*
 * Checks which installed face is chosen for a Windows character set and which font request that
 * choice turns into. FontSetup writes a private fontconfig configuration around copies of one real
 * font file, so enumeration sees just the faces a case lists. The fixture installs recording
 * services in place of the real font makers; they log their arguments in g_Calls and return a
 * marker pointer, so the checks read the log and not a font dictionary. The services, the log and
 * the KTW_ACP setting are shared by the whole process, so SetUp and TearDown reset them around
 * each test.
 */
#include "core/pdf/font/default_form_fonts.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/pdf/document/pdf_document.h"
#include "tests/core/pdf/document/pdf_document_test_support.h"

namespace {

constexpr const char* kSourceFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// One installed font: a copy of a real TrueType file whose family, languages and format are
// rewritten by the font configuration when it is scanned.
struct FakeFont {
  std::string family;
  std::string languages;  // space separated
  // The copied file stays TrueType whatever is written here; the scan rule changes just the format
  // that fontconfig reports.
  std::string format = "TrueType";
};

// Installs exactly the given fonts for the stand-in's enumeration, for the life of the object.
class FontSetup {
 public:
  // The steps depend on their order: the font copies and the configuration file must exist, and
  // FONTCONFIG_FILE must point at that file, before the reload reads them.
  explicit FontSetup(const std::vector<FakeFont>& fonts) {
    std::filesystem::create_directories(m_Folder.File("fonts"));
    std::string rules;
    for (size_t i = 0; i < fonts.size(); ++i) {
      const std::string file = "font" + std::to_string(i) + ".ttf";
      std::filesystem::copy_file(kSourceFont, m_Folder.File("fonts/" + file));
      // The rule finds its font by a piece of the path. The slash and the extension are part of
      // that piece, so the rule for font1 does not also match font10.
      rules += "<match target=\"scan\"><test name=\"file\" compare=\"contains\"><string>/" + file +
               "</string></test><edit name=\"family\" mode=\"assign_replace\"><string>" + fonts[i].family +
               "</string></edit><edit name=\"fontformat\" mode=\"assign_replace\"><string>" +
               fonts[i].format + "</string></edit><edit name=\"lang\" mode=\"assign_replace\"><langset>";
      size_t start = 0;
      // Each language becomes one string element. For "ja en" the first pass takes positions 0 to
      // 2 and sets start to 3, the second takes "en" and sets start to 6, past the end. An empty
      // list gives an empty langset.
      while (start < fonts[i].languages.size()) {
        size_t end = fonts[i].languages.find(' ', start);
        if (end == std::string::npos) end = fonts[i].languages.size();
        rules += "<string>" + fonts[i].languages.substr(start, end - start) + "</string>";
        start = end + 1;
      }
      rules += "</langset></edit></match>\n";
    }
    // The cache folder lies inside the temporary folder too, so scan results are not shared with
    // the user's own cache or with another case.
    WriteTestFile(m_Folder.File("fonts.conf"),
                  "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n<dir>" +
                      m_Folder.File("fonts") + "</dir>\n<cachedir>" + m_Folder.File("cache") +
                      "</cachedir>\n" + rules + "</fontconfig>\n");
    setenv("FONTCONFIG_FILE", m_Folder.File("fonts.conf").c_str(), 1);
    m_bReady = KtwReloadFontConfiguration();
  }
  // The variable is removed before the reload, so the reload returns to the usual configuration.
  // The folder is a member and is destroyed after this body, when the configuration no longer
  // refers to it.
  ~FontSetup() {
    unsetenv("FONTCONFIG_FILE");
    KtwReloadFontConfiguration();
  }
  bool Ready() const { return m_bReady; }

 private:
  TestTempFolder m_Folder;
  // The constructor cannot return a result, so a test must assert Ready() before it trusts the
  // enumeration.
  bool m_bReady = false;
};

// One logged call of either service. The -1 defaults differ from the 0 and 1 the code passes, so a
// field the call did not fill can be told from one it did.
struct Recorded {
  std::string call;
  std::string name;
  bool hasCodes = false;
  uint16_t code0x80 = 0;
  LOGFONTA logFont = {};
  int32_t vertical = -1;
  int32_t translate = -1;
};
// The services are plain function pointers without a context argument, so the log has to be a
// global.
std::vector<Recorded> g_Calls;
// A made-up address that the tests just compare; there is no dictionary behind it, so it must not
// be dereferenced.
RIRE_Dictionary* const kMadeFont = reinterpret_cast<RIRE_Dictionary*>(0x1000);

RIRE_Dictionary* RecordStandardFont(RIRE_Document*, const CQV_ByteStringView& name, const uint16_t* codes) {
  Recorded call;
  call.call = "standard";
  call.name = CQV_ByteString(name).c_str();
  call.hasCodes = codes != nullptr;
  // One entry is enough to tell whether the table was filled, because FillWinAnsi writes that
  // entry alone.
  if (codes) call.code0x80 = codes[0x80];
  g_Calls.push_back(call);
  return kMadeFont;
}

RIRE_Dictionary* RecordWindowsFont(RIRE_Document*, const LOGFONTA* logFont, int32_t vertical,
                                   int32_t translate) {
  Recorded call;
  call.call = "windows";
  // The record is copied, because the pointer need not stay valid after the call returns.
  call.logFont = *logFont;
  call.name = logFont->lfFaceName;
  call.vertical = vertical;
  call.translate = translate;
  g_Calls.push_back(call);
  return kMadeFont;
}

void FillWinAnsi(uint16_t* codes) {
  codes[0x80] = 0x20AC;
}

// The installed services are known by address, as GetFormFontServices shows below, so this object
// has to outlive each installation.
const RIRE_FormFontServices kRecordingServices = {&RecordStandardFont, &RecordWindowsFont, &FillWinAnsi};

class DefaultFormFontsTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "installs a fontconfig font set of its own and reads KTW_ACP, both the Linux stand-in's; "
                    "Windows enumerates its own fonts through GDI";
#endif
    if (!std::filesystem::exists(kSourceFont))
      GTEST_FAIL() << kSourceFont << " is missing: apt-get install fonts-dejavu-core";
    g_Calls.clear();
    // Installing fails while other services are in place, so this also catches a test that left
    // its own behind.
    ASSERT_TRUE(InstallFormFontServices(&kRecordingServices));
  }
  // The test framework calls TearDown even when SetUp skipped, which is why the skip is repeated
  // here.
  void TearDown() override {
#ifdef _WIN32
    return;  // SetUp skipped
#endif
    InstallFormFontServices(nullptr);
    unsetenv("KTW_ACP");
  }
  // The recording services ignore the document, but the functions under test return null for a
  // null one, so a real object is passed.
  RIRE_Document m_Document{nullptr};
};

}  // namespace

TEST(DefaultFormFontsCharSets, CodePagesMapToTheirCharacterSets) {
  const std::pair<uint32_t, uint8_t> cases[] = {
      {874, 222},  {932, 128},  {936, 134},  {949, 129},  {950, 136},  {1250, 238},
      {1251, 204}, {1252, 0},   {1253, 161}, {1254, 162}, {1255, 177}, {1256, 178},
      {1257, 186}, {1258, 163}, {1361, 130}, {1200, 0},   {65001, 0},  {0, 0},
  };
  // Code pages without a character set of their own, such as 1200, 65001 and 0, come out as 0, the
  // same answer as 1252.
  for (const auto& [codePage, charSet] : cases) EXPECT_EQ(CharSetFromCodePage(codePage), charSet) << codePage;
#ifdef _WIN32
  GTEST_SKIP() << "the system code page is chosen through KTW_ACP, a setting of the Linux stand-in only";
#endif
  setenv("KTW_ACP", "932", 1);
  EXPECT_EQ(CharSetFromCodePage(), 128);
  unsetenv("KTW_ACP");
  // With the setting removed, the default code page gives character set 0 again.
  EXPECT_EQ(CharSetFromCodePage(), 0);
}

TEST_F(DefaultFormFontsTest, FaceIsChosenByPreferenceThenFallbacksThenAnyTrueTypeFont) {
  struct Case {
    const char* what;
    std::vector<FakeFont> fonts;
    uint8_t charSet;
    const char* expected;
  };
  // Aoi is the decoy: it would come first in the enumeration, so a result other than Aoi shows
  // that preference, format or character set decided and not the order of the listing. The row for
  // set 204 shows the reverse: MS Mincho covers that set but is preferred for 128 alone, so Aoi is
  // taken.
  const Case cases[] = {
      {"preferred face first",
       {{"Arial Unicode MS", "ja en"}, {"MS Mincho", "ja en"}, {"Microsoft Sans Serif", "ja"}},
       128,
       "MS Mincho"},
      {"no MS Mincho",
       {{"Microsoft Sans Serif", "ja"}, {"Arial Unicode MS", "ja"}, {"Aoi", "ja"}},
       128,
       "Arial Unicode MS"},
      {"then Microsoft Sans Serif",
       {{"Microsoft Sans Serif", "ja"}, {"Aoi", "ja"}},
       128,
       "Microsoft Sans Serif"},
      {"then any TrueType font of the set", {{"Aoi", "en"}, {"Beni", "ja"}}, 128, "Beni"},
      {"non-TrueType fonts are skipped", {{"Aoi", "ja", "Type 1"}, {"Beni", "ja"}}, 128, "Beni"},
      {"preferred face of another set is not used", {{"MS Mincho", "ja ru"}, {"Aoi", "ru"}}, 204, "Aoi"},
      {"SimSun for GB2312", {{"Aoi", "zh-cn"}, {"SimSun", "zh-cn"}}, 134, "SimSun"},
      {"MingLiU for Big5", {{"Aoi", "zh-tw"}, {"MingLiU", "zh-tw"}}, 136, "MingLiU"},
      {"Batang for Hangul", {{"Aoi", "ko"}, {"Batang", "ko"}}, 129, "Batang"},
      {"nothing covers the set", {{"Aoi", "en"}}, 222, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built inside the loop, so each case restores the usual configuration before the next one
    // installs its own fonts.
    FontSetup fonts(c.fonts);
    ASSERT_TRUE(fonts.Ready());
    LOGFONTA out;
    // The 0x5A fill makes a write visible: when no face is found, the character set byte must
    // still read 0x5A.
    std::memset(&out, 0x5A, sizeof(out));
    const CQV_ByteString face = FindFormFontForCharSet(c.charSet, &out);
    EXPECT_STREQ(face.c_str(), c.expected);
    if (*c.expected) {
      EXPECT_STREQ(out.lfFaceName, c.expected);
      EXPECT_EQ(out.lfCharSet, c.charSet);
    } else {
      EXPECT_EQ(out.lfCharSet, 0x5A);  // untouched
    }
  }
}

TEST_F(DefaultFormFontsTest, VerticalFacesAreNeverChosen) {
  FontSetup fonts(std::vector<FakeFont>{{"MS Mincho", "ja"}});
  ASSERT_TRUE(fonts.Ready());
  // The platform lists the vertical face too, and first.
  std::vector<std::string> listed;
  LOGFONTA query = {};
  query.lfCharSet = SHIFTJIS_CHARSET;
  EnumFontFamiliesExA(
      GetDC(nullptr), &query,
      [](const LOGFONTA* font, const TEXTMETRICA*, DWORD, LPARAM data) {
        // A lambda without captures converts to the callback pointer, so the vector travels
        // through the LPARAM. Returning 1 asks for the next font.
        reinterpret_cast<std::vector<std::string>*>(data)->push_back(font->lfFaceName);
        return 1;
      },
      reinterpret_cast<LPARAM>(&listed), 0);
  EXPECT_EQ(listed, (std::vector<std::string>{"@MS Mincho", "MS Mincho"}));
  // The output record is optional; null is accepted.
  EXPECT_STREQ(FindFormFontForCharSet(128, nullptr).c_str(), "MS Mincho");
  LOGFONTA found;
  EXPECT_TRUE(FindTrueTypeLogFont(found, 128, nullptr));
  EXPECT_STREQ(found.lfFaceName, "MS Mincho");
}

TEST_F(DefaultFormFontsTest, AnsiGivesHelveticaWithWinAnsiEncodingWithoutEnumerating) {
  FontSetup fonts(std::vector<FakeFont>{});  // no fonts at all
  ASSERT_TRUE(fonts.Ready());
  LOGFONTA out;
  std::memset(&out, 0x5A, sizeof(out));
  EXPECT_STREQ(FindFormFontForCharSet(0, &out).c_str(), "Helvetica");
  EXPECT_EQ(out.lfCharSet, 0x5A);
  // Code page 1252 maps to character set 0, which leads AddDefaultFormFont to the standard font
  // service and not to the Windows one.
  setenv("KTW_ACP", "1252", 1);
  EXPECT_EQ(AddDefaultFormFont(&m_Document), kMadeFont);
  ASSERT_EQ(g_Calls.size(), 1u);
  EXPECT_EQ(g_Calls[0].call, "standard");
  EXPECT_EQ(g_Calls[0].name, "Helvetica");
  EXPECT_TRUE(g_Calls[0].hasCodes);
  EXPECT_EQ(g_Calls[0].code0x80, 0x20AC);
}

TEST_F(DefaultFormFontsTest, OtherSetsAddTheFoundWindowsFont) {
  FontSetup fonts(std::vector<FakeFont>{{"Aoi", "ja"}});
  ASSERT_TRUE(fonts.Ready());
  setenv("KTW_ACP", "932", 1);
  EXPECT_EQ(AddDefaultFormFont(&m_Document), kMadeFont);
  ASSERT_EQ(g_Calls.size(), 1u);
  EXPECT_EQ(g_Calls[0].call, "windows");
  EXPECT_EQ(g_Calls[0].name, "Aoi");
  EXPECT_EQ(g_Calls[0].logFont.lfCharSet, 128);
  EXPECT_EQ(g_Calls[0].vertical, 0);
  EXPECT_EQ(g_Calls[0].translate, 1);
  // No TrueType font of the set: nothing is added.
  g_Calls.clear();
  // Neither call reaches a service: no installed font covers set 222, and the second call has no
  // document.
  EXPECT_EQ(AddFormFontForCharSet(222, &m_Document), nullptr);
  EXPECT_EQ(AddFormFontForCharSet(128, nullptr), nullptr);
  EXPECT_TRUE(g_Calls.empty());
}

TEST_F(DefaultFormFontsTest, StandardFontsGetWinAnsiExceptZapfDingbats) {
  EXPECT_EQ(AddStandardFormFont(&m_Document, "Times-Roman"), kMadeFont);
  EXPECT_EQ(AddStandardFormFont(&m_Document, "ZapfDingbats"), kMadeFont);
  ASSERT_EQ(g_Calls.size(), 2u);
  EXPECT_TRUE(g_Calls[0].hasCodes);
  // ZapfDingbats is passed no code table, because its glyphs are symbols with an encoding of their
  // own.
  EXPECT_FALSE(g_Calls[1].hasCodes);
  g_Calls.clear();
  EXPECT_EQ(AddStandardFormFont(&m_Document, ""), nullptr);
  EXPECT_EQ(AddStandardFormFont(nullptr, "Helvetica"), nullptr);
  EXPECT_TRUE(g_Calls.empty());
  // The services are installed once; the stand-ins of the page-content layer add nothing yet.
  const RIRE_FormFontServices other = kRecordingServices;
  // The copy has the same contents but another address, and it is refused while the first is
  // installed. Installing null removes the current services, after which even a valid name gives
  // null.
  EXPECT_FALSE(InstallFormFontServices(&other));
  EXPECT_EQ(&GetFormFontServices(), &kRecordingServices);
  ASSERT_TRUE(InstallFormFontServices(nullptr));
  EXPECT_EQ(AddStandardFormFont(&m_Document, "Helvetica"), nullptr);
}

TEST_F(DefaultFormFontsTest, ScreenEnumerationListsEachFamilyPerCharacterSet) {
  FontSetup fonts(std::vector<FakeFont>{{"Beni", "en ru"}, {"Aoi", "ko", "Type 1"}});
  ASSERT_TRUE(fonts.Ready());
  struct Seen {
    std::vector<std::string> entries;
    // The default lies well above the six entries expected, so the full enumeration is not cut
    // short.
    size_t stopAfter = 100;
  };
  auto record = [](const LOGFONTA* font, const TEXTMETRICA* metrics, DWORD type, LPARAM data) {
    Seen* seen = reinterpret_cast<Seen*>(data);
    // The metrics and the logical font must name the same character set in each entry.
    EXPECT_EQ(metrics->tmCharSet, font->lfCharSet);
    seen->entries.push_back(std::string(font->lfFaceName) + "/" + std::to_string(font->lfCharSet) + "/" +
                            std::to_string(type));
    // The count is compared after the entry is stored, so stopAfter = 1 records one font and then
    // answers 0.
    return seen->entries.size() < seen->stopAfter ? 1 : 0;
  };
  LOGFONTA query = {};
  // DEFAULT_CHARSET asks for each set a family covers. Korean yields both 129 and 130, and each of
  // these also lists the vertical face with its @ prefix. The last number of an entry is the font
  // type, 4 for TrueType and 0 for the Type 1 font.
  query.lfCharSet = DEFAULT_CHARSET;
  Seen all;
  EXPECT_EQ(EnumFontFamiliesExA(GetDC(nullptr), &query, record, reinterpret_cast<LPARAM>(&all), 0), 1);
  EXPECT_EQ(all.entries, (std::vector<std::string>{"@Aoi/129/0", "Aoi/129/0", "@Aoi/130/0", "Aoi/130/0",
                                                   "Beni/0/4", "Beni/204/4"}));
  // A callback answering 0 ends the enumeration with that answer.
  Seen first;
  first.stopAfter = 1;
  EXPECT_EQ(EnumFontFamiliesExA(GetDC(nullptr), &query, record, reinterpret_cast<LPARAM>(&first), 0), 0);
  EXPECT_EQ(first.entries.size(), 1u);
  // Only the screen has a device context here.
  EXPECT_EQ(GetDC(reinterpret_cast<HWND>(0x10)), nullptr);
  // The callback gets 0 as its data and would write through a null pointer, so this also shows
  // that it is not called without a device context.
  EXPECT_EQ(EnumFontFamiliesExA(nullptr, &query, record, 0, 0), 0);
}
