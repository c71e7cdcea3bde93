/*
 * Checks CLanguage without any windows: which language it chooses, the strings and dialog entries
 * it reads, and the file paths it derives. The fixture prepares a temporary install folder with a
 * German file and a private registry, but a test creates the object itself through Make, after
 * setting up the registry and switches it wants to see applied. Lookups then go to the loaded
 * language file, or to the module's string table when English is selected. The last test covers
 * the unescaping of texts on its own.
 */
#include "services/localization/language.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/win32/library_loader.h"
#include "platform/win32/module_resources.h"
#include "platform/win32/registry.h"
#include "platform/win32/utf16.h"

namespace fs = std::filesystem;
using namespace Localization;

namespace {

#ifdef _WIN32
constexpr const char* kStandInUiLanguages =
    "the UI languages are set through the stand-in's KTW_USER_UI_LANGUAGE and KTW_SYSTEM_UI_LANGUAGE";
#endif

class LanguageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ktw-lang-test-XXXXXX";
    root_ = mkdtemp(pattern);
    setenv("KTW_REGISTRY_FILE", (root_ / "registry.txt").string().c_str(), 1);
    setenv("KTW_PROFILE_ROOT", (root_ / "profile").string().c_str(), 1);
    setenv("KTW_USER_UI_LANGUAGE", "0x0409", 1);
    setenv("KTW_SYSTEM_UI_LANGUAGE", "0x0409", 1);
    install_ = root_ / "install";
    fs::create_directories(install_ / "Lang" / "de-DE");
    fs::copy_file(fs::path(KTW_FIXTURES) / "localization" / "nuvcreatorlang_de-DE.xml",
                  install_ / "Lang" / "de-DE" / "nuvcreatorlang_de-DE.xml");
    // Start with the user's UI language deciding and the MIME database off; tests that need it
    // otherwise change extra_ or call the setter.
    extra_.m_nUseUserUILanguage = 1;
    extra_.m_nUseMimeDatabase = 0;
  }
  void TearDown() override {
    language_.reset();
    fs::remove_all(root_);
  }

  // Replaces the object of an earlier call, so a reference kept from that call is no longer valid.
  // Text may be used only after this has run.
  CLanguage& Make(int32_t appType = 2) {
    language_ = std::make_unique<CLanguage>(GetModuleHandleW(nullptr), KtwUtf8ToUtf16(install_.string()),
                                            appType, &extra_);
    return *language_;
  }

  // The size counts bytes and includes the terminating null, so u"49016" is (5 + 1) * 2 = 12
  // bytes.
  static void SetText(HKEY root, const char16_t* key, const char16_t* name, const std::u16string& text) {
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * 2));
    RegCloseKey(handle);
  }
  // Covers every key that the resolution cases write, in both machine views. The results are
  // ignored because a key that was never created is fine here.
  static void ClearRegistry() {
    RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Varne Software");
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software\\Varne Software");
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software\\Wow6432Node\\Varne Software");
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes\\MIME");
  }

  std::string Text(int32_t id) { return KtwUtf16ToUtf8(language_->GetString(id)); }

  fs::path root_;
  fs::path install_;
  // Has to outlive language_, which holds on to its address; members are destroyed in reverse
  // order of declaration.
  CExtraModuleOfLang extra_;
  std::unique_ptr<CLanguage> language_;
};

const char16_t kSettings[] = u"Software\\Varne Software\\Varne Reader 9.0\\Preferences\\Languages";

}  // namespace

