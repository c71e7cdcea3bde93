// Windows, hooks and message boxes of the Windows stand-in, without a screen.
//
// Windows are plain records (class, text, styles, id, children) so code can name and change
// them as it would on Windows. Each process has a main window that stands for the host
// program's frame; GetActiveWindow and GetForegroundWindow give it unless a message box is up
// on the thread, which is then the active window.
//
// MessageBoxW shows nothing. It builds the box (the caption as the box's text, a static text
// with id 0xFFFF, and the buttons of the style with their standard ids and captions), sends it
// through the thread's hooks as Windows does (WH_CALLWNDPROC with WM_NCCREATE, then WH_CBT with
// HCBT_ACTIVATE while the box is the active window), records the result in the journal (the
// texts and extended style after the hooks ran) and answers with the preset reply: the one
// given to KtwSetMessageBoxReply, else the next of the environment's KTW_MESSAGEBOX_REPLY (a
// list separated by '|' of numbers or names such as IDYES, "IDNO|IDYES"; the last one repeats),
// else the box's default button. A preset that is not a button of the box cannot be pressed, so
// the default button answers instead. The same box shown more than kKtwMaxRepeatsPerCommand
// times in one command is answered with Cancel (else No, else Abort, else its only button)
// whatever the preset, so no run loops on a question (platform/win32/ui_journal.h). Every box is
// also appended to the file journal.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/win32/types.h"
#include "platform/win32/win32_errors.h"
#include "platform/win32/window_types.h"

// ---- windows ----

constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWL_ID = -12;
constexpr int GWLP_USERDATA = -21;

constexpr LONG WS_EX_RIGHT = 0x00001000;
constexpr LONG WS_EX_RTLREADING = 0x00002000;
constexpr LONG WS_EX_LAYOUTRTL = 0x00400000;

constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_INITDIALOG = 0x0110;

BOOL IsWindow(HWND window);
HWND GetActiveWindow();
HWND GetForegroundWindow();
HWND GetDlgItem(HWND dialog, int id);
BOOL SetWindowTextW(HWND window, LPCWSTR text);
int GetWindowTextW(HWND window, LPWSTR text, int maxCount);
int GetWindowTextLengthW(HWND window);
BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
LONG GetWindowLongW(HWND window, int index);
// Returns the previous value.
LONG SetWindowLongW(HWND window, int index, LONG value);
LONG_PTR GetWindowLongPtrW(HWND window, int index);
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);

// Builds a headless window (for stand-in dialogs); parent may be null. Destroy it with
// KtwDestroyWindow, which also destroys its children.
HWND KtwCreateWindow(LPCWSTR className, LPCWSTR text, LONG style, LONG exStyle, HWND parent, int id);
void KtwDestroyWindow(HWND window);
// The process's main window (the host's frame).
HWND KtwMainWindow();

// ---- hooks ----

using HOOKPROC = LRESULT (*)(int code, WPARAM wParam, LPARAM lParam);

constexpr int WH_CALLWNDPROC = 4;
constexpr int WH_CBT = 5;
constexpr int HCBT_CREATEWND = 3;
constexpr int HCBT_DESTROYWND = 4;
constexpr int HCBT_ACTIVATE = 5;

struct CWPSTRUCT {
  LPARAM lParam;
  WPARAM wParam;
  UINT message;
  HWND hwnd;
};

struct CBTACTIVATESTRUCT {
  BOOL fMouse;
  HWND hWndActive;
};

// Thread hooks of kinds WH_CALLWNDPROC and WH_CBT; threadId 0 (with a module) hooks every thread
// of the process. The newest hook runs first.
HHOOK SetWindowsHookExW(int idHook, HOOKPROC proc, HINSTANCE module, DWORD threadId);
BOOL UnhookWindowsHookEx(HHOOK hook);
// Passes the call to the next hook of the chain being run on this thread (hook itself is
// ignored, as on Windows, so a hook that removed itself may still pass the call on); 0 at the
// end of the chain.
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);
// Runs the calling thread's chain of idHook, as the window manager would.
LRESULT KtwCallHooks(int idHook, int code, WPARAM wParam, LPARAM lParam);

// ---- message boxes ----

constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_RETRYCANCEL = 0x5;
constexpr UINT MB_CANCELTRYCONTINUE = 0x6;
constexpr UINT MB_ICONHAND = 0x10;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONASTERISK = 0x40;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr UINT MB_DEFBUTTON1 = 0x000;
constexpr UINT MB_DEFBUTTON2 = 0x100;
constexpr UINT MB_DEFBUTTON3 = 0x200;
constexpr UINT MB_DEFBUTTON4 = 0x300;
constexpr UINT MB_APPLMODAL = 0x0000;
constexpr UINT MB_SYSTEMMODAL = 0x1000;
constexpr UINT MB_TASKMODAL = 0x2000;
constexpr UINT MB_SETFOREGROUND = 0x10000;
constexpr UINT MB_TOPMOST = 0x40000;
constexpr UINT MB_RIGHT = 0x80000;
constexpr UINT MB_RTLREADING = 0x100000;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDTRYAGAIN = 10;
constexpr int IDCONTINUE = 11;

// The button pressed; 0 with ERROR_INVALID_PARAMETER for an unknown button set. A null
// caption shows "Error", as on Windows. The owner is recorded, not checked: windows of the other
// stand-ins (the host's objects) need not be windows of this layer.
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

struct KtwMessageBoxRecord {
  HWND owner = nullptr;
  std::u16string text;
  std::u16string caption;
  UINT style = 0;
  LONG exStyle = 0;                                     // the box's extended style after the hooks
  std::vector<std::pair<int, std::u16string>> buttons;  // id and caption after the hooks
  int reply = 0;
  DWORD threadId = 0;
  bool bounded = false;  // shown too often in one command: answered Cancel
};

// 0 returns to the environment's reply or the default button.
void KtwSetMessageBoxReply(int reply);
std::vector<KtwMessageBoxRecord> KtwMessageBoxJournal();
// Also starts a new command for the repeat bound (KtwBeginUiCommand).
void KtwClearMessageBoxJournal();
