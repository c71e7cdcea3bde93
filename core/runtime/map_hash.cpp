/*
 * Turns pointers and byte strings into 32-bit hashes for the maps by repeated multiply-and-add
 * steps.
 */
#include "core/runtime/map_hash.h"

uint32_t PointerHash(uintptr_t key) {
  const uint64_t wide = static_cast<uint64_t>(key);
  uint32_t h = 0;
  // With 32-bit pointers the upper two groups are zero but still multiply.
  for (int group = 0; group < 4; ++group)
    h = h * 1313u + static_cast<uint32_t>((wide >> (16 * group)) & 0xFFFFu);
  return h;
}

uint32_t StringHash31(const uint8_t* bytes, int32_t length) {
  uint32_t h = 0;
  if (!bytes) return 0;
  for (int32_t i = 0; i < length; ++i) h = h * 31u + bytes[i];
  return h;
}

uint32_t CompactKeyHash(const uint8_t* bytes, int32_t length) {
  if (!bytes || length <= 0) return 0;
  uint32_t h1 = 0;
  uint32_t h2 = 0;
  uint32_t m = 63689u;
  for (int32_t i = 0; i < length; ++i) {
    // Sign extension turns a lone 0xFF into 0xFFFFFFFF, which hashes to 0x7FFFFFFF.
    const uint32_t c = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(bytes[i])));
    h1 = h1 * 31u + c;
    h2 = h2 * m + c;
    m *= 378551u;
  }
  return (h1 & 0xFFFFu) | (h2 & 0x7FFF0000u);
}
