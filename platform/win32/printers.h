// Printers of the Windows stand-in: a small configured table. A printer is installed when its
// key HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Print\Printers\<name> exists in the
// stand-in registry (where Windows keeps its printers too), so each test or run names its own
// printers. The driver directory is "spool\drivers\x64" under the system folder.
#pragma once

#include <cstddef>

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

// ---- forms and printer information ----
//
// A printer's forms are its own list in the table: the binary value "KtwForms" of its key, set
// by KtwSetPrinterForms in the order the spooler is to list them. A printer without that value
// lists no forms. Sizes are in thousandths of a millimetre, as the spooler gives them.

struct SIZEL {
  LONG cx;
  LONG cy;
};
struct RECTL {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

constexpr DWORD FORM_USER = 0;
constexpr DWORD FORM_BUILTIN = 1;
constexpr DWORD FORM_PRINTER = 2;

struct FORM_INFO_1W {
  DWORD Flags;
  LPWSTR pName;
  SIZEL Size;
  RECTL ImageableArea;
};
static_assert(sizeof(FORM_INFO_1W) == 40, "FORM_INFO_1W keeps its 64-bit Windows size");

struct PRINTER_INFO_1W {
  DWORD Flags;
  LPWSTR pDescription;
  LPWSTR pName;
  LPWSTR pComment;
};
static_assert(sizeof(PRINTER_INFO_1W) == 32, "PRINTER_INFO_1W keeps its 64-bit Windows size");

// Level 1 only. The records come first, their names after them in the same buffer. A buffer
// that is null or too small gives FALSE with ERROR_INSUFFICIENT_BUFFER and the bytes needed in
// *needed (a printer without forms needs 0 bytes and answers TRUE with 0 records).
BOOL EnumFormsW(HANDLE printer, DWORD level, BYTE* forms, DWORD size, DWORD* needed, DWORD* returned);
// Level 1 only: flags 0, the printer's name as pName, description "<name>,<name>,", no comment.
// The buffer rule is EnumFormsW's.
BOOL GetPrinterW(HANDLE printer, DWORD level, BYTE* info, DWORD size, DWORD* needed);

// Replaces the printer's forms (count 0: none); FALSE when the printer is not in the table or a
// form has no name.
BOOL KtwSetPrinterForms(LPCWSTR printerName, const FORM_INFO_1W* forms, DWORD count);

// ---- the printer settings record ----

constexpr int CCHDEVICENAME = 32;
constexpr int CCHFORMNAME = 32;

struct DEVMODEW {
  WCHAR dmDeviceName[CCHDEVICENAME];
  WORD dmSpecVersion;
  WORD dmDriverVersion;
  WORD dmSize;
  WORD dmDriverExtra;
  DWORD dmFields;
  short dmOrientation;  // the printer half of the Windows union (the display half is unused here)
  short dmPaperSize;
  short dmPaperLength;
  short dmPaperWidth;
  short dmScale;
  short dmCopies;
  short dmDefaultSource;
  short dmPrintQuality;
  short dmColor;
  short dmDuplex;
  short dmYResolution;
  short dmTTOption;
  short dmCollate;
  WCHAR dmFormName[CCHFORMNAME];
  WORD dmLogPixels;
  DWORD dmBitsPerPel;
  DWORD dmPelsWidth;
  DWORD dmPelsHeight;
  DWORD dmNup;  // shares its place with the display flags
  DWORD dmDisplayFrequency;
  DWORD dmICMMethod;
  DWORD dmICMIntent;
  DWORD dmMediaType;
  DWORD dmDitherType;
  DWORD dmReserved1;
  DWORD dmReserved2;
  DWORD dmPanningWidth;
  DWORD dmPanningHeight;
};
static_assert(sizeof(DEVMODEW) == 220, "DEVMODEW keeps its Windows size");
static_assert(offsetof(DEVMODEW, dmFields) == 72 && offsetof(DEVMODEW, dmFormName) == 102 &&
                  offsetof(DEVMODEW, dmNup) == 180 && offsetof(DEVMODEW, dmICMMethod) == 188,
              "DEVMODEW keeps its Windows layout");

constexpr DWORD DM_ORIENTATION = 0x00000001;
constexpr DWORD DM_PAPERSIZE = 0x00000002;
constexpr DWORD DM_PAPERLENGTH = 0x00000004;
constexpr DWORD DM_PAPERWIDTH = 0x00000008;
constexpr DWORD DM_SCALE = 0x00000010;
constexpr DWORD DM_NUP = 0x00000040;
constexpr DWORD DM_COPIES = 0x00000100;
constexpr DWORD DM_DEFAULTSOURCE = 0x00000200;
constexpr DWORD DM_PRINTQUALITY = 0x00000400;
constexpr DWORD DM_COLOR = 0x00000800;
constexpr DWORD DM_DUPLEX = 0x00001000;
constexpr DWORD DM_YRESOLUTION = 0x00002000;
constexpr DWORD DM_TTOPTION = 0x00004000;
constexpr DWORD DM_COLLATE = 0x00008000;
constexpr DWORD DM_FORMNAME = 0x00010000;
constexpr DWORD DM_ICMMETHOD = 0x00800000;
constexpr DWORD DM_ICMINTENT = 0x01000000;
constexpr DWORD DM_MEDIATYPE = 0x02000000;
constexpr DWORD DM_DITHERTYPE = 0x04000000;

constexpr short DMPAPER_LETTER = 1;
constexpr short DMPAPER_A4 = 9;
constexpr short DMPAPER_USER = 256;

// The device-capability codes the add-in answers for its printer.
constexpr WORD DC_PAPERS = 2;
constexpr WORD DC_PAPERSIZE = 3;
constexpr WORD DC_PAPERNAMES = 16;
constexpr WORD DC_MEDIAREADY = 29;
