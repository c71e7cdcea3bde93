#include "platform/win32/printers.h"

#include <string>

#include "platform/win32/code_page_api.h"
#include "platform/win32/handle.h"
#include "platform/win32/registry.h"
#include "platform/win32/special_folders.h"
#include "platform/win32/utf16.h"

namespace {

constexpr DWORD kErrorInvalidPrinterName = 1801;

class CPrinterHandle : public CWin32HandleObject {};

std::u16string PrinterKey(LPCWSTR printerName) {
  std::u16string key = kKtwPrintersKey;
  key += u'\\';
  key += printerName;
  return key;
}

// A printer name cannot hold the key separator, and is never empty.
bool IsPrinterName(LPCWSTR printerName) {
  if (!printerName || !*printerName) return false;
  for (LPCWSTR p = printerName; *p; ++p)
    if (*p == u'\\') return false;
  return true;
}

}  // namespace

BOOL OpenPrinterW(LPCWSTR printerName, HANDLE* printer, void*) {
  if (printer) *printer = nullptr;
  HKEY key = nullptr;
  if (!IsPrinterName(printerName) ||
      RegOpenKeyExW(HKEY_LOCAL_MACHINE, PrinterKey(printerName).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    SetLastError(kErrorInvalidPrinterName);
    return FALSE;
  }
  RegCloseKey(key);
  if (printer) *printer = Win32RegisterHandle(new CPrinterHandle);
  return TRUE;
}

BOOL ClosePrinter(HANDLE printer) {
  if (!Win32FindHandle<CPrinterHandle>(printer)) return FALSE;
  return CloseHandle(printer);
}

BOOL GetPrinterDriverDirectoryW(LPCWSTR server, LPCWSTR environment, DWORD level, BYTE* directory, DWORD size,
                                DWORD* needed) {
  if (level != 1 || (server && *server) ||
      (environment && *environment && KtwCompareNoCase(environment, u"Windows x64") != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  WCHAR system[MAX_PATH];
  UINT length = GetSystemDirectoryW(system, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return FALSE;
  std::u16string folder(system, length);
  for (const char16_t* part : {u"/spool", u"/drivers", u"/x64"}) {
    folder += part;
    CreateDirectoryW(folder.c_str(), nullptr);
  }
  DWORD bytes = static_cast<DWORD>((folder.size() + 1) * sizeof(WCHAR));
  if (needed) *needed = bytes;
  if (!directory || size < bytes) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::char_traits<char16_t>::copy(reinterpret_cast<WCHAR*>(directory), folder.c_str(), folder.size() + 1);
  return TRUE;
}

BOOL KtwSetPrinterInstalled(LPCWSTR printerName, BOOL installed) {
  if (!IsPrinterName(printerName)) return FALSE;
  std::u16string key = PrinterKey(printerName);
  if (!installed) {
    LSTATUS status = RegDeleteTreeW(HKEY_LOCAL_MACHINE, key.c_str());
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
  }
  HKEY handle = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                      &handle, nullptr) != ERROR_SUCCESS)
    return FALSE;
  RegCloseKey(handle);
  return TRUE;
}
