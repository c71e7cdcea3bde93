#include "redaction/clip_geometry.h"

#include <cmath>

#include "core/runtime/array.h"

namespace {

struct CutSegment {
  CQV_FloatPoint p[4];
  int32_t cubic;   // 0: a line from p[0] to p[1]; 1: a cubic from p[0] through p[1], p[2] to p[3]
  int32_t figure;  // index of the figure the segment belongs to
};

using SegmentList = CQV_TypedArray<CutSegment>;

const CQV_FloatPoint& EndOf(const CutSegment& segment) {
  return segment.p[segment.cubic ? 3 : 1];
}

CutSegment Line(const CQV_FloatPoint& from, const CQV_FloatPoint& to, int32_t figure) {
  CutSegment segment{};
  segment.p[0] = from;
  segment.p[1] = to;
  segment.figure = figure;
  return segment;
}

CQV_FloatPoint CurvePoint(const CutSegment& s, float t) {
  if (!s.cubic)
    return CQV_FloatPoint(s.p[0].x + (s.p[1].x - s.p[0].x) * t, s.p[0].y + (s.p[1].y - s.p[0].y) * t);
  const float u = 1 - t;
  const float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
  return CQV_FloatPoint(a * s.p[0].x + b * s.p[1].x + c * s.p[2].x + d * s.p[3].x,
                        a * s.p[0].y + b * s.p[1].y + c * s.p[2].y + d * s.p[3].y);
}

CQV_FloatPoint MidPoint(const CutSegment& s) {
  if (!s.cubic) return CQV_FloatPoint((s.p[0].x + s.p[1].x) / 2, (s.p[0].y + s.p[1].y) / 2);
  return CQV_FloatPoint(0.125f * (s.p[0].x + s.p[3].x) + 0.375f * (s.p[1].x + s.p[2].x),
                        0.125f * (s.p[0].y + s.p[3].y) + 0.375f * (s.p[1].y + s.p[2].y));
}

// The path's lines and curves in order. With closeOpen, a figure that does not end where it
// started is closed by a line, as a fill closes it; a figure with the close flag is closed for
// strokes and fills alike. closed receives, per figure, whether it was closed by the path.
bool ReadSegments(const CQV_PathData& path, bool closeOpen, SegmentList& segments,
                  CQV_TypedArray<uint8_t>& closed) {
  const CQV_PathPoint* points = path.GetPoints();
  const int32_t count = path.GetPointCount();
  int32_t figure = -1;
  bool needFigure = true;
  CQV_FloatPoint start, current;
  auto finish = [&]() -> bool {
    if (figure < 0 || !closeOpen || closed[figure] || PointsEqual(current, start)) return true;
    return segments.Add(Line(current, start, figure));
  };
  auto begin = [&](const CQV_FloatPoint& at) -> bool {
    if (!finish()) return false;
    ++figure;
    if (!closed.Add(0)) return false;
    start = current = at;
    needFigure = false;
    return true;
  };
  for (int32_t i = 0; i < count; ++i) {
    const CQV_PathPoint& point = points[i];
    const CQV_FloatPoint at(point.m_PointX, point.m_PointY);
    if (point.Type() == kPathMoveTo) {
      if (!begin(at)) return false;
      continue;
    }
    if (needFigure && !begin(current)) return false;
    uint32_t flag = point.m_Flag;
    if (point.Type() == kPathBezierTo && i + 2 < count) {
      CutSegment segment{};
      segment.cubic = 1;
      segment.figure = figure;
      segment.p[0] = current;
      for (int32_t k = 0; k < 3; ++k)
        segment.p[k + 1] = CQV_FloatPoint(points[i + k].m_PointX, points[i + k].m_PointY);
      if (!segments.Add(segment)) return false;
      current = segment.p[3];
      flag = points[i + 2].m_Flag;
      i += 2;
    } else {
      // A curve cut short is taken to its last point as a line, as the content writer does.
      const CQV_FloatPoint to = point.Type() == kPathBezierTo
                                    ? CQV_FloatPoint(points[count - 1].m_PointX, points[count - 1].m_PointY)
                                    : at;
      if (point.Type() == kPathBezierTo) i = count;
      if (!PointsEqual(current, to) && !segments.Add(Line(current, to, figure))) return false;
      current = to;
    }
    if (flag & kPathCloseFigure) {
      if (!PointsEqual(current, start) && !segments.Add(Line(current, start, figure))) return false;
      closed[figure] = 1;
      current = start;
      needFigure = true;
    }
  }
  return finish();
}

// Where the segment crosses the line x = value (axis 0) or y = value (axis 1), as parameters
// strictly inside (0, 1), appended to ts.
void CrossingsWith(const CutSegment& s, int32_t axis, float value, float* ts, int32_t& count) {
  auto coord = [axis](const CQV_FloatPoint& p) { return axis == 0 ? p.x : p.y; };
  float roots[3];
  int32_t found = 0;
  if (!s.cubic) {
    const float delta = coord(s.p[1]) - coord(s.p[0]);
    if (Sign(delta) == 0) return;
    roots[0] = (value - coord(s.p[0])) / delta;
    found = 1;
  } else {
    const float c = 3 * (coord(s.p[1]) - coord(s.p[0]));
    const float b = 3 * (coord(s.p[2]) - coord(s.p[1])) - c;
    const float a = coord(s.p[3]) - coord(s.p[0]) - c - b;
    found = SolveCubic(a, b, c, coord(s.p[0]) - value, roots);
  }
  for (int32_t i = 0; i < found; ++i) {
    const float t = roots[i];
    if (!(t > 1e-6f && t < 1 - 1e-6f)) continue;
    bool seen = false;
    for (int32_t k = 0; k < count; ++k) seen = seen || std::fabs(ts[k] - t) < 1e-6f;
    if (!seen && count < 16) ts[count++] = t;
  }
}

// Splits s at the sorted parameters; each piece is appended to pieces. Split points on a cut
// line take that line's exact coordinate, so pieces meet the border exactly.
bool SplitAt(const CutSegment& s, const float* ts, const int32_t* axes, const float* values, int32_t count,
             SegmentList& pieces) {
  CutSegment rest = s;
  float done = 0;
  for (int32_t i = 0; i < count; ++i) {
    float t = (ts[i] - done) / (1 - done);
    if (Sign(1 - done) == 0) t = 1;
    CutSegment head = rest, tail = rest;
    if (!rest.cubic) {
      const CQV_FloatPoint mid = CurvePoint(rest, t);
      head.p[1] = mid;
      tail.p[0] = mid;
    } else {
      const CQV_FloatPoint* p = rest.p;
      auto lerp = [](const CQV_FloatPoint& a, const CQV_FloatPoint& b, float u) {
        return CQV_FloatPoint(a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u);
      };
      const CQV_FloatPoint p01 = lerp(p[0], p[1], t), p12 = lerp(p[1], p[2], t), p23 = lerp(p[2], p[3], t);
      const CQV_FloatPoint p012 = lerp(p01, p12, t), p123 = lerp(p12, p23, t);
      const CQV_FloatPoint mid = lerp(p012, p123, t);
      head.p[1] = p01;
      head.p[2] = p012;
      head.p[3] = mid;
      tail.p[0] = mid;
      tail.p[1] = p123;
      tail.p[2] = p23;
    }
    CQV_FloatPoint& end = head.p[head.cubic ? 3 : 1];
    if (axes[i] == 0)
      end.x = values[i];
    else
      end.y = values[i];
    tail.p[0] = end;
    if (!pieces.Add(head)) return false;
    rest = tail;
    done = ts[i];
  }
  return pieces.Add(rest);
}

// The pieces of s cut at the given lines (axis, value pairs), in order along s.
bool CutAtLines(const CutSegment& s, const int32_t* lineAxes, const float* lineValues, int32_t lines,
                SegmentList& pieces) {
  float ts[16];
  int32_t axes[16];
  float values[16];
  int32_t count = 0;
  for (int32_t l = 0; l < lines; ++l) {
    const int32_t before = count;
    CrossingsWith(s, lineAxes[l], lineValues[l], ts, count);
    for (int32_t k = before; k < count; ++k) {
      axes[k] = lineAxes[l];
      values[k] = lineValues[l];
    }
  }
  for (int32_t i = 1; i < count; ++i) {
    for (int32_t k = i; k > 0 && ts[k] < ts[k - 1]; --k) {
      std::swap(ts[k], ts[k - 1]);
      std::swap(axes[k], axes[k - 1]);
      std::swap(values[k], values[k - 1]);
    }
  }
  return SplitAt(s, ts, axes, values, count, pieces);
}

bool EmitSegment(CQV_PathData& path, const CutSegment& s) {
  if (!s.cubic) return AddPathPoint(path, s.p[1].x, s.p[1].y, kPathLineTo);
  for (int32_t k = 1; k <= 3; ++k)
    if (!AddPathPoint(path, s.p[k].x, s.p[k].y, kPathBezierTo)) return false;
  return true;
}

// Keeps what of one closed loop lies on the inner side of the line (axis, value): the side of
// greater coordinates when greater is set. The loop stays closed: where it leaves and re-enters
// the side, the gap is bridged along the line, which changes nothing of the filled area inside.
bool ClipLoopToSide(const SegmentList& loop, int32_t axis, float value, bool greater, SegmentList& out) {
  out.RemoveAll();
  SegmentList pieces;
  for (int32_t i = 0; i < loop.GetSize(); ++i) {
    pieces.RemoveAll();
    if (!CutAtLines(loop[i], &axis, &value, 1, pieces)) return false;
    for (int32_t k = 0; k < pieces.GetSize(); ++k) {
      const CutSegment& piece = pieces[k];
      const CQV_FloatPoint mid = MidPoint(piece);
      const int32_t side = Sign((axis == 0 ? mid.x : mid.y) - value);
      if (greater ? side < 0 : side > 0) continue;
      if (out.GetSize() > 0 && !PointsEqual(EndOf(out[out.GetSize() - 1]), piece.p[0]) &&
          !out.Add(Line(EndOf(out[out.GetSize() - 1]), piece.p[0], piece.figure)))
        return false;
      if (!out.Add(piece)) return false;
    }
  }
  if (out.GetSize() > 0 && !PointsEqual(EndOf(out[out.GetSize() - 1]), out[0].p[0]))
    return out.Add(Line(EndOf(out[out.GetSize() - 1]), out[0].p[0], out[0].figure));
  return true;
}

// Whether a closed loop encloses no area: what is left of a figure that only touched the band,
// along its border. The control points stand in for the curves, which enclose nothing only
// when their control polygons do not.
bool EnclosesNothing(const SegmentList& loop) {
  double twice = 0;
  for (int32_t i = 0; i < loop.GetSize(); ++i) {
    const CutSegment& s = loop[i];
    const int32_t last = s.cubic ? 3 : 1;
    for (int32_t k = 0; k < last; ++k)
      twice += static_cast<double>(s.p[k].x) * s.p[k + 1].y - static_cast<double>(s.p[k + 1].x) * s.p[k].y;
  }
  return std::fabs(twice) < 1e-6;
}

// The filled part of the closed figures inside band, appended to result as closed figures.
bool ClipFiguresToBand(const SegmentList& segments, const CQV_FloatRect& band, CQV_PathData& result) {
  SegmentList loop, next;
  int32_t i = 0;
  while (i < segments.GetSize()) {
    loop.RemoveAll();
    const int32_t figure = segments[i].figure;
    for (; i < segments.GetSize() && segments[i].figure == figure; ++i)
      if (!loop.Add(segments[i])) return false;
    const int32_t axes[4] = {0, 0, 1, 1};
    const float values[4] = {band.left, band.right, band.bottom, band.top};
    const bool greater[4] = {true, false, true, false};
    for (int32_t side = 0; side < 4 && loop.GetSize() > 0; ++side) {
      if (!ClipLoopToSide(loop, axes[side], values[side], greater[side], next)) return false;
      loop.RemoveAll();
      for (int32_t k = 0; k < next.GetSize(); ++k)
        if (!loop.Add(next[k])) return false;
    }
    if (loop.GetSize() < 2 || EnclosesNothing(loop)) continue;
    const int32_t first = result.GetPointCount();
    if (!result.AddPointCount(1)) return false;
    result.SetPoint(first, loop[0].p[0].x, loop[0].p[0].y, kPathMoveTo);
    for (int32_t k = 0; k < loop.GetSize(); ++k)
      if (!EmitSegment(result, loop[k])) return false;
    if (result.GetPointCount() - first < 3) {
      result.TrimPoints(first);
      continue;
    }
    result.GetWritablePoints()[result.GetPointCount() - 1].m_Flag |= kPathCloseFigure;
  }
  return true;
}

}  // namespace

