/*
 * Stores vector outlines as an array of flagged points and answers geometric questions about them.
 * Growth goes through SetPointCount, which discards points, or AllocPointCount, which keeps them
 * and serves AddPointCount, Append and AppendRect. Bounds come from a box that Extend widens point
 * by point; for strokes, the cap and join helpers feed it outer corners. The graph state half owns
 * a dash array whose count and pointer change together.
 */
#include "core/graphics/path_data.h"

#include <cmath>

#include "core/runtime/memory_manager.h"

namespace {

CQV_PathPoint* AllocPoints(int32_t count) {
  return static_cast<CQV_PathPoint*>(CoreMemAllocArray(uint64_t(count), sizeof(CQV_PathPoint), 0));
}

// Separate tests rather than else branches, because the first point put into an inverted box has
// to set both sides: with left 100000 and right -100000, x = 5 makes both 5.
void Extend(CQV_FloatRect& box, float x, float y) {
  if (x < box.left) box.left = x;
  if (x > box.right) box.right = x;
  if (y < box.bottom) box.bottom = y;
  if (y > box.top) box.top = y;
}

// The corners of a square end of the segment a -> b at b.
void AddCapExtent(CQV_FloatRect& box, const CQV_PathPoint& a, const CQV_PathPoint& b, float w) {
  const float ax = a.m_PointX, ay = a.m_PointY, bx = b.m_PointX, by = b.m_PointY;
  if (ax == bx) {
    if (ay == by) {
      Extend(box, bx + w, by + w);
      Extend(box, bx - w, by - w);
      return;
    }
    const float y = ay > by ? by - w : by + w;
    Extend(box, bx + w, y);
    Extend(box, bx - w, y);
    return;
  }
  if (ay == by) {
    const float x = ax > bx ? bx - w : bx + w;
    Extend(box, x, by + w);
    Extend(box, x, by - w);
    return;
  }
  // (u, v) is the direction scaled to w, and (-v, u) the same after a quarter turn. From (0, 0) to
  // (3, 4) with w = 5 the corners are (2, 11) and (10, 5).
  const float dx = bx - ax;
  const float dy = by - ay;
  const float length = std::sqrt(dx * dx + dy * dy);
  const float u = dx * w / length;
  const float v = dy * w / length;
  Extend(box, bx + u - v, by + v + u);
  Extend(box, bx + u + v, by + v - u);
}

// The outer corner of the join at m between s -> m and m -> e.
void AddJoinExtent(CQV_FloatRect& box, const CQV_PathPoint& s, const CQV_PathPoint& m, const CQV_PathPoint& e,
                   float w, float miterLimit) {
  const float sx = s.m_PointX, sy = s.m_PointY, mx = m.m_PointX, my = m.m_PointY, ex = e.m_PointX,
              ey = e.m_PointY;
  const bool vertical1 = std::fabs(mx - sx) < 0.05f;
  const bool vertical2 = std::fabs(ex - mx) < 0.05f;
  float k1 = 0, b1 = 0, d1 = 0, k2 = 0, b2 = 0, d2 = 0;
  if (!vertical1) {
    k1 = (my - sy) / (mx - sx);
    b1 = my - k1 * mx;
    // d is how far the line moves in y when it is shifted sideways by w. From (0, 0) to (4, 3)
    // with w = 4 that is 5 * 4 / 4 = 5.
    d1 = std::fabs(std::sqrt((sy - my) * (sy - my) + (sx - mx) * (sx - mx)) * w / (sx - mx));
  }
  if (!vertical2) {
    k2 = (ey - my) / (ex - mx);
    b2 = my - k2 * mx;
    d2 = std::fabs(std::sqrt((ex - mx) * (ex - mx) + (ey - my) * (ey - my)) * w / (ex - mx));
  }
  if (vertical1 && vertical2) {
    const float sign = my > sy ? 1.0f : -1.0f;
    Extend(box, mx + w, my + sign * w);
    Extend(box, mx - w, my + sign * w);
    return;
  }
  float x, y, subX, subY;
  if (vertical1) {
    x = sx > ex ? sx + w : sx - w;
    y = k2 * x + b2 + (k2 * sx + b2 > sy ? d2 : -d2);
    subX = x;
    subY = my + (my > ey ? 1.0f : -1.0f) * w * 0.5f;
  } else if (vertical2) {
    x = ex > sx ? ex + w : ex - w;
    y = k1 * x + b1 + (k1 * ex + b1 > ey ? d1 : -d1);
    subX = x;
    subY = my + (my > sy ? 1.0f : -1.0f) * w * 0.5f;
  } else if (std::fabs(k1 - k2) < 0.05f) {
    // Nearly equal slopes would divide by almost zero below, so a cap stands in for the corner: at
    // e when x runs on, at m when it turns back.
    const int32_t direction1 = mx > sx ? 1 : -1;
    const int32_t direction2 = ex > mx ? 1 : -1;
    if (direction1 == direction2)
      AddCapExtent(box, m, e, w);
    else
      AddCapExtent(box, s, m, w);
    return;
  } else {
    // Each line shifts away from the third point, and the corner is where the shifted lines meet.
    // For (0, 0), (4, 4), (8, 0) both move up by about 1.41 * w, giving x = 4, y = 4 + 1.41 * w.
    const float offset1 = b1 + (k1 * ex + b1 > ey ? d1 : -d1);
    const float offset2 = b2 + (k2 * sx + b2 > sy ? d2 : -d2);
    x = (offset2 - offset1) / (k1 - k2);
    y = k1 * x + offset1;
    subX = mx + (mx > sx ? 1.0f : -1.0f) * w * 0.5f;
    subY = my + (my > sy ? 1.0f : -1.0f) * w * 0.5f;
  }
  // The distance of the corner from m is measured in units of w, about 1.41 for a right angle.
  // Testing w > 0 first avoids a division by zero.
  if (w > 0 && std::sqrt((x - mx) * (x - mx) + (y - my) * (y - my)) / w > miterLimit)
    Extend(box, subX, subY);
  else
    Extend(box, x, y);
}

CQV_FloatRect BoundsOf(const float* xs, const float* ys, int32_t count) {
  CQV_FloatRect rect(xs[0], xs[0], ys[0], ys[0]);
  for (int32_t i = 1; i < count; ++i) {
    if (xs[i] < rect.left) rect.left = xs[i];
    if (xs[i] > rect.right) rect.right = xs[i];
    if (ys[i] < rect.bottom) rect.bottom = ys[i];
    if (ys[i] > rect.top) rect.top = ys[i];
  }
  rect.Normalize();
  return rect;
}

}  // namespace

