// Printers of the Windows stand-in: a small configured table. A printer is installed when its
// key HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Print\Printers\<name> exists in the
// stand-in registry (where Windows keeps its printers too), so each test or run names its own
// printers. The driver directory is "spool\drivers\x64" under the system folder.
#pragma once

#include "platform/win32/types.h"

constexpr const WCHAR kKtwPrintersKey[] = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers";

// TRUE with a handle (close it with ClosePrinter) when the printer is in the table; FALSE with
// ERROR_INVALID_PRINTER_NAME otherwise. The defaults are accepted and ignored.
BOOL OpenPrinterW(LPCWSTR printerName, HANDLE* printer, void* defaults);
BOOL ClosePrinter(HANDLE printer);

// The driver directory for level 1 (server and environment must be null or the local
// machine's x64), in bytes with its terminator; FALSE with ERROR_INSUFFICIENT_BUFFER and the
// size needed in *needed when it does not fit. The folder is made when missing.
BOOL GetPrinterDriverDirectoryW(LPCWSTR server, LPCWSTR environment, DWORD level, BYTE* directory, DWORD size,
                                DWORD* needed);

// Adds (installed TRUE) or removes a printer of the table; TRUE on success.
BOOL KtwSetPrinterInstalled(LPCWSTR printerName, BOOL installed);
