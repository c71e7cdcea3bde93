// Exports of the system modules beyond platform/crypto's own functions (which the whole
// archive brings in): advapi32's CryptReleaseContext under its plain name.
#include "platform/win32/types.h"

BOOL KtwForwardReleaseContext(ULONG_PTR provider, DWORD flags);

extern "C" __attribute__((visibility("default"))) BOOL CryptReleaseContext(ULONG_PTR provider, DWORD flags) {
  return KtwForwardReleaseContext(provider, flags);
}
