/*
 * Checks the add-in's localized message boxes against a German language file, from the texts the
 * service returns to the box that is finally shown. A global environment builds one temporary
 * installation, points the registry and profile at it and starts the process-wide service once,
 * before any test runs. The MessageBoxes tests open boxes that are answered without a user and
 * recorded in a journal, then read the journal back to compare text, caption, buttons and style.
 * Their fixture empties the journal and reloads German before each test, because both outlive a
 * single test.
 */
#include "services/localization/addin_localization.h"
#include "services/localization/language.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/win32/headless_windows.h"
#include "platform/win32/library_loader.h"
#include "platform/win32/module_resources.h"
#include "platform/win32/registry.h"
#include "platform/win32/utf16.h"
#include "services/settings/data_exchange.h"
#include "services/util/product_identity.h"
#include "tests/support/application_data.h"

namespace fs = std::filesystem;

namespace {

// One installation with a German language file, chosen by the user, for the whole program: the
// localization service is process-wide.
class GermanInstallation : public ::testing::Environment {
 public:
  // The environment variables come first so that the SetText calls write to the temporary registry
  // file. The start-up comes last because the install folder and the language choice must already
  // be in place when it runs.
  void SetUp() override {
    char pattern[] = "/tmp/ktw-convert-test-XXXXXX";
    root = mkdtemp(pattern);
    setenv("KTW_REGISTRY_FILE", (root / "registry.txt").string().c_str(), 1);
    setenv("KTW_PROFILE_ROOT", (root / "profile").string().c_str(), 1);
    unsetenv("KTW_MESSAGEBOX_REPLY");
    unsetenv("KTW_UI_JOURNAL");
    fs::path install = root / "install";
    fs::create_directories(install / "Lang" / "de-DE");
    fs::copy_file(fs::path(KTW_FIXTURES) / "localization" / "nuvcreatorlang_de-DE.xml",
                  install / "Lang" / "de-DE" / "nuvcreatorlang_de-DE.xml");
    SetText(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Wow6432Node\\Varne Software\\Varne Reader", u"InstallPath",
            KtwUtf8ToUtf16(install.string()) + u"\\");
    // The value 1 is what makes the langid written next count; with 0 it would be ignored and
    // Windows' own UI language would decide.
    SetText(HKEY_CURRENT_USER, u"Software\\Varne Software\\Varne Reader 9.0\\Preferences\\Languages",
            u"nChooseLan", u"1");
    SetText(HKEY_CURRENT_USER, u"Software\\Varne Software\\Varne Reader 9.0\\Preferences\\Languages",
            u"langid", u"49016");
    ASSERT_EQ(InitAddinLocalization(AddinAppType, GetModuleHandleW(nullptr)), 1);
  }
  void TearDown() override { fs::remove_all(root); }

  // The registry takes the size in bytes, with the terminating null included: u"1" is (1 + 1) * 2
  // = 4 bytes. A failed ASSERT_EQ returns from this helper only, so SetUp would still go on to its
  // next step.
  static void SetText(HKEY root, const char16_t* key, const char16_t* name, const std::u16string& text) {
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * 2));
    RegCloseKey(handle);
  }
  // Static so that a test can build the expected profile path from it; the folder is shared by the
  // whole program run.
  static inline fs::path root;
};
::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new GermanInstallation);

std::u16string ButtonText(const KtwMessageBoxRecord& box, int id) {
  for (const auto& [buttonId, text] : box.buttons)
    if (buttonId == id) return text;
  return u"<none>";
}

// An empty journal that answers with each box's default button.
void ResetMessageBoxJournal() {
  KtwClearMessageBoxJournal();
  KtwSetMessageBoxReply(0);
}

class MessageBoxes : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMessageBoxJournal();
    Localization::ILanguage* language = GetAddinLanguage();
    ASSERT_NE(language, nullptr);
    // The language file is the process's one document, which the other suites' services load
    // their own into: English first, so that the German file is read again.
    language->SetLanguage(Localization::kLanguageEnglish);
    language->SetLanguage(49016);
  }
  // The selected language belongs to the process, so a test that switched it would otherwise hand
  // its choice to whatever runs next.
  void TearDown() override { GetAddinLanguage()->SetLanguage(49016); }
};

}  // namespace

TEST_F(MessageBoxes, ProductTextsComeFromTheLanguage) {
  Localization::CLocalization* service = GetAddinLocalization();
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(GetAddinLanguage()->GetLanguageId(), 49016);
  EXPECT_EQ(service->GetString0(), u"Varne Leser");
  EXPECT_EQ(service->GetString1(), u"Varne Reader PDF-Drucker");
  EXPECT_EQ(service->GetString4(), u"Varne Reader");
  EXPECT_EQ(service->GetDefaultCaption(), u"Varne Leser Erweiterung");
  EXPECT_EQ(service->GetButtonTexts().at(IDCANCEL), u"Abbrechen");
}

