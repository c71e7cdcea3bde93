/*
 * Checks how a CLanguage changes real windows: the font it picks, the texts and places it gives to
 * controls, the one-time enlargement of a dialog and the lifetime of the fonts it makes. The
 * fixture builds a temporary install folder with a full German file and nearly empty Japanese,
 * Korean and French ones, and creates the CLanguage on it. A test loads a language by id, sets the
 * screen state it needs, builds a dialog by hand and compares the windows before and after the
 * call. The DPI and the icon title font are shared by the whole process, so the fixture puts them
 * back afterwards.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/win32/controls.h"
#include "platform/win32/gdi.h"
#include "platform/win32/library_loader.h"
#include "platform/win32/system_parameters.h"
#include "platform/win32/utf16.h"
#include "platform/win32/window_system.h"
#include "services/localization/language.h"

namespace fs = std::filesystem;
using namespace Localization;

// Rectangles compared and printed whole.
inline bool operator==(const RECT& a, const RECT& b) {
  // GoogleTest finds this operator and PrintTo through the argument's own namespace, so they stand
  // outside the unnamed namespace; inside it, EXPECT_EQ on two RECTs would not find them.
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline void PrintTo(const RECT& r, std::ostream* out) {
  *out << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

namespace {

#ifdef _WIN32
constexpr const char* kStandInScreen =
    "the screen's DPI, UI language and Windows version are set through the stand-in; Windows has its own";
#endif

// Does nothing on Windows, where the DPI cannot be set this way, so TearDown can call it on either
// platform.
void ResetScreenDpi() {
#ifndef _WIN32
  KtwSetScreenDpi(96);
#endif
}

class DialogLocalization : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ktw-dialog-lang-XXXXXX";
    root_ = mkdtemp(pattern);
    setenv("KTW_REGISTRY_FILE", (root_ / "registry.txt").string().c_str(), 1);
    setenv("KTW_PROFILE_ROOT", (root_ / "profile").string().c_str(), 1);
    // English for both UI languages is the starting point, so that the results do not depend on
    // the environment of whoever runs the tests.
    setenv("KTW_USER_UI_LANGUAGE", "0x0409", 1);
    setenv("KTW_SYSTEM_UI_LANGUAGE", "0x0409", 1);
    install_ = root_ / "install";
    fs::create_directories(install_ / "Lang" / "de-DE");
    fs::copy_file(fs::path(KTW_FIXTURES) / "localization" / "nuvcreatorlang_de-DE.xml",
                  install_ / "Lang" / "de-DE" / "nuvcreatorlang_de-DE.xml");
    // Languages with a file but no preferred font.
    for (const char* culture : {"ja-JP", "ko-KR", "fr-FR"}) {
      fs::create_directories(install_ / "Lang" / culture);
      std::ofstream(install_ / "Lang" / culture / (std::string("nuvcreatorlang_") + culture + ".xml"))
          << "<Language><Strings/><Dialogs/></Language>\n";
    }
    language_ =
        std::make_unique<CLanguage>(GetModuleHandleW(nullptr), KtwUtf8ToUtf16(install_.string()), 2, &extra_);
    // Saved here because the font test replaces this system-wide setting; TearDown writes it back.
    SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof iconTitle_, &iconTitle_, 0);
  }
  void TearDown() override {
    SystemParametersInfoW(SPI_SETICONTITLELOGFONT, sizeof iconTitle_, &iconTitle_, 0);
    unsetenv("KTW_WINDOWS_VERSION");
    ResetScreenDpi();
    // The language object goes before the folder that its files were read from.
    language_.reset();
    fs::remove_all(root_);
  }

  // "#32770" is the window class of Windows dialogs. The window has no parent, menu or id, and its
  // size includes the caption.
  static HWND MakeDialog(int x, int y, int width, int height) {
    return CreateWindowExW(0, u"#32770", u"Dialog", WS_POPUP | WS_CAPTION, x, y, width, height, nullptr,
                           nullptr, nullptr, nullptr);
  }
  // For a child window the menu argument carries the control id. The cast through INT_PTR keeps
  // the sign, which the control with id -7 needs.
  static HWND MakeControl(HWND parent, LPCWSTR className, LPCWSTR text, int id, int x, int y, int width,
                          int height) {
    return CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE, x, y, width, height, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
  }
  // A null source window means screen coordinates. The count of 2 treats the rectangle as two
  // points, so both corners are moved into the parent's client area.
  static RECT RectIn(HWND window, HWND parent) {
    RECT rect = {};
    GetWindowRect(window, &rect);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
  }
  static std::u16string Text(HWND window) {
    WCHAR text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
  }
  static std::u16string Face(const LOGFONTW& font) { return font.lfFaceName; }

  fs::path root_;
  fs::path install_;
  // Declared before language_, which is given its address, so that it is destroyed after it.
  CExtraModuleOfLang extra_;
  std::unique_ptr<CLanguage> language_;
  LOGFONTW iconTitle_ = {};
};

// The face depends on the language file, the user's UI language, the Windows version and the icon
// title font together. A preferred font in the file wins; without one the result is Tahoma, unless
// a Japanese or Korean user sees their own language. Then the icon title font is taken over,
// except that Meiryo becomes Meiryo UI on 6.1 and the default GUI font on 10.0.
TEST_F(DialogLocalization, AdjustFontPicksTheFaceTheLanguageAsksFor) {
#ifdef _WIN32
  GTEST_SKIP() << kStandInScreen;
#else
  LOGFONTW meiryo = {};
  KtwCopyWide(meiryo.lfFaceName, LF_FACESIZE, u"\u30E1\u30A4\u30EA\u30AA");
  meiryo.lfCharSet = 128;
  LOGFONTW malgun = {};
  KtwCopyWide(malgun.lfFaceName, LF_FACESIZE, u"Malgun Gothic");
  malgun.lfCharSet = 129;
  LOGFONTW gui = {};
  // Read from the system instead of written out, so the expected face follows whatever default GUI
  // font the platform has.
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof gui, &gui);
  const struct {
    const char* name;
    int32_t language;
    const char* uiLanguage;
    const char* windows;  // KTW_WINDOWS_VERSION
    const LOGFONTW* iconTitle;
    std::u16string face;
    BYTE charSet;
  } cases[] = {
      {"German with its preferred font", 49016, "0x0409", "10.0.1", &meiryo, u"DejaVu Sans", 1},
      {"French without one", 49014, "0x040C", "10.0.1", &meiryo, u"Tahoma", 1},
      {"Japanese on Windows 7 in Meiryo", 49033, "0x0411", "6.1.1", &meiryo, u"Meiryo UI", 1},
      {"Japanese later in Meiryo", 49033, "0x0411", "10.0.1", &meiryo, Face(gui), gui.lfCharSet},
      {"Japanese in another icon font", 49033, "0x0011", "6.1.1", &malgun, u"Malgun Gothic", 129},
      {"Korean in Korean", 49019, "0x0412", "10.0.1", &malgun, u"Malgun Gothic", 129},
      {"Japanese for an English user", 49033, "0x0409", "6.1.1", &meiryo, u"Tahoma", 1},
  };
  for (const auto& c : cases) {
    // The whole environment of the case is in place before Load and AdjustFont, so it does not
    // matter which of them reads it.
    setenv("KTW_USER_UI_LANGUAGE", c.uiLanguage, 1);
    setenv("KTW_WINDOWS_VERSION", c.windows, 1);
    LOGFONTW icon = *c.iconTitle;
    SystemParametersInfoW(SPI_SETICONTITLELOGFONT, sizeof icon, &icon, 0);
    ASSERT_TRUE(language_->Load(c.language)) << c.name;
    LOGFONTW font = {};
    font.lfHeight = -13;
    // None of the faces spelled out in the table is Segoe UI, and their character sets differ from
    // the 0 this font starts with, so a call that changed nothing would fail.
    KtwCopyWide(font.lfFaceName, LF_FACESIZE, u"Segoe UI");
    language_->AdjustFont(font);
    EXPECT_EQ(c.face, Face(font)) << c.name;
    EXPECT_EQ(c.charSet, font.lfCharSet) << c.name;
    EXPECT_EQ(-13, font.lfHeight) << c.name;  // only face and character set change
  }
#endif
}

// DejaVu Sans has to be installed where the test runs. German is loaded first so that the Italian
// file also has to clear a preferred font that was found before; loading it succeeds although its
// face does not exist.
TEST_F(DialogLocalization, PreferredFaceMustBeAnInstalledTrueTypeFont) {
  fs::create_directories(install_ / "Lang" / "it-IT");
  std::ofstream(install_ / "Lang" / "it-IT" / "nuvcreatorlang_it-IT.xml")
      << "<Language><Font><PreFont FaceName=\"No Such Face\"/></Font></Language>\n";
  ASSERT_TRUE(language_->Load(49016));
  EXPECT_TRUE(GetPreferredFont().found);
  EXPECT_EQ(u"DejaVu Sans", Face(GetPreferredFont().font));
  ASSERT_TRUE(language_->Load(49018));
  EXPECT_FALSE(GetPreferredFont().found);
  EXPECT_EQ(1, GetPreferredFont().font.lfCharSet);  // an absent Charset is 1
}

TEST_F(DialogLocalization, ControlEntriesSetTextsAndScaledPlacesButNotTheListHeader) {
#ifdef _WIN32
  GTEST_SKIP() << kStandInScreen;
#else
  ASSERT_TRUE(language_->Load(49016));
  // 144 DPI is 150 percent, so places from the file grow by half: the deep control's 10, 20, 50
  // and 14 become 15, 30, 75 and 21.
  KtwSetScreenDpi(144);
  HWND dialog = MakeDialog(100, 100, 500, 300);
  HWND group = MakeControl(dialog, u"Button", u"group", 5, 2, 2, 300, 200);
  HWND deep = MakeControl(group, u"Static", u"deep", -7, 1, 1, 8, 8);
  HWND list = MakeControl(dialog, u"SysListView32", u"", 8, 200, 150, 100, 80);
  // The header is a child window that the list view makes itself. It is given a text here to show
  // that localizing the dialog leaves it alone.
  HWND header = GetWindow(list, GW_CHILD);
  SetWindowTextW(header, u"Name");
  uint32_t id = 100;
  ASSERT_TRUE(language_->LocalizeWindow(dialog, id));
  EXPECT_EQ(u"Einstellungen", Text(dialog));  // the dialog's own entry, as its id reports 0
  EXPECT_EQ(u"Tief\tinnen", Text(deep));      // found two levels down, placed at 144 DPI
  const RECT placed = RectIn(deep, group);
  EXPECT_EQ((RECT{15, 30, 15 + 75, 30 + 21}), placed);
  EXPECT_EQ(u"Erst", Text(list));  // the first entry with the id
  EXPECT_EQ(u"Name", Text(header));
  DestroyWindow(dialog);

  dialog = MakeDialog(0, 0, 400, 200);
  // The three controls start as 1 by 1 windows at (7, 8), so an unchanged rectangle reads {7, 8,
  // 8, 9}. An entry without a full size still sets the text but must not move or resize the
  // control.
  HWND sizeOnly = MakeControl(dialog, u"Static", u"", 11, 7, 8, 1, 1);
  HWND noWidth = MakeControl(dialog, u"Static", u"", 12, 7, 8, 1, 1);
  HWND textOnly = MakeControl(dialog, u"Static", u"", 13, 7, 8, 1, 1);
  id = 101;
  ASSERT_TRUE(language_->LocalizeWindow(dialog, id));
  EXPECT_EQ((RECT{7, 8, 7 + 60, 8 + 15}), RectIn(sizeOnly, dialog));  // left 0, top 0: size only
  EXPECT_EQ(u"Ohne Breite", Text(noWidth));
  EXPECT_EQ((RECT{7, 8, 8, 9}), RectIn(noWidth, dialog));
  EXPECT_EQ(u"Nur Text", Text(textOnly));
  EXPECT_EQ((RECT{7, 8, 8, 9}), RectIn(textOnly, dialog));
  DestroyWindow(dialog);

  ASSERT_TRUE(language_->Load(49001));  // English: no document, nothing to do
  dialog = MakeDialog(0, 0, 10, 10);
  EXPECT_FALSE(language_->LocalizeWindow(dialog, id));
  EXPECT_FALSE(language_->LocalizeWindow(nullptr, id));
  DestroyWindow(dialog);
#endif
}

// Only 120 and 168 DPI, which are 125 and 175 percent, enlarge the dialog; 150 and 200 percent do
// not. The factor 1.075 applies to the position as well: 200, 100, 400 and 300 become 215, 107.5,
// 430 and 322.5, and the fractions are dropped.
TEST_F(DialogLocalization, ScaleDialogEnlargesOnceAtFractionalScalingsOnly) {
#ifdef _WIN32
  GTEST_SKIP() << kStandInScreen;
#else
  const struct {
    int dpi;
    bool enlarged;
  } cases[] = {{96, false}, {100, false}, {120, true}, {144, false}, {168, true}, {192, false}};
  for (const auto& c : cases) {
    ASSERT_TRUE(language_->Load(49016));
    KtwSetScreenDpi(c.dpi);
    HWND dialog = MakeDialog(200, 100, 400, 300);
    HWND edit = MakeControl(dialog, u"Edit", u"", 1, 20, 40, 100, 20);
    HWND tabs = MakeControl(dialog, u"SysTabControl32", u"", 2, 10, 10, 200, 100);
    const RECT tabsBefore = RectIn(tabs, dialog);
    language_->ScaleDialog(dialog);
    // A second enlargement would take the width from 430 to 462, so the frame check below also
    // proves that this call has no effect.
    language_->ScaleDialog(dialog);  // once in a dialog's life
    RECT frame = {};
    GetWindowRect(dialog, &frame);
    const RECT editRect = RectIn(edit, dialog);
    const RECT tabsRect = RectIn(tabs, dialog);
    if (c.enlarged) {
      EXPECT_EQ((RECT{215, 107, 215 + 430, 107 + 322}), frame) << c.dpi;  // 1.075, truncated
      EXPECT_EQ(107, editRect.right - editRect.left) << c.dpi;
      EXPECT_EQ(21, editRect.bottom - editRect.top) << c.dpi;
      EXPECT_EQ(tabsBefore.left, tabsRect.left) << c.dpi;  // a tab control only grows
      EXPECT_EQ(215, tabsRect.right - tabsRect.left) << c.dpi;
    } else {
      EXPECT_EQ((RECT{200, 100, 600, 400}), frame) << c.dpi;
    }
    DestroyWindow(dialog);
  }
  ASSERT_TRUE(language_->Load(49001));
  // 120 DPI enlarges a German dialog, so the unchanged width below is due to the language alone.
  KtwSetScreenDpi(120);
  HWND dialog = MakeDialog(200, 100, 400, 300);
  language_->ScaleDialog(dialog);  // English dialogs keep their size
  RECT frame = {};
  GetWindowRect(dialog, &frame);
  EXPECT_EQ(400, frame.right - frame.left);
  DestroyWindow(dialog);
#endif
}

// Each LocalizeWindow run and the SetWindowFont call make one font, which gives the count of
// before + 3. Replaced fonts are not freed at once: they live until the window is destroyed, and
// the count then returns to its start.
TEST_F(DialogLocalization, FontsMadeForADialogAreDestroyedWithIt) {
  ASSERT_TRUE(language_->Load(49016));
  const size_t before = LiveWindowFontCount();
  HWND dialog = MakeDialog(0, 0, 300, 200);
  HWND button = MakeControl(dialog, u"Button", u"OK", 1, 10, 10, 75, 23);
  uint32_t id = 927;
  ASSERT_TRUE(language_->LocalizeWindow(dialog, id));
  const HFONT first = reinterpret_cast<HFONT>(SendMessageW(button, WM_GETFONT, 0, 0));
  ASSERT_TRUE(language_->LocalizeWindow(dialog, id));  // run again: one more font
  const HFONT second = reinterpret_cast<HFONT>(SendMessageW(button, WM_GETFONT, 0, 0));
  ASSERT_TRUE(language_->SetWindowFont(button, nullptr));
  const HFONT third = reinterpret_cast<HFONT>(SendMessageW(button, WM_GETFONT, 0, 0));
  EXPECT_NE(first, second);
  EXPECT_NE(second, third);
  EXPECT_EQ(before + 3, LiveWindowFontCount());
  ASSERT_TRUE(language_->Load(49014));  // a new language leaves the open dialog's fonts in place
  EXPECT_EQ(OBJ_FONT, GetObjectType(second));
  EXPECT_FALSE(language_->SetWindowFont(nullptr, nullptr));
  DestroyWindow(dialog);
  // GetObjectType returns 0 for a handle that is no longer a GDI object.
  for (HFONT font : {first, second, third}) EXPECT_EQ(0u, GetObjectType(font));
  EXPECT_EQ(before, LiveWindowFontCount());
}

}  // namespace
