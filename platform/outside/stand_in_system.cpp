#include "platform/outside/stand_in_system.h"

#ifdef _WIN32
#include <windows.h>
// The system's own headers after windows.h.
#include <bcrypt.h>
#include <fcntl.h>
#include <io.h>
#include <winspool.h>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

void KtwStandInRemove(const std::string& utf8) {
  std::error_code ignored;
  std::filesystem::remove_all(KtwStandInPath(utf8), ignored);
}

#ifdef _WIN32

namespace {

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  const int units = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(units > 0 ? units : 0), L'\0');
  if (units > 0)
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), units);
  return wide;
}

std::string Utf8(const wchar_t* wide) {
  const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 1) return std::string();
  std::string utf8(static_cast<size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), bytes, nullptr, nullptr);
  utf8.pop_back();
  return utf8;
}

// Wine's own export that names a Windows path's Unix file (the caller frees the answer on the
// process heap); null on Windows itself.
using UnixFileName = char* (*)(const wchar_t* path);

UnixFileName WineUnixFileName() {
  static const UnixFileName function = reinterpret_cast<UnixFileName>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  return function;
}

}  // namespace

std::string KtwStandInSetting(const char* name) {
  const std::wstring wideName = Wide(name);
  const DWORD needed = ::GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
  if (needed == 0) return std::string();
  std::vector<wchar_t> value(needed + 1, L'\0');
  if (::GetEnvironmentVariableW(wideName.c_str(), value.data(), needed + 1) == 0) return std::string();
  return Utf8(value.data());
}

std::filesystem::path KtwStandInPath(const std::string& utf8) {
  return std::filesystem::path(Wide(utf8));
}

FILE* KtwStandInOpen(const std::string& utf8, const char* mode) {
  return ::_wfopen(Wide(utf8).c_str(), Wide(mode).c_str());
}

