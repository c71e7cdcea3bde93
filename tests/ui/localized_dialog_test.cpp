// The sign-in tip dialog as the add-in builds it: a CBL_Dialog run modally, localized in its
// initialisation by the language library.
#ifndef _WIN32
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>

#include "platform/win32/library_loader.h"
#include "platform/win32/utf16.h"
#include "services/localization/language.h"
#include "tests/ui/ui_test_support.h"
#include "ui/dialog.h"

namespace fs = std::filesystem;

namespace {

class LocalizedTip : public CBL_Dialog {
 public:
  LocalizedTip(Localization::ILanguage* language)
      : CBL_Dialog(nullptr, nullptr, kTipTemplate), language_(language) {}
  BOOL OnInitDialog() override {
    CBL_Dialog::OnInitDialog();
    uint32_t id = kTipTemplate;
    localized = language_->LocalizeWindow(m_hWnd, id);
    return TRUE;
  }
  BOOL OnCommand(HWND control, int id) override {
    if (id == kTipOk) EndDialogWith(1);
    return CBL_Dialog::OnCommand(control, id);
  }
  bool localized = false;

 private:
  Localization::ILanguage* language_;
};

struct Seen {
  std::u16string text;
  std::u16string face;
  BYTE charSet = 0;
  RECT rect = {};
  HFONT font = nullptr;
};

class LocalizedDialogs : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    char pattern[] = "/tmp/ktw-ui-lang-XXXXXX";
    root_ = mkdtemp(pattern);
    setenv("KTW_REGISTRY_FILE", (root_ / "registry.txt").c_str(), 1);
    setenv("KTW_USER_UI_LANGUAGE", "0x0409", 1);
    fs::create_directories(root_ / "Lang" / "de-DE");
    fs::copy_file(fs::path(KTW_FIXTURES) / "localization" / "nuvcreatorlang_de-DE.xml",
                  root_ / "Lang" / "de-DE" / "nuvcreatorlang_de-DE.xml");
    language_ = std::make_unique<Localization::CLanguage>(GetModuleHandleW(nullptr),
                                                          KtwUtf8ToUtf16(root_.string()), 2, nullptr);
  }
  void TearDown() override {
    language_.reset();
    fs::remove_all(root_);
    UiTest::TearDown();
  }
  fs::path root_;
  std::unique_ptr<Localization::CLanguage> language_;
};

TEST_F(LocalizedDialogs, GermanTipDialogRunsModallyInTheLanguageFontAndScaledLayout) {
  ASSERT_TRUE(language_->SetLanguage(49016));
  KtwSetScreenDpi(144);
  std::map<int, Seen> seen;
  std::u16string caption;
  KtwSetModalDriver([&](HWND dialog) {
    WCHAR text[256] = {};
    GetWindowTextW(dialog, text, 256);
    caption = text;
    for (int id : {kTipText, kTipDontShow, kTipSignIn, kTipOk}) {
      HWND control = GetDlgItem(dialog, id);
      Seen& s = seen[id];
      GetWindowTextW(control, text, 256);
      s.text = text;
      s.font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
      LOGFONTW font = {};
      GetObjectW(s.font, sizeof font, &font);
      s.face = font.lfFaceName;
      s.charSet = font.lfCharSet;
      GetWindowRect(control, &s.rect);
      MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&s.rect), 2);
    }
    SendDlgItemMessageW(dialog, kTipOk, BM_CLICK, 0, 0);
    return true;
  });
  LocalizedTip dialog(language_.get());
  EXPECT_EQ(1, dialog.DoModal());
  EXPECT_TRUE(dialog.localized);
  EXPECT_EQ(u"Varne Leser Erweiterung", caption);
  for (const auto& [id, s] : seen) {
    EXPECT_EQ(u"DejaVu Sans", s.face) << id;  // the language file's preferred font
    EXPECT_EQ(1, s.charSet) << id;
    EXPECT_EQ(0u, GetObjectType(s.font)) << id;  // and it went with the dialog
  }
  EXPECT_EQ(u"Diese Meldung nicht mehr anzeigen", seen[kTipDontShow].text);
  // Entries are pixels at 96 DPI; at 144 DPI each is multiplied by 1.5 and truncated.
  EXPECT_EQ(36, seen[kTipText].rect.left);
  EXPECT_EQ(27, seen[kTipText].rect.top);
  EXPECT_EQ(609, seen[kTipText].rect.right - seen[kTipText].rect.left);
  EXPECT_EQ(93, seen[kTipText].rect.bottom - seen[kTipText].rect.top);
  EXPECT_EQ(396, seen[kTipSignIn].rect.left);
  EXPECT_EQ(136, seen[kTipSignIn].rect.top);
  // Left 0 and top 0 keep the template's place (237, 56 dialog units of Tahoma 8 at 144 DPI:
  // base units 9 x 19) and only take the size.
  EXPECT_EQ(MulDiv(237, 9, 4), seen[kTipOk].rect.left);
  EXPECT_EQ(MulDiv(56, 19, 8), seen[kTipOk].rect.top);
  EXPECT_EQ(112, seen[kTipOk].rect.right - seen[kTipOk].rect.left);
  EXPECT_EQ(34, seen[kTipOk].rect.bottom - seen[kTipOk].rect.top);
}

}  // namespace
#else
#include <gtest/gtest.h>

TEST(LocalizedDialogs, GermanTipDialogRunsModallyInTheLanguageFontAndScaledLayout) {
  GTEST_SKIP() << "the language is chosen through the stand-in's registry file and user language, and the "
                  "layout at a screen scaling the stand-in sets: neither exists on Windows";
}
#endif
