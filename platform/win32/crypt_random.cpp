#include "platform/win32/crypt_random.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cstdlib>

namespace {

constexpr uint32_t kProviderMagic = 0x43525950u;

struct ProviderRecord {
  uint32_t magic;
  DWORD type;
};

ProviderRecord* ToRecord(HCRYPTPROV provider) {
  ProviderRecord* record = reinterpret_cast<ProviderRecord*>(provider);
  if (!record || record->magic != kProviderMagic) return nullptr;
  return record;
}

bool FillFromUrandom(BYTE* buffer, size_t length) {
  int fd;
  do {
    fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < length) {
    const ssize_t got = read(fd, buffer + done, length - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  close(fd);
  return done == length;
}

bool FillRandom(BYTE* buffer, size_t length) {
  size_t done = 0;
  while (done < length) {
    const ssize_t got = getrandom(buffer + done, length - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      if (errno == ENOSYS) return FillFromUrandom(buffer + done, length - done);
      return false;
    }
    done += static_cast<size_t>(got);
  }
  return true;
}

}  // namespace

BOOL CryptAcquireContextA(HCRYPTPROV* provider, LPCSTR container, LPCSTR providerName, DWORD providerType,
                          DWORD flags) {
  (void)container;
  (void)providerName;
  if (!provider) return FALSE;
  *provider = 0;
  if (providerType != PROV_RSA_FULL && providerType != PROV_RSA_AES) return FALSE;
  if (flags & CRYPT_DELETEKEYSET) return TRUE;
  ProviderRecord* record = static_cast<ProviderRecord*>(std::malloc(sizeof(ProviderRecord)));
  if (!record) return FALSE;
  record->magic = kProviderMagic;
  record->type = providerType;
  *provider = reinterpret_cast<HCRYPTPROV>(record);
  return TRUE;
}

BOOL CryptGenRandom(HCRYPTPROV provider, DWORD length, BYTE* buffer) {
  if (!ToRecord(provider)) return FALSE;
  if (length == 0) return TRUE;
  if (!buffer) return FALSE;
  return FillRandom(buffer, length) ? TRUE : FALSE;
}

BOOL CryptReleaseContext(HCRYPTPROV provider, DWORD flags) {
  ProviderRecord* record = ToRecord(provider);
  if (!record || flags != 0) return FALSE;
  record->magic = 0;
  std::free(record);
  return TRUE;
}
