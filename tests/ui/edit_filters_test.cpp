#include "ui/edit_filters.h"

#include <string>

#include "platform/win32/utf16.h"
#include "tests/ui/ui_test_support.h"
#include "ui/dialog.h"

namespace {

class EditFilters : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    KtwRegisterDialogTemplate(nullptr, kFormTemplate + 1, FormTemplate(WS_POPUP));
    form_ = CreateDialogParamW(
        nullptr, MAKEINTRESOURCEW(kFormTemplate + 1), nullptr,
        [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
    ASSERT_NE(nullptr, form_);
    edit_ = GetDlgItem(form_, kFormEdit);
  }
  void TearDown() override {
    HoldControl(false);
    DestroyWindow(form_);
    UiTest::TearDown();
  }
  // Types into the edit as the keyboard would; the text afterwards.
  std::u16string Type(const std::u16string& keys, bool fresh = true) {
    if (fresh) SetWindowTextW(edit_, u"");
    for (char16_t key : keys) SendMessageW(edit_, WM_CHAR, key, 0);
    WCHAR text[64] = {};
    GetWindowTextW(edit_, text, 64);
    return text;
  }
  static void HoldControl(bool down) {
    BYTE keys[256] = {};
    if (down) keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
  }
  HWND form_ = nullptr;
  HWND edit_ = nullptr;
};

TEST_F(EditFilters, NumericEditAcceptsZeroAndNegativesUntilARangeSaysOtherwise) {
  CBL_Edit edit(form_, kFormEdit);
  const struct {
    const char16_t* keys;
    const char16_t* shown;
  } unlimited[] = {{u"0", u"0"},    {u"-12", u"-12"},  {u"3.5", u"3.5"},
                   {u"1-2", u"12"}, {u"4..2", u"4.2"}, {u"7a", u"7"}};
  for (const auto& c : unlimited) EXPECT_EQ(std::u16string(c.shown), Type(c.keys)) << KtwUtf16ToUtf8(c.keys);

  edit.SetRange(1, 100);
  const struct {
    const char16_t* keys;
    const char16_t* shown;
  } ranged[] = {{u"0", u""}, {u"-5", u"5"}, {u"50", u"50"}, {u"500", u"50"}, {u"100", u"100"}};
  for (const auto& c : ranged) EXPECT_EQ(std::u16string(c.shown), Type(c.keys)) << KtwUtf16ToUtf8(c.keys);

  edit.SetLimits(u',', 3, CBL_Edit::kCheckLength);  // only the length is checked now
  EXPECT_EQ(u"1,5", Type(u"1,52"));
  EXPECT_EQ(CBL_Edit::kCheckLength | CBL_Edit::kCheckMinimum, [&] {
    edit.SetLimits(u'.', 3, 7);
    return edit.Validate(u"0.125");
  }());
}

TEST_F(EditFilters, RefusedCharacterPassesWhenTheCallbackAllowsIt) {
  static UINT reported = 0;
  CBL_Edit edit(form_, kFormEdit, CBL_Edit::kReactRefuse,
                [](CBL_Edit*, UINT failures, UINT reaction) -> BOOL {
                  reported = failures | (reaction << 8);
                  return failures == CBL_Edit::kCheckMaximum;
                });
  edit.SetRange(0, 9);
  EXPECT_EQ(u"12", Type(u"12"));  // above the maximum, let through by the callback
  EXPECT_EQ(CBL_Edit::kCheckMaximum | (CBL_Edit::kReactRefuse << 8), reported);
  HoldControl(true);
  EXPECT_EQ(u"12x", Type(u"x", false));  // shortcuts stay usable
}

TEST_F(EditFilters, TextsAndValuesAreShownOnlyWhenTheyValidate) {
  CBL_Edit edit(form_, kFormEdit);
  edit.SetRange(0, 1000);
  edit.SetValue(41.6);
  EXPECT_EQ(u"42", Type(u"", false));
  edit.SetText(u"2000");
  EXPECT_EQ(u"42", Type(u"", false));
  edit.SetText(u"7");
  EXPECT_EQ(u"7", edit.m_strBefore);
  edit.SetSelection(-3, 99);
  DWORD start = 9;
  DWORD end = 9;
  SendMessageW(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(0u, start);
  EXPECT_EQ(1u, end);
  SendMessageW(edit_, WM_SETFOCUS, 0, 0);
  Type(u"3", false);
  SendMessageW(edit_, WM_KILLFOCUS, 0, 0);
  EXPECT_TRUE(edit.m_bModified);
}

TEST_F(EditFilters, DecimalEditRefusesLettersUnlessControlIsHeldAndFillsAnEmptyField) {
  CBL_EditEx edit(form_, kFormEdit);
  EXPECT_EQ(u"12.5", Type(u"1a2.5"));
  HoldControl(true);
  EXPECT_EQ(u"ab", Type(u"ab"));
  HoldControl(false);
  SetWindowTextW(edit_, u"");
  SendMessageW(edit_, WM_KILLFOCUS, 0, 0);
  EXPECT_EQ(u"0.00", Type(u"", false));
  edit.m_cSeparator = u',';
  SetWindowTextW(edit_, u"");
  SendMessageW(edit_, WM_KILLFOCUS, 0, 0);
  EXPECT_EQ(u"0,00", Type(u"", false));
}

}  // namespace
