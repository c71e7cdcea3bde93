// The window, hook, message-box, subclass and system-parameter calls of the Windows side, against
// the real window manager (Wine's, with its null graphics driver: windows exist without a screen).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/controls.h"
#include "platform/win32/gdi.h"
#include "platform/win32/handle.h"
#include "platform/win32/headless_windows.h"
#include "platform/win32/system_info.h"
#include "platform/win32/system_parameters.h"
#include "platform/win32/system_time.h"
#include "platform/win32/thread_api.h"
#include "platform/win32/ui_language.h"
#include "platform/win32/window_system.h"
#include "tests/platform/win32/windows/window_texts.h"

namespace {

// What the CBT hook saw of the message box and did to it.
struct BoxVisit {
  HHOOK hook = nullptr;
  HWND box = nullptr;
  std::u16string boxClass;
  std::u16string relabelled;
  bool buttonsInBox = false;
};
BoxVisit* g_visit = nullptr;

LRESULT AnswerNoFromTheHook(int code, WPARAM wParam, LPARAM lParam) {
  HWND box = reinterpret_cast<HWND>(wParam);
  if (code == HCBT_ACTIVATE && box && g_visit && !g_visit->box) {
    g_visit->box = box;
    g_visit->boxClass = ClassOf(box);
    HWND yes = GetDlgItem(box, IDYES);
    HWND no = GetDlgItem(box, IDNO);
    g_visit->buttonsInBox = yes && no && GetParent(yes) == box && GetDlgCtrlID(no) == IDNO;
    SetWindowTextW(yes, u"Ja");
    g_visit->relabelled = TextOf(yes);
    // The box ends before its modal loop starts, with No pressed.
    SendMessageW(box, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED), reinterpret_cast<LPARAM>(no));
  }
  return CallNextHookEx(g_visit ? g_visit->hook : nullptr, code, wParam, lParam);
}

TEST(WindowsWindowCalls, MessageBoxPassesTheThreadsCbtHookWhichRelabelsAndAnswersIt) {
  BoxVisit visit;
  g_visit = &visit;
  visit.hook = SetWindowsHookExW(WH_CBT, &AnswerNoFromTheHook, nullptr, GetCurrentThreadId());
  ASSERT_NE(visit.hook, nullptr);
  const int answer = MessageBoxW(nullptr, u"Save the workbook?", u"Varne", MB_YESNO | MB_ICONQUESTION);
  EXPECT_TRUE(UnhookWindowsHookEx(visit.hook));
  g_visit = nullptr;
  EXPECT_EQ(answer, IDNO);
  EXPECT_NE(visit.box, nullptr);
  EXPECT_EQ(visit.boxClass, u"#32770");
  EXPECT_TRUE(visit.buttonsInBox);
  EXPECT_EQ(visit.relabelled, u"Ja");
  EXPECT_FALSE(IsWindow(visit.box));
}

// Lays out every window made on the thread right to left, as the localization's hook does.
HHOOK g_layoutHook = nullptr;
LRESULT MirrorNewWindows(int code, WPARAM wParam, LPARAM lParam) {
  const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code >= 0 && message && message->message == WM_NCCREATE)
    SetWindowLongW(message->hwnd, GWL_EXSTYLE, GetWindowLongW(message->hwnd, GWL_EXSTYLE) | WS_EX_LAYOUTRTL);
  return CallNextHookEx(g_layoutHook, code, wParam, lParam);
}

TEST(WindowsWindowCalls, CallWindowProcHookSeesTheCreationOfTheThreadsWindows) {
  g_layoutHook = SetWindowsHookExW(WH_CALLWNDPROC, &MirrorNewWindows, nullptr, GetCurrentThreadId());
  ASSERT_NE(g_layoutHook, nullptr);
  HWND window =
      CreateWindowExW(0, u"STATIC", u"mirrored", WS_POPUP, 0, 0, 50, 20, nullptr, nullptr, nullptr, nullptr);
  EXPECT_TRUE(UnhookWindowsHookEx(g_layoutHook));
  ASSERT_NE(window, nullptr);
  EXPECT_NE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_LAYOUTRTL, 0);
  EXPECT_TRUE(DestroyWindow(window));
}

BOOL CountChild(HWND, LPARAM data) {
  ++*reinterpret_cast<int*>(data);
  return TRUE;
}

