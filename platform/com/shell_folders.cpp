/*
 * Turns the answer of the dialog layer into an item list, and an item list back into a path. The
 * list is one CoTaskMemAlloc block with a marker in front, which SHGetPathFromIDListW checks
 * before it reads the path.
 */
#include "platform/com/shell_folders.h"

#include <cstring>
#include <string>

#include "platform/com/com_runtime.h"
#include "platform/win32/common_dialogs.h"
#include "platform/win32/utf16.h"

// The stand-in's item list: a marker and the path, zero-terminated.
struct ITEMIDLIST {
  DWORD marker;
  WCHAR path[1];
};

namespace {

constexpr DWORD kMarker = 0x4C44494Bu;  // "KIDL"

}  // namespace

LPITEMIDLIST SHBrowseForFolderW(BROWSEINFOW* info) {
  if (!info) return nullptr;
  KtwFileDialogRecord record;
  record.call = u"SHBrowseForFolderW";
  record.owner = info->hwndOwner;
  record.title = info->lpszTitle ? info->lpszTitle : u"";
  record.flags = info->ulFlags;
  const std::u16string answer = KtwAnswerShellDialog(record, std::u16string());
  if (answer.empty()) return nullptr;
  // The path starts right after the 4-byte marker and includes its terminator: seven units need 4
  // + 8 * 2 = 20 bytes.
  const size_t bytes = offsetof(ITEMIDLIST, path) + (answer.size() + 1) * sizeof(WCHAR);
  auto* list = static_cast<ITEMIDLIST*>(CoTaskMemAlloc(bytes));
  if (!list) return nullptr;
  list->marker = kMarker;
  std::memcpy(list->path, answer.c_str(), (answer.size() + 1) * sizeof(WCHAR));
  if (info->pszDisplayName) {
    const size_t slash = answer.find_last_of(u"\\/");
    KtwCopyWide(info->pszDisplayName, KTW_MAX_PATH,
                slash == std::u16string::npos ? answer : answer.substr(slash + 1));
  }
  return list;
}

BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE list, LPWSTR path) {
  if (!path) return FALSE;
  // Cleared first, so a FALSE result leaves an empty string.
  path[0] = 0;
  if (!list || list->marker != kMarker) return FALSE;
  KtwCopyWide(path, KTW_MAX_PATH, list->path);
  return TRUE;
}