FILE* KtwStandInCreateNew(const std::string& utf8) {
  HANDLE file = ::CreateFileW(Wide(utf8).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  const int descriptor = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
  if (descriptor < 0) {
    ::CloseHandle(file);
    return nullptr;
  }
  FILE* stream = ::_fdopen(descriptor, "wb");
  if (!stream) ::_close(descriptor);
  return stream;
}

bool KtwStandInMakeFolder(const std::string& utf8) {
  return ::CreateDirectoryW(Wide(utf8).c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS;
}

bool KtwStandInMakeUniqueFolder(const std::string& prefix, std::string& made) {
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[6];
    if (!KtwStandInRandom(random, sizeof random)) return false;
    std::string name = prefix;
    for (unsigned char byte : random) name += kDigits[byte % 36];
    if (::CreateDirectoryW(Wide(name).c_str(), nullptr)) {
      made = name;
      return true;
    }
    if (::GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

intptr_t KtwStandInTryLock(const std::string& utf8) {
  // Shared with nobody while open: the system gives it back when the holder ends.
  HANDLE file = ::CreateFileW(Wide(utf8).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  return file == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<intptr_t>(file);
}

void KtwStandInUnlock(intptr_t lock) {
  if (lock != -1) ::CloseHandle(reinterpret_cast<HANDLE>(lock));
}

bool KtwStandInReplace(const std::string& from, const std::string& to) {
  return ::MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool KtwStandInRandom(void* buffer, size_t size) {
  return BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, static_cast<PUCHAR>(buffer), static_cast<ULONG>(size),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

uint32_t KtwStandInProcessId() {
  return ::GetCurrentProcessId();
}

int64_t KtwStandInMonotonicUs() {
  LARGE_INTEGER count, frequency;
  ::QueryPerformanceCounter(&count);
  ::QueryPerformanceFrequency(&frequency);
  return static_cast<int64_t>(count.QuadPart / frequency.QuadPart * 1000000 +
                              count.QuadPart % frequency.QuadPart * 1000000 / frequency.QuadPart);
}

bool KtwStandInLocalTime(time_t when, struct tm& local, long& offsetMinutes) {
  struct tm utc = {};
  if (::localtime_s(&local, &when) != 0 || ::gmtime_s(&utc, &when) != 0) return false;
  // The broken-down times apart, as seconds of their days around the date line.
  const long days = (local.tm_year - utc.tm_year) * 366L + (local.tm_yday - utc.tm_yday);
  const long dayDifference = days == 0 ? 0 : days > 0 ? 1 : -1;
  offsetMinutes = dayDifference * 24 * 60 + (local.tm_hour - utc.tm_hour) * 60 + (local.tm_min - utc.tm_min);
  return true;
}

std::string KtwStandInToolPath(const std::string& path) {
  const UnixFileName unixName = WineUnixFileName();
  if (!unixName || path.empty()) return path;
  char* name = unixName(Wide(path).c_str());
  if (!name) return path;
  std::string unixPath = name;
  ::HeapFree(::GetProcessHeap(), 0, name);
  return unixPath;
}

std::string KtwStandInModuleFolder(const void* address) {
  HMODULE module = nullptr;
  wchar_t name[MAX_PATH] = {};
  if (!::GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<LPCWSTR>(address), &module))
    return std::string();
  const DWORD length = ::GetModuleFileNameW(module, name, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::string();
  const std::string path = Utf8(name);
  return path.substr(0, path.find_last_of("\\/") + 1);
}

bool KtwStandInPrinterInstalled(const std::u16string& name) {
  std::wstring wide(name.begin(), name.end());
  HANDLE printer = nullptr;
  if (!::OpenPrinterW(wide.data(), &printer, nullptr)) return false;
  ::ClosePrinter(printer);
  return true;
}

bool KtwStandInUnderWine() {
  return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

#else

std::string KtwStandInSetting(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : std::string();
}

std::filesystem::path KtwStandInPath(const std::string& utf8) {
  return std::filesystem::path(utf8);
}

FILE* KtwStandInOpen(const std::string& utf8, const char* mode) {
  return std::fopen(utf8.c_str(), mode);
}

FILE* KtwStandInCreateNew(const std::string& utf8) {
  const int descriptor = ::open(utf8.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (descriptor < 0) return nullptr;
  FILE* stream = ::fdopen(descriptor, "wb");
  if (!stream) ::close(descriptor);
  return stream;
}

bool KtwStandInMakeFolder(const std::string& utf8) {
  return ::mkdir(utf8.c_str(), 0700) == 0 || errno == EEXIST;
}

bool KtwStandInMakeUniqueFolder(const std::string& prefix, std::string& made) {
  std::vector<char> name(prefix.begin(), prefix.end());
  name.insert(name.end(), {'X', 'X', 'X', 'X', 'X', 'X', '\0'});
  if (!::mkdtemp(name.data())) return false;
  made = name.data();
  return true;
}

intptr_t KtwStandInTryLock(const std::string& utf8) {
  const int lock = ::open(utf8.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock < 0) return -1;
  if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
    ::close(lock);
    return -1;
  }
  return lock;
}

void KtwStandInUnlock(intptr_t lock) {
  if (lock >= 0) ::close(static_cast<int>(lock));
}

bool KtwStandInReplace(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool KtwStandInRandom(void* buffer, size_t size) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  size_t filled = 0;
  while (filled < size) {
    const ssize_t got = ::getrandom(bytes + filled, size - filled, 0);
    if (got <= 0) return false;
    filled += static_cast<size_t>(got);
  }
  return true;
}

uint32_t KtwStandInProcessId() {
  return static_cast<uint32_t>(::getpid());
}

int64_t KtwStandInMonotonicUs() {
  timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

bool KtwStandInLocalTime(time_t when, struct tm& local, long& offsetMinutes) {
  if (!::localtime_r(&when, &local)) return false;
  offsetMinutes = local.tm_gmtoff / 60;
  return true;
}

std::string KtwStandInToolPath(const std::string& path) {
  return path;
}

std::string KtwStandInModuleFolder(const void* address) {
  Dl_info info = {};
  if (!::dladdr(address, &info) || !info.dli_fname) return std::string();
  const std::string path = info.dli_fname;
  return path.substr(0, path.find_last_of('/') + 1);
}

bool KtwStandInUnderWine() {
  return false;
}

#endif