int32_t Sign(float value) {
  if (value > -kClipEpsilon && value < kClipEpsilon) return 0;
  return value >= kClipEpsilon ? 1 : -1;
}

float MinOf(float a, float b) {
  return Sign(a - b) == -1 ? a : b;
}

float MaxOf(float a, float b) {
  return Sign(a - b) == 1 ? a : b;
}

bool PointsEqual(const CQV_FloatPoint& p, const CQV_FloatPoint& q) {
  return Sign(p.x - q.x) == 0 && Sign(p.y - q.y) == 0;
}

bool PointInRect(const CQV_FloatRect& rect, float x, float y) {
  return Sign(x - rect.left) >= 0 && Sign(rect.right - x) >= 0 && Sign(y - rect.bottom) >= 0 &&
         Sign(rect.top - y) >= 0;
}

bool SegmentMidInRect(const CQV_FloatRect& rect, const CQV_FloatPoint& p, const CQV_FloatPoint& q) {
  return PointInRect(rect, (p.x + q.x) / 2, (p.y + q.y) / 2);
}

bool BezierMidInRect(const CQV_FloatRect& rect, const CQV_FloatPoint& p0, const CQV_FloatPoint& p1,
                     const CQV_FloatPoint& p2, const CQV_FloatPoint& p3) {
  return PointInRect(rect, 0.125f * (p0.x + p3.x) + 0.375f * (p1.x + p2.x),
                     0.125f * (p0.y + p3.y) + 0.375f * (p1.y + p2.y));
}

