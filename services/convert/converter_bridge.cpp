#include "services/convert/converter_bridge.h"

int32_t InitConvertDll(IQVPDFConvertor** convertor, HMODULE* module) {
  if (convertor) *convertor = nullptr;
  if (module) *module = nullptr;
  return -1;
}

void ReleaseConvertDll() {}

int IsPdfPrinterInstalled(WCHAR*) {
  return 0;
}

int32_t ConvertWithConverter(ConvertSettings*, const ConvertProgress&, const WCHAR*) {
  return -3;
}

int32_t ConvertAndPostProcess(ConvertSettings* settings, const ConvertProgress& progress, const WCHAR* text, bool,
                              bool, const MarkedAreaMap*, int32_t, int32_t, ConvertEntryList*, WCHAR*) {
  return ConvertWithConverter(settings, progress, text);
}

int32_t ShowConvertError(int32_t code, HWND) {
  return code;
}
