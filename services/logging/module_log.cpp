/*
 * Defines the module-wide logger pointer and builds the log folder's path under the user's
 * application data.
 */
#include "services/logging/module_log.h"

#include "platform/win32/special_folders.h"

SimpleLog::ISimpleLog* g_pModuleLog = nullptr;

namespace SimpleLog {

std::u16string GetLogFolder(bool create) {
  WCHAR appData[MAX_PATH + 1] = {};
  if (!SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, FALSE)) return std::u16string();
  std::u16string folder = appData;
  for (const char16_t* part : {u"\\Varne Software", u"\\Varne PDF Rivider", u"\\Rivider-Log"}) {
    folder += part;
    // CreateDirectoryW makes one level only, so each parent must come before its child.
    if (create && !PathFileExistsW(folder.c_str())) CreateDirectoryW(folder.c_str(), nullptr);
  }
  return folder;
}

}  // namespace SimpleLog
