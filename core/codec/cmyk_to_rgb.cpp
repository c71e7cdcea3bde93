/*
 * Converts a colour by taking the grid point nearest to its four inks and adding, for each ink, a
 * linear correction towards the neighbour on the other side of the value. The last result is kept,
 * so a run of equal colours costs one table lookup.
 */
#include "core/codec/cmyk_to_rgb.h"

namespace {

// The last conversion, per thread: rendering threads must not see each other's half-written
// memo. The initial input (all zero) is paper white.
struct CmykMemo {
  uint32_t input = 0;
  uint8_t rgb[3] = {255, 255, 255};
};
thread_local CmykMemo t_Memo;

const uint8_t* Entry(int32_t c, int32_t m, int32_t y, int32_t k) {
  return CmykToRgbTable + (((c * 9 + m) * 9 + y) * 9 + k) * 3;
}

}  // namespace

uint8_t CmykToRgb(uint8_t c, uint8_t m, uint8_t y, uint8_t k, uint8_t* r, uint8_t* g, uint8_t* b) {
  const uint32_t packed = uint32_t(c) << 24 | uint32_t(m) << 16 | uint32_t(y) << 8 | k;
  CmykMemo& memo = t_Memo;
  if (packed != memo.input) {
    const int32_t ink[4] = {c, m, y, k};
    int32_t nearest[4];
    int32_t other[4];
    int32_t offset[4];
    for (int32_t i = 0; i < 4; ++i) {
      const int32_t v = ink[i];
      // Rounds to the nearest multiple of 32. Ink 40 gives nearest 1, other 2 and offset -2048, a
      // quarter step; ink 255 gives 8 and 7, so the index stays within the grid.
      nearest[i] = (v * 256 + 4096) >> 13;
      const int32_t lower = v >> 5;
      other[i] = lower == nearest[i] ? lower + 1 : lower;
      // Distance from the nearest grid point in 1/8192 of a step, never positive.
      offset[i] = (v * 256 - nearest[i] * 8192) * (nearest[i] - other[i]);
    }
    const uint8_t* centre = Entry(nearest[0], nearest[1], nearest[2], nearest[3]);
    const uint8_t* along[4] = {
        Entry(other[0], nearest[1], nearest[2], nearest[3]),
        Entry(nearest[0], other[1], nearest[2], nearest[3]),
        Entry(nearest[0], nearest[1], other[2], nearest[3]),
        Entry(nearest[0], nearest[1], nearest[2], other[3]),
    };
    for (int32_t channel = 0; channel < 3; ++channel) {
      int32_t value = centre[channel] * 256;
      // Values carry 8 fraction bits: a full step of -8192 / 32 is -256, which moves the result
      // all the way to the neighbour.
      for (int32_t i = 0; i < 4; ++i) value += (centre[channel] - along[i][channel]) * offset[i] / 32;
      // Four corrections add up independently, so the sum can leave 0..255 on either side.
      if (value < 0) value = 0;
      value >>= 8;
      memo.rgb[channel] = uint8_t(value > 255 ? 255 : value);
    }
    memo.input = packed;
  }
  *r = memo.rgb[0];
  *g = memo.rgb[1];
  *b = memo.rgb[2];
  return *b;
}

void CmykToRgbFloats(float c, float m, float y, float k, float* r, float* g, float* b) {
  auto toByte = [](float v) {
    if (!(v > 0.0f)) v = 0.0f;  // NaN counts as no ink
    if (v > 1.0f) v = 1.0f;
    return uint8_t(int32_t(v * 255.0f + 0.5f));
  };
  uint8_t rb, gb, bb;
  CmykToRgb(toByte(c), toByte(m), toByte(y), toByte(k), &rb, &gb, &bb);
  *r = rb * 0.003921569f;
  *g = gb * 0.003921569f;
  *b = bb * 0.003921569f;
}