bool AddPathPoint(CQV_PathData& path, float x, float y, uint32_t kind) {
  const int32_t count = path.GetPointCount();
  if (kind == kPathLineTo && count > 0) {
    const CQV_PathPoint& last = path.GetPoints()[count - 1];
    if (Sign(last.m_PointX - x) == 0 && Sign(last.m_PointY - y) == 0) return true;
  }
  if (!path.AddPointCount(1)) return false;
  path.SetPoint(count, x, y, kind);
  return true;
}

int32_t SolveCubic(float a, float b, float c, float d, float roots[3]) {
  const double pi = 3.141592502593994;
  if (Sign(a) != 0) {
    const double A = a, B = b, C = c, D = d;
    const double p = (3 * A * C - B * B) / (3 * A * A);
    const double q = (2 * B * B * B - 9 * A * B * C + 27 * A * A * D) / (27 * A * A * A);
    const double disc = (q / 2) * (q / 2) + (p / 3) * (p / 3) * (p / 3);
    const double s = B / (3 * A);
    auto cubeRoot = [](double x) { return x < 0 ? -std::pow(-x, 1.0 / 3) : std::pow(x, 1.0 / 3); };
    if (disc >= 0) {
      const double u = cubeRoot(-q / 2 + std::sqrt(disc)), v = cubeRoot(-q / 2 - std::sqrt(disc));
      roots[0] = static_cast<float>(u + v - s);
      if (disc > 0) return 1;
      roots[1] = roots[2] = static_cast<float>(-(u + v) / 2 - s);
      return Sign(roots[0] - roots[1]) != 0 ? 2 : 1;
    }
    const double r = std::sqrt(std::fabs(p) * std::fabs(p) * std::fabs(p) / 27);
    double cosine = (-q / 2) / r;
    cosine = cosine > 1 ? 1 : cosine < -1 ? -1 : cosine;
    const double phi = std::acos(cosine), m = std::sqrt(std::fabs(p) / 3);
    roots[0] = static_cast<float>(2 * m * std::cos(phi / 3) - s);
    roots[1] = static_cast<float>(-2 * m * std::cos((phi + pi) / 3) - s);
    roots[2] = static_cast<float>(-2 * m * std::cos((phi - pi) / 3) - s);
    return 3;
  }
  if (Sign(b) != 0) {
    const double delta = static_cast<double>(c) * c - 4.0 * b * d;
    if (delta == 0) {
      roots[0] = static_cast<float>(-c / (2.0 * b));
      return 1;
    }
    if (delta < 0) return 0;
    roots[0] = static_cast<float>((std::sqrt(delta) - c) / (2.0 * b));
    roots[1] = static_cast<float>((-c - std::sqrt(delta)) / (2.0 * b));
    return 2;
  }
  if (Sign(c) != 0) {
    roots[0] = -d / c;
    return 1;
  }
  return 0;
}

