// Opening a workbook file of any kind Excel opens. An Office Open XML package (.xlsx, .xlsm,
// .xltx, ...) is read as it is. A legacy binary workbook (.xls), an OpenDocument spreadsheet
// (.ods) or a binary package (.xlsb) is read from a copy that LibreOffice headless converts to
// .xlsx in a private temporary folder, removed afterwards. The kind is told by the file's
// content, as Excel tells it, not by its extension.
//
// Settings (environment): KTW_SOFFICE, the LibreOffice program (default "soffice", looked up on
// PATH; on Windows "soffice.exe", and under Wine the Linux program "/usr/bin/soffice", which is
// given the Unix paths of the files); KTW_OFFICE_OPEN_TIMEOUT_MS, the bound of one conversion (default
// 120000; LibreOffice is stopped after it).
#pragma once

#include <string>

#include "platform/office/xlsx_package.h"

enum class EWorkbookFileKind {
  kMissing,        // no such file
  kUnreadable,     // there, but it cannot be read
  kPackage,        // a zip: read as an Office Open XML package
  kOpenDocument,   // a zip holding an OpenDocument spreadsheet
  kBinaryPackage,  // a zip holding a binary workbook part (xl/workbook.bin)
  kLegacy,         // a compound file holding a BIFF workbook stream
  kEncrypted,      // encrypted with a password to open: an encrypted package or a BIFF FILEPASS
  kUnknown,        // none of these
};

// What the file's first bytes and its directory say it is.
EWorkbookFileKind WorkbookFileKindOf(const std::string& path);

// Reads the workbook at path into package; `converted` tells whether it was read through a
// converted copy. False with the message Excel gives (the file named by its name) when the file
// is missing, damaged, encrypted or of no workbook kind, or with a message saying why the
// conversion failed.
bool OpenWorkbookFile(const std::string& path, CXlsxPackage& package, bool& converted, std::string& error);
