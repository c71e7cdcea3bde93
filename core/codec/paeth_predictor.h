// The PNG Paeth predictor, the scalar reference of every Paeth loop. Internal to each file that
// includes it, so that the copy in the file built for SSE4.1 is never shared.
#pragma once

#include <cstdint>

// With p = a + b - c: |p - a| = |b - c|, |p - b| = |a - c| and |p - c| = |(a - c) + (b - c)|; a
// when it is nearest, else b when it is nearer than c, else c.
static inline int32_t PaethPredictor(int32_t a, int32_t b, int32_t c) {
  const int32_t fromC = b - c;
  const int32_t leftFromC = a - c;
  const int32_t pa = fromC < 0 ? -fromC : fromC;
  const int32_t pb = leftFromC < 0 ? -leftFromC : leftFromC;
  const int32_t sum = fromC + leftFromC;
  const int32_t pc = sum < 0 ? -sum : sum;
  const int32_t bOrC = pb <= pc ? b : c;
  return pa <= pb && pa <= pc ? a : bOrC;
}
