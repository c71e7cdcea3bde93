// Process lists, process owners and program files over the SDK (see sdk_processes.h).
#include <windows.h>
// After <windows.h>, which it needs.
#include <tlhelp32.h>

#include <vector>

#include "platform/win32/windows/sdk_processes.h"

static_assert(sizeof(PROCESSENTRY32W) == KtwSdk::kProcessEntry32WSize);

namespace {

// The user of the process's token as a copy of its SID (empty when it cannot be read).
std::vector<unsigned char> UserOf(HANDLE process) {
  std::vector<unsigned char> sid;
  HANDLE token = nullptr;
  if (!::OpenProcessToken(process, TOKEN_QUERY, &token)) return sid;
  DWORD size = 0;
  ::GetTokenInformation(token, ::TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  if (size > 0 && ::GetTokenInformation(token, ::TokenUser, buffer.data(), size, &size)) {
    PSID user = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    if (::IsValidSid(user)) {
      const auto* bytes = static_cast<const unsigned char*>(user);
      sid.assign(bytes, bytes + ::GetLengthSid(user));
    }
  }
  ::CloseHandle(token);
  return sid;
}

bool FileIdentity(const wchar_t* name, BY_HANDLE_FILE_INFORMATION& info) {
  HANDLE file = ::CreateFileW(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool read = ::GetFileInformationByHandle(file, &info) != 0;
  ::CloseHandle(file);
  return read;
}

}  // namespace

namespace KtwSdk {

void* CreateToolhelp32Snapshot(uint32_t flags, uint32_t processId) {
  return ::CreateToolhelp32Snapshot(flags, processId);
}
int Process32FirstW(void* snapshot, void* entry) {
  return ::Process32FirstW(snapshot, static_cast<PROCESSENTRY32W*>(entry));
}
int Process32NextW(void* snapshot, void* entry) {
  return ::Process32NextW(snapshot, static_cast<PROCESSENTRY32W*>(entry));
}

bool IsProcessOfCallingUser(uint32_t processId) {
  HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
  if (!process) return false;
  const std::vector<unsigned char> theirs = UserOf(process);
  ::CloseHandle(process);
  const std::vector<unsigned char> ours = UserOf(::GetCurrentProcess());
  return !ours.empty() && theirs == ours;
}

bool ProcessImagePath(uint32_t processId, wchar_t* path, uint32_t size) {
  HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
  if (!process) return false;
  DWORD length = size;
  const bool found = ::QueryFullProcessImageNameW(process, 0, path, &length) != 0;
  ::CloseHandle(process);
  return found;
}

bool IsSameFile(const wchar_t* first, const wchar_t* second) {
  BY_HANDLE_FILE_INFORMATION a = {};
  BY_HANDLE_FILE_INFORMATION b = {};
  return FileIdentity(first, a) && FileIdentity(second, b) &&
         a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace KtwSdk
