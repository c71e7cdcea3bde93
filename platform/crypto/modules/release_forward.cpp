// The stand-in's provider release, reached from the module export of the same name (which
// cannot share a translation unit with it: one has C linkage, the other C++).
#include "platform/win32/crypt_random.h"

BOOL KtwForwardReleaseContext(HCRYPTPROV provider, DWORD flags) {
  return CryptReleaseContext(provider, flags);
}
