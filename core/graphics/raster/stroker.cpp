#include "core/graphics/raster/stroker.h"

#include <cmath>

namespace {
constexpr float kPi = 3.14159265358979323846f;
constexpr float kIntersectionEpsilon = 1e-30f;
constexpr float kSmallestArcStep = 1e-8f;
// Arcs of fewer points are drawn as they are, whatever the box.
constexpr float kShortcutArcSteps = 8;
// Runs of this many points or fewer are drawn as they are rather than halved again.
constexpr int32_t kShortestArcRun = 8;

float CrossProduct(float x1, float y1, float x2, float y2, float x, float y) {
  return (x - x2) * (y2 - y1) - (y - y2) * (x2 - x1);
}

bool Intersect(float ax, float ay, float bx, float by, float cx, float cy, float dx, float dy, float* x,
               float* y) {
  const float num = (ay - cy) * (dx - cx) - (ax - cx) * (dy - cy);
  const float den = (bx - ax) * (dy - cy) - (by - ay) * (dx - cx);
  if (!(std::fabs(den) >= kIntersectionEpsilon)) return false;
  const float r = num / den;
  *x = ax + r * (bx - ax);
  *y = ay + r * (by - ay);
  return true;
}
}  // namespace

void CQV_Stroker::SetVisibility(const CQV_StrokeVisibility* visibility) {
  m_pVisibility = visibility;
  m_bSurround = visibility && visibility->Surround(m_Surround);
  m_HoldingDrawn = m_HoldingOwed = m_FigureVertices = 0;
  m_HoldingAllowance = 1;
  m_bFigureStraight = true;
  m_SurroundVertex = 0;
}

// The figure just generated: when it was not a straight one its outline may take cover away.
void CQV_Stroker::SettleFigure() {
  if (!m_bFigureStraight) m_HoldingAllowance += double(m_FigureVertices / 2 + 1);
  m_FigureVertices = 0;
  m_bFigureStraight = true;
}

// The current figure is open and straight, and its stroke holds the whole box: a round cap's
// chords stay outside r cos(da) of its end, a square one runs on a half width.
bool CQV_Stroker::HoldsBox() const {
  if (!m_pVisibility || !m_bSurround || m_bClosed || m_Source.GetSize() != 2) return false;
  const CQV_DistanceVertex& a = m_Source[0];
  const CQV_DistanceVertex& b = m_Source[1];
  const float w = std::fabs(m_HalfWidth), da = ArcStep();
  if (m_LineCap == kCapRound && da >= kSmallestArcStep)
    return m_pVisibility->BandHoldsBox(a.x, a.y, b.x, b.y, w * std::cos(da) * 0.999f, 0, true);
  return m_pVisibility->BandHoldsBox(a.x, a.y, b.x, b.y, w * 0.999f, m_LineCap == kCapSquare ? w * 0.999f : 0,
                                     false);
}

uint32_t CQV_Stroker::FinishVertex(float* x, float* y) {
  SettleFigure();
  while (m_HoldingOwed > 0 && double(m_HoldingDrawn) < m_HoldingAllowance) {
    if (m_SurroundVertex == 4) {
      m_SurroundVertex = 0;
      --m_HoldingOwed;
      ++m_HoldingDrawn;
      return kPathCmdEndPoly | kPathFlagClose;
    }
    // The same turning sense as a straight figure's outline, which follows the half width's sign.
    const uint32_t i = m_HalfWidth < 0 ? 3 - m_SurroundVertex : m_SurroundVertex;
    *x = m_Surround[2 * i];
    *y = m_Surround[2 * i + 1];
    return m_SurroundVertex++ == 0 ? kPathCmdMoveTo : kPathCmdLineTo;
  }
  return kPathCmdStop;
}

void CQV_Stroker::RemoveAll() {
  SettleFigure();
  m_Source.RemoveAll();
  m_bClosed = false;
  m_Status = kInitial;
}

