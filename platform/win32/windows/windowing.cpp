// Window classes, messages, showing, geometry, timers, keyboard state, icons and the common
// controls' start over the real API (sdk_windowing.h).
#include "platform/win32/controls.h"
#include "platform/win32/gdi.h"
#include "platform/win32/headless_windows.h"
#include "platform/win32/window_system.h"
#include "platform/win32/windows/sdk_windowing.h"

// The layer's procedures are handed to the window manager as they stand (sdk_windowing.h).
static_assert(sizeof(HWND) == sizeof(void*) && sizeof(UINT) == sizeof(uint32_t));
static_assert(sizeof(WPARAM) == sizeof(uintptr_t) && sizeof(LPARAM) == sizeof(intptr_t));
static_assert(sizeof(LRESULT) == sizeof(intptr_t) && sizeof(DWORD) == sizeof(uint32_t));
static_assert(sizeof(WNDCLASSEXW) == KtwSdk::kWndClassExWSize);
static_assert(sizeof(INITCOMMONCONTROLSEX) == KtwSdk::kInitCommonControlsExSize);
static_assert(sizeof(MSG) == KtwSdk::kMsgSize);

namespace {

const wchar_t* Wide(LPCWSTR text) {
  return reinterpret_cast<const wchar_t*>(text);
}

}  // namespace

LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return KtwSdk::CallWindowProcW(KtwSdk::SameAbi<KtwSdk::WindowProc>(procedure), window, message, wParam,
                                 lParam);
}
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return KtwSdk::DefWindowProcW(window, message, wParam, lParam);
}
ATOM RegisterClassExW(const WNDCLASSEXW* windowClass) {
  return KtwSdk::RegisterClassExW(windowClass);
}
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return KtwSdk::PostMessageW(window, message, wParam, lParam);
}
// -1 for a window that is not one, as on Windows.
BOOL GetMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax) {
  return KtwSdk::GetMessageW(message, window, filterMin, filterMax);
}
BOOL PeekMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
  return KtwSdk::PeekMessageW(message, window, filterMin, filterMax, removeFlags);
}
BOOL TranslateMessage(const MSG* message) {
  return KtwSdk::TranslateMessage(message);
}
LRESULT DispatchMessageW(const MSG* message) {
  return KtwSdk::DispatchMessageW(message);
}
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  return KtwSdk::SendDlgItemMessageW(dialog, id, message, wParam, lParam);
}
int GetWindowTextLengthW(HWND window) {
  return KtwSdk::GetWindowTextLengthW(window);
}
UINT IsDlgButtonChecked(HWND dialog, int id) {
  return KtwSdk::IsDlgButtonChecked(dialog, id);
}

BOOL ShowWindow(HWND window, int command) {
  return KtwSdk::ShowWindow(window, command);
}
BOOL IsWindowVisible(HWND window) {
  return KtwSdk::IsWindowVisible(window);
}
BOOL EnableWindow(HWND window, BOOL enable) {
  return KtwSdk::EnableWindow(window, enable);
}
BOOL IsWindowEnabled(HWND window) {
  return KtwSdk::IsWindowEnabled(window);
}
BOOL UpdateWindow(HWND window) {
  return KtwSdk::UpdateWindow(window);
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
  return KtwSdk::MoveWindow(window, x, y, width, height, repaint);
}
BOOL GetClientRect(HWND window, RECT* rect) {
  return KtwSdk::GetClientRect(window, rect);
}
BOOL ClientToScreen(HWND window, POINT* point) {
  return KtwSdk::ClientToScreen(window, point);
}
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  return KtwSdk::MapWindowPoints(from, to, points, count);
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC procedure) {
  return KtwSdk::SetTimer(window, id, elapse, KtwSdk::SameAbi<KtwSdk::TimerProc>(procedure));
}
BOOL KillTimer(HWND window, UINT_PTR id) {
  return KtwSdk::KillTimer(window, id);
}

SHORT GetKeyState(int virtualKey) {
  return KtwSdk::GetKeyState(virtualKey);
}
BOOL GetKeyboardState(BYTE* keys) {
  return KtwSdk::GetKeyboardState(keys);
}
BOOL SetKeyboardState(const BYTE* keys) {
  return KtwSdk::SetKeyboardState(keys);
}
BOOL GetCursorPos(POINT* point) {
  return KtwSdk::GetCursorPos(point);
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
  return static_cast<HICON>(KtwSdk::LoadIconW(instance, Wide(name)));
}
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  return static_cast<HCURSOR>(KtwSdk::LoadCursorW(instance, Wide(name)));
}
BOOL DestroyIcon(HICON icon) {
  return KtwSdk::DestroyIcon(icon);
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* controls) {
  return KtwSdk::InitCommonControlsEx(controls);
}
