// The process's current folder set over the real API (sdk_current_folder.h).
#include "platform/win32/path_api.h"
#include "platform/win32/windows/sdk_current_folder.h"

BOOL SetCurrentDirectoryW(LPCWSTR path) {
  return path && KtwSdk::SetCurrentDirectoryW(reinterpret_cast<const wchar_t*>(path)) ? TRUE : FALSE;
}
