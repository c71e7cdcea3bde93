// The kernels that turn a position in the stretched image into one byte channel: bilinear with
// weights of 256 - r and r, and bicubic (cubic convolution, a = -1) whose four taps are made to
// add up to 256, so that a uniform area keeps its value under both.
#pragma once

#include <cstdint>

// r in 0 .. 255 (1/256ths); the two weights add up to 256.
inline int32_t BilinearChannel(int32_t p00, int32_t p01, int32_t p10, int32_t p11, int32_t rx, int32_t ry) {
  const int32_t top = (p00 * (256 - rx) + p01 * rx) >> 8;
  const int32_t bottom = (p10 * (256 - rx) + p11 * rx) >> 8;
  return (top * (256 - ry) + bottom * ry) >> 8;
}

// The four tap weights for a residue; a negative residue counts by its magnitude and one beyond
// 255 as 255, so the kernel table is never read outside itself.
void BicubicWeights(int32_t residue, int32_t weights[4]);

// Columns ix - 1 .. ix + 2 clamped to 0 .. w - 1, rows likewise to 0 .. h - 1, and their weights.
void BicubicSetup(int32_t ix, int32_t iy, int32_t rx, int32_t ry, int32_t w, int32_t h, int32_t columns[4],
                  int32_t rows[4], int32_t u[4], int32_t v[4]);

// rows: the four rows; offsets: byte offsets of the four columns' channel inside a row.
inline int32_t BicubicChannel(const uint8_t* const rows[4], const int32_t offsets[4], const int32_t u[4],
                              const int32_t v[4]) {
  int32_t sum = 0;
  for (int32_t i = 0; i < 4; ++i) {
    const uint8_t* row = rows[i];
    const int32_t s =
        u[0] * row[offsets[0]] + u[1] * row[offsets[1]] + u[2] * row[offsets[2]] + u[3] * row[offsets[3]];
    sum += v[i] * s;
  }
  const int32_t value = sum >> 16;
  return value < 0 ? 0 : value > 255 ? 255 : value;
}
