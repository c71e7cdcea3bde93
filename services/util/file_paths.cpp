#include "services/util/file_paths.h"

#include <vector>

#include "platform/win32/code_page_api.h"
#include "platform/win32/file_api.h"
#include "platform/win32/file_search.h"
#include "platform/win32/format.h"
#include "platform/win32/library_loader.h"
#include "platform/win32/path_api.h"
#include "platform/win32/special_folders.h"
#include "platform/win32/system_time.h"
#include "platform/win32/utf16.h"

namespace {

constexpr size_t kMaximumValidNameUnits = 150;
constexpr size_t kMaximumExtensionUnits = 50;
// CQV_WideString holds at most INT32_MAX units, one of them the terminator's room.
constexpr LONGLONG kMaximumReadableBytes = 0x7FFFFFFE;

bool IsInvalidFileNameChar(WCHAR c) {
  switch (c) {
    case u':':
    case u'/':
    case u'\\':
    case u'*':
    case u'?':
    case u'<':
    case u'>':
    case u'|':
    case u'"':
      return true;
    default:
      return false;
  }
}

bool IsFolder(const std::u16string& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// True when the level exists afterwards; created tells whether this call made it.
bool EnsureFolder(const std::u16string& path, bool& created) {
  created = false;
  if (IsFolder(path)) return true;
  created = CreateDirectoryW(path.c_str(), nullptr) != FALSE;
  return IsFolder(path);
}

const WCHAR* DrmProductFolder(int32_t appType) {
  switch (appType) {
    case 2:
      return u"Reader";
    case 3:
      return u"VADU";
    case 6:
      return u"ReaderPlus";
    default:
      return u"Corvane";
  }
}

}  // namespace

bool IsInSplwow64() {
  WCHAR program[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
  const std::u16string path(program, length < MAX_PATH ? length : MAX_PATH - 1);
  constexpr std::u16string_view kSpoolerHost = u"splwow64.exe";
  if (path.size() < kSpoolerHost.size()) return false;
  return KtwEqualNoCase(std::u16string_view(path).substr(path.size() - kSpoolerHost.size()), kSpoolerHost);
}

void ReplaceInvalidFileNameChars(WCHAR* text, WCHAR replacement) {
  if (!text) return;
  for (; *text; ++text) {
    if (IsInvalidFileNameChar(*text)) *text = replacement;
  }
}

CQV_WideString MakeValidFileName(CQV_WideString name) {
  std::u16string text(name.c_str(), static_cast<size_t>(name.GetLength()));
  for (char16_t& c : text) {
    if (IsInvalidFileNameChar(c) || (c >= 1 && c <= 31)) c = u'_';
  }
  if (text.size() > kMaximumValidNameUnits) text.resize(kMaximumValidNameUnits);
  return CQV_WideString(text.c_str(), static_cast<int32_t>(text.size()));
}

std::u16string MakeTempFilePath(const WCHAR* prefix, const WCHAR* extension, bool timeStamp) {
  WCHAR shortFolder[MAX_PATH] = {};
  const DWORD shortLength = GetTempPathW(MAX_PATH, shortFolder);
  if (shortLength == 0 || shortLength >= MAX_PATH) return std::u16string();
  WCHAR folder[MAX_PATH] = {};
  const DWORD length = GetLongPathNameW(shortFolder, folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::u16string();
  if (timeStamp) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    WCHAR stamp[32] = {};
    FormatCounted(stamp, 32, u"%04u%02u%02u-%02u%02u%02u%03u", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond, now.wMilliseconds);
    return std::u16string(folder) + (prefix ? prefix : u"") + stamp + u"." + (extension ? extension : u"tmp");
  }
  WCHAR unique[MAX_PATH] = {};
  if (!GetTempFileNameW(folder, prefix ? prefix : u"", 0, unique)) return std::u16string();
  std::u16string path = unique;
  if (extension && *extension && std::u16string_view(extension) != u"tmp") {
    const size_t dot = path.rfind(u'.');
    if (dot != std::u16string::npos) path.resize(dot + 1);
    path += extension;
  }
  return path;
}

std::u16string GetDrmFolder(int32_t appType, std::u16string subFolder) {
  WCHAR documents[MAX_PATH] = {};
  if (SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, 0, documents) != S_OK) return std::u16string();
  const std::u16string levels[] = {
      std::u16string(documents) + u"\\Varne files",
      std::u16string(documents) + u"\\Varne files\\" + DrmProductFolder(appType),
      std::u16string(documents) + u"\\Varne files\\" + DrmProductFolder(appType) + u"\\" + subFolder};
  bool created = false;
  for (const std::u16string& level : levels) {
    if (!EnsureFolder(level, created)) return std::u16string();
  }
  if (created && KtwEqualNoCase(subFolder, u"Temp"))
    SetFileAttributesW(levels[2].c_str(), GetFileAttributesW(levels[2].c_str()) | FILE_ATTRIBUTE_HIDDEN);
  return levels[2];
}

bool FindFilesByExtension(const std::u16string& folder, const std::vector<std::u16string>& extensions,
                          std::vector<std::u16string>& output, bool recursive,
                          std::u16string relativePrefix) {
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW((folder + u"\\*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return false;
  do {
    const std::u16string name = entry.cFileName;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (!recursive || name == u"." || name == u".." ||
          (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        continue;
      FindFilesByExtension(folder + u"\\" + name, extensions, output, true,
                           relativePrefix.empty() ? name : relativePrefix + u"\\" + name);
      continue;
    }
    const size_t dot = name.rfind(u'.');
    std::u16string extension = dot == std::u16string::npos ? std::u16string() : name.substr(dot + 1);
    if (extension.size() > kMaximumExtensionUnits) extension.resize(kMaximumExtensionUnits);
    for (const std::u16string& wanted : extensions) {
      if (extension == wanted) {
        output.push_back(relativePrefix.empty() ? name : relativePrefix + u"\\" + name);
        break;
      }
    }
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  return true;
}

bool ReadFileToString(CQV_WideString path, CQV_WideString& output) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE || !file) return false;
  LARGE_INTEGER size;
  bool ok = GetFileSizeEx(file, &size) && size.QuadPart >= 0 && size.QuadPart <= kMaximumReadableBytes;
  std::vector<char> bytes;
  if (ok) {
    bytes.resize(static_cast<size_t>(size.QuadPart) + 1, 0);
    DWORD read = 0;
    ok = ReadFile(file, bytes.data(), static_cast<DWORD>(size.QuadPart), &read, nullptr) != FALSE;
    if (ok) bytes[read] = 0;
  }
  CloseHandle(file);
  if (!ok) return false;
  output = CQV_WideString::FromUTF8(bytes.data(), -1);
  return true;
}

std::string WideToAnsi(const WCHAR* text) {
  if (!text || !*text) return std::string();
  const int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return std::string();
  std::string result(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, -1, result.data(), size, nullptr, nullptr);
  result.resize(static_cast<size_t>(size - 1));
  return result;
}
