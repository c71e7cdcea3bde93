#include "platform/win32/window_system.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/win32/controls.h"
#include "platform/win32/dialog_templates.h"
#include "platform/win32/thread_api.h"
#include "tests/platform/win32/win32_test_env.h"

namespace {

std::vector<UINT> g_seen;

LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  g_seen.push_back(message);
  if (message == WM_USER + 1) return static_cast<LRESULT>(wParam + lParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

void RegisterRecordingClass() {
  static bool done = [] {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &RecordingProc;
    wc.lpszClassName = u"KtwRecording";
    return RegisterClassExW(&wc) != 0;
  }();
  ASSERT_TRUE(done);
}

void Pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

TEST(WindowSystem, WindowsGetTheirLifeMessagesInOrder) {
  RegisterRecordingClass();
  WNDCLASSEXW again = {
      sizeof(WNDCLASSEXW), 0,      &RecordingProc, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
      u"KTWRECORDING",     nullptr};
  EXPECT_EQ(0, RegisterClassExW(&again));
  EXPECT_EQ(ERROR_CLASS_ALREADY_EXISTS, GetLastError());

  g_seen.clear();
  HWND window = CreateWindowExW(0, u"KtwRecording", u"Frame", WS_POPUP | WS_CAPTION, 10, 20, 300, 200,
                                nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, window);
  EXPECT_EQ((std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_MOVE, WM_SIZE}), g_seen);
  RECT client = {};
  GetClientRect(window, &client);
  EXPECT_EQ(294, client.right);   // a 3-pixel frame each side
  EXPECT_EQ(171, client.bottom);  // and a 23-pixel caption
  POINT origin = {0, 0};
  ClientToScreen(window, &origin);
  EXPECT_EQ(13, origin.x);
  EXPECT_EQ(46, origin.y);

  EXPECT_EQ(7, SendMessageW(window, WM_USER + 1, 3, 4));
  PostMessageW(window, WM_USER + 2, 0, 0);
  g_seen.clear();
  Pump();
  EXPECT_EQ((std::vector<UINT>{WM_USER + 2}), g_seen);

  g_seen.clear();
  EXPECT_TRUE(DestroyWindow(window));
  EXPECT_EQ((std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}), g_seen);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(0, SendMessageW(window, WM_USER + 1, 3, 4));
}

TEST(WindowSystem, SendingToAnotherThreadWaitsForItsLoop) {
  RegisterRecordingClass();
  HWND window = nullptr;
  LRESULT answer = 0;
  std::thread other([&] {
    // Created here, so the window belongs to this thread; the main thread's send is served in
    // this thread's GetMessageW loop.
    HWND made =
        CreateWindowExW(0, u"KtwRecording", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    __atomic_store_n(&window, made, __ATOMIC_SEQ_CST);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0)) DispatchMessageW(&message);
    DestroyWindow(made);
  });
  while (!__atomic_load_n(&window, __ATOMIC_SEQ_CST)) Sleep(1);
  answer = SendMessageW(window, WM_USER + 1, 40, 2);
  EXPECT_EQ(42, answer);
  EXPECT_FALSE(DestroyWindow(window));  // not this thread's window
  DWORD thread = GetWindowThreadProcessId(window, nullptr);
  PostThreadMessageW(thread, WM_QUIT, 0, 0);
  other.join();
}

TEST(WindowSystem, TimersFireOnlyWhenTheClockIsMoved) {
  RegisterRecordingClass();
  HWND window =
      CreateWindowExW(0, u"KtwRecording", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  SetTimer(window, 7, 100, nullptr);
  g_seen.clear();
  Pump();
  EXPECT_TRUE(g_seen.empty());
  KtwAdvanceTimerClock(99);
  Pump();
  EXPECT_TRUE(g_seen.empty());
  KtwAdvanceTimerClock(1);
  Pump();
  EXPECT_EQ((std::vector<UINT>{WM_TIMER}), g_seen);  // once, however long the queue is pumped
  KillTimer(window, 7);
  KtwAdvanceTimerClock(1000);
  g_seen.clear();
  Pump();
  EXPECT_TRUE(g_seen.empty());
  DestroyWindow(window);
}

LRESULT Doubling(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
  if (message == WM_USER + 1)
    return DefSubclassProc(window, message, wParam, lParam) * static_cast<LRESULT>(data);
  return DefSubclassProc(window, message, wParam, lParam);
}

TEST(WindowSystem, SubclassesRunNewestFirstAndEndAtTheWindowProcedure) {
  RegisterRecordingClass();
  HWND window =
      CreateWindowExW(0, u"KtwRecording", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(SetWindowSubclass(window, &Doubling, 1, 2));
  ASSERT_TRUE(SetWindowSubclass(window, &Doubling, 2, 10));
  EXPECT_EQ(60, SendMessageW(window, WM_USER + 1, 1, 2));  // (1 + 2) * 2 * 10
  RemoveWindowSubclass(window, &Doubling, 2);
  EXPECT_EQ(6, SendMessageW(window, WM_USER + 1, 1, 2));
  DestroyWindow(window);
}

// ---- dialogs ----

constexpr UINT kTemplate = 501;
constexpr int kCheck = 1001;
constexpr int kEdit = 1002;

void RegisterTemplate() {
  KtwDialogTemplate dialog;
  dialog.caption = u"Options";
  dialog.fontFace = u"Tahoma";
  dialog.pointSize = 8;
  dialog.cx = 200;
  dialog.cy = 100;
  dialog.items = {
      {u"Button", u"Check", BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE, 0, 10, 10, 80, 12, kCheck},
      {u"Edit", u"", WS_TABSTOP | WS_VISIBLE, WS_EX_CLIENTEDGE, 10, 30, 80, 14, kEdit},
      {u"Button", u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 90, 80, 50, 14, IDOK},
      {u"Button", u"Cancel", WS_TABSTOP | WS_VISIBLE, 0, 145, 80, 50, 14, IDCANCEL},
  };
  ASSERT_TRUE(KtwRegisterDialogTemplate(nullptr, kTemplate, dialog));
}

struct Seen {
  std::vector<std::pair<UINT, WPARAM>> messages;
  HFONT font = nullptr;
};
Seen g_dialog;

INT_PTR OptionsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      g_dialog.messages.push_back({message, 0});
      g_dialog.font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
      return TRUE;
    case WM_COMMAND:
      g_dialog.messages.push_back({message, wParam});
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, LOWORD(wParam) == IDOK ? 100 + IsDlgButtonChecked(dialog, kCheck) : 7);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

class DialogManager : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTemplate();
    g_dialog = Seen{};
  }
  void TearDown() override {
    KtwSetModalDriver(nullptr);
    KtwSetDialogPress(0);
    unsetenv("KTW_DIALOG_PRESS");
  }
  Win32TestFolder folder_;
};

