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

// The fraction of a mapped coordinate, scaled by the base; by its magnitude when asked.
void MapWithResidues(const RIRE_FixedMatrix& m, int32_t x, int32_t y, bool magnitude, int32_t& sx,
                     int32_t& sy, int32_t& rx, int32_t& ry) {
  float mx, my;
  m.Map(x, y, mx, my);
  sx = Truncate(mx);
  sy = Truncate(my);
  float fx = mx - float(sx);
  float fy = my - float(sy);
  if (magnitude) {
    fx = float(std::fabs(double(fx)));
    fy = float(std::fabs(double(fy)));
  }
  rx = Truncate(fx * float(m.residueBase));
  ry = Truncate(fy * float(m.residueBase));
}

void RIRE_FixedMatrix::MapPixel(int32_t x, int32_t y, int32_t& sx, int32_t& sy, int32_t& rx,
                                int32_t& ry) const {
  MapWithResidues(*this, x, y, false, sx, sy, rx, ry);
}

void CQV_BilinearMatrix::MapPixel(int32_t x, int32_t y, int32_t& sx, int32_t& sy, int32_t& rx,
                                  int32_t& ry) const {
  MapWithResidues(*this, x, y, true, sx, sy, rx, ry);
}
