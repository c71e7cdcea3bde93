#include <windows.h>
// The spooler's header after windows.h.
#include <winspool.h>

#include "platform/outside/printer/printer_setup.h"

namespace {

constexpr wchar_t kDriverName[] = L"Varne PDF Rivider Driver";

}  // namespace

bool KtwInstallStandInPrinter(const std::u16string& printer, const std::u16string& driverFile,
                              std::string& why) {
  std::wstring file(driverFile.begin(), driverFile.end());
  std::wstring name(printer.begin(), printer.end());
  if (::GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES) {
    why = "no driver file";
    return false;
  }
  // As the spooler's rules ask, the file is put into the driver directory first; the spooler
  // then moves it into the folder of its driver version ("3").
  wchar_t directory[MAX_PATH] = {};
  DWORD needed = 0;
  if (!::GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(directory), sizeof directory,
                                    &needed)) {
    why = "no printer driver directory (error " + std::to_string(::GetLastError()) + ")";
    return false;
  }
  const std::wstring staged = std::wstring(directory) + L"\\vrdvpr_drv.dll";
  if (!::CopyFileW(file.c_str(), staged.c_str(), FALSE)) {
    why = "the driver file could not be copied (error " + std::to_string(::GetLastError()) + ")";
    return false;
  }
  file = staged;
  DRIVER_INFO_3W driver = {};
  driver.cVersion = 3;
  driver.pName = const_cast<wchar_t*>(kDriverName);
  driver.pDriverPath = file.data();
  driver.pDataFile = file.data();
  driver.pConfigFile = file.data();
  if (!::AddPrinterDriverExW(nullptr, 3, reinterpret_cast<BYTE*>(&driver), APD_COPY_NEW_FILES)) {
    why = "the driver could not be installed (error " + std::to_string(::GetLastError()) + ")";
    return false;
  }
  const std::wstring installed = std::wstring(directory) + L"\\3\\vrdvpr_drv.dll";
  if (::GetFileAttributesW(installed.c_str()) == INVALID_FILE_ATTRIBUTES) {
    why = "the spooler did not install the driver file";
    return false;
  }
  // A printer that is there already stays as it is.
  HANDLE existing = nullptr;
  if (::OpenPrinterW(name.data(), &existing, nullptr)) {
    ::ClosePrinter(existing);
    return true;
  }
  // The printer's default settings are given, so the spooler does not ask the driver for them:
  // the stand-in's driver file has no code to answer with.
  DEVMODEW settings = {};
  name.copy(settings.dmDeviceName, CCHDEVICENAME - 1);
  settings.dmSpecVersion = DM_SPECVERSION;
  settings.dmSize = sizeof settings;
  settings.dmFields = DM_ORIENTATION | DM_PAPERSIZE;
  settings.dmOrientation = DMORIENT_PORTRAIT;
  settings.dmPaperSize = DMPAPER_A4;
  wchar_t port[] = L"FILE:";
  wchar_t processor[] = L"WinPrint";
  wchar_t dataType[] = L"RAW";
  PRINTER_INFO_2W info = {};
  info.pPrinterName = name.data();
  info.pPortName = port;
  info.pDriverName = const_cast<wchar_t*>(kDriverName);
  info.pPrintProcessor = processor;
  info.pDatatype = dataType;
  info.pDevMode = &settings;
  HANDLE added = ::AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&info));
  if (added) {
    ::ClosePrinter(added);
  } else if (::GetLastError() != ERROR_PRINTER_ALREADY_EXISTS) {
    why = "the printer could not be added (error " + std::to_string(::GetLastError()) + ")";
    return false;
  }
  return true;
}

bool KtwRemoveStandInPrinter(const std::u16string& printer) {
  std::wstring name(printer.begin(), printer.end());
  HANDLE handle = nullptr;
  PRINTER_DEFAULTSW access = {nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!::OpenPrinterW(name.data(), &handle, &access)) return false;
  const BOOL removed = ::DeletePrinter(handle);
  ::ClosePrinter(handle);
  return removed != FALSE;
}
