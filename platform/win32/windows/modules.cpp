// Loading libraries and naming modules over the real loader (sdk.h).
#include <string>

#include "platform/win32/library_loader.h"
#include "platform/win32/windows/sdk.h"

namespace {

const wchar_t* Wide(LPCWSTR text) {
  return reinterpret_cast<const wchar_t*>(text);
}

thread_local std::string t_LastLoadError;

}  // namespace

HMODULE LoadLibraryW(LPCWSTR fileName) {
  return LoadLibraryExW(fileName, nullptr, 0);
}
HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE, DWORD flags) {
  void* module = KtwSdk::LoadLibraryExW(Wide(fileName), flags);
  if (!module) {
    const DWORD error = KtwSdk::GetLastError();
    char text[512] = {};
    if (KtwSdk::FormatMessageA(error, text, sizeof text) == 0) text[0] = 0;
    t_LastLoadError = "error " + std::to_string(error) + (text[0] ? ": " : "") + text;
    KtwSdk::SetLastError(error);
  }
  return static_cast<HMODULE>(module);
}
BOOL FreeLibrary(HMODULE module) {
  return KtwSdk::FreeLibrary(module);
}
FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
  return KtwSdk::GetProcAddress(module ? module : static_cast<HMODULE>(KtwSdk::GetModuleHandleW(nullptr)),
                                procName);
}
HMODULE GetModuleHandleW(LPCWSTR moduleName) {
  return static_cast<HMODULE>(KtwSdk::GetModuleHandleW(Wide(moduleName)));
}
BOOL GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module) {
  void* found = nullptr;
  const BOOL ok = KtwSdk::GetModuleHandleExW(flags, Wide(moduleName), &found);
  if (module) *module = static_cast<HMODULE>(found);
  return ok;
}
DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
  return KtwSdk::GetModuleFileNameW(module, reinterpret_cast<wchar_t*>(fileName), size);
}
BOOL DisableThreadLibraryCalls(HMODULE module) {
  return KtwSdk::DisableThreadLibraryCalls(module);
}
const char* KtwLastLoadError() {
  return t_LastLoadError.c_str();
}
