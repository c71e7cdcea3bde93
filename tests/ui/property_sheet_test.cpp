#include "ui/property_sheet.h"

#include "tests/ui/ui_test_support.h"

namespace {

constexpr UINT kPageTemplate = kFormTemplate + 2;

// A page that refuses OK until it is told its input is valid.
class SettingsPage : public CBL_PropertyPage {
 public:
  SettingsPage() : CBL_PropertyPage(nullptr, kPageTemplate) {}
  BOOL OnCommand(HWND control, int id) override {
    if (id != IDOK) return CBL_PropertyPage::OnCommand(control, id);
    ++okAsked;
    return valid ? 1 : 0;  // 0: not handled here, so the page answers 1 and refuses
  }
  BOOL OnApply(NMHDR*) override {
    ++applied;
    return 1;
  }
  bool valid = false;
  int okAsked = 0;
  int applied = 0;
};

class SettingsSheet : public CBL_PropertySheet {
 public:
  SettingsSheet() : CBL_PropertySheet(nullptr, nullptr) {}
  BOOL OnOK() override {
    ++settingsApplied;
    return 1;
  }
  int settingsApplied = 0;
};

class PropertySheets : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // Without WS_CHILD, so the measuring dialog can be made (the sheet makes its pages children).
    ASSERT_TRUE(KtwRegisterDialogTemplate(nullptr, kPageTemplate, FormTemplate(WS_VISIBLE)));
  }
};

RECT RectIn(HWND window, HWND in) {
  RECT rect = {};
  GetWindowRect(window, &rect);
  MapWindowPoints(nullptr, in, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

TEST_F(PropertySheets, PageThatRefusesOkKeepsTheSheetOpenAndItsSettingsUnapplied) {
  SettingsSheet sheet;
  SettingsPage page;
  ASSERT_TRUE(sheet.AddPage(&page));
  EXPECT_EQ(std::u16string(u"NoName"), page.m_psp.pszTitle);
  int round = 0;
  bool stillOpen = false;
  int appliedWhileRefused = -1;
  KtwSetModalDriver([&](HWND window) {
    switch (round++) {
      case 0:
        SendDlgItemMessageW(window, IDOK, BM_CLICK, 0, 0);
        return true;
      case 1:
        stillOpen = IsWindowVisible(window) != FALSE;
        appliedWhileRefused = sheet.settingsApplied;
        page.valid = true;
        SendDlgItemMessageW(window, IDOK, BM_CLICK, 0, 0);
        return true;
      default:
        return false;
    }
  });
  EXPECT_EQ(1, sheet.DoModal(u"Printing Preferences", false));
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(0, appliedWhileRefused);
  EXPECT_EQ(2, page.okAsked);
  EXPECT_EQ(1, sheet.settingsApplied);
  EXPECT_EQ(1, page.applied);  // the platform's PSN_APPLY reached the page once OK went through
}

TEST_F(PropertySheets, SheetFitsItsTabToTheMeasuredPagesAndPlacesItsButtonsBelow) {
  SettingsSheet sheet;
  SettingsPage first;
  SettingsPage second;
  sheet.AddPage(&first);
  sheet.AddPage(&second);
  EXPECT_EQ(1, sheet.NextPageIndex(0));
  EXPECT_EQ(0, sheet.NextPageIndex(1));
  RECT tab = {};
  RECT ok = {};
  RECT cancel = {};
  LONG rightMargin = 0;
  RECT client = {};
  KtwSetModalDriver([&](HWND window) {
    if (tab.right) return false;
    // The sheet's frame reports its size as the platform would after a layout change.
    SendMessageW(window, WM_SIZE, SIZE_RESTORED, 0);
    Pump();
    HWND tabControl = reinterpret_cast<HWND>(SendMessageW(window, PSM_GETTABCONTROL, 0, 0));
    tab = RectIn(tabControl, window);
    ok = RectIn(GetDlgItem(window, IDOK), window);
    cancel = RectIn(GetDlgItem(window, IDCANCEL), window);
    GetClientRect(window, &client);
    rightMargin = client.right - tab.right;
    return true;
  });
  EXPECT_EQ(0, sheet.DoModal(u"Sheet", true));  // the close box cancels
#ifndef _WIN32
  // The page template is 200 x 120 dialog units of Tahoma 8: 300 x 195 pixels with the stand-in's
  // font figures.
  EXPECT_EQ(300, CBL_PropertySheet::LargestPageWidth());
  EXPECT_EQ(195, CBL_PropertySheet::LargestPageHeight());
#endif
  EXPECT_EQ(CBL_PropertySheet::LargestPageWidth(), tab.right - tab.left);
  EXPECT_EQ(CBL_PropertySheet::LargestPageHeight() + (cancel.bottom - ok.top), tab.bottom - tab.top);
  EXPECT_EQ(tab.bottom + 5, ok.top);
  EXPECT_EQ(tab.right, cancel.right);
  EXPECT_EQ(6, cancel.left - ok.right);  // the gap between the two stays
#ifdef _WIN32
  EXPECT_GT(rightMargin, 0);  // the common controls' own margin around the tab control
#else
  EXPECT_EQ(7, rightMargin);  // the sheet kept its margin around the tab control
#endif
}

}  // namespace