CQV_PathData::CQV_PathData(const CQV_PathData& other)
    : CQV_Object(), m_PointCount(0), m_AllocCount(0), m_pPoints(nullptr) {
  if (other.m_PointCount <= 0) return;
  m_pPoints = AllocPoints(other.m_PointCount);
  if (!m_pPoints) return;
  m_PointCount = m_AllocCount = other.m_PointCount;
  CoreMemCopy(m_pPoints, other.m_pPoints, sizeof(CQV_PathPoint) * size_t(m_PointCount));
}

CQV_PathData::~CQV_PathData() {
  CoreMemFree(m_pPoints);
}

bool CQV_PathData::SetPointCount(int32_t count) {
  if (count < 0) return false;
  m_PointCount = count;
  if (m_AllocCount >= count) return true;
  // The old block goes first, as its points are not carried over. A failure therefore has to reset
  // both counts, since no memory stands behind them any more.
  CoreMemFree(m_pPoints);
  m_pPoints = AllocPoints(count);
  if (!m_pPoints) {
    m_PointCount = 0;
    m_AllocCount = 0;
    return false;
  }
  m_AllocCount = count;
  return true;
}

bool CQV_PathData::AllocPointCount(int32_t count) {
  if (m_AllocCount >= count) return true;
  // The new block is obtained before the old one is released, so a failure leaves the path as it
  // was. Reserving the final count first avoids a copy at each later addition.
  CQV_PathPoint* points = AllocPoints(count);
  if (!points) return false;
  if (m_PointCount > 0) CoreMemCopy(points, m_pPoints, sizeof(CQV_PathPoint) * size_t(m_PointCount));
  CoreMemFree(m_pPoints);
  m_pPoints = points;
  m_AllocCount = count;
  return true;
}

bool CQV_PathData::AddPointCount(int32_t count) {
  // Summed in 64 bits, since 2147483647 + 1 does not fit int32_t. The caller has to fill the added
  // points.
  if (count < 0 || int64_t(m_PointCount) + count > INT32_MAX) return false;
  if (!AllocPointCount(m_PointCount + count)) return false;
  m_PointCount += count;
  return true;
}

