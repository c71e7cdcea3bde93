// Byte counts of image rows, computed wide so that hostile geometry cannot wrap around.
#pragma once

#include <cstdint>

// Bytes of width x components x bits, rounded up to a byte, or to 4 bytes when aligned;
// false when an argument is negative or the result does not fit a positive 32-bit value.
inline bool CodecRowBytes(int64_t width, int64_t components, int64_t bits, bool align32, int32_t* bytes) {
  if (width < 0 || components < 0 || bits < 0) return false;
  uint64_t bitCount = uint64_t(width) * uint64_t(components);
  if (bitCount > (uint64_t(1) << 40)) return false;
  bitCount *= uint64_t(bits);
  uint64_t result = align32 ? (bitCount + 31) / 32 * 4 : (bitCount + 7) / 8;
  if (result == 0 || result > 0x7FFFFFFF) return false;
  *bytes = int32_t(result);
  return true;
}
