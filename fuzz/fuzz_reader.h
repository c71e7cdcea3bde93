// The fuzz targets' view of their input: big-endian numbers read one after another, zero once
// the input is used up, so that every input is a complete one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct FuzzReader {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;

  bool More() const { return pos < size; }
  uint8_t Byte() { return pos < size ? data[pos++] : 0; }
  int16_t Short() {
    const uint32_t high = Byte();
    return int16_t(uint16_t(high << 8 | Byte()));
  }
  uint32_t Word() {
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits = bits << 8 | Byte();
    return bits;
  }
  // Any bit pattern: NaN, infinities and huge values included.
  float Float() {
    const uint32_t bits = Word();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
};
