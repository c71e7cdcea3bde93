// Paths that enclose no area: a fill would paint nothing, yet the document means a visible
// hairline, so the render device draws these parts as thin lines.
#include <cmath>

#include "core/graphics/path_data.h"

namespace {

// Writes the pair as a figure of its own and takes the coordinates alone, so a flag such as
// kPathCloseFigure does not carry over.
bool AppendSegment(CQV_PathData& path, const CQV_PathPoint& from, const CQV_PathPoint& to) {
  const int32_t at = path.m_PointCount;
  if (!path.AddPointCount(2)) return false;
  path.SetPoint(at, from.m_PointX, from.m_PointY, kPathMoveTo);
  path.SetPoint(at + 1, to.m_PointX, to.m_PointY, kPathLineTo);
  return true;
}

// Copies the whole point with its flags, so figure starts and closes survive in the scratch path.
bool AppendPoint(CQV_PathData& path, const CQV_PathPoint& point) {
  const int32_t at = path.m_PointCount;
  if (!path.AddPointCount(1)) return false;
  path.m_pPoints[at] = point;
  return true;
}

// For example, 3.2 and 3.8 both become 3.5.
float SnapToPixelCentre(float v) {
  return std::trunc(v) + 0.5f;
}

// True when the figure start..last of the scratch path runs back over its own points.
bool IsRetraced(const CQV_PathData& scratch, int32_t start) {
  const int32_t last = scratch.m_PointCount - 1;
  // Points are paired from both ends inward. A B C B A passes, since the middle C needs no
  // partner; point types are not compared.
  for (int32_t k = 0; start + k < last - k; ++k) {
    if (!scratch.m_pPoints[start + k].SameAs(scratch.m_pPoints[last - k])) return false;
  }
  return true;
}

}  // namespace

// Reduces the path to one segment when its points lie on one line. The answer is false when they
// do not, or when all points of a longer path coincide; a two-point path is taken as it stands.
bool CQV_PathData::GetLinePath(CQV_PathData& result) const {
  const int32_t n = m_PointCount;
  const CQV_PathPoint* p = m_pPoints;
  if (n < 2) return false;
  if (n == 2) {
    if (!result.SetPointCount(2)) return false;
    result.SetPoint(0, p[0].m_PointX, p[0].m_PointY, kPathMoveTo);
    result.SetPoint(1, p[1].m_PointX, p[1].m_PointY, kPathLineTo);
    return true;
  }
  int32_t k = 1;
  // Repeats of the first point give no direction, so k stops at the first point that differs.
  for (; k < n; ++k) {
    if (p[k].Type() == kPathMoveTo) return false;
    if (!p[k].SameAs(p[0])) break;
  }
  if (k == n) return false;
  auto answer = [&](float x1, float y1, float x2, float y2) {
    if (!result.SetPointCount(2)) return false;
    result.SetPoint(0, x1, y1, kPathMoveTo);
    result.SetPoint(1, x2, y2, kPathLineTo);
    return true;
  };
  if (k == n - 1) return answer(p[0].m_PointX, p[0].m_PointY, p[k].m_PointX, p[k].m_PointY);
  // Lines parallel to an axis are handled apart, because a vertical one would divide by zero in
  // the slope below.
  if (p[0].m_PointY == p[k].m_PointY || p[0].m_PointX == p[k].m_PointX) {
    const bool horizontal = p[0].m_PointY == p[k].m_PointY;
    // Along the line's own axis: a and the fixed coordinate b.
    auto along = [&](const CQV_PathPoint& q) { return horizontal ? q.m_PointX : q.m_PointY; };
    auto across = [&](const CQV_PathPoint& q) { return horizontal ? q.m_PointY : q.m_PointX; };
    float lo = along(p[0]) < along(p[k]) ? along(p[0]) : along(p[k]);
    float hi = along(p[0]) < along(p[k]) ? along(p[k]) : along(p[0]);
    const float fixed = across(p[0]);
    for (int32_t i = k + 1; i < n; ++i) {
      if (across(p[i]) != fixed) return false;
      const float a = along(p[i]);
      // A LineTo may widen the span, but a MoveTo must land inside what is already covered, or the
      // result would bridge a gap. From 0 to 10, a LineTo to 15 widens the span to 0..15; a MoveTo
      // to 12 then passes and one to 20 fails.
      if (p[i].Type() == kPathMoveTo) {
        if (a < lo || a > hi) return false;
      } else if (p[i].Type() == kPathLineTo) {
        if (a < lo) lo = a;
        if (a > hi) hi = a;
      } else {
        return false;
      }
    }
    if (horizontal) return answer(lo, fixed, hi, fixed);
    return answer(fixed, hi, fixed, lo);
  }
  const float slope = (p[k].m_PointY - p[0].m_PointY) / (p[k].m_PointX - p[0].m_PointX);
  const float intercept = p[0].m_PointY - p[0].m_PointX * slope;
  CQV_PathPoint a = p[0].m_PointX < p[k].m_PointX ? p[0] : p[k];
  CQV_PathPoint b = p[0].m_PointX < p[k].m_PointX ? p[k] : p[0];
  for (int32_t i = k + 1; i < n; ++i) {
    if (p[i].Type() != kPathLineTo) return false;
    // The comparison is exact, so a point that rounding puts slightly off the line also makes the
    // answer false. For (0,0), (2,1), (4,2) the slope is 0.5, and b moves on to (4,2).
    if (slope * p[i].m_PointX + intercept != p[i].m_PointY) return false;
    if (p[i].m_PointX > b.m_PointX) b = p[i];
    if (p[i].m_PointX < a.m_PointX) a = p[i];
  }
  return answer(a.m_PointX, a.m_PointY, b.m_PointX, b.m_PointY);
}

