// The open dialog, the quit message, the message-aware wait, the foreground window and the
// system colours over the real API (sdk_desktop.h).
#include "platform/win32/common_dialogs.h"
#include "platform/win32/system_parameters.h"
#include "platform/win32/window_system.h"
#include "platform/win32/windows/sdk_desktop.h"

static_assert(sizeof(COLORREF) == sizeof(uint32_t));

BOOL GetOpenFileNameW(OPENFILENAMEW* dialog) {
  return KtwSdk::GetOpenFileNameW(dialog);
}
void PostQuitMessage(int exitCode) {
  KtwSdk::PostQuitMessage(exitCode);
}
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask) {
  return KtwSdk::MsgWaitForMultipleObjects(count, handles, waitAll, milliseconds, wakeMask);
}
BOOL SetForegroundWindow(HWND window) {
  return KtwSdk::SetForegroundWindow(window);
}
BOOL SetSysColors(int count, const int* indexes, const COLORREF* colors) {
  return KtwSdk::SetSysColors(count, indexes, colors);
}
