/*
 * Hashes a byte string in one wrapping pass; with a non-negative length, 0 bytes are hashed like
 * others.
 */
#include "core/runtime/hash.h"

uint32_t HashString(const char* bytes, int32_t length, bool lowerCase) {
  if (!bytes) return 0;
  uint32_t h = 0;
  for (int32_t i = 0; length < 0 ? bytes[i] != 0 : i < length; ++i) {
    int32_t c = static_cast<int8_t>(bytes[i]);
    if (lowerCase && c >= 'A' && c <= 'Z') c += 32;
    h = h * 31u + static_cast<uint32_t>(c);
  }
  return h;
}