// Tries the simplest shape first and falls through to the next: a three-point line, retraced
// figures, a path symmetric about its middle, then single spikes. thin is set to 1 but not cleared
// here, so the caller must initialise it. The matrix and adjust matter in the three-point case
// alone.
bool CQV_PathData::GetZeroAreaPath(CQV_PathData& result, CQV_Matrix* matrix, int32_t& thin,
                                   bool adjust) const {
  const int32_t n = m_PointCount;
  const CQV_PathPoint* p = m_pPoints;
  if (n < 3) return false;

  // Out and straight back: one segment.
  if (n == 3 && p[0].Type() == kPathMoveTo && p[1].Type() == kPathLineTo && p[2].Type() == kPathLineTo &&
      p[2].SameAs(p[0])) {
    CQV_PathPoint from = p[0];
    CQV_PathPoint to = p[1];
    if (adjust) {
      // Snapping needs device coordinates, so the points are transformed first. The caller's
      // matrix then becomes the identity, otherwise it would be applied a second time.
      if (matrix) {
        matrix->TransformPoint(from.m_PointX, from.m_PointY);
        matrix->TransformPoint(to.m_PointX, to.m_PointY);
        matrix->Set(1, 0, 0, 1, 0, 0);
      }
      from.m_PointX = SnapToPixelCentre(from.m_PointX);
      from.m_PointY = SnapToPixelCentre(from.m_PointY);
      to.m_PointX = SnapToPixelCentre(to.m_PointX);
      to.m_PointY = SnapToPixelCentre(to.m_PointY);
    }
    if (!AppendSegment(result, from, to)) return false;
    // A horizontal or vertical line leaves thin as it was.
    if (p[0].m_PointX != p[1].m_PointX && p[0].m_PointY != p[1].m_PointY) thin = 1;
    return true;
  }

  if (n > 3) {
    // Figures that run back over their own points are kept whole.
    CQV_PathData scratch;
    // Each source point adds at most one scratch point, so room for n is enough.
    if (!scratch.AllocPointCount(n)) return false;
    int32_t start = 0;
    bool found = false;
    for (int32_t i = 0; i < n; ++i) {
      const uint32_t type = p[i].Type();
      if (type == kPathMoveTo) {
        // The start is an index into scratch, which lags behind i once points have been dropped.
        start = scratch.m_PointCount;
        AppendPoint(scratch, p[i]);
      } else if (type == kPathLineTo && (p[i].m_Flag & kPathCloseFigure)) {
        // A closing point equal to the last one replaces it, so that its close flag is kept
        // without a duplicate.
        if (scratch.m_PointCount > 0 && p[i].SameAs(scratch.m_pPoints[scratch.m_PointCount - 1]))
          scratch.m_pPoints[scratch.m_PointCount - 1] = p[i];
        else
          AppendPoint(scratch, p[i]);
        if (scratch.m_PointCount - 1 == start) {
          scratch.TrimPoints(start);
          break;
        }
        if (IsRetraced(scratch, start))
          found = true;
        else
          scratch.TrimPoints(start);
      } else if (type == kPathLineTo) {
        // Repeated points are dropped because they would shift the pairing: A B B C B A fails in
        // IsRetraced, while A B C B A passes.
        if (scratch.m_PointCount > 0 && !p[i].SameAs(scratch.m_pPoints[scratch.m_PointCount - 1]))
          AppendPoint(scratch, p[i]);
      } else {
        for (int32_t j = i; j < i + 3 && j < n; ++j) AppendPoint(scratch, p[j]);
        // A curve cut short by the end of the path is copied up to n and cannot close its figure.
        if (i + 2 < n && (p[i + 2].m_Flag & kPathCloseFigure)) {
          if (IsRetraced(scratch, start))
            found = true;
          else
            scratch.TrimPoints(start);
        }
        i += 2;
      }
    }
    if (scratch.m_PointCount > 1 && found) {
      if (!result.Copy(scratch)) return false;
      thin = 1;
      return true;
    }

    // Out to the middle point and back the same way: each segment once.
    if (n % 2 == 1) {
      // With n 5, h is 2: p[1] is compared with p[3] and p[0] with p[4], then the segments 2-1 and
      // 1-0 are added.
      const int32_t h = n / 2;
      bool symmetric = true;
      for (int32_t k = 0; k < h && symmetric; ++k) {
        const CQV_PathPoint& a = p[h - 1 - k];
        const CQV_PathPoint& b = p[h + 1 + k];
        symmetric = a.SameAs(b) && a.Type() != kPathBezierTo && b.Type() != kPathBezierTo;
      }
      if (symmetric) {
        for (int32_t k = 0; k < h; ++k) {
          if (!AppendSegment(result, p[h - k], p[h - 1 - k])) return false;
        }
        thin = 1;
        return true;
      }
    }
  }

  // Spikes: a point beyond both neighbours on one line.
  if (!result.AllocPointCount(result.m_PointCount + n)) return false;
  bool appended = false;
  int32_t start = 0;
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t type = p[i].Type();
    if (type == kPathMoveTo) {
      start = i;
      continue;
    }
    if (type == kPathBezierTo) {
      i += 2;
      continue;
    }
    // The index wraps to start after the path's last point: with start 2 and n 6, i 5 gives 2.
    const int32_t next = ((i - start) + 1) % (n - start) + start;
    if (p[next].Type() == kPathBezierTo || p[next].Type() == kPathMoveTo) continue;
    // The previous point is read below, so a path whose first point is a LineTo cannot be
    // examined.
    if (i == 0) return false;
    const CQV_PathPoint& prev = p[i - 1];
    const CQV_PathPoint& cur = p[i];
    const CQV_PathPoint& nxt = p[next];
    bool spike = false;
    float d1 = 0, d2 = 0;
    // A positive product means both neighbours lie on the same side. For y values 0, 10, 4 it is
    // 10 * 6; for 0, 5, 10 it is 5 * -5, which is no spike.
    if (prev.m_PointX == cur.m_PointX && cur.m_PointX == nxt.m_PointX &&
        (cur.m_PointY - prev.m_PointY) * (cur.m_PointY - nxt.m_PointY) > 0) {
      spike = true;
      d1 = cur.m_PointY - prev.m_PointY;
      d2 = cur.m_PointY - nxt.m_PointY;
    } else if (prev.m_PointY == cur.m_PointY && cur.m_PointY == nxt.m_PointY &&
               (cur.m_PointX - nxt.m_PointX) * (cur.m_PointX - prev.m_PointX) > 0) {
      spike = true;
      d1 = cur.m_PointX - prev.m_PointX;
      d2 = cur.m_PointX - nxt.m_PointX;
    }
    if (spike) {
      // The shorter leg is the part covered twice: for 0, 10, 4 the legs are 10 and 6, so the
      // piece from 10 to 4 is added.
      if (std::fabs(d1) < std::fabs(d2))
        AppendSegment(result, prev, cur);
      else
        AppendSegment(result, cur, nxt);
      appended = true;
    } else if (prev.Type() == kPathMoveTo && nxt.Type() == kPathLineTo && (nxt.m_Flag & kPathCloseFigure) &&
               nxt.SameAs(prev)) {
      // A slanted line closed straight back to its start arrives here; one parallel to an axis has
      // already counted as a spike.
      AppendSegment(result, prev, cur);
      appended = true;
      thin = 1;
    }
  }
  if (n > 3) {
    if (!appended) return false;
    thin = 1;
    return true;
  }
  return appended;
}
