// The legacy cryptographic provider over the real one (sdk.h).
#include "platform/win32/crypt_random.h"
#include "platform/win32/handle.h"
#include "platform/win32/windows/sdk.h"

namespace {
constexpr DWORD kBadKeySet = 0x80090016u;  // NTE_BAD_KEYSET
}  // namespace

// The engine asks providers for random bytes only and keeps no keys in them, as this layer says;
// so a provider is acquired without a key container, which a fresh user profile does not have.
// Deleting a key set that does not exist has nothing left to do and succeeds.
BOOL CryptAcquireContextA(HCRYPTPROV* provider, LPCSTR container, LPCSTR providerName, DWORD providerType,
                          DWORD flags) {
  if (!provider) {
    KtwSdk::SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (flags & CRYPT_DELETEKEYSET) {
    if (KtwSdk::CryptAcquireContextA(provider, container, providerName, providerType, flags)) return TRUE;
    if (KtwSdk::GetLastError() != kBadKeySet) return FALSE;
    *provider = 0;
    return TRUE;
  }
  if (!(flags & CRYPT_NEWKEYSET)) {
    container = nullptr;
    flags |= CRYPT_VERIFYCONTEXT;
  }
  return KtwSdk::CryptAcquireContextA(provider, container, providerName, providerType, flags);
}
BOOL CryptGenRandom(HCRYPTPROV provider, DWORD length, BYTE* buffer) {
  if (length > 0 && !buffer) {
    KtwSdk::SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return KtwSdk::CryptGenRandom(provider, length, buffer);
}
BOOL CryptReleaseContext(HCRYPTPROV provider, DWORD flags) {
  return KtwSdk::CryptReleaseContext(provider, flags);
}
