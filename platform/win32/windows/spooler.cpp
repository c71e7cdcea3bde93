// The printers and their forms over the real spooler (sdk_machine.h): Windows' own printer list
// stands where the stand-in keeps its table.
#include "platform/win32/handle.h"
#include "platform/win32/printers.h"
#include "platform/win32/windows/sdk_machine.h"

static_assert(sizeof(FORM_INFO_1W) == KtwSdk::kFormInfo1WSize);
static_assert(sizeof(PRINTER_INFO_1W) == KtwSdk::kPrinterInfo1WSize);

// The caller's defaults have no record in the layer; the printer opens with the access the
// spooler gives by default, which reads the printer and its forms.
BOOL OpenPrinterW(LPCWSTR printerName, HANDLE* printer, void*) {
  return KtwSdk::OpenPrinterW(reinterpret_cast<const wchar_t*>(printerName), printer);
}
BOOL ClosePrinter(HANDLE printer) {
  return KtwSdk::ClosePrinter(printer);
}
BOOL EnumFormsW(HANDLE printer, DWORD level, BYTE* forms, DWORD size, DWORD* needed, DWORD* returned) {
  return KtwSdk::EnumFormsW(printer, level, forms, size, needed, returned);
}
BOOL GetPrinterW(HANDLE printer, DWORD level, BYTE* info, DWORD size, DWORD* needed) {
  return KtwSdk::GetPrinterW(printer, level, info, size, needed);
}
