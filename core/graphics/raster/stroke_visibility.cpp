#include "core/graphics/raster/stroke_visibility.h"

#include <cmath>

namespace {

// Two units in the last place of a float, relative.
constexpr double kFloatRounding = 2.4e-7;

bool Finite(double v) {
  return std::isfinite(v);
}

}  // namespace

CQV_StrokeVisibility::CQV_StrokeVisibility(const CQV_Matrix* matrix, float x1, float y1, float x2, float y2) {
  if (matrix) {
    m_A = matrix->a, m_B = matrix->b, m_C = matrix->c, m_D = matrix->d, m_E = matrix->e, m_F = matrix->f;
  }
  m_X1 = x1 < x2 ? x1 : x2, m_X2 = x1 < x2 ? x2 : x1;
  m_Y1 = y1 < y2 ? y1 : y2, m_Y2 = y1 < y2 ? y2 : y1;
  m_UnitX = std::sqrt(m_A * m_A + m_C * m_C);
  m_UnitY = std::sqrt(m_B * m_B + m_D * m_D);
  m_bUsable = Finite(m_A) && Finite(m_B) && Finite(m_C) && Finite(m_D) && Finite(m_E) && Finite(m_F) &&
              Finite(m_X1) && Finite(m_X2) && Finite(m_Y1) && Finite(m_Y2) && Finite(m_UnitX) &&
              Finite(m_UnitY);
}

double CQV_StrokeVisibility::DeviceSlack(double x, double y) const {
  // The point itself is a float (its error grows with its size and reaches the device through the
  // matrix), the mapping is done in float, and the rasterizer truncates to 1/256 pixel: a whole
  // pixel covers the last with room to spare.
  const double size = std::fabs(x) + std::fabs(y);
  const double inPoint = size * kFloatRounding * (m_UnitX + m_UnitY);
  const double inMapping = (std::fabs(m_A * x) + std::fabs(m_C * y) + std::fabs(m_E) + std::fabs(m_B * x) +
                            std::fabs(m_D * y) + std::fabs(m_F)) *
                           kFloatRounding;
  return 1 + inPoint + inMapping;
}

bool CQV_StrokeVisibility::HullMisses(const float* xy, int32_t n, float margin) const {
  if (!m_bUsable || n < 1 || n > 8 || !(margin >= 0) || !Finite(margin)) return false;
  double px[8], py[8], slack = 0;
  for (int32_t i = 0; i < n; ++i) {
    const double x = xy[2 * i], y = xy[2 * i + 1];
    px[i] = m_A * x + m_C * y + m_E;
    py[i] = m_B * x + m_D * y + m_F;
    if (!Finite(px[i]) || !Finite(py[i])) return false;
    const double s = DeviceSlack(x, y);
    if (s > slack) slack = s;
  }
  // The box grown by the margin's device extents and the slack: the hull misses it when some axis
  // separates the two (any axis proves it; the box's own and the hull's edge normals are tried).
  const double ex = margin * m_UnitX + slack, ey = margin * m_UnitY + slack;
  const double x1 = m_X1 - ex, x2 = m_X2 + ex, y1 = m_Y1 - ey, y2 = m_Y2 + ey;
  double minX = px[0], maxX = px[0], minY = py[0], maxY = py[0];
  for (int32_t i = 1; i < n; ++i) {
    minX = std::fmin(minX, px[i]), maxX = std::fmax(maxX, px[i]);
    minY = std::fmin(minY, py[i]), maxY = std::fmax(maxY, py[i]);
  }
  if (maxX < x1 || minX > x2 || maxY < y1 || minY > y2) return true;
  const double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, hw = (x2 - x1) / 2, hh = (y2 - y1) / 2;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t j = i + 1 < n ? i + 1 : 0;
    const double len = std::hypot(px[j] - px[i], py[j] - py[i]);
    if (!(len > 0)) continue;
    const double nx = -(py[j] - py[i]) / len, ny = (px[j] - px[i]) / len;
    double lo = nx * px[0] + ny * py[0], hi = lo;
    for (int32_t k = 1; k < n; ++k) {
      const double s = nx * px[k] + ny * py[k];
      lo = std::fmin(lo, s), hi = std::fmax(hi, s);
    }
    const double centre = nx * cx + ny * cy, reach = hw * std::fabs(nx) + hh * std::fabs(ny);
    if (hi < centre - reach || lo > centre + reach) return true;
  }
  return false;
}