void CQV_Stroker::AddVertex(float x, float y, uint32_t cmd) {
  m_Status = kInitial;
  if ((cmd & 0x7F) == kPathCmdMoveTo)
    m_Source.ReplaceLast(x, y);
  else if (IsVertexCommand(cmd))
    m_Source.AddPoint(x, y);
  else if (IsEndPolyCommand(cmd))
    m_bClosed = (cmd & kPathFlagClose) != 0;
}

void CQV_Stroker::Rewind(uint32_t) {
  if (m_Status == kInitial) {
    m_Source.Close(m_bClosed);
    if (m_Source.GetSize() < 3) m_bClosed = false;
  }
  m_Status = kReady;
  m_SourceIndex = 0;
  m_OutIndex = 0;
}

// The angle between arc points: a chord never strays more than 1/8 pixel from the circle.
// Computed in single precision, so for any width it is at least about 7e-4 radians.
float CQV_Stroker::ArcStep() const {
  const float w = std::fabs(m_HalfWidth);
  return 2.0f * std::acos(w / (w + 0.125f / m_ApproxScale));
}

// The arc about (x, y) of radius r from angle start through sweep, between its end points (x0, y0)
// and (x1, y1) (added by the caller), replaced by the two points where the tangents at its ends
// and its middle meet, when that cannot change a pixel: the two outlines differ only between the
// arc and those tangents, which is inside the hull of the four points and outside the circle the
// arc's chords stay outside of.
bool CQV_Stroker::AddArcShortcut(float x, float y, float r, float start, float sweep, float x0, float y0,
                                 float x1, float y1) {
  const float da = ArcStep();
  if (!m_pVisibility || !(da >= kSmallestArcStep) || !(std::fabs(sweep) > da * kShortcutArcSteps))
    return false;
  // A little beyond the tangents, so that rounded arc points stay inside.
  const double reach = double(r) / std::cos(double(sweep) / 4) * 1.001;
  const double a1 = double(start) + double(sweep) / 4, a2 = double(start) + double(sweep) * 3 / 4;
  const float t1x = float(x + reach * std::cos(a1)), t1y = float(y + reach * std::sin(a1));
  const float t2x = float(x + reach * std::cos(a2)), t2y = float(y + reach * std::sin(a2));
  const float hull[8] = {x0, y0, t1x, t1y, t2x, t2y, x1, y1};
  // Chords of at most 1.25 steps keep their middles at least r cos(da) from the centre.
  if (!m_pVisibility->HullMisses(hull, 4, 0) && !m_pVisibility->DiscHoldsBox(x, y, r * std::cos(da) * 0.999f))
    return false;
  Add(t1x, t1y);
  Add(t2x, t2y);
  return true;
}

// The points of an arc about (x, y) of radius r at start + step, start + 2 step, ... while before
// end, after the point (px, py) at start. With a visibility, a run of points whose part of the arc
// cannot reach the box is replaced by the meeting point of the tangents at its ends (AddArcRun);
// the angles are stepped exactly as without, so the points that do show are those of the whole
// arc.
void CQV_Stroker::AddArcPoints(float x, float y, float r, float start, float step, float end, float px,
                               float py) {
  auto before = [step, end](float a) { return step < 0 ? a > end : a < end; };
  m_AngleCount = 0;
  bool listed = m_pVisibility != nullptr;
  for (float a = start + step; listed && before(a); a += step) {
    listed = m_AngleCount < kMaxArcAngles;
    if (listed) m_Angles[m_AngleCount++] = a;
  }
  if (!listed || m_AngleCount < 2) {
    for (float a = start + step; before(a); a += step) Add(x + std::cos(a) * r, y + std::sin(a) * r);
    return;
  }
  const uint32_t last = m_AngleCount - 1;
  const float angle = m_Angles[last];
  AddArcRun(x, y, r, {px, py, start, -1},
            {x + std::cos(angle) * r, y + std::sin(angle) * r, angle, int32_t(last)});
}

