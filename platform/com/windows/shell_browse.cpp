// Folder browsing over the shell's own dialog (platform/win32/windows/sdk_windowing.h).
#include "platform/com/shell_folders.h"
#include "platform/win32/windows/sdk_windowing.h"

static_assert(sizeof(BROWSEINFOW) == KtwSdk::kBrowseInfoWSize);

LPITEMIDLIST SHBrowseForFolderW(BROWSEINFOW* info) {
  // Null when the user cancels; otherwise the caller frees the list with CoTaskMemFree.
  return static_cast<LPITEMIDLIST>(KtwSdk::SHBrowseForFolderW(info));
}
BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE list, LPWSTR path) {
  // No size is passed, so path must hold MAX_PATH characters.
  return KtwSdk::SHGetPathFromIDListW(list, reinterpret_cast<wchar_t*>(path));
}