bool CQV_PathData::Append(const CQV_PathData* other, const CQV_Matrix* matrix) {
  // Both counts are read before growing: when a 5-point path is appended to itself, m_PointCount
  // becomes 10, and 10 points would be moved instead of 5. The pointer is read afterwards because
  // the block may have been replaced.
  const int32_t existing = m_PointCount;
  const int32_t added = other->m_PointCount;
  if (!AddPointCount(added)) return false;
  // other may be this path; its first points survive the growth.
  CoreMemMove(m_pPoints + existing, other->m_pPoints, sizeof(CQV_PathPoint) * size_t(added));
  if (matrix) {
    for (int32_t i = existing; i < m_PointCount; ++i)
      matrix->TransformPoint(m_pPoints[i].m_PointX, m_pPoints[i].m_PointY);
  }
  return true;
}

bool CQV_PathData::AppendRect(float x1, float y1, float x2, float y2) {
  // The start corner is repeated as a fifth point that also carries the close bit, so IsRect takes
  // its 5-point branch.
  const int32_t at = m_PointCount;
  if (!AddPointCount(5)) return false;
  SetPoint(at, x1, y1, kPathMoveTo);
  SetPoint(at + 1, x1, y2, kPathLineTo);
  SetPoint(at + 2, x2, y2, kPathLineTo);
  SetPoint(at + 3, x2, y1, kPathLineTo);
  SetPoint(at + 4, x1, y1, kPathLineTo | kPathCloseFigure);
  return true;
}

bool CQV_PathData::Copy(const CQV_PathData& other) {
  if (&other == this) return true;
  if (!SetPointCount(other.m_PointCount)) return false;
  if (m_PointCount > 0) CoreMemCopy(m_pPoints, other.m_pPoints, sizeof(CQV_PathPoint) * size_t(m_PointCount));
  return true;
}

void CQV_PathData::Transform(const CQV_Matrix* matrix) {
  if (!matrix) return;
  for (int32_t i = 0; i < m_PointCount; ++i)
    matrix->TransformPoint(m_pPoints[i].m_PointX, m_pPoints[i].m_PointY);
}

CQV_FloatRect CQV_PathData::GetBoundingBox() const {
  if (m_PointCount <= 0) return CQV_FloatRect();
  CQV_FloatRect box(m_pPoints[0].m_PointX, m_pPoints[0].m_PointX, m_pPoints[0].m_PointY,
                    m_pPoints[0].m_PointY);
  for (int32_t i = 1; i < m_PointCount; ++i) Extend(box, m_pPoints[i].m_PointX, m_pPoints[i].m_PointY);
  return box;
}

CQV_FloatRect CQV_PathData::GetStrokedBoundingBox(float w, float miterLimit) const {
  CQV_FloatRect box(100000, -100000, 100000, -100000);
  const int32_t count = m_PointCount;
  const CQV_PathPoint* p = m_pPoints;
  for (int32_t i = 0; i < count; ++i) {
    // Neighbours wrap around, and adding count keeps the index from going negative: (0 - 1 + 5) %
    // 5 = 4.
    int32_t prev = (i - 1 + count) % count;
    int32_t next = (i + 1) % count;
    if (p[i].m_Flag == kPathMoveTo) {
      // The start of a figure counts as a line end reached from the following point.
      AddCapExtent(box, p[next], p[i], w);
      continue;
    }
    if (p[i].m_Flag == kPathBezierTo) {
      if (i + 2 >= count) {
        for (; i < count; ++i) Extend(box, p[i].m_PointX, p[i].m_PointY);
        break;
      }
      Extend(box, p[i].m_PointX, p[i].m_PointY);
      Extend(box, p[i + 1].m_PointX, p[i + 1].m_PointY);
      // Moves on to the end point, which the curve reaches from its second control point, so prev
      // has to change too. For a curve at 1, 2, 3 in a longer path, prev is 2 and next 4.
      i += 2;
      prev = i - 1;
      next = (i + 1) % count;
    }
    if (i == count - 1 || p[next].m_Flag == kPathMoveTo)
      AddCapExtent(box, p[prev], p[i], w);
    else
      AddJoinExtent(box, p[prev], p[i], p[next], w, miterLimit);
  }
  return box;
}

