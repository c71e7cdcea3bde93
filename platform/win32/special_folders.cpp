#include "platform/win32/special_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/win32/path_api.h"
#include "platform/win32/utf16.h"

namespace {

std::string ProfileRoot() {
  const char* configured = std::getenv("KTW_PROFILE_ROOT");
  if (configured && *configured) return configured;
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.ktw/profile";
}

const char* FolderOf(int csidl) {
  switch (csidl & 0xFF) {
    case CSIDL_DESKTOP:
      return "Desktop";
    case CSIDL_PERSONAL:
      return "Documents";
    case CSIDL_APPDATA:
      return "AppData/Roaming";
    case CSIDL_LOCAL_APPDATA:
      return "AppData/Local";
    case CSIDL_COMMON_APPDATA:
      return "ProgramData";
    case CSIDL_WINDOWS:
      return "Windows";
    case CSIDL_SYSTEM:
      return "Windows/System32";
    case CSIDL_PROGRAM_FILES:
      return "Program Files";
    default:
      return nullptr;
  }
}

void MakeFolders(const std::string& path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    ::mkdir(path.substr(0, slash).c_str(), 0777);
    if (slash == std::string::npos) break;
  }
}

bool SpecialFolder(int csidl, std::u16string& out) {
  const char* folder = FolderOf(csidl);
  if (!folder || (csidl & ~(0xFF | CSIDL_FLAG_CREATE))) return false;
  const std::string path = ProfileRoot() + "/" + folder;
  MakeFolders(path);
  out = KtwUtf8ToUtf16(path);
  return true;
}

DWORD ErrorForMissing(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return ERROR_FILE_NOT_FOUND;
  struct stat info;
  return ::stat(path.substr(0, slash).c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? ERROR_FILE_NOT_FOUND
                                                                                    : ERROR_PATH_NOT_FOUND;
}

DWORD DeliverPath(const std::u16string& path, LPWSTR buffer, DWORD size) {
  if (!buffer || size <= path.size()) return static_cast<DWORD>(path.size() + 1);
  return static_cast<DWORD>(KtwCopyWide(buffer, size, path));
}

}  // namespace

BOOL SHGetSpecialFolderPathW(HWND, LPWSTR path, int csidl, BOOL) {
  std::u16string folder;
  if (!path || !SpecialFolder(csidl, folder) || folder.size() >= MAX_PATH) return FALSE;
  KtwCopyWide(path, MAX_PATH, folder);
  return TRUE;
}

HRESULT SHGetFolderPathW(HWND, int csidl, HANDLE, DWORD, LPWSTR path) {
  std::u16string folder;
  if (!path || !SpecialFolder(csidl, folder)) return E_INVALIDARG;
  if (folder.size() >= MAX_PATH) return E_FAIL;
  KtwCopyWide(path, MAX_PATH, folder);
  return S_OK;
}

BOOL CreateDirectoryW(LPCWSTR path, LPVOID) {
  if (!path || !*path) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  const std::string native = KtwNativePath(path);
  if (::mkdir(native.c_str(), 0777) == 0) return TRUE;
  switch (errno) {
    case EEXIST:
      SetLastError(ERROR_ALREADY_EXISTS);
      break;
    case ENOENT:
    case ENOTDIR:
      SetLastError(ERROR_PATH_NOT_FOUND);
      break;
    case EACCES:
    case EPERM:
    case EROFS:
      SetLastError(ERROR_ACCESS_DENIED);
      break;
    case ENAMETOOLONG:
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      break;
    case ENOSPC:
      SetLastError(ERROR_DISK_FULL);
      break;
    default:
      SetLastError(ERROR_INVALID_NAME);
      break;
  }
  return FALSE;
}

DWORD GetFileAttributesW(LPCWSTR path) {
  if (!path || !*path) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  const std::string native = KtwNativePath(path);
  struct stat info;
  if (::stat(native.c_str(), &info) != 0) {
    SetLastError(errno == ENOENT || errno == ENOTDIR ? ErrorForMissing(native) : ERROR_ACCESS_DENIED);
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD attributes = S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  if (!(info.st_mode & S_IWUSR)) attributes |= FILE_ATTRIBUTE_READONLY;
  return attributes | KtwStoredFileAttributes(native);
}

BOOL PathFileExistsW(LPCWSTR path) {
  return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer) {
  const char* configured = std::getenv("TMPDIR");
  std::string folder = configured && *configured ? configured : "/tmp";
  if (folder.back() != '/') folder += '/';
  return DeliverPath(KtwUtf8ToUtf16(folder), buffer, bufferLength);
}

UINT GetSystemDirectoryW(LPWSTR buffer, UINT size) {
  std::u16string folder;
  SpecialFolder(CSIDL_SYSTEM, folder);
  return DeliverPath(folder, buffer, size);
}
