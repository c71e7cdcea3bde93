// The common file dialogs over the real ones (sdk_windowing.h).
#include "platform/win32/common_dialogs.h"
#include "platform/win32/windows/sdk_windowing.h"

static_assert(sizeof(OPENFILENAMEW) == KtwSdk::kOpenFileNameWSize);

BOOL GetSaveFileNameW(OPENFILENAMEW* dialog) {
  return KtwSdk::GetSaveFileNameW(dialog);
}
DWORD CommDlgExtendedError() {
  return KtwSdk::CommDlgExtendedError();
}
