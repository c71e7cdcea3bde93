// Windows, hooks, message boxes, subclasses and system parameters over the real API (sdk.h).
// The layer's procedure types are the SDK's with the layer's handle types, which are pointers as
// the SDK's are: the callbacks are handed on as they stand.
#include "platform/win32/headless_windows.h"
#include "platform/win32/system_parameters.h"
#include "platform/win32/window_system.h"
#include "platform/win32/windows/sdk.h"

static_assert(sizeof(RECT) == KtwSdk::kRectSize);
static_assert(sizeof(POINT) == KtwSdk::kPointSize);
static_assert(sizeof(CREATESTRUCTW) == KtwSdk::kCreateStructWSize);

namespace {

const wchar_t* Wide(LPCWSTR text) {
  return reinterpret_cast<const wchar_t*>(text);
}
wchar_t* Wide(LPWSTR text) {
  return reinterpret_cast<wchar_t*>(text);
}
HWND Window(void* window) {
  return static_cast<HWND>(window);
}

}  // namespace

BOOL IsWindow(HWND window) {
  return KtwSdk::IsWindow(window);
}
HWND GetActiveWindow() {
  return Window(KtwSdk::GetActiveWindow());
}
HWND GetDlgItem(HWND dialog, int id) {
  return Window(KtwSdk::GetDlgItem(dialog, id));
}
int GetDlgCtrlID(HWND window) {
  return KtwSdk::GetDlgCtrlID(window);
}
BOOL SetWindowTextW(HWND window, LPCWSTR text) {
  return KtwSdk::SetWindowTextW(window, Wide(text));
}
int GetWindowTextW(HWND window, LPWSTR text, int maxCount) {
  return KtwSdk::GetWindowTextW(window, Wide(text), maxCount);
}
int GetClassNameW(HWND window, LPWSTR className, int maxCount) {
  return KtwSdk::GetClassNameW(window, Wide(className), maxCount);
}
LONG GetWindowLongW(HWND window, int index) {
  return KtwSdk::GetWindowLongW(window, index);
}
LONG SetWindowLongW(HWND window, int index, LONG value) {
  return KtwSdk::SetWindowLongW(window, index, value);
}
LONG_PTR GetWindowLongPtrW(HWND window, int index) {
  return KtwSdk::GetWindowLongPtrW(window, index);
}
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
  return KtwSdk::SetWindowLongPtrW(window, index, value);
}
HWND GetWindow(HWND window, UINT command) {
  return Window(KtwSdk::GetWindow(window, command));
}
HWND GetParent(HWND window) {
  return Window(KtwSdk::GetParent(window));
}
BOOL EnumChildWindows(HWND parent, WNDENUMPROC callback, LPARAM data) {
  return KtwSdk::EnumChildWindows(
      parent, reinterpret_cast<KtwSdk::EnumWindowsProc>(reinterpret_cast<void (*)()>(callback)), data);
}
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return KtwSdk::SendMessageW(window, message, wParam, lParam);
}
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  return KtwSdk::SetWindowPos(window, insertAfter, x, y, width, height, flags);
}
BOOL GetWindowRect(HWND window, RECT* rect) {
  return KtwSdk::GetWindowRect(window, rect);
}
BOOL ScreenToClient(HWND window, POINT* point) {
  return KtwSdk::ScreenToClient(window, point);
}
// The creation record a window procedure gets in WM_NCCREATE and WM_CREATE has the SDK's layout.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  return Window(KtwSdk::CreateWindowExW(exStyle, Wide(className), Wide(windowName), style, x, y, width,
                                        height, parent, menu, instance, param));
}
BOOL DestroyWindow(HWND window) {
  return KtwSdk::DestroyWindow(window);
}

HHOOK SetWindowsHookExW(int idHook, HOOKPROC proc, HINSTANCE module, DWORD threadId) {
  return static_cast<HHOOK>(KtwSdk::SetWindowsHookExW(idHook, proc, module, threadId));
}
BOOL UnhookWindowsHookEx(HHOOK hook) {
  return KtwSdk::UnhookWindowsHookEx(hook);
}
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
  return KtwSdk::CallNextHookEx(hook, code, wParam, lParam);
}
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  return KtwSdk::MessageBoxW(owner, Wide(text), Wide(caption), type);
}

BOOL SetWindowSubclass(HWND window, SUBCLASSPROC procedure, UINT_PTR id, DWORD_PTR data) {
  return KtwSdk::SetWindowSubclass(
      window, reinterpret_cast<KtwSdk::SubclassProc>(reinterpret_cast<void (*)()>(procedure)), id, data);
}
BOOL RemoveWindowSubclass(HWND window, SUBCLASSPROC procedure, UINT_PTR id) {
  return KtwSdk::RemoveWindowSubclass(
      window, reinterpret_cast<KtwSdk::SubclassProc>(reinterpret_cast<void (*)()>(procedure)), id);
}
LRESULT DefSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return KtwSdk::DefSubclassProc(window, message, wParam, lParam);
}

BOOL SystemParametersInfoW(UINT action, UINT uiParam, LPVOID pvParam, UINT winIni) {
  return KtwSdk::SystemParametersInfoW(action, uiParam, pvParam, winIni);
}