bool CQV_StrokeVisibility::DiscHoldsBox(float x, float y, float r) const {
  if (!m_bUsable || !Finite(x) || !Finite(y) || !Finite(r)) return false;
  const double det = m_A * m_D - m_B * m_C;
  if (!(std::fabs(det) > 0) || !Finite(1 / det)) return false;
  // The arc points themselves are rounded in stroke space.
  const double inner =
      std::fabs(double(r)) - (std::fabs(x) + std::fabs(y) + std::fabs(r)) * kFloatRounding * 2;
  if (!(inner > 0)) return false;
  const double slack = DeviceSlack(x, y);
  const double cornersX[2] = {m_X1 - slack, m_X2 + slack}, cornersY[2] = {m_Y1 - slack, m_Y2 + slack};
  for (double qx : cornersX) {
    for (double qy : cornersY) {
      const double dx = qx - m_E, dy = qy - m_F;
      const double u = (m_D * dx - m_C * dy) / det - x, v = (m_A * dy - m_B * dx) / det - y;
      if (!(u * u + v * v <= inner * inner)) return false;
    }
  }
  return true;
}

bool CQV_StrokeVisibility::BandHoldsBox(float x1, float y1, float x2, float y2, float r, float extend,
                                        bool round) const {
  if (!m_bUsable || !Finite(x1) || !Finite(y1) || !Finite(x2) || !Finite(y2) || !Finite(r) || !Finite(extend))
    return false;
  const double det = m_A * m_D - m_B * m_C;
  if (!(std::fabs(det) > 0) || !Finite(1 / det)) return false;
  const double size =
      std::fabs(x1) + std::fabs(y1) + std::fabs(x2) + std::fabs(y2) + std::fabs(r) + std::fabs(extend);
  const double rounding = size * kFloatRounding * 2;
  const double inner = std::fabs(double(r)) - rounding, along = double(extend) - rounding;
  const double len = std::hypot(double(x2) - x1, double(y2) - y1);
  if (!(inner > 0) || !(len > 0)) return false;
  const double ux = (double(x2) - x1) / len, uy = (double(y2) - y1) / len;
  const double s1 = DeviceSlack(x1, y1), s2 = DeviceSlack(x2, y2), slack = s1 > s2 ? s1 : s2;
  const double cornersX[2] = {m_X1 - slack, m_X2 + slack}, cornersY[2] = {m_Y1 - slack, m_Y2 + slack};
  for (double qx : cornersX) {
    for (double qy : cornersY) {
      const double dx = qx - m_E, dy = qy - m_F;
      const double u = (m_D * dx - m_C * dy) / det - x1, v = (m_A * dy - m_B * dx) / det - y1;
      double t = u * ux + v * uy;
      const double side = std::fabs(v * ux - u * uy);
      if (round) {
        t = t < 0 ? 0 : t > len ? len : t;
        if (!(std::hypot(u - t * ux, v - t * uy) <= inner)) return false;
      } else if (!(side <= inner && t >= -along && t <= len + along)) {
        return false;
      }
    }
  }
  return true;
}

