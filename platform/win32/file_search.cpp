/*
 * Lists a folder by reading all of it when the search starts. FindFirstFileW splits the path into
 * folder and pattern, has Describe examine each matching name, sorts the results and stores them
 * in a CWin32FindObject behind a handle. FindNextFileW then only steps through that stored list,
 * so later changes to the folder do not show in a running search. Fill turns an entry into the
 * Windows structure for both calls.
 */
#include "platform/win32/file_search.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/win32/utf16.h"

namespace {

struct FoundEntry {
  std::u16string name;
  DWORD attributes = 0;
  uint64_t size = 0;
  FILETIME written = {0, 0};
};

class CWin32FindObject final : public CWin32HandleObject {
 public:
  explicit CWin32FindObject(std::vector<FoundEntry> entries) : m_Entries(std::move(entries)) {}
  // Leaves entry untouched and returns false once the list is used up.
  bool Next(FoundEntry& entry) {
    if (m_Next >= m_Entries.size()) return false;
    entry = m_Entries[m_Next++];
    return true;
  }

 private:
  std::vector<FoundEntry> m_Entries;
  size_t m_Next = 0;
};

// FILETIME counts 100 ns units from 1601, and 11644473600 is the number of seconds from there to
// 1970. The epoch itself becomes 116444736000000000. A time before 1970 works as well, since the
// unsigned sum wraps back into range.
FILETIME FileTimeOf(const struct timespec& when) {
  const uint64_t units = (static_cast<uint64_t>(when.tv_sec) + 11644473600ull) * 10000000ull +
                         static_cast<uint64_t>(when.tv_nsec) / 100;
  return FILETIME{static_cast<DWORD>(units), static_cast<DWORD>(units >> 32)};
}

bool Describe(const std::string& folder, const std::string& name, FoundEntry& entry) {
  const std::string path = folder + "/" + name;
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0) return false;
  struct stat target = link;
  DWORD attributes = 0;
  if (S_ISLNK(link.st_mode)) {
    attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    // A link whose target cannot be examined is described by its own data instead of being dropped
    // from the list.
    if (::stat(path.c_str(), &target) != 0) target = link;
  }
  attributes |= S_ISDIR(target.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  if (!(target.st_mode & S_IWUSR)) attributes |= FILE_ATTRIBUTE_READONLY;
  entry.name = KtwUtf8ToUtf16(name);
  // cFileName has 260 units, one of them for the terminating zero. The length is measured after
  // the conversion, in UTF-16 units and not in UTF-8 bytes.
  if (entry.name.size() > 259) return false;
  entry.attributes = attributes;
  entry.size = S_ISDIR(target.st_mode) ? 0 : static_cast<uint64_t>(target.st_size);
  entry.written = FileTimeOf(target.st_mtim);
  return true;
}

void Fill(const FoundEntry& entry, WIN32_FIND_DATAW* data) {
  *data = WIN32_FIND_DATAW{};
  data->dwFileAttributes = entry.attributes;
  // Only the modification time is collected, so it stands in for the other two.
  data->ftCreationTime = entry.written;
  data->ftLastAccessTime = entry.written;
  data->ftLastWriteTime = entry.written;
  data->nFileSizeHigh = static_cast<DWORD>(entry.size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(entry.size);
  KtwCopyWide(data->cFileName, 260, entry.name);
}

}  // namespace

HANDLE FindFirstFileW(LPCWSTR fileName, WIN32_FIND_DATAW* findData) {
  if (!fileName || !*fileName || !findData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const std::string native = KtwNativePath(fileName);
  const size_t slash = native.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : native.substr(0, slash));
  const std::string pattern = slash == std::string::npos ? native : native.substr(slash + 1);
  DIR* directory = ::opendir(folder.c_str());
  if (!directory) {
    SetLastError(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::vector<FoundEntry> entries;
  while (const dirent* item = ::readdir(directory)) {
    const std::string name = item->d_name;
    // Without FNM_PERIOD a '*' also matches a leading dot, which is what brings in "." and ".."
    // and hidden names.
    if (::fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) != 0) continue;
    FoundEntry entry;
    if (Describe(folder, name, entry)) entries.push_back(std::move(entry));
  }
  ::closedir(directory);
  // readdir gives no useful order. Names compare by UTF-16 unit, so "B" comes before "a".
  std::sort(entries.begin(), entries.end(),
            [](const FoundEntry& a, const FoundEntry& b) { return a.name < b.name; });
  if (entries.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  auto* search = new CWin32FindObject(std::move(entries));
  FoundEntry first;
  // Taking the first entry through Next moves the position on, so FindNextFileW continues with the
  // second.
  search->Next(first);
  Fill(first, findData);
  SetLastError(ERROR_SUCCESS);
  return Win32RegisterHandle(search);
}

BOOL FindNextFileW(HANDLE findFile, WIN32_FIND_DATAW* findData) {
  CWin32FindObject* search = Win32FindHandle<CWin32FindObject>(findFile);
  if (!search) return FALSE;
  if (!findData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  FoundEntry entry;
  if (!search->Next(entry)) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  Fill(entry, findData);
  return TRUE;
}

BOOL FindClose(HANDLE findFile) {
  // The typed lookup comes first so that only a handle that finds a search object reaches
  // CloseHandle.
  if (!Win32FindHandle<CWin32FindObject>(findFile)) return FALSE;
  return CloseHandle(findFile);
}
