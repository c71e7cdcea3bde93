// The one file of the calls of sdk_desktop.h that includes the SDK's headers.
#include <windows.h>
// After <windows.h>, which it needs.
#include <commdlg.h>

#include "platform/win32/windows/sdk_desktop.h"
#include "platform/win32/windows/sdk_windowing.h"

static_assert(sizeof(OPENFILENAMEW) == KtwSdk::kOpenFileNameWSize);
static_assert(sizeof(COLORREF) == sizeof(uint32_t) && sizeof(HANDLE) == sizeof(void*));

namespace KtwSdk {

int GetOpenFileNameW(void* dialog) {
  return ::GetOpenFileNameW(static_cast<OPENFILENAMEW*>(dialog));
}
void PostQuitMessage(int exitCode) {
  ::PostQuitMessage(exitCode);
}
uint32_t MsgWaitForMultipleObjects(uint32_t count, void* const* handles, int waitAll, uint32_t milliseconds,
                                   uint32_t wakeMask) {
  return ::MsgWaitForMultipleObjects(count, handles, waitAll, milliseconds, wakeMask);
}
int SetForegroundWindow(void* window) {
  return ::SetForegroundWindow(static_cast<HWND>(window));
}
int SetSysColors(int count, const int* indexes, const uint32_t* colors) {
  return ::SetSysColors(count, indexes, reinterpret_cast<const COLORREF*>(colors));
}

}  // namespace KtwSdk
