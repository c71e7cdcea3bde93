// The registry over the real one (sdk.h). Windows writes every change itself, so a change set
// is only the bracket the registrar puts around a registration.
#include "platform/win32/registry.h"

#include "platform/win32/windows/sdk.h"

namespace {

const wchar_t* Wide(LPCWSTR text) {
  return reinterpret_cast<const wchar_t*>(text);
}
wchar_t* Wide(LPWSTR text) {
  return reinterpret_cast<wchar_t*>(text);
}
void** KeyOut(PHKEY result) {
  return reinterpret_cast<void**>(result);
}

}  // namespace

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM desired, PHKEY result) {
  return KtwSdk::RegOpenKeyExW(key, Wide(subKey), options, desired, KeyOut(result));
}
LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result) {
  return KtwSdk::RegOpenKeyExA(key, subKey, options, desired, KeyOut(result));
}
LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD options, REGSAM desired, LPVOID,
                        PHKEY result, DWORD* disposition) {
  return KtwSdk::RegCreateKeyExW(key, Wide(subKey), options, desired, KeyOut(result), disposition);
}
LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD options, REGSAM desired, LPVOID,
                        PHKEY result, DWORD* disposition) {
  return KtwSdk::RegCreateKeyExA(key, subKey, options, desired, KeyOut(result), disposition);
}
LSTATUS RegCloseKey(HKEY key) {
  return KtwSdk::RegCloseKey(key);
}
LSTATUS RegFlushKey(HKEY key) {
  return KtwSdk::RegFlushKey(key);
}
void KtwRegistryBeginChangeSet() {}
LSTATUS KtwRegistryEndChangeSet() {
  return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD*, DWORD* type, BYTE* data, DWORD* dataSize) {
  return KtwSdk::RegQueryValueExW(key, Wide(valueName), type, data, dataSize);
}
LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, DWORD*, DWORD* type, BYTE* data, DWORD* dataSize) {
  return KtwSdk::RegQueryValueExA(key, valueName, type, data, dataSize);
}
LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD dataSize) {
  return KtwSdk::RegSetValueExW(key, Wide(valueName), type, data, dataSize);
}
LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD dataSize) {
  return KtwSdk::RegSetValueExA(key, valueName, type, data, dataSize);
}
LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName) {
  return KtwSdk::RegDeleteValueW(key, Wide(valueName));
}

LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
  return KtwSdk::RegDeleteKeyW(key, Wide(subKey));
}
LSTATUS RegDeleteKeyExW(HKEY key, LPCWSTR subKey, REGSAM desired, DWORD) {
  return KtwSdk::RegDeleteKeyExW(key, Wide(subKey), desired);
}
LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey) {
  return KtwSdk::RegDeleteTreeW(key, Wide(subKey));
}

LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* nameLength, DWORD*, LPWSTR keyClass,
                      DWORD* classLength, FILETIME* lastWriteTime) {
  uint64_t written = 0;
  const LSTATUS status = KtwSdk::RegEnumKeyExW(key, index, Wide(name), nameLength, Wide(keyClass),
                                               classLength, lastWriteTime ? &written : nullptr);
  if (status == ERROR_SUCCESS && lastWriteTime) {
    lastWriteTime->dwLowDateTime = static_cast<DWORD>(written);
    lastWriteTime->dwHighDateTime = static_cast<DWORD>(written >> 32);
  }
  return status;
}
LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, DWORD* valueNameLength, DWORD*, DWORD* type,
                      BYTE* data, DWORD* dataSize) {
  return KtwSdk::RegEnumValueW(key, index, Wide(valueName), valueNameLength, type, data, dataSize);
}
LSTATUS RegOverridePredefKey(HKEY key, HKEY newKey) {
  return KtwSdk::RegOverridePredefKey(key, newKey);
}
