// Starting documents and programs through the shell, and the printer driver folder, over the real
// API (sdk.h).
#include "platform/win32/handle.h"
#include "platform/win32/printers.h"
#include "platform/win32/shell_execute.h"
#include "platform/win32/windows/sdk.h"

static_assert(sizeof(SHELLEXECUTEINFOW) == KtwSdk::kShellExecuteInfoWSize);

BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info) {
  if (!info || info->cbSize != sizeof(SHELLEXECUTEINFOW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return KtwSdk::ShellExecuteExW(info);
}

BOOL GetPrinterDriverDirectoryW(LPCWSTR server, LPCWSTR environment, DWORD level, BYTE* directory, DWORD size,
                                DWORD* needed) {
  return KtwSdk::GetPrinterDriverDirectoryW(reinterpret_cast<const wchar_t*>(server),
                                            reinterpret_cast<const wchar_t*>(environment), level, directory,
                                            size, needed);
}
