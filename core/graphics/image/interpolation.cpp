/*
 * Turns a fractional sampling position into the pixels and weights of a bicubic tap: the setup
 * clamps four columns and four rows, then runs the weight routine once per axis.
 */
#include "core/graphics/image/interpolation.h"

#include "core/graphics/stretch_engine.h"

void BicubicWeights(int32_t residue, int32_t weights[4]) {
  int32_t r = residue < 0 ? -residue : residue;
  if (r > 255) r = 255;
  const int32_t* table = CubicKernelTable;
  weights[0] = table[256 + r];
  weights[1] = table[r];
  weights[2] = table[256 - r];
  weights[3] = table[512 - r];
  // The rounded kernel adds up to 257 or 258 for most residues; the larger centre tap gives the
  // excess back.
  const int32_t excess = weights[0] + weights[1] + weights[2] + weights[3] - 256;
  weights[weights[1] >= weights[2] ? 1 : 2] -= excess;
}

void BicubicSetup(int32_t ix, int32_t iy, int32_t rx, int32_t ry, int32_t w, int32_t h, int32_t columns[4],
                  int32_t rows[4], int32_t u[4], int32_t v[4]) {
  for (int32_t i = 0; i < 4; ++i) {
    const int64_t x = int64_t(ix) - 1 + i;
    const int64_t y = int64_t(iy) - 1 + i;
    // At the right edge the last column repeats: w = 5 and ix = 4 give 3, 4, 4, 4. An empty axis
    // gives 0.
    columns[i] = int32_t(x < 0 ? 0 : x > w - 1 ? (w > 0 ? w - 1 : 0) : x);
    rows[i] = int32_t(y < 0 ? 0 : y > h - 1 ? (h > 0 ? h - 1 : 0) : y);
  }
  BicubicWeights(rx, u);
  BicubicWeights(ry, v);
}
