// Short names (operators, blend modes) packed into one number for switches and sorted tables:
// the first four bytes big-endian, shorter names padded with zero bytes.
#pragma once

#include <cstdint>

constexpr uint32_t FourByteKey(const char* bytes, int32_t length) {
  uint32_t key = 0;
  int32_t i = 0;
  for (; i < 4 && i < length; ++i) key = (key << 8) | static_cast<uint8_t>(bytes[i]);
  for (; i < 4; ++i) key <<= 8;
  return key;
}

// A name written in the code, up to its terminating zero.
constexpr uint32_t FourByteKey(const char* text) {
  int32_t length = 0;
  while (length < 4 && text[length]) ++length;
  return FourByteKey(text, length);
}