TEST_F(MessageBoxes, ByIdRecordsTheTranslatedTextAndButtons) {
  KtwSetMessageBoxReply(IDNO);
  EXPECT_EQ(MessageBoxById(nullptr, 703, MB_YESNO | MB_ICONQUESTION), IDNO);
  EXPECT_EQ(MessageBoxById(nullptr, 700, MB_OKCANCEL), IDOK);  // IDNO is not a button: the default answers
  std::vector<KtwMessageBoxRecord> boxes = KtwMessageBoxJournal();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, u"Die Datei ist geöffnet.");
  EXPECT_EQ(boxes[0].caption, u"Varne Leser Erweiterung");
  EXPECT_EQ(boxes[0].style, MB_YESNO | MB_ICONQUESTION);
  EXPECT_EQ(ButtonText(boxes[0], IDYES), u"Ja");
  EXPECT_EQ(ButtonText(boxes[0], IDNO), u"Nein");
  EXPECT_EQ(boxes[1].text, u"Zwei\nZeilen");
  EXPECT_EQ(ButtonText(boxes[1], IDOK), u"OK");
  EXPECT_EQ(ButtonText(boxes[1], IDCANCEL), u"Abbrechen");
  // The call passed no owner, and the record shows the active window in its place.
  EXPECT_EQ(boxes[1].owner, GetActiveWindow());
}

TEST_F(MessageBoxes, OwnCaptionAndEmptyTexts) {
  EXPECT_EQ(LocalizedMessageBox(nullptr, nullptr, u"Eigene", MB_OK), IDOK);
  EXPECT_EQ(LocalizedMessageBox(KtwMainWindow(), u"x", nullptr, MB_OK), IDOK);
  std::vector<KtwMessageBoxRecord> boxes = KtwMessageBoxJournal();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, u"");
  EXPECT_EQ(boxes[0].caption, u"Eigene");
  // A null caption is replaced by the language's default caption, while the caption given to the
  // first box is kept as it is.
  EXPECT_EQ(boxes[1].caption, u"Varne Leser Erweiterung");
}

// The flags follow the language selected when the box opens. MB_OK is 0, so the second style has
// to be exactly 0, which shows that nothing from the first box is carried over.
TEST_F(MessageBoxes, RightToLeftLanguageAddsReadingOrderFlags) {
  GetAddinLanguage()->SetLanguage(49002);  // no Arabic file here: module texts, flags still apply
  LocalizedMessageBox(nullptr, u"rtl", nullptr, MB_OK);
  GetAddinLanguage()->SetLanguage(49016);
  LocalizedMessageBox(nullptr, u"ltr", nullptr, MB_OK);
  std::vector<KtwMessageBoxRecord> boxes = KtwMessageBoxJournal();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].style, MB_OK | MB_RIGHT | MB_RTLREADING);
  EXPECT_EQ(boxes[1].style, MB_OK);
}

TEST_F(MessageBoxes, LayoutHookMirrorsWindowsUntilFirstNotification) {
  ASSERT_EQ(InstallRtlLayoutHook(), 1);
  LocalizedMessageBox(nullptr, u"mirrored", nullptr, MB_OK);
  // The hook mirrors windows until a WM_NOTIFY passes through the WH_CALLWNDPROC hooks, so the
  // test sends one by hand. CWPSTRUCT lists lParam, wParam, message and window, in that order.
  CWPSTRUCT notify{0, 0, WM_NOTIFY, GetActiveWindow()};
  KtwCallHooks(WH_CALLWNDPROC, 0, 0, reinterpret_cast<LPARAM>(&notify));
  LocalizedMessageBox(nullptr, u"plain", nullptr, MB_OK);
  std::vector<KtwMessageBoxRecord> boxes = KtwMessageBoxJournal();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_TRUE(boxes[0].exStyle & WS_EX_LAYOUTRTL);
  EXPECT_FALSE(boxes[1].exStyle & WS_EX_LAYOUTRTL);
}

// The start-up names the product's PDF printer, whose folder then holds the settings files.
TEST_F(MessageBoxes, StartUpChoosesTheReaderPrinterProfileFolder) {
  EXPECT_EQ(std::u16string(CBL_DataExchange::GetPrinterName().c_str()), u"Varne Reader PDF Printer");
  const fs::path folder = KtwNativePath(CBL_DataExchange::GetProfileFolder().c_str());
  EXPECT_EQ(folder, ApplicationData(GermanInstallation::root / "profile") / "Varne Software" /
                        "Varne PDF Rivider" / "Varne Reader PDF Printer");
  EXPECT_TRUE(fs::is_directory(folder / "SettingTemplate"));
}

TEST(DefaultCaption, OnlyAStringConversionIsFilledIn) {
  EXPECT_EQ(FormatDefaultCaption(u"%s Add-in", u"Varne Reader"), u"Varne Reader Add-in");
  EXPECT_EQ(FormatDefaultCaption(u"Add-in 100%%", u"x"), u"Add-in 100%");
  // A format with any other conversion, or with more than one string, comes back unchanged: the
  // formatter would read arguments that were never passed.
  EXPECT_EQ(FormatDefaultCaption(u"%s %d %s", u"x"), u"%s %d %s");  // not handed to the formatter
  EXPECT_EQ(FormatDefaultCaption(u"%n%p", u"x"), u"%n%p");
  // The 300 letters and the one-letter name would make 301 units; the caption is cut to 199.
  EXPECT_EQ(FormatDefaultCaption(std::u16string(300, u'a') + u"%s", u"x").size(), 199u);
}
