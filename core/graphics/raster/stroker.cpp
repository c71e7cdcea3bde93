#include "core/graphics/raster/stroker.h"

#include <cmath>

namespace {
constexpr float kPi = 3.14159265358979323846f;
constexpr float kIntersectionEpsilon = 1e-30f;
constexpr float kSmallestArcStep = 1e-8f;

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

void CQV_Stroker::RemoveAll() {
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

void CQV_Stroker::CalcArc(float x, float y, float dx1, float dy1, float dx2, float dy2) {
  const float w = std::fabs(m_HalfWidth);
  const float a1 = std::atan2(dy1, dx1);
  float diff = a1 - std::atan2(dy2, dx2);
  if (diff > kPi) diff -= 2 * kPi;
  if (diff <= -kPi) diff += 2 * kPi;
  const float da = ArcStep();
  Add(x + dx1, y + dy1);
  if (da >= kSmallestArcStep) {
    if (diff > 0) {
      const float end = a1 - diff + da / 4;
      for (float a = a1 - da; a > end; a -= da) Add(x + std::cos(a) * w, y + std::sin(a) * w);
    } else {
      const float end = a1 - diff - da / 4;
      for (float a = a1 + da; a < end; a += da) Add(x + std::cos(a) * w, y + std::sin(a) * w);
    }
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
  if (da >= kSmallestArcStep) {
    const float a1 = std::atan2(dy1, -dx1);
    const float end = a1 + kPi - da / 4;
    const float r = std::fabs(w);
    for (float a = a1 + da; a < end; a += da) Add(v0.x + std::cos(a) * r, v0.y + std::sin(a) * r);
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