// The order under test is the user's choice, then the machine's installLangid, then the Windows UI
// language. An id out of range counts as absent and passes the decision on to Windows.
TEST_F(LanguageTest, ResolvesLanguageFromRegistryThenWindows) {
#ifdef _WIN32
  GTEST_SKIP() << kStandInUiLanguages;
#else
  // A null pointer leaves the registry value out, which is not the same as u"0": without
  // nChooseLan the machine key decides, while 0 skips both langid and installLangid.
  struct Case {
    const char* name;
    const char16_t* choose;     // nChooseLan, null when absent
    const char16_t* langid;     // langid
    const char16_t* install;    // installLangid under the native machine key
    const char16_t* install32;  // installLangid under the 32-bit view key
    const char* uiLanguage;
    int useMime;
    // The value is named after the primary language, the low ten bits of the UI language: 0x0436
    // gives 0x36, hence "0036". From u"x-de;af" the part before the semicolon counts, and its last
    // two letters, "de", lead to German; "de" alone is too short. The same mask gives 0x16 for
    // both 0x0416 and 0x0816, so the two Portuguese cases need the exact match first.
    const char16_t* mimeValue;  // Rfc1766 value of the primary language
    int32_t expected;
  } cases[] = {
      {"machine key decides without a choice", nullptr, nullptr, u"49016", nullptr, "0x0409", 0, nullptr,
       49016},
      {"32-bit view when the native key lacks it", nullptr, nullptr, nullptr, u"49033", "0x0409", 0, nullptr,
       49033},
      {"installLangid out of range", nullptr, nullptr, u"50000", nullptr, "0x0407", 0, nullptr, 49016},
      {"user choice", u"1", u"49016", u"49033", nullptr, "0x0409", 0, nullptr, 49016},
      {"user choice out of range falls to Windows", u"1", u"48000", nullptr, nullptr, "0x0C0A", 0, nullptr,
       49039},
      {"choice 0 ignores both values", u"0", u"49016", u"49033", nullptr, "0x0C04", 0, nullptr, 49037},
      {"English UK", u"0", nullptr, nullptr, nullptr, "0x0809", 0, nullptr, 49001},
      {"exact Portuguese", u"0", nullptr, nullptr, nullptr, "0x0816", 0, nullptr, 49024},
      {"primary Brazilian", u"0", nullptr, nullptr, nullptr, "0x0416", 0, nullptr, 49025},
      {"MIME off", u"0", nullptr, nullptr, nullptr, "0x0436", 0, u"x-de", 49001},
      {"MIME maps by the last two letters", u"0", nullptr, nullptr, nullptr, "0x0436", 1, u"x-de;af", 49016},
      {"MIME text too short", u"0", nullptr, nullptr, nullptr, "0x0436", 1, u"de;x-fr", 49001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one registry file, so values left by the previous case would decide this
    // one.
    ClearRegistry();
    if (c.choose) SetText(HKEY_CURRENT_USER, kSettings, u"nChooseLan", c.choose);
    if (c.langid) SetText(HKEY_CURRENT_USER, kSettings, u"langid", c.langid);
    if (c.install)
      SetText(HKEY_LOCAL_MACHINE, u"Software\\Varne Software\\Varne Reader", u"installLangid", c.install);
    if (c.install32)
      SetText(HKEY_LOCAL_MACHINE, u"Software\\Wow6432Node\\Varne Software\\Varne Reader", u"installLangid",
              c.install32);
    if (c.mimeValue)
      SetText(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes\\MIME\\Database\\Rfc1766", u"0036", c.mimeValue);
    setenv("KTW_USER_UI_LANGUAGE", c.uiLanguage, 1);
    // Set before Make so that the new object starts with the switch of this case.
    extra_.m_nUseMimeDatabase = c.useMime;
    EXPECT_EQ(Make().ResolveLanguageId(), c.expected);
  }
#endif
}

// User and system languages differ on purpose: German, 49016, is the answer while the user switch
// is on, and French, 49014, once it is off. The second check reads the loaded id, so it also shows
// that the setter reloads by itself.
TEST_F(LanguageTest, SystemLanguageWhenUserSwitchIsOff) {
#ifdef _WIN32
  GTEST_SKIP() << kStandInUiLanguages;
#else
  setenv("KTW_USER_UI_LANGUAGE", "0x0407", 1);
  setenv("KTW_SYSTEM_UI_LANGUAGE", "0x040C", 1);
  CLanguage& language = Make();
  EXPECT_EQ(language.ResolveLanguageId(), 49016);
  int32_t off = 0;
  language.SetUseUserUILanguage(off);  // reloads with the automatic choice
  EXPECT_EQ(language.GetLanguageId(), 49014);
#endif
}

TEST_F(LanguageTest, StringsFromLanguageFile) {
  CLanguage& language = Make();
  ASSERT_TRUE(language.SetLanguage(49016));
  EXPECT_EQ(Text(227), "Varne Leser");
  EXPECT_EQ(Text(700), "Zwei\nZeilen");  // the first entry of an id counts
  // The first \t is replaced, but the unknown \x ends the replacement, so the \n after it stays as
  // a backslash and a letter.
  EXPECT_EQ(Text(701), "a\tb\\xc\\nd");  // \x stops the replacement
  EXPECT_EQ(Text(702), "");
  // The literal is split because a hex escape takes every hex digit that follows: "\xB6f" would
  // swallow the f of "ffnet". The same holds for the next text.
  EXPECT_EQ(Text(703),
            "Die Datei ist ge\xC3\xB6"
            "ffnet.");
  EXPECT_EQ(Text(704),
            "mit Pr\xC3\xA4"
            "fix");  // element names are free
  EXPECT_EQ(Text(9999), "");

  // Four units hold three characters and the terminating null. A text that is too long is cut and
  // still counts as a success, while an unknown id returns false and empties the buffer.
  WCHAR small[4];
  int32_t id = 601;
  int32_t size = 4;
  EXPECT_TRUE(language.LoadString(id, small, size));
  EXPECT_EQ(std::u16string(small), u"Abb");
  id = 9999;
  EXPECT_FALSE(language.LoadString(id, small, size));
  EXPECT_EQ(small[0], 0);
  int32_t zero = 0;
  EXPECT_FALSE(language.LoadString(id, small, zero));
  EXPECT_FALSE(language.LoadString(id, nullptr, size));
}

TEST_F(LanguageTest, EnglishComesFromModuleStringTable) {
#ifndef _WIN32  // Windows has them from the program's resources (windows/module_strings.rc)
  // Id 602 is left out on purpose, for the check of a missing string below.
  KTW_STRING_ENTRY entries[] = {{600, u"OK"}, {603, u"No"}};
  ASSERT_TRUE(KtwRegisterStringTable(GetModuleHandleW(nullptr), entries, 2));
#endif
  CLanguage& language = Make();
  // German is loaded first so that the English answers also prove that its file is no longer
  // consulted.
  ASSERT_TRUE(language.SetLanguage(49016));
  ASSERT_TRUE(language.SetLanguage(49001));
  EXPECT_EQ(Text(603), "No");
  EXPECT_EQ(Text(602), "");  // missing in the module: empty
  // Id 9 is not among the entries registered above, yet the call succeeds as long as there is a
  // module. With a null module, as in the object below, it fails.
  int32_t id = 9;
  WCHAR buffer[8];
  int32_t size = 8;
  EXPECT_TRUE(language.LoadString(id, buffer, size));
  CLanguage bare(nullptr, u"", 2, &extra_);
  EXPECT_FALSE(bare.LoadString(id, buffer, size));
}

TEST_F(LanguageTest, DialogLookups) {
  CLanguage& language = Make();
  ASSERT_TRUE(language.SetLanguage(49016));
  // "All Attrib" joins text, left, top, width and height, each followed by "|||". An entry that
  // has only a text, like control 8, gives the text without separators.
  EXPECT_EQ(language.GetDialogAttribute(u"100", u"-7", u"All Attrib"), u"Tief\tinnen|||10|||20|||50|||14|||");
  EXPECT_EQ(language.GetDialogAttribute(u"100", u"-7", u"text"), u"Tief\tinnen");
  EXPECT_EQ(language.GetDialogAttribute(u"100", u"8", u"All Attrib"), u"Erst");
  EXPECT_EQ(language.GetDialogAttribute(u"100", u"5", u"text"), u"Gruppe");
  EXPECT_EQ(language.GetDialogAttribute(u"100", u"0", u"All Attrib"),
            u"Einstellungen|||1|||2|||300|||200|||");
  EXPECT_EQ(language.GetDialogAttribute(u"100", u"", u"width"), u"300");
  EXPECT_EQ(language.GetDialogAttribute(u"abc", u"0", u"text"), u"Klein");
  EXPECT_EQ(language.GetDialogAttribute(u"100", u"99", u"text"), u"");
  EXPECT_EQ(language.GetDialogAttribute(u"555", u"0", u"text"), u"");
  int32_t dialog = 100;
  EXPECT_EQ(language.GetDialogText(dialog), u"Einstellungen");
  int32_t width = -1, height = -1;
  EXPECT_TRUE(language.GetDialogSize(dialog, width, height));
  EXPECT_EQ(width, 300);
  EXPECT_EQ(height, 200);
  // Dialog 102 yields no size. The call returns false and leaves the caller's width at -1, so
  // callers can keep a default there.
  dialog = 102;
  width = height = -1;
  EXPECT_FALSE(language.GetDialogSize(dialog, width, height));
  EXPECT_EQ(width, -1);
  ASSERT_TRUE(language.SetLanguage(49001));
  dialog = 100;
  EXPECT_EQ(language.GetDialogText(dialog), u"");
}

// SetLanguage may return false and still switch: after 49038 the path and culture name are those
// of the new language, although its file does not exist.
TEST_F(LanguageTest, FilePathsAndCultureNames) {
  CLanguage& language = Make();
  std::u16string folder = KtwUtf8ToUtf16(install_.string());
  EXPECT_FALSE(language.SetLanguage(48999));
  EXPECT_FALSE(language.SetLanguage(49038));  // no such file here: the module's texts serve
  // The table spells this extension ".xmL", so it is not removed and becomes part of both the
  // culture name and the folder name.
  EXPECT_EQ(language.GetLanguageFilePath(),
            folder + u"\\Lang\\sr-Cyrl-RS.xmL\\nuvcreatorlang_sr-Cyrl-RS.xmL");
  EXPECT_EQ(language.GetCultureName(), u"sr-Cyrl-RS.xmL");
  // An id beyond the table is kept as the language id, but its path falls back to the en-US file.
  language.SetLanguage(49100);
  EXPECT_EQ(language.GetLanguageId(), 49100);
  EXPECT_EQ(language.GetLanguageFilePath(), folder + u"\\Lang\\en-US\\nuvcreatorlang_en-US.xml");
  EXPECT_EQ(language.GetLicenseDocumentPath(), folder + u"\\license\\license.htm");
  size_t count = 0;
  const LanguageRow* rows = LanguageTable(&count);
  // The count and the last id are pinned together: 46 rows ending at 49046. A new row needs both
  // changed.
  ASSERT_EQ(count, 46u);
  EXPECT_EQ(rows[45].id, 49046);
  EXPECT_EQ(CultureOfFileName(FindLanguageRow(49021).fileName), u"lt-IT");
  EXPECT_EQ(CultureOfFileName(FindLanguageRow(49035).fileName), u"ca-ES-valencia");
}

TEST_F(LanguageTest, RefreshReloadsOnlyWhenTheChoiceChanged) {
  CLanguage& language = Make();
  // Loading 0 asks for the automatic choice, which is English here because the registry is still
  // empty and both UI languages are English.
  EXPECT_TRUE(language.Load(0));
  EXPECT_EQ(language.GetLanguageId(), 49001);
  SetText(HKEY_CURRENT_USER, kSettings, u"nChooseLan", u"1");
  SetText(HKEY_CURRENT_USER, kSettings, u"langid", u"49016");
  // The same object has to notice the registry values written after it was loaded; the text lookup
  // shows that the German file was really read and not only the id changed.
  EXPECT_TRUE(language.Refresh());
  EXPECT_EQ(language.GetLanguageId(), 49016);
  EXPECT_EQ(Text(602), "Ja");
}

// Replacement runs from the left and ends at the first escape it does not know, leaving the rest
// as written. A single backslash at the end has nothing to escape and is kept.
TEST(LanguageText, UnescapeStopsAtUnknownEscape) {
  EXPECT_EQ(UnescapeLanguageText(u"a\\nb"), u"a\nb");
  EXPECT_EQ(UnescapeLanguageText(u"\\t\\x\\n"), u"\t\\x\\n");
  EXPECT_EQ(UnescapeLanguageText(u"end\\"), u"end\\");
  EXPECT_EQ(UnescapeLanguageText(u""), u"");
}
