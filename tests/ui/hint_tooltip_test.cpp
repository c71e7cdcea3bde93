#include <string>

#include "platform/win32/utf16.h"
#include "tests/ui/ui_test_support.h"
#include "ui/hint.h"
#include "ui/tooltip.h"

namespace {

class Hints : public UiTest {};

TEST_F(Hints, LongTextIsShownWholeUpTo255CharactersAndTheTimerHidesIt) {
#ifdef _WIN32
  GTEST_SKIP()
      << "it moves the stand-in's timer clock and counts its font figures (Arial 15 at 7 pixels a character)";
#else
  CBL_Hint hint(nullptr, nullptr, 3, 0);
  ASSERT_TRUE(hint.Create());
  hint.SetText(std::u16string(300, u'x').c_str());
  EXPECT_EQ(255, hint.m_nTextLength);
  hint.SetAnchor(CBL_Point(1000, 600));
  hint.Show(SW_SHOWNA);
  ASSERT_TRUE(IsWindowVisible(hint.m_hWnd));
  // Arial of height 15 is 7 pixels a character here; the text follows the icon column.
  RECT window = {};
  GetWindowRect(hint.m_hWnd, &window);
  const int width = 45 + 255 * 7 + 12;
  EXPECT_EQ(width, window.right - window.left);
  EXPECT_EQ(1000 - width + 12, window.left);
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  RECT box = {};
  ASSERT_EQ(COMPLEXREGION, GetWindowRgn(hint.m_hWnd, region));
  GetRgnBox(region, &box);
  EXPECT_EQ(window.bottom - window.top, box.bottom);  // the pointer reaches the window's bottom
  DeleteObject(region);

  KtwAdvanceTimerClock(4999);
  Pump();
  EXPECT_TRUE(IsWindowVisible(hint.m_hWnd));
  KtwAdvanceTimerClock(1);
  Pump();
  EXPECT_FALSE(IsWindowVisible(hint.m_hWnd));
  EXPECT_EQ(0, hint.m_bTimerRunning);
#endif
}

TEST_F(Hints, OnlyHintsWithAPointerCloseOnTheCornerClick) {
  for (int kind : {0, 2, 3}) {
    CBL_Hint hint(nullptr, nullptr, kind, 0);
    ASSERT_TRUE(hint.Create()) << kind;  // the class is registered again each time: that succeeds
    hint.SetText(u"Sign in to continue");
    hint.SetAnchor(CBL_Point(500, 500));
    hint.Show(SW_SHOWNA);
    RECT client = {};
    GetClientRect(hint.m_hWnd, &client);
    SendMessageW(hint.m_hWnd, WM_LBUTTONDOWN, 0, MAKELPARAM(static_cast<WORD>(client.right - 5), 5));
    EXPECT_EQ(kind != 0, hint.m_hWnd == nullptr) << kind;
    if (kind == 0) {
      HRGN region = CreateRectRgn(0, 0, 0, 0);
      RECT box = {};
      GetWindowRgn(hint.m_hWnd, region);
      GetRgnBox(region, &box);
#ifdef _WIN32
      // GDI leaves a rounded rectangle's last row out of its region.
      EXPECT_EQ(client.bottom - 1, box.bottom);  // no pointer below the box
#else
      EXPECT_EQ(client.bottom, box.bottom);  // no pointer below the box
#endif
      DeleteObject(region);
    }
  }
}

TEST_F(Hints, IconKindsPickTheSystemIcons) {
  CBL_Hint hint(nullptr, nullptr, 0, 0);
  const struct {
    int kind;
    LPCWSTR icon;
  } cases[] = {{1, IDI_WARNING}, {2, IDI_ERROR}, {3, IDI_INFORMATION}, {7, nullptr}};
  for (const auto& c : cases) {
    hint.SetIconKind(c.kind);
    EXPECT_EQ(c.icon ? LoadIconW(nullptr, c.icon) : nullptr, hint.m_hIcon) << c.kind;
  }
}

class Tooltips : public UiTest {};

LRESULT AnswerTooltipText(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == CBL_Tooltip::kAskTextMessage) {
    KtwCopyWide(reinterpret_cast<WCHAR*>(lParam), wParam, u"Asked of the parent");
    return 1;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(Tooltips, TooltipTakesItsTextFromTheParentWhenGivenNone) {
  WNDCLASSEXW wc = {sizeof wc, 0,       &AnswerTooltipText,  0,      0, nullptr, nullptr, nullptr,
                    nullptr,   nullptr, u"KtwTooltipParent", nullptr};
  RegisterClassExW(&wc);
  HWND parent = CreateWindowExW(0, u"KtwTooltipParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 100, nullptr,
                                nullptr, nullptr, nullptr);
  {
    CBL_Tooltip tooltip(parent);
    ASSERT_TRUE(tooltip.Create(parent, 0, 0));
    LOGBRUSH brush = {};
    GetObjectW(tooltip.m_hBrush, sizeof brush, &brush);
    EXPECT_EQ(65535u, brush.lbColor);
    tooltip.ShowText(CBL_Point(390, 10), nullptr, TRUE);
    EXPECT_EQ(std::u16string(u"Asked of the parent"), tooltip.m_szText);
    RECT rect = {};
    GetWindowRect(tooltip.m_hWnd, &rect);
#ifndef _WIN32
    EXPECT_EQ(19 * 6 + 2, rect.right - rect.left);  // the stand-in's 6 pixels a character
#endif
    EXPECT_EQ(400, rect.right);  // kept inside the parent
    EXPECT_TRUE(IsWindowVisible(tooltip.m_hWnd));
    tooltip.ShowText(CBL_Point(0, 0), u"Given", FALSE);
    EXPECT_FALSE(IsWindowVisible(tooltip.m_hWnd));
  }
  EXPECT_EQ(nullptr, GetWindow(parent, GW_CHILD));  // the tooltip window went with its object
  DestroyWindow(parent);
}

TEST_F(Tooltips, ToolTipControlIgnoresShortTextsAndKeeps1024Characters) {
  HWND owner = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  CBL_ToolTipCtrl tips(nullptr, owner);
  tips.SetMaxTipWidth(300);  // no window yet: nothing to do
  EXPECT_FALSE(tips.AddTool(owner, u"x"));
  EXPECT_EQ(nullptr, tips.m_hWnd);
  ASSERT_TRUE(tips.AddTool(owner, std::u16string(2000, u'y').c_str()));
  ASSERT_NE(nullptr, tips.m_hWnd);
  // Windows clips every popup's siblings whatever its style asks.
  EXPECT_EQ(static_cast<LONG>(CBL_ToolTipCtrl::kDefaultStyle),
            GetWindowLongW(tips.m_hWnd, GWL_STYLE) & ~WS_CLIPSIBLINGS);
  EXPECT_TRUE(GetWindowLongW(tips.m_hWnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
  std::u16string text(4096, u'\0');
  TTTOOLINFOW info = {sizeof info, 0, owner,  reinterpret_cast<UINT_PTR>(owner), {}, nullptr,
                      text.data(), 0, nullptr};
  SendMessageW(tips.m_hWnd, TTM_GETTEXTW, text.size(), reinterpret_cast<LPARAM>(&info));
#ifdef _WIN32
  EXPECT_EQ(1023u, KtwWideLength(text.c_str()));  // the common controls keep 1024 units with the end
#else
  EXPECT_EQ(1024u, KtwWideLength(text.c_str()));
#endif
  tips.SetDelayTime(TTDT_AUTOPOP, 8000);
  EXPECT_EQ(8000, SendMessageW(tips.m_hWnd, TTM_GETDELAYTIME, TTDT_AUTOPOP, 0));
  tips.Activate(FALSE);
#ifndef _WIN32
  EXPECT_FALSE(SendMessageW(tips.m_hWnd, KTW_TTM_ISACTIVE, 0, 0));  // the stand-in's own question
#endif
  DestroyWindow(owner);
}

}  // namespace
