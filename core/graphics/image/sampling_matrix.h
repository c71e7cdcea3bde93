// The map from a destination pixel to a position in the stretched image, answered as an integer
// pixel and, for interpolation, the fraction inside it in 1/256ths. The destination pixel is its
// integer coordinates: whoever builds the matrix puts any half-pixel offset into it.
#pragma once

#include <cstdint>

#include "core/runtime/engine_object.h"

class RIRE_FixedMatrix : public CQV_Object {
 public:
  RIRE_FixedMatrix() = default;
  RIRE_FixedMatrix(float a1, float b1, float c1, float d1, float e1, float f1, int32_t base)
      : a(a1), b(b1), c(c1), d(d1), e(e1), f(f1), residueBase(base) {}

  // The mapped coordinates in single precision, in the order every caller relies on.
  void Map(int32_t x, int32_t y, float& mx, float& my) const {
    const float fx = float(x);
    const float fy = float(y);
    mx = (c * fy + a * fx) + e;
    my = (d * fy + b * fx) + f;
  }
  // Truncated toward zero: a coordinate in (-1, 0) gives 0.
  void MapPoint(int32_t x, int32_t y, int32_t& sx, int32_t& sy) const;
  // Residues keep the sign of the coordinate's fraction.
  void MapPixel(int32_t x, int32_t y, int32_t& sx, int32_t& sy, int32_t& rx, int32_t& ry) const;

  float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  int32_t residueBase = 256;
};

// Residues are the magnitude of the fraction, 0 .. base - 1.
class CQV_BilinearMatrix : public RIRE_FixedMatrix {
 public:
  using RIRE_FixedMatrix::RIRE_FixedMatrix;
  void MapPixel(int32_t x, int32_t y, int32_t& sx, int32_t& sy, int32_t& rx, int32_t& ry) const;
};