bool CQV_PathData::IsRect() const {
  const CQV_PathPoint* p = m_pPoints;
  if (m_PointCount == 5) {
    if (!p[4].SameAs(p[0])) return false;
  } else if (m_PointCount != 4) {
    return false;
  }
  if (p[2].SameAs(p[0]) || p[3].SameAs(p[1])) return false;
  // The closing edge from point 3 to point 0 is not covered by the loop below, so it is tested
  // here.
  if (p[3].m_PointX != p[0].m_PointX && p[3].m_PointY != p[0].m_PointY) return false;
  for (int32_t i = 1; i < 4; ++i) {
    if (p[i].Type() != kPathLineTo) return false;
    if (p[i].m_PointX != p[i - 1].m_PointX && p[i].m_PointY != p[i - 1].m_PointY) return false;
  }
  return m_PointCount == 5 || (p[3].m_Flag & kPathCloseFigure);
}

bool CQV_PathData::IsRect(const CQV_Matrix* matrix, CQV_FloatRect* rect) const {
  const CQV_PathPoint* p = m_pPoints;
  if (!matrix) {
    if (!IsRect()) return false;
    if (rect) {
      float xs[5] = {}, ys[5] = {};
      for (int32_t i = 0; i < m_PointCount; ++i) {
        xs[i] = p[i].m_PointX;
        ys[i] = p[i].m_PointY;
      }
      *rect = BoundsOf(xs, ys, m_PointCount);
    }
    return true;
  }
  if (m_PointCount == 5) {
    if (!p[4].SameAs(p[0])) return false;
  } else if (m_PointCount != 4) {
    return false;
  }
  if (p[2].SameAs(p[0]) || p[3].SameAs(p[1])) return false;
  // This edge is tested on the stored coordinates and the other three after the matrix, so a
  // diamond that a 45 degree turn would set upright is refused.
  if (p[3].m_PointX != p[0].m_PointX && p[3].m_PointY != p[0].m_PointY) return false;
  float xs[5] = {}, ys[5] = {};
  for (int32_t i = 0; i < m_PointCount; ++i) {
    xs[i] = p[i].m_PointX;
    ys[i] = p[i].m_PointY;
    matrix->TransformPoint(xs[i], ys[i]);
    if (i == 0) continue;
    if (p[i].Type() != kPathLineTo) return false;
    if (xs[i] != xs[i - 1] && ys[i] != ys[i - 1]) return false;
  }
  if (rect) *rect = BoundsOf(xs, ys, m_PointCount);
  return true;
}

