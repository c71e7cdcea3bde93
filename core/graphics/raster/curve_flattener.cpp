/*
 * Turns one cubic segment into a polyline by halving it until its pieces are flat enough. Start
 * empties the list and stores the two endpoints around the recursion, which takes the first half
 * before the second, so points land in curve order. NextVertex then hands them out by a read
 * index.
 */
#include "core/graphics/raster/curve_flattener.h"

#include <cmath>

namespace {
constexpr float kCollinearEpsilon = 1e-30f;
constexpr uint32_t kRecursionLimit = 16;
}  // namespace

CQV_CurveFlattener::CQV_CurveFlattener(float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                                       float y4) {
  Start(x1, y1, x2, y2, x3, y3, x4, y4);
}

void CQV_CurveFlattener::Start(float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                               float y4) {
  m_Points.RemoveAll();
  m_ReadIndex = 0;
  m_DistanceToleranceSquare = 0.25f;
  m_DistanceToleranceManhattan = 4.0f;
  AddPoint(x1, y1, 0);
  // A curve with a coordinate that is not finite can meet no tolerance: it is taken as its
  // chord instead of running every branch to the recursion limit.
  const bool finite = std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2) &&
                      std::isfinite(x3) && std::isfinite(y3) && std::isfinite(x4) && std::isfinite(y4);
  if (finite) Subdivide(x1, y1, x2, y2, x3, y3, x4, y4, 0);
  AddPoint(x4, y4, 0);
}

void CQV_CurveFlattener::Subdivide(float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                                   float y4, uint32_t level) {
  // Levels 0 to 16 are worked on; a piece at level 17 adds no point and is bridged by a straight
  // line.
  if (level > kRecursionLimit) return;
  const float x12 = (x1 + x2) / 2, y12 = (y1 + y2) / 2;
  const float x23 = (x2 + x3) / 2, y23 = (y2 + y3) / 2;
  const float x34 = (x3 + x4) / 2, y34 = (y3 + y4) / 2;
  const float x123 = (x12 + x23) / 2, y123 = (y12 + y23) / 2;
  const float x234 = (x23 + x34) / 2, y234 = (y23 + y34) / 2;
  const float x1234 = (x123 + x234) / 2, y1234 = (y123 + y234) / 2;

  const float dx = x4 - x1, dy = y4 - y1;
  // Each is a control point's distance from the chord line times the chord's length.
  const float d2 = std::fabs((x2 - x4) * dy - (y2 - y4) * dx);
  const float d3 = std::fabs((x3 - x4) * dy - (y3 - y4) * dx);
  const bool big2 = d2 > kCollinearEpsilon, big3 = d3 > kCollinearEpsilon;
  // With both control points on the chord line, or a chord of zero length, the bends of the
  // control polygon are tested instead.
  if (!big2 && !big3) {
    if (std::fabs(x1 + x3 - x2 - x2) + std::fabs(y1 + y3 - y2 - y2) + std::fabs(x2 + x4 - x3 - x3) +
            std::fabs(y2 + y4 - y3 - y3) <=
        m_DistanceToleranceManhattan) {
      AddPoint(x1234, y1234, kPathFlagCurvePoint);
      return;
    }
  } else {
    const float d = big2 && big3 ? d2 + d3 : big3 ? d3 : d2;
    // Both sides carry the squared chord length. On a chord of 10 with both control points 0.2
    // off, d is 4 and 16 <= 25 ends the piece; at 0.3 off, 36 splits it.
    if (d * d <= m_DistanceToleranceSquare * (dx * dx + dy * dy)) {
      AddPoint(x23, y23, kPathFlagCurvePoint);
      return;
    }
  }
  Subdivide(x1, y1, x12, y12, x123, y123, x1234, y1234, level + 1);
  Subdivide(x1234, y1234, x234, y234, x34, y34, x4, y4, level + 1);
}

uint32_t CQV_CurveFlattener::NextVertex(float* x, float* y) {
  if (m_ReadIndex >= m_Points.GetSize()) return kPathCmdStop;
  const CQV_CurvePoint& point = m_Points[m_ReadIndex];
  *x = point.x;
  *y = point.y;
  return point.mark | (m_ReadIndex++ == 0 ? kPathCmdMoveTo : kPathCmdLineTo);
}