bool CQV_StrokeVisibility::Surround(float* quad) const {
  if (!m_bUsable) return false;
  const double det = m_A * m_D - m_B * m_C;
  if (!(std::fabs(det) > 0) || !Finite(1 / det)) return false;
  // Corners two pixels out, anticlockwise in device space; the matrix turns that round when its
  // determinant is negative.
  const double x[4] = {m_X1 - 2, m_X2 + 2, m_X2 + 2, m_X1 - 2},
               y[4] = {m_Y1 - 2, m_Y1 - 2, m_Y2 + 2, m_Y2 + 2};
  double dx[4], dy[4];
  for (int32_t i = 0; i < 4; ++i) {
    const int32_t k = det > 0 ? i : 3 - i;
    const double ex = x[k] - m_E, ey = y[k] - m_F;
    quad[2 * i] = float((m_D * ex - m_C * ey) / det);
    quad[2 * i + 1] = float((m_A * ey - m_B * ex) / det);
    // Back through the matrix as the rasterizer takes it.
    const float a = float(m_A), b = float(m_B), c = float(m_C), d = float(m_D), e = float(m_E),
                f = float(m_F);
    dx[i] = a * quad[2 * i] + c * quad[2 * i + 1] + e;
    dy[i] = b * quad[2 * i] + d * quad[2 * i + 1] + f;
    if (!Finite(quad[2 * i]) || !Finite(quad[2 * i + 1]) || !Finite(dx[i]) || !Finite(dy[i])) return false;
  }
  // Every box corner (a pixel out) on the inner side of every edge, in the edge's turning sense.
  const double turn = det > 0 ? 1 : -1;
  const double cornersX[2] = {m_X1 - 1, m_X2 + 1}, cornersY[2] = {m_Y1 - 1, m_Y2 + 1};
  for (int32_t i = 0; i < 4; ++i) {
    const int32_t j = (i + 1) % 4;
    for (double qx : cornersX)
      for (double qy : cornersY)
        if (!(turn * ((dx[j] - dx[i]) * (qy - dy[i]) - (dy[j] - dy[i]) * (qx - dx[i])) > 0)) return false;
  }
  return true;
}

float CQV_StrokeVisibility::SegmentEntry(float x1, float y1, float x2, float y2, float margin) const {
  if (!m_bUsable || !(margin >= 0) || !Finite(margin)) return 0;
  const double ax = m_A * x1 + m_C * y1 + m_E, ay = m_B * x1 + m_D * y1 + m_F;
  const double bx = m_A * x2 + m_C * y2 + m_E, by = m_B * x2 + m_D * y2 + m_F;
  if (!Finite(ax) || !Finite(ay) || !Finite(bx) || !Finite(by)) return 0;
  const double s1 = DeviceSlack(x1, y1), s2 = DeviceSlack(x2, y2);
  const double slack = s1 > s2 ? s1 : s2;
  const double dx = bx - ax, dy = by - ay;
  // Along the segment's own normal the pen reaches only as far as the matrix stretches it that
  // way: under a sheared or nearly singular matrix that is far less than the box's extents below.
  const double len = std::hypot(dx, dy);
  if (len > 0) {
    const double nx = -dy / len, ny = dx / len;
    const double reach = (m_X2 - m_X1) / 2 * std::fabs(nx) + (m_Y2 - m_Y1) / 2 * std::fabs(ny) +
                         margin * std::hypot(m_A * nx + m_B * ny, m_C * nx + m_D * ny) + slack;
    const double offset = nx * (ax - (m_X1 + m_X2) / 2) + ny * (ay - (m_Y1 + m_Y2) / 2);
    if (std::fabs(offset) > reach) return -1;
  }
  // Where it enters the box grown by the pen's device extents.
  const double ex = margin * m_UnitX + slack, ey = margin * m_UnitY + slack;
  double enter = 0, leave = 1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {ax - (m_X1 - ex), (m_X2 + ex) - ax, ay - (m_Y1 - ey), (m_Y2 + ey) - ay};
  for (int32_t i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return -1;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) {
      if (t > enter) enter = t;
    } else if (t < leave) {
      leave = t;
    }
    if (enter > leave) return -1;
  }
  return float(enter);
}
