#include "services/convert/post_process.h"

void PostProcessPdf(ConvertSettings*, bool, bool, const MarkedAreaMap*, int32_t, int32_t, ConvertEntryList*, WCHAR*) {}

void ApplyRedactionAndTags(ConvertSettings*, bool, const MarkedAreaMap*, int32_t) {}

bool LinearizePdf(const WCHAR*) {
  return false;
}

bool RemoveTags(const WCHAR*, const WCHAR*) {
  return false;
}

bool ReadIdentityBack(const WCHAR*, WCHAR*) {
  return false;
}

bool InitPdfEngine() {
  return false;
}

void ReleasePdfEngine() {}