TEST(WindowsWindowCalls, WindowsKeepTheirFamilyLongsAndPlace) {
  HWND frame = CreateWindowExW(0, u"STATIC", u"frame", WS_POPUP, 100, 50, 300, 200, nullptr, nullptr, nullptr,
                               nullptr);
  ASSERT_NE(frame, nullptr);
  HWND child = CreateWindowExW(0, u"STATIC", u"child", WS_CHILD, 10, 20, 30, 40, frame,
                               reinterpret_cast<HMENU>(static_cast<UINT_PTR>(7)), nullptr, nullptr);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(ClassOf(frame), u"Static");
  EXPECT_EQ(TextOf(child), u"child");
  EXPECT_EQ(GetWindow(frame, GW_CHILD), child);
  EXPECT_EQ(GetDlgItem(frame, 7), child);
  EXPECT_EQ(GetParent(child), frame);
  int children = 0;
  EnumChildWindows(frame, &CountChild, reinterpret_cast<LPARAM>(&children));
  EXPECT_EQ(children, 1);

  EXPECT_NE(GetWindowLongW(child, GWL_STYLE) & static_cast<LONG>(WS_CHILD), 0);
  const LONG exStyle = GetWindowLongW(frame, GWL_EXSTYLE);
  EXPECT_EQ(SetWindowLongW(frame, GWL_EXSTYLE, exStyle | WS_EX_RTLREADING), exStyle);
  EXPECT_NE(GetWindowLongW(frame, GWL_EXSTYLE) & WS_EX_RTLREADING, 0);
  const LONG_PTR big = static_cast<LONG_PTR>(0x123456789ABCLL);
  SetWindowLongPtrW(frame, GWLP_USERDATA, big);
  EXPECT_EQ(GetWindowLongPtrW(frame, GWLP_USERDATA), big);

  EXPECT_TRUE(SetWindowPos(frame, nullptr, 120, 80, 320, 240, SWP_NOZORDER | SWP_NOACTIVATE));
  RECT rect{};
  ASSERT_TRUE(GetWindowRect(frame, &rect));
  EXPECT_EQ(rect.left, 120);
  EXPECT_EQ(rect.top, 80);
  EXPECT_EQ(rect.right, 440);
  EXPECT_EQ(rect.bottom, 320);
  ASSERT_TRUE(GetWindowRect(child, &rect));
  POINT corner{rect.left, rect.top};
  ASSERT_TRUE(ScreenToClient(frame, &corner));
  EXPECT_EQ(corner.x, 10);
  EXPECT_EQ(corner.y, 20);

  EXPECT_TRUE(DestroyWindow(frame));
  EXPECT_FALSE(IsWindow(child));
  EXPECT_FALSE(IsWindow(frame));
}

int g_setTextSeen = 0;
LRESULT CountSetText(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
  if (message == WM_SETTEXT) g_setTextSeen += static_cast<int>(data);
  return DefSubclassProc(window, message, wParam, lParam);
}

TEST(WindowsWindowCalls, SubclassSeesMessagesFirstAndPassesThemOnUntilRemoved) {
  HWND window =
      CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  g_setTextSeen = 0;
  ASSERT_TRUE(SetWindowSubclass(window, &CountSetText, 1, 1));
  SetWindowTextW(window, u"first");
  EXPECT_EQ(g_setTextSeen, 1);
  EXPECT_EQ(TextOf(window), u"first");  // passed on to the window procedure
  EXPECT_TRUE(RemoveWindowSubclass(window, &CountSetText, 1));
  SetWindowTextW(window, u"second");
  EXPECT_EQ(g_setTextSeen, 1);
  EXPECT_EQ(TextOf(window), u"second");
  DestroyWindow(window);
}

TEST(WindowsWindowCalls, ScreenFontsAndSystemParametersAreTheSystems) {
  HDC screen = GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  EXPECT_GT(GetDeviceCaps(screen, LOGPIXELSY), 0);
  ReleaseDC(nullptr, screen);
  HGDIOBJ guiFont = GetStockObject(DEFAULT_GUI_FONT);
  ASSERT_NE(guiFont, nullptr);
  LOGFONTW stock{};
  EXPECT_EQ(GetObjectW(guiFont, sizeof stock, &stock), static_cast<int>(sizeof stock));
  EXPECT_NE(stock.lfFaceName[0], 0);
  LOGFONTW iconFont{};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof iconFont, &iconFont, 0));
  EXPECT_NE(iconFont.lfFaceName[0], 0);
  EXPECT_NE(iconFont.lfHeight, 0);
}

TEST(WindowsSystemCalls, VersionNeedsItsRecordSizeAndNamesAnNtSystem) {
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof info - 1;
  EXPECT_FALSE(GetVersionExW(&info));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_TRUE(GetVersionExW(&info));
  EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
  EXPECT_GE(info.dwMajorVersion, 6u);
}

TEST(WindowsSystemCalls, UiLanguagesAndLocalTimeAreWellFormed) {
  for (LANGID language : {GetUserDefaultUILanguage(), GetSystemDefaultUILanguage()}) {
    EXPECT_NE(PRIMARYLANGID(language), 0) << language;
  }
  SYSTEMTIME local{};
  GetLocalTime(&local);
  EXPECT_GE(local.wYear, 2024);
  EXPECT_GE(local.wMonth, 1);
  EXPECT_LE(local.wMonth, 12);
  EXPECT_GE(local.wDay, 1);
  EXPECT_LE(local.wDay, 31);
  EXPECT_LE(local.wDayOfWeek, 6);
  EXPECT_LE(local.wHour, 23);
}

}  // namespace