bool CQV_PathData::IsRectWithCollinearPoints(const CQV_Matrix* matrix, CQV_FloatRect* rect) const {
  const int32_t count = m_PointCount;
  if (count < 4) return false;
  float* xs = static_cast<float*>(CoreMemAllocArray(uint64_t(count), sizeof(float), kCoreMemQuietFailure));
  float* ys = static_cast<float*>(CoreMemAllocArray(uint64_t(count), sizeof(float), kCoreMemQuietFailure));
  // Each return from here on goes through this, so both arrays are released.
  auto finish = [&](bool result) {
    CoreMemFree(xs);
    CoreMemFree(ys);
    return result;
  };
  if (!xs || !ys) return finish(false);
  for (int32_t i = 0; i < count; ++i) {
    xs[i] = m_pPoints[i].m_PointX;
    ys[i] = m_pPoints[i].m_PointY;
    if (matrix) matrix->TransformPoint(xs[i], ys[i]);
  }
  // The points where the direction changes. Indexing modulo 4 makes a fifth turn overwrite the
  // first corner instead of running past the array.
  float cx[4] = {0, 0, 0, 0};
  float cy[4] = {0, 0, 0, 0};
  int32_t corners = 0;
  int32_t direction = 0;  // 1 horizontal, 2 vertical
  bool closed = false;
  for (int32_t i = 1; i < count; ++i) {
    if (m_pPoints[i].Type() != kPathLineTo) return finish(false);
    const bool dx = xs[i] != xs[i - 1];
    const bool dy = ys[i] != ys[i - 1];
    if (dx && dy) return finish(false);
    // A repeated point inherits the current direction. At the first real step direction is still
    // 0, so that step records its starting point as corner 0.
    const int32_t step = dx ? 1 : dy ? 2 : direction;
    if (step != direction) {
      cx[corners % 4] = xs[i - 1];
      cy[corners % 4] = ys[i - 1];
      ++corners;
      direction = step;
    } else if (corners > 0) {
      // Going on in the same direction must not pass back over the last corner.
      const int32_t last = (corners - 1) % 4;
      // With the last corner at x = 2, a step from 3 to 1 is refused, while one that stops exactly
      // on the corner is allowed.
      const float a = direction == 1 ? xs[i - 1] : ys[i - 1];
      const float b = direction == 1 ? xs[i] : ys[i];
      const float c = direction == 1 ? cx[last] : cy[last];
      if ((a < c && b > c) || (a > c && b < c)) return finish(false);
    }
    // Corners 0 and 3 must share an edge, so a path that starts in the middle of one fails: after
    // (1, 0), (2, 0), (2, 1), (0, 1), corner 3 has neither x nor y in common with the start.
    if (corners >= 4) {
      if (cx[0] != cx[3] && cy[0] != cy[3]) return finish(false);
      if (direction == 1) {
        const float lo = cx[0] < cx[2] ? cx[0] : cx[2];
        const float hi = cx[0] < cx[2] ? cx[2] : cx[0];
        if (xs[i] < lo || xs[i] > hi) return finish(false);
      } else if (direction == 2) {
        const float lo = cy[0] < cy[2] ? cy[0] : cy[2];
        const float hi = cy[0] < cy[2] ? cy[2] : cy[0];
        if (ys[i] < lo || ys[i] > hi) return finish(false);
      }
      if (xs[i] == cx[0] && ys[i] == cy[0]) closed = true;
    }
  }
  // The path has to come back to corner 0, and a close bit does not replace that: four points of a
  // closed square record 3 corners and are refused.
  if (corners < 4 || !closed) return finish(false);
  const float left = cx[0] < cx[2] ? cx[0] : cx[2];
  const float right = cx[0] < cx[2] ? cx[2] : cx[0];
  const float bottom = cy[0] < cy[2] ? cy[0] : cy[2];
  const float top = cy[0] < cy[2] ? cy[2] : cy[0];
  for (int32_t i = 0; i < count; ++i) {
    if (xs[i] < left || xs[i] > right || ys[i] < bottom || ys[i] > top) return finish(false);
    if (xs[i] > left && xs[i] < right && ys[i] > bottom && ys[i] < top) return finish(false);
  }
  // IsRect demands the close bit of 4 points. The matrix is null because the corners are already
  // transformed.
  CQV_PathData corner;
  if (!corner.SetPointCount(4)) return finish(false);
  corner.SetPoint(0, cx[0], cy[0], kPathMoveTo);
  corner.SetPoint(1, cx[1], cy[1], kPathLineTo);
  corner.SetPoint(2, cx[2], cy[2], kPathLineTo);
  corner.SetPoint(3, cx[3], cy[3], kPathLineTo | kPathCloseFigure);
  return finish(corner.IsRect(nullptr, rect));
}

CQV_GraphStateData::CQV_GraphStateData()
    : m_LineCap(LineCapButt),
      m_DashCount(0),
      m_pDashArray(nullptr),
      m_DashPhase(0),
      m_LineJoin(LineJoinMiter),
      m_MiterLimit(10.0f),
      m_LineWidth(1.0f) {}

// The array pointer must be null before Copy, because SetDashCount frees what it holds.
CQV_GraphStateData::CQV_GraphStateData(const CQV_GraphStateData& other)
    : CQV_Object(), m_pDashArray(nullptr) {
  m_DashCount = 0;
  Copy(other);
}

CQV_GraphStateData::~CQV_GraphStateData() {
  CoreMemFree(m_pDashArray);
}

void CQV_GraphStateData::Copy(const CQV_GraphStateData& other) {
  // Without this test a self-copy would free the dash lengths it is about to read.
  if (&other == this) return;
  m_LineCap = other.m_LineCap;
  m_DashPhase = other.m_DashPhase;
  m_LineJoin = other.m_LineJoin;
  m_MiterLimit = other.m_MiterLimit;
  m_LineWidth = other.m_LineWidth;
  SetDashCount(other.m_DashCount);
  if (m_pDashArray) CoreMemCopy(m_pDashArray, other.m_pDashArray, sizeof(float) * size_t(m_DashCount));
}

// Old lengths are dropped even when the count stays the same. Afterwards a positive count means an
// allocated array; a failed allocation ends as 0.
void CQV_GraphStateData::SetDashCount(int32_t count) {
  CoreMemFree(m_pDashArray);
  m_pDashArray = nullptr;
  m_DashCount = count > 0 ? count : 0;
  if (m_DashCount == 0) return;
  m_pDashArray = static_cast<float*>(CoreMemAllocArray(uint64_t(m_DashCount), sizeof(float), 0));
  if (!m_pDashArray) m_DashCount = 0;
}