namespace {

// The length of a piece once its points are mapped by space; a curve is measured along 16
// chords, closer than the dash lengths of any drawing.
float PieceLength(const CutSegment& piece, const CQV_Matrix& space) {
  CutSegment mapped = piece;
  for (CQV_FloatPoint& point : mapped.p) space.TransformPoint(point.x, point.y);
  if (!mapped.cubic) return std::hypot(mapped.p[1].x - mapped.p[0].x, mapped.p[1].y - mapped.p[0].y);
  constexpr int32_t kChords = 16;
  float length = 0;
  CQV_FloatPoint from = mapped.p[0];
  for (int32_t k = 1; k <= kChords; ++k) {
    const CQV_FloatPoint to = CurvePoint(mapped, static_cast<float>(k) / kChords);
    length += std::hypot(to.x - from.x, to.y - from.y);
    from = to;
  }
  return length;
}

}  // namespace

bool CutStroke(const CQV_PathData& path, const CQV_FloatRect& area, CQV_PathData& result,
               const CQV_Matrix* lengthSpace, CQV_TypedArray<float>* starts) {
  SegmentList segments, pieces, figure;
  CQV_TypedArray<uint8_t> closed, kept;
  CQV_TypedArray<float> along;  // per piece of the figure, the length before it
  const CQV_Matrix identity;
  if (starts) starts->RemoveAll();
  if (!ReadSegments(path, false, segments, closed)) return false;
  const int32_t axes[4] = {0, 0, 1, 1};
  const float values[4] = {area.left, area.right, area.bottom, area.top};
  int32_t i = 0;
  while (i < segments.GetSize()) {
    const int32_t index = segments[i].figure;
    figure.RemoveAll();
    kept.RemoveAll();
    bool dropped = false;
    for (; i < segments.GetSize() && segments[i].figure == index; ++i) {
      pieces.RemoveAll();
      if (!CutAtLines(segments[i], axes, values, 4, pieces)) return false;
      for (int32_t k = 0; k < pieces.GetSize(); ++k) {
        const CQV_FloatPoint mid = MidPoint(pieces[k]);
        const bool outside = !PointInRect(area, mid.x, mid.y);
        dropped = dropped || !outside;
        if (!figure.Add(pieces[k]) || !kept.Add(outside ? 1 : 0)) return false;
      }
    }
    const int32_t count = figure.GetSize();
    if (starts) {
      along.RemoveAll();
      float length = 0;
      for (int32_t k = 0; k < count; ++k) {
        if (!along.Add(length)) return false;
        length += PieceLength(figure[k], lengthSpace ? *lengthSpace : identity);
      }
    }
    // A closed figure cut somewhere is walked from just after a cut, so that its pieces around
    // the start join there as they did; a dash pattern must begin at the start, though.
    int32_t first = 0;
    if (closed[index] && dropped && !starts)
      while (first < count && kept[first]) ++first;
    bool joined = false;
    const int32_t figureStart = result.GetPointCount();
    for (int32_t n = 0; n < count; ++n) {
      const int32_t k = (first + n) % count;
      if (!kept[k]) {
        joined = false;
        continue;
      }
      const CutSegment& piece = figure[k];
      if (!joined) {
        if (starts && !starts->Add(along[k])) return false;
        if (!result.AddPointCount(1)) return false;
        result.SetPoint(result.GetPointCount() - 1, piece.p[0].x, piece.p[0].y, kPathMoveTo);
      }
      if (!EmitSegment(result, piece)) return false;
      joined = true;
    }
    // A closed figure that nothing touched keeps its close, and so its join at the start.
    if (closed[index] && !dropped && result.GetPointCount() > figureStart)
      result.GetWritablePoints()[result.GetPointCount() - 1].m_Flag |= kPathCloseFigure;
  }
  return true;
}

