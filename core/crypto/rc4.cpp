/*
 * Keying shuffles a 256-entry table under the key and zeroes two indices; the cipher loop then
 * steps those indices, swaps two entries per byte and XORs a table value into the data. A context
 * must be keyed before its first use, and the same call encrypts and decrypts, because XOR undoes
 * itself.
 */
#include "core/crypto/rc4.h"

void RC4_SetKey(RC4Context* context, const uint8_t* key, uint32_t keyLength) {
  static const uint8_t kZeroKey = 0;
  if (!key) {
    key = &kZeroKey;
    keyLength = 0;
  }
  context->x = 0;
  context->y = 0;
  uint32_t* m = context->m;
  for (uint32_t i = 0; i < 256; ++i) m[i] = i;
  uint32_t j = 0;
  uint32_t k = 0;
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t a = m[i];
    j = (j + key[k] + a) & 0xFF;
    m[i] = m[j];
    m[j] = a;
    if (++k >= keyLength) k = 0;
  }
}

void RC4_Crypt(RC4Context* context, uint8_t* data, int32_t length) {
  if (length < 1 || !data) return;
  uint32_t x = context->x;
  uint32_t y = context->y;
  uint32_t* m = context->m;
  for (int32_t i = 0; i < length; ++i) {
    x = (x + 1) & 0xFF;
    uint32_t a = m[x];
    y = (y + a) & 0xFF;
    uint32_t b = m[y];
    m[x] = b;
    m[y] = a;
    data[i] ^= static_cast<uint8_t>(m[(a + b) & 0xFF]);
  }
  // Both indices go back with the changed table, or the next call would restart out of step.
  context->x = x;
  context->y = y;
}

void RC4_CryptOnce(uint8_t* data, int32_t length, const uint8_t* key, uint32_t keyLength) {
  RC4Context context;
  RC4_SetKey(&context, key, keyLength);
  RC4_Crypt(&context, data, length);
}
