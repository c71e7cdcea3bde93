// The user's application-data folder as the product finds it: the stand-in puts it under the
// profile root a test chose (KTW_PROFILE_ROOT), Windows has its own.
#pragma once

#include <filesystem>

#include "platform/win32/special_folders.h"
#include "platform/win32/utf16.h"

inline std::filesystem::path ApplicationData([[maybe_unused]] const std::filesystem::path& profileRoot) {
#ifdef _WIN32
  WCHAR path[MAX_PATH] = {};
  if (SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, path) != S_OK) return {};
  return KtwNativePath(path);
#else
  return profileRoot / "AppData" / "Roaming";
#endif
}