bool CutFill(const CQV_PathData& path, const CQV_FloatRect& box, const CQV_FloatRect& area,
             CQV_PathData results[4], int32_t& count) {
  count = 0;
  if (area.right <= area.left || area.top <= area.bottom) {
    if (!results[0].Copy(path)) return false;
    count = 1;
    return true;
  }
  SegmentList segments;
  CQV_TypedArray<uint8_t> closed;
  if (!ReadSegments(path, true, segments, closed)) return false;
  const CQV_FloatRect bands[4] = {
      CQV_FloatRect(box.left, area.left, box.bottom, box.top),
      CQV_FloatRect(area.left, box.right, area.top, box.top),
      CQV_FloatRect(area.right, box.right, box.bottom, area.top),
      CQV_FloatRect(area.left, area.right, box.bottom, area.bottom),
  };
  const bool wanted[4] = {box.left < area.left, area.left < box.right && area.top < box.top,
                          box.bottom < area.top && area.right < box.right, box.bottom < area.bottom};
  for (int32_t side = 0; side < 4; ++side) {
    if (!wanted[side]) continue;
    CQV_FloatRect band = bands[side];
    band.Intersect(box);
    if (!(band.left < band.right && band.bottom < band.top)) continue;
    CQV_PathData& piece = results[count];
    piece.SetPointCount(0);
    if (!ClipFiguresToBand(segments, band, piece)) return false;
    if (piece.GetPointCount() > 0) ++count;
  }
  return true;
}
