// Events and mutexes over the real API (sdk.h): named ones are the session's kernel objects, so
// they are shared with Excel's other add-ins and processes as Windows shares them.
#include "platform/win32/synchronization.h"
#include "platform/win32/windows/sdk.h"

namespace {

const wchar_t* Wide(LPCWSTR text) {
  return reinterpret_cast<const wchar_t*>(text);
}

}  // namespace

HANDLE CreateEventW(LPVOID, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  return KtwSdk::CreateEventW(manualReset, initialState, Wide(name));
}
HANDLE OpenEventW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name) {
  return KtwSdk::OpenEventW(desiredAccess, inheritHandle, Wide(name));
}
BOOL SetEvent(HANDLE event) {
  return KtwSdk::SetEvent(event);
}
BOOL ResetEvent(HANDLE event) {
  return KtwSdk::ResetEvent(event);
}
HANDLE CreateMutexW(LPVOID, BOOL initialOwner, LPCWSTR name) {
  return KtwSdk::CreateMutexW(initialOwner, Wide(name));
}
HANDLE OpenMutexW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name) {
  return KtwSdk::OpenMutexW(desiredAccess, inheritHandle, Wide(name));
}
BOOL ReleaseMutex(HANDLE mutex) {
  return KtwSdk::ReleaseMutex(mutex);
}
