#include "addin/command/addin_utilities.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/runtime/wide_string.h"
#include "platform/win32/format.h"
#include "platform/win32/gdi.h"
#include "platform/win32/library_loader.h"
#include "platform/win32/process_api.h"
#include "platform/win32/shell_execute.h"
#include "platform/win32/system_info.h"
#include "services/util/registry_access.h"

namespace {

const WCHAR kPngType[] = u"PNG";

std::u16string Lower(const std::u16string& text) {
  std::u16string lower = text;
  for (char16_t& unit : lower)
    if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit - u'A' + u'a');
  return lower;
}

bool StartsWithNoCase(const std::u16string& text, const char16_t* prefix) {
  const std::u16string lower = Lower(text.substr(0, std::char_traits<char16_t>::length(prefix)));
  return lower == prefix;
}

}  // namespace

HMODULE AddinModule() {
  HMODULE self = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&AddinModule), &self);
  return self;
}

void SortNamedEntries(std::vector<NamedEntry>& entries, int32_t first, int32_t last) {
  const int32_t count = static_cast<int32_t>(entries.size());
  while (first >= 0 && last >= 1 && last < count && first < last) {
    const std::u16string pivot = Lower(entries[first].first);
    int32_t left = first;
    int32_t right = last;
    while (left < right) {
      while (left < right && !(Lower(entries[right].first) < pivot)) --right;
      std::swap(entries[left], entries[right]);
      while (left < right && !(pivot < Lower(entries[left].first))) ++left;
      std::swap(entries[left], entries[right]);
    }
    SortNamedEntries(entries, first, left - 1);
    first = left + 1;
  }
}

HGLOBAL LoadResourceToGlobal(UINT resourceId, HMODULE module) {
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(resourceId), kPngType);
  if (!found) return nullptr;
  HGLOBAL loaded = LoadResource(module, found);
  const DWORD size = SizeofResource(module, found);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes) return nullptr;
  HGLOBAL block = GlobalAlloc(GMEM_FIXED, size);
  if (block) std::memcpy(GlobalLock(block), bytes, size);
  FreeResource(loaded);
  return block;
}

std::u16string FileVersionText(const std::u16string& path) {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  if (!size) return std::u16string();
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfoW(path.c_str(), handle, size, block.data())) return std::u16string();
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), u"\\", reinterpret_cast<LPVOID*>(&fixed), &length) || !fixed ||
      length < sizeof(VS_FIXEDFILEINFO))
    return std::u16string();
  WCHAR text[64] = {};
  FormatCounted(text, 64, u"%d.%d.%d.%d", static_cast<int>(fixed->dwFileVersionMS >> 16),
                static_cast<int>(fixed->dwFileVersionMS & 0xFFFF),
                static_cast<int>(fixed->dwFileVersionLS >> 16),
                static_cast<int>(fixed->dwFileVersionLS & 0xFFFF));
  return text;
}

std::u16string RemoveAccessToken(const std::u16string& url) {
  size_t query = url.find(u'?');
  if (query == std::u16string::npos) return url;
  std::u16string head = url.substr(0, query + 1);
  std::u16string rest = url.substr(query + 1);
  size_t hash = rest.find(u'#');
  std::u16string fragment = hash == std::u16string::npos ? std::u16string() : rest.substr(hash);
  if (hash != std::u16string::npos) rest.resize(hash);
  std::u16string kept;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find(u'&', start);
    if (end == std::u16string::npos) end = rest.size();
    std::u16string field = rest.substr(start, end - start);
    std::u16string name = field.substr(0, field.find(u'='));
    for (auto& c : name)
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (!field.empty() && name != u"access-token" && name != u"access_token") {
      if (!kept.empty()) kept += u'&';
      kept += field;
    }
    start = end + 1;
  }
  if (kept.empty()) head.pop_back();
  return head + kept + fragment;
}

INT_PTR OpenUrl(HWND owner, const std::u16string& url, int showCommand, bool forceHandler) {
  // Whatever the browser gets ends up on a command line, where other users of the machine can
  // read it: the access token never goes with it.
  const std::u16string address = RemoveAccessToken(url);
  // Only web addresses: anything else handed to the shell or a handler could start a program
  // or open a local file. A double quote cannot sit inside the quoted argument below.
  if ((!StartsWithNoCase(address, u"http://") && !StartsWithNoCase(address, u"https://")) ||
      address.find_first_of(u"\"\r\n") != std::u16string::npos || address.find(u'\0') != std::u16string::npos)
    return 0;
  INT_PTR shell = 0;
  if (!forceHandler) {
    std::u16string dehyphenated = address;
    std::replace(dehyphenated.begin(), dehyphenated.end(), u'\u00AD', u'-');
    shell = reinterpret_cast<INT_PTR>(
        ShellExecuteW(owner, u"open", dehyphenated.c_str(), nullptr, nullptr, showCommand));
    if (shell > 32) return shell;
  }
  CQV_WideString progId;
  if (!RegReadString(HKEY_CLASSES_ROOT, u".htm", nullptr, progId) || progId.IsEmpty()) return shell;
  CQV_WideString command;
  std::u16string key = std::u16string(progId.c_str()) + u"\\shell\\open\\command";
  if (!RegReadString(HKEY_CLASSES_ROOT, key.c_str(), nullptr, command) || command.IsEmpty()) return shell;
  std::u16string line = command.c_str();
  if (line.size() > 259) line.resize(259);
  size_t cut = line.find(u"\"%1\"");
  if (cut == std::u16string::npos) cut = line.find(u"%1");
  if (cut != std::u16string::npos) line.resize(cut);
  while (!line.empty() && line.back() == u' ') line.pop_back();
  // The address is always one quoted argument, so spaces or option-like text in it cannot
  // become further arguments of the handler.
  line += u" \"" + address + u"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  std::vector<WCHAR> buffer(line.begin(), line.end());
  buffer.push_back(0);
  if (!CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process))
    return 0;
  if (process.hThread) CloseHandle(process.hThread);
  return reinterpret_cast<INT_PTR>(process.hProcess);
}

std::u16string PlatformName() {
  SYSTEM_INFO info = {};
  GetSystemInfo(&info);
  return (info.wProcessorArchitecture == 6 || info.wProcessorArchitecture == 9) ? u"x64" : u"Win32";
}