// Adds the arc points after from up to and including to. When the arc between them spans at most
// an eighth of a turn and the triangle of the two points and their tangents' meeting point misses
// the box, the points between cannot change a pixel (they lie inside that triangle) and the
// meeting point stands for them; otherwise the run is halved.
void CQV_Stroker::AddArcRun(float x, float y, float r, const ArcPoint& from, const ArcPoint& to) {
  if (to.index - from.index <= kShortestArcRun) {
    for (int32_t i = from.index + 1; i < to.index; ++i) {
      const float a = m_Angles[i];
      Add(x + std::cos(a) * r, y + std::sin(a) * r);
    }
    Add(to.x, to.y);
    return;
  }
  const double half = (double(to.angle) - from.angle) / 2;
  if (std::fabs(half) <= kPi / 8) {
    // A little beyond the meeting point, so that rounded arc points stay inside.
    const double reach = double(r) / std::cos(half) * 1.001, mid = double(from.angle) + half;
    const float tx = float(x + reach * std::cos(mid)), ty = float(y + reach * std::sin(mid));
    const float triangle[6] = {from.x, from.y, tx, ty, to.x, to.y};
    if (m_pVisibility->HullMisses(triangle, 3, 0)) {
      Add(tx, ty);
      Add(to.x, to.y);
      return;
    }
  }
  const int32_t middle = from.index + (to.index - from.index) / 2;
  const float a = m_Angles[middle];
  const ArcPoint split = {x + std::cos(a) * r, y + std::sin(a) * r, a, middle};
  AddArcRun(x, y, r, from, split);
  AddArcRun(x, y, r, split, to);
}

void CQV_Stroker::CalcArc(float x, float y, float dx1, float dy1, float dx2, float dy2) {
  const float w = std::fabs(m_HalfWidth);
  const float a1 = std::atan2(dy1, dx1);
  float diff = a1 - std::atan2(dy2, dx2);
  if (diff > kPi) diff -= 2 * kPi;
  if (diff <= -kPi) diff += 2 * kPi;
  const float da = ArcStep();
  Add(x + dx1, y + dy1);
  if (!AddArcShortcut(x, y, w, a1, -diff, x + dx1, y + dy1, x + dx2, y + dy2) && da >= kSmallestArcStep) {
    if (diff > 0)
      AddArcPoints(x, y, w, a1, -da, a1 - diff + da / 4, x + dx1, y + dy1);
    else
      AddArcPoints(x, y, w, a1, da, a1 - diff - da / 4, x + dx1, y + dy1);
  }
  Add(x + dx2, y + dy2);
}

void CQV_Stroker::CalcCap(const CQV_DistanceVertex& v0, const CQV_DistanceVertex& v1, float len) {
  const float w = m_HalfWidth;
  const float dx1 = (v1.y - v0.y) / len * w;
  const float dy1 = (v1.x - v0.x) / len * w;
  if (m_LineCap != kCapRound) {
    float dx2 = 0, dy2 = 0;
    if (m_LineCap == kCapSquare) {
      dx2 = dy1;
      dy2 = dx1;
    }
    Add(v0.x - dx1 - dx2, v0.y + dy1 - dy2);
    Add(v0.x + dx1 - dx2, v0.y - dy1 - dy2);
    return;
  }
  const float da = ArcStep();
  Add(v0.x - dx1, v0.y + dy1);
  if (!AddArcShortcut(v0.x, v0.y, std::fabs(w), std::atan2(dy1, -dx1), kPi, v0.x - dx1, v0.y + dy1,
                      v0.x + dx1, v0.y - dy1) &&
      da >= kSmallestArcStep) {
    const float a1 = std::atan2(dy1, -dx1);
    AddArcPoints(v0.x, v0.y, std::fabs(w), a1, da, a1 + kPi - da / 4, v0.x - dx1, v0.y + dy1);
  }
  Add(v0.x + dx1, v0.y - dy1);
}

