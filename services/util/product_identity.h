// Install folders, program files, per-user keys and module versions of the products the add-in
// lives beside. `appType` is the product number: 1 CorvanePDF, 2 Reader (this add-in), 3 Lumaro,
// 6 Reader Plus; any other number is Reader for the machine keys and has no per-user key.
#pragma once

#include <string>

#include "core/runtime/wide_string.h"
#include "platform/win32/module_resources.h"
#include "platform/win32/types.h"
#include "platform/win32/window_types.h"

constexpr int32_t AddinAppType = 2;

struct ProductType {
  int32_t appType;
  const WCHAR* machineKey;  // under SOFTWARE\Wow6432Node\Varne Software\ (HKLM)
  const WCHAR* userKey;     // HKCU, empty for a number without a row
  const WCHAR*
      uninstallKey;  // under SOFTWARE\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall\, or null
};

// The row of the product (the Reader row with an empty user key for numbers without one).
const ProductType& GetProductType(int32_t appType);

// "SOFTWARE\Wow6432Node\Varne Software\<product>".
std::u16string GetProductMachineKey(int32_t appType);

// InstallPath of the product's machine key (Reader-like rows fall back to the Uninstall key's
// InstallLocation); one trailing '\' or '/' removed; empty when not installed.
CQV_WideString GetInstallPath(int32_t appType);
CQV_WideString GetInstallAppName(int32_t appType);
std::u16string GetProductUserKey(int32_t appType);

// "%d.0" of the major file version of the Reader (flag non-zero) or CorvanePDF program.
std::u16string GetProductMajorVersion(int32_t readerFlag);

// The module's fixed version record and "%d.%d.%d.%d" of its file (or product) version -> 1;
// 0 when it has none.
int GetFileVersionString(const WCHAR* modulePath, VS_FIXEDFILEINFO* fixedInfo, std::u16string& versionText,
                         bool productVersion);

std::u16string GetPrinterPluginName();

// "%d.%d.%d.%d" of the product version of the product's printer driver file (in the sub-folder
// "3" of the printer driver directory) -> 1; 0 when the directory or the version is missing or
// the product has no driver file.
int GetPrinterDriverVersion(int32_t appType, std::u16string& versionText);

// Location 0: the system folder; 1: install folder + "\Plugins\"; 2: install folder +
// "\Plugins\Rivider\x64\"; 3: the name is a path with a folder. Null for any other code.
HMODULE LoadPluginLibrary(const WCHAR* moduleName, int32_t location, int32_t appType);

// Starts VarneUpdater.exe of the CorvanePDF install folder through the shell.
void LaunchUpdater();

// The file name with its extension (folder dropped; at most 255 units each for name and
// extension).
std::u16string GetFileNameFromPath(std::u16string path);
