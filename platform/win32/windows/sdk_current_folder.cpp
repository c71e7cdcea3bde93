// The file of the layer that includes the SDK's headers for the current folder (see
// sdk_current_folder.h).
#include <windows.h>

#include "platform/win32/windows/sdk_current_folder.h"

namespace KtwSdk {

bool SetCurrentDirectoryW(const wchar_t* path) {
  return ::SetCurrentDirectoryW(path) != FALSE;
}

}  // namespace KtwSdk
