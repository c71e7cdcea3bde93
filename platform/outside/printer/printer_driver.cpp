// The stand-in PDF printer's driver file. The add-in and the converter read only its version
// resource (printer_driver.rc) and that it is there; the spooler itself asks a driver's interface
// DLL for a printer's default document settings (when a printer is added, for one), through
// DrvDocumentPropertySheets without a property sheet. That request is all this file answers: it
// shows no settings pages.
#include <windows.h>

#include <cstring>

namespace {

// The request's header as the driver kit's winddiui.h lays it out (mingw-w64's header lacks it).
struct DocumentPropertyHeader {
  WORD cbSize;
  WORD Reserved;
  HANDLE hPrinter;
  LPWSTR pszPrinterName;
  PDEVMODEW pdmIn;
  PDEVMODEW pdmOut;
  DWORD cbOut;
  DWORD fMode;
};

// The printer's defaults, as install-printer registers them: A4, portrait.
DEVMODEW DefaultSettings(const wchar_t* printer) {
  DEVMODEW settings = {};
  if (printer) wcsncpy(settings.dmDeviceName, printer, CCHDEVICENAME - 1);
  settings.dmSpecVersion = DM_SPECVERSION;
  settings.dmSize = sizeof settings;
  settings.dmFields = DM_ORIENTATION | DM_PAPERSIZE;
  settings.dmOrientation = DMORIENT_PORTRAIT;
  settings.dmPaperSize = DMPAPER_A4;
  return settings;
}

}  // namespace

extern "C" __declspec(dllexport) LONG WINAPI DrvDocumentPropertySheets(void* sheetInfo, LPARAM lParam) {
  auto* header = reinterpret_cast<DocumentPropertyHeader*>(lParam);
  if (sheetInfo || !header || header->cbSize < sizeof *header) {
    ::SetLastError(ERROR_NOT_SUPPORTED);
    return -1;
  }
  // Asked for the size of the settings only.
  if (header->fMode == 0 || !header->pdmOut) {
    header->cbOut = sizeof(DEVMODEW);
    return sizeof(DEVMODEW);
  }
  DEVMODEW settings = DefaultSettings(header->pszPrinterName);
  const DEVMODEW* in = header->pdmIn;
  if ((header->fMode & DM_IN_BUFFER) && in && in->dmSize >= offsetof(DEVMODEW, dmPaperSize) + sizeof(short)) {
    if ((in->dmFields & DM_ORIENTATION) &&
        (in->dmOrientation == DMORIENT_PORTRAIT || in->dmOrientation == DMORIENT_LANDSCAPE))
      settings.dmOrientation = in->dmOrientation;
    if ((in->dmFields & DM_PAPERSIZE) && in->dmPaperSize > 0) settings.dmPaperSize = in->dmPaperSize;
  }
  if (header->fMode & DM_OUT_BUFFER) {
    if (header->cbOut < sizeof settings) {
      ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return -1;
    }
    std::memcpy(header->pdmOut, &settings, sizeof settings);
  }
  return IDOK;
}
