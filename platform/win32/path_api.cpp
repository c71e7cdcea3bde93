#include "platform/win32/path_api.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <map>
#include <mutex>

#include "platform/win32/file_api.h"
#include "platform/win32/format.h"
#include "platform/win32/special_folders.h"
#include "platform/win32/system_time.h"
#include "platform/win32/thread_api.h"
#include "platform/win32/utf16.h"
#include "platform/win32/win32_errors.h"

namespace {

constexpr DWORD kStoredAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

std::mutex& AttributeLock() {
  static std::mutex lock;
  return lock;
}

std::map<std::string, DWORD>& AttributeTable() {
  static std::map<std::string, DWORD> table;
  return table;
}

// The same file reached by different spellings of its path shares one entry.
std::string CanonicalPath(const std::string& nativePath) {
  char resolved[PATH_MAX];
  return ::realpath(nativePath.c_str(), resolved) ? std::string(resolved) : nativePath;
}

DWORD MissingPathError(const std::string& native) {
  const size_t slash = native.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return ERROR_FILE_NOT_FOUND;
  struct stat info {};
  return ::stat(native.substr(0, slash).c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? ERROR_FILE_NOT_FOUND
                                                                                      : ERROR_PATH_NOT_FOUND;
}

std::u16string BuildTempName(LPCWSTR pathName, LPCWSTR prefixString, UINT unique) {
  std::u16string name = pathName;
  if (!name.empty() && name.back() != u'\\' && name.back() != u'/') name += u'\\';
  if (prefixString) name += std::u16string(prefixString).substr(0, 3);
  WCHAR number[16] = {};
  FormatCounted(number, 16, u"%X.TMP", unique & 0xFFFFu);
  return name + number;
}

}  // namespace

UINT GetTempFileNameW(LPCWSTR pathName, LPCWSTR prefixString, UINT unique, LPWSTR tempFileName) {
  if (!pathName || !tempFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (unique != 0) {
    const std::u16string name = BuildTempName(pathName, prefixString, unique);
    if (name.size() >= MAX_PATH) {
      SetLastError(ERROR_BUFFER_OVERFLOW);
      return 0;
    }
    KtwCopyWide(tempFileName, MAX_PATH, name);
    return unique & 0xFFFFu;
  }
  // Windows starts from the clock; the process id keeps two processes apart as well.
  const UINT start = (GetTickCount() ^ (GetCurrentProcessId() << 4)) & 0xFFFFu;
  for (UINT step = 0; step < 0xFFFFu; ++step) {
    const UINT number = ((start + step) % 0xFFFFu) + 1;
    const std::u16string name = BuildTempName(pathName, prefixString, number);
    if (name.size() >= MAX_PATH) {
      SetLastError(ERROR_BUFFER_OVERFLOW);
      return 0;
    }
    const int fd = ::open(KtwNativePath(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      KtwCopyWide(tempFileName, MAX_PATH, name);
      SetLastError(ERROR_SUCCESS);
      return number;
    }
    if (errno != EEXIST) {
      SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED);
      return 0;
    }
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}

DWORD GetLongPathNameW(LPCWSTR shortPath, LPWSTR longPath, DWORD bufferLength) {
  if (!shortPath) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string native = KtwNativePath(shortPath);
  struct stat info {};
  if (::stat(native.c_str(), &info) != 0) {
    SetLastError(MissingPathError(native));
    return 0;
  }
  const std::u16string path = shortPath;
  if (!longPath || bufferLength <= path.size()) return static_cast<DWORD>(path.size() + 1);
  return static_cast<DWORD>(KtwCopyWide(longPath, bufferLength, path));
}

int SHCreateDirectoryExW(HWND, LPCWSTR path, LPVOID) {
  if (!path || (path[0] != u'/' && path[0] != u'\\')) return static_cast<int>(ERROR_BAD_PATHNAME);
  const std::string native = KtwNativePath(path);
  struct stat info {};
  if (::stat(native.c_str(), &info) == 0)
    return static_cast<int>(S_ISDIR(info.st_mode) ? ERROR_ALREADY_EXISTS : ERROR_FILE_EXISTS);
  for (size_t slash = native.find('/', 1);; slash = native.find('/', slash + 1)) {
    const std::string level = native.substr(0, slash);
    if (!level.empty() && level.back() != '/' && ::mkdir(level.c_str(), 0777) != 0 && errno != EEXIST) {
      switch (errno) {
        case ENOENT:
        case ENOTDIR:
          return static_cast<int>(ERROR_PATH_NOT_FOUND);
        case ENAMETOOLONG:
          return static_cast<int>(ERROR_FILENAME_EXCED_RANGE);
        case ENOSPC:
          return static_cast<int>(ERROR_DISK_FULL);
        default:
          return static_cast<int>(ERROR_ACCESS_DENIED);
      }
    }
    if (slash == std::string::npos) break;
  }
  if (::stat(native.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    return static_cast<int>(ERROR_PATH_NOT_FOUND);
  return static_cast<int>(ERROR_SUCCESS);
}

BOOL SetFileAttributesW(LPCWSTR fileName, DWORD fileAttributes) {
  if (!fileName || !*fileName) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  const std::string native = KtwNativePath(fileName);
  struct stat info {};
  if (::stat(native.c_str(), &info) != 0) {
    SetLastError(MissingPathError(native));
    return FALSE;
  }
  const mode_t mode =
      (fileAttributes & FILE_ATTRIBUTE_READONLY) ? (info.st_mode & ~0222) : (info.st_mode | S_IWUSR);
  if (mode != info.st_mode && ::chmod(native.c_str(), mode & 07777) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  std::lock_guard<std::mutex> hold(AttributeLock());
  const std::string key = CanonicalPath(native);
  if (fileAttributes & kStoredAttributes)
    AttributeTable()[key] = fileAttributes & kStoredAttributes;
  else
    AttributeTable().erase(key);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

DWORD GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer) {
  char native[PATH_MAX];
  if (!::getcwd(native, sizeof native)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  std::u16string wide = KtwUtf8ToUtf16(native);
  if (!buffer || wide.size() >= bufferLength) return static_cast<DWORD>(wide.size() + 1);
  KtwCopyWide(buffer, bufferLength, wide);
  return static_cast<DWORD>(wide.size());
}

BOOL SetCurrentDirectoryW(LPCWSTR path) {
  if (!path || !*path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string native = KtwNativePath(path);
  if (::chdir(native.c_str()) != 0) {
    SetLastError(MissingPathError(native));
    return FALSE;
  }
  return TRUE;
}

DWORD KtwStoredFileAttributes(const std::string& nativePath) {
  std::lock_guard<std::mutex> hold(AttributeLock());
  if (AttributeTable().empty()) return 0;
  auto found = AttributeTable().find(CanonicalPath(nativePath));
  return found == AttributeTable().end() ? 0 : found->second;
}