TEST_F(DialogManager, DrivenDialogGetsItsMessagesAndEndsWithTheValueItsButtonGives) {
  RECT okRect = {};
  int focus = 0;
  KtwSetModalDriver([&](HWND dialog) {
    GetWindowRect(GetDlgItem(dialog, IDOK), &okRect);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&okRect), 2);
    focus = GetDlgCtrlID(GetFocus());
    SendDlgItemMessageW(dialog, kCheck, BM_CLICK, 0, 0);
    PostMessageW(GetFocus(), WM_KEYDOWN, VK_RETURN, 0);  // Enter presses the default button
    return true;
  });
  EXPECT_EQ(101, DialogBoxParamW(nullptr, MAKEINTRESOURCEW(kTemplate), KtwMainWindow(), &OptionsProc, 0));
  ASSERT_EQ(3u, g_dialog.messages.size());
  EXPECT_EQ(static_cast<UINT>(WM_INITDIALOG), g_dialog.messages[0].first);
  EXPECT_EQ(MAKEWPARAM(kCheck, BN_CLICKED), g_dialog.messages[1].second);
  EXPECT_EQ(MAKEWPARAM(IDOK, BN_CLICKED), g_dialog.messages[2].second);
  // 8 points at 96 DPI: base units 6 x 13, so (90, 80) dialog units are (135, 130) pixels.
  EXPECT_EQ(135, okRect.left);
  EXPECT_EQ(130, okRect.top);
  EXPECT_EQ(75, okRect.right - okRect.left);
  EXPECT_EQ(kCheck, focus);                     // the first tab stop
  EXPECT_EQ(0u, GetObjectType(g_dialog.font));  // the template's font went with the dialog
  EXPECT_TRUE(IsWindowEnabled(KtwMainWindow()));
}

TEST_F(DialogManager, UndrivenDialogIsClosedAsTheCloseBoxWouldOrByThePresetPress) {
  EXPECT_EQ(7, DialogBoxParamW(nullptr, MAKEINTRESOURCEW(kTemplate), nullptr, &OptionsProc, 0));
  EXPECT_EQ(MAKEWPARAM(IDCANCEL, BN_CLICKED), g_dialog.messages.back().second);
  setenv("KTW_DIALOG_PRESS", "1", 1);
  EXPECT_EQ(100, DialogBoxParamW(nullptr, MAKEINTRESOURCEW(kTemplate), nullptr, &OptionsProc, 0));
  EXPECT_EQ(-1, DialogBoxParamW(nullptr, MAKEINTRESOURCEW(999), nullptr, &OptionsProc, 0));
  EXPECT_EQ(ERROR_RESOURCE_NAME_NOT_FOUND, GetLastError());
}

INT_PTR DeafProc(HWND, UINT message, WPARAM, LPARAM) {
  return message == WM_INITDIALOG;
}

TEST_F(DialogManager, DialogThatIgnoresEveryAnswerIsEndedInsteadOfHanging) {
  EXPECT_EQ(IDCANCEL, DialogBoxParamW(nullptr, MAKEINTRESOURCEW(kTemplate), nullptr, &DeafProc, 0));
}

std::vector<WORD> g_editCodes;

INT_PTR EditWatcher(HWND, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_COMMAND && LOWORD(wParam) == kEdit) g_editCodes.push_back(HIWORD(wParam));
  return FALSE;
}

TEST_F(DialogManager, EditsTypeAndNotifyTheirParent) {
  HWND dialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(kTemplate), nullptr, &EditWatcher, 0);
  ASSERT_NE(nullptr, dialog);
  HWND edit = GetDlgItem(dialog, kEdit);
  g_editCodes.clear();
  for (char16_t c : std::u16string(u"12x4")) SendMessageW(edit, WM_CHAR, c, 0);
  EXPECT_EQ(8u, g_editCodes.size());  // EN_UPDATE and EN_CHANGE for each character
  SendMessageW(edit, EM_SETSEL, 2, 3);
  SendMessageW(edit, WM_CHAR, 8, 0);  // backspace deletes the selection
  WCHAR text[16] = {};
  GetWindowTextW(edit, text, 16);
  EXPECT_EQ(std::u16string(u"124"), text);
  DWORD start = 0;
  DWORD end = 0;
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(2u, start);
  EXPECT_EQ(2u, end);
  DestroyWindow(dialog);
}

}  // namespace