// d1 = (dx1, -dy1) and d2 = (dx2, -dy2) are the offsets of the two segments at v1.
void CQV_Stroker::CalcMiter(const CQV_DistanceVertex& v0, const CQV_DistanceVertex& v1,
                            const CQV_DistanceVertex& v2, float dx1, float dy1, float dx2, float dy2,
                            int32_t join, float limit) {
  float xi = v1.x, yi = v1.y;
  bool exceeded = true;
  if (Intersect(v0.x + dx1, v0.y - dy1, v1.x + dx1, v1.y - dy1, v1.x + dx2, v1.y - dy2, v2.x + dx2,
                v2.y - dy2, &xi, &yi)) {
    if (VertexDistance(v1.x, v1.y, xi, yi) <= std::fabs(m_HalfWidth) * limit) {
      Add(xi, yi);
      exceeded = false;
    }
  } else {
    // Parallel offsets: when v0 and v2 lie on opposite sides of the perpendicular at v1 the
    // figure runs straight on and one point suffices; otherwise it turns back on itself.
    const float x2 = v1.x + dx1, y2 = v1.y - dy1;
    if ((CrossProduct(v0.x, v0.y, v1.x, v1.y, x2, y2) < 0) ==
        (CrossProduct(v1.x, v1.y, v2.x, v2.y, x2, y2) < 0)) {
      Add(v1.x + dx1, v1.y - dy1);
      exceeded = false;
    }
  }
  if (!exceeded) return;
  switch (join) {
    case kJoinMiterRevert:
      Add(v1.x + dx1, v1.y - dy1);
      Add(v1.x + dx2, v1.y - dy2);
      break;
    case kJoinMiterRound:
      CalcArc(v1.x, v1.y, dx1, -dy1, dx2, -dy2);
      break;
    default:
      Add(v1.x + dx1 + dy1 * limit, v1.y - dy1 + dx1 * limit);
      Add(v1.x + dx2 - dy2 * limit, v1.y - dy2 - dx2 * limit);
      break;
  }
}

void CQV_Stroker::CalcJoin(const CQV_DistanceVertex& v0, const CQV_DistanceVertex& v1,
                           const CQV_DistanceVertex& v2, float len1, float len2) {
  const float w = m_HalfWidth;
  const float dx1 = w * (v1.y - v0.y) / len1;
  const float dy1 = w * (v1.x - v0.x) / len1;
  const float dx2 = w * (v2.y - v1.y) / len2;
  const float dy2 = w * (v2.x - v1.x) / len2;
  const float cp = CrossProduct(v0.x, v0.y, v1.x, v1.y, v2.x, v2.y);
  if (cp != 0 && (cp > 0) == (w > 0)) {
    float limit = (len1 < len2 ? len1 : len2) / std::fabs(w);
    if (limit < m_InnerMiterLimit) limit = m_InnerMiterLimit;
    switch (m_InnerJoin) {
      case kInnerMiter:
        CalcMiter(v0, v1, v2, dx1, dy1, dx2, dy2, kJoinMiterRevert, limit);
        break;
      case kInnerJag:
      case kInnerRound: {
        const float d = (dx1 - dx2) * (dx1 - dx2) + (dy1 - dy2) * (dy1 - dy2);
        if (d < len1 * len1 && d < len2 * len2) {
          CalcMiter(v0, v1, v2, dx1, dy1, dx2, dy2, kJoinMiterRevert, limit);
        } else if (m_InnerJoin == kInnerJag) {
          Add(v1.x + dx1, v1.y - dy1);
          Add(v1.x, v1.y);
          Add(v1.x + dx2, v1.y - dy2);
        } else {
          Add(v1.x + dx1, v1.y - dy1);
          Add(v1.x, v1.y);
          CalcArc(v1.x, v1.y, dx2, -dy2, dx1, -dy1);
          Add(v1.x, v1.y);
          Add(v1.x + dx2, v1.y - dy2);
        }
        break;
      }
      default:
        Add(v1.x + dx1, v1.y - dy1);
        Add(v1.x + dx2, v1.y - dy2);
        break;
    }
    return;
  }
  switch (m_LineJoin) {
    case kJoinMiter:
    case kJoinMiterRevert:
    case kJoinMiterRound:
      CalcMiter(v0, v1, v2, dx1, dy1, dx2, dy2, m_LineJoin, m_MiterLimit);
      break;
    case kJoinRound:
      CalcArc(v1.x, v1.y, dx1, -dy1, dx2, -dy2);
      break;
    default:
      Add(v1.x + dx1, v1.y - dy1);
      Add(v1.x + dx2, v1.y - dy2);
      break;
  }
}

