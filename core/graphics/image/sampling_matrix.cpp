#include "core/graphics/image/sampling_matrix.h"

#include <cmath>

namespace {

// Float to int as C truncates, saturating instead of overflowing; NaN gives 0.
int32_t Truncate(float value) {
  if (!(value == value)) return 0;
  if (value >= 2147483520.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return int32_t(value);
}

}  // namespace

void RIRE_FixedMatrix::MapPoint(int32_t x, int32_t y, int32_t& sx, int32_t& sy) const {
  float mx, my;
  Map(x, y, mx, my);
  sx = Truncate(mx);
  sy = Truncate(my);
}

void RIRE_FixedMatrix::MapPixel(int32_t x, int32_t y, int32_t& sx, int32_t& sy, int32_t& rx,
                                int32_t& ry) const {
  float mx, my;
  Map(x, y, mx, my);
  sx = Truncate(mx);
  sy = Truncate(my);
  rx = Truncate((mx - float(sx)) * float(residueBase));
  ry = Truncate((my - float(sy)) * float(residueBase));
}

void CQV_BilinearMatrix::MapPixel(int32_t x, int32_t y, int32_t& sx, int32_t& sy, int32_t& rx,
                                  int32_t& ry) const {
  float mx, my;
  Map(x, y, mx, my);
  sx = Truncate(mx);
  sy = Truncate(my);
  rx = Truncate(float(std::fabs(double(mx - float(sx)))) * float(residueBase));
  ry = Truncate(float(std::fabs(double(my - float(sy)))) * float(residueBase));
}