uint32_t CQV_Stroker::NextVertex(float* x, float* y) {
  uint32_t cmd = kPathCmdLineTo;
  if (m_Status == kInitial) Rewind(0);
  const uint32_t size = m_Source.GetSize();
  while (cmd != kPathCmdStop) {
    switch (m_Status) {
      case kInitial:
        Rewind(0);
        [[fallthrough]];
      case kReady:
        if (m_Source.GetSize() < 2u + (m_bClosed ? 1u : 0u)) {
          cmd = kPathCmdStop;
          break;
        }
        m_bFigureStraight = !m_bClosed && m_Source.GetSize() == 2;
        if (HoldsBox()) {
          if (double(m_HoldingDrawn) >= m_HoldingAllowance) {
            ++m_HoldingOwed;
            cmd = kPathCmdStop;
            break;
          }
          ++m_HoldingDrawn;
        }
        m_Status = m_bClosed ? kOutline1 : kCap1;
        cmd = kPathCmdMoveTo;
        m_SourceIndex = 0;
        m_OutIndex = 0;
        break;
      case kCap1:
        m_Out.RemoveAll();
        CalcCap(m_Source[0], m_Source[1], m_Source[0].dist);
        m_SourceIndex = 1;
        m_PrevStatus = kOutline1;
        m_Status = kOutVertices;
        m_OutIndex = 0;
        break;
      case kCap2:
        m_Out.RemoveAll();
        CalcCap(m_Source[size - 1], m_Source[size - 2], m_Source[size - 2].dist);
        m_PrevStatus = kOutline2;
        m_Status = kOutVertices;
        m_OutIndex = 0;
        break;
      case kOutline1: {
        if (m_bClosed) {
          if (m_SourceIndex >= size) {
            m_PrevStatus = kCloseFirst;
            m_Status = kEndPoly1;
            break;
          }
        } else if (m_SourceIndex >= size - 1) {
          m_Status = kCap2;
          break;
        }
        const CQV_DistanceVertex& prev = m_Source[(m_SourceIndex + size - 1) % size];
        const CQV_DistanceVertex& curr = m_Source[m_SourceIndex];
        const CQV_DistanceVertex& next = m_Source[(m_SourceIndex + 1) % size];
        m_Out.RemoveAll();
        CalcJoin(prev, curr, next, prev.dist, curr.dist);
        ++m_SourceIndex;
        m_PrevStatus = m_Status;
        m_Status = kOutVertices;
        m_OutIndex = 0;
        break;
      }
      case kCloseFirst:
        m_Status = kOutline2;
        cmd = kPathCmdMoveTo;
        [[fallthrough]];
      case kOutline2: {
        if (m_SourceIndex <= (m_bClosed ? 0u : 1u)) {
          m_Status = kEndPoly2;
          m_PrevStatus = kStop;
          break;
        }
        --m_SourceIndex;
        const CQV_DistanceVertex& prev = m_Source[(m_SourceIndex + size - 1) % size];
        const CQV_DistanceVertex& curr = m_Source[m_SourceIndex];
        const CQV_DistanceVertex& next = m_Source[(m_SourceIndex + 1) % size];
        m_Out.RemoveAll();
        CalcJoin(next, curr, prev, curr.dist, prev.dist);
        m_PrevStatus = m_Status;
        m_Status = kOutVertices;
        m_OutIndex = 0;
        break;
      }
      case kOutVertices:
        if (m_OutIndex >= m_Out.GetSize()) {
          m_Status = m_PrevStatus;
        } else {
          const CQV_StrokePoint& point = m_Out[m_OutIndex++];
          *x = point.x;
          *y = point.y;
          ++m_FigureVertices;
          return cmd;
        }
        break;
      case kEndPoly1:
        m_Status = m_PrevStatus;
        return kPathCmdEndPoly | kPathFlagClose | kPathFlagCcw;
      case kEndPoly2:
        m_Status = m_PrevStatus;
        return kPathCmdEndPoly | kPathFlagClose | kPathFlagCw;
      case kStop:
        cmd = kPathCmdStop;
        break;
    }
  }
  return cmd;
}
