/*
 * Walks a stored figure and a dash pattern together and returns a vertex where a pattern entry or
 * a segment ends. Vertices are collected first; the next Rewind or NextVertex closes and shortens
 * the list. The position in the pattern, an entry index plus the length already used of that
 * entry, is shared by the start offset, the walk and the skips over hidden stretches. Even entries
 * are dashes, ended by a line-to, and odd ones are gaps, ended by a move-to.
 */
#include "core/graphics/raster/dasher.h"

#include <cmath>

void CQV_Dasher::RemoveAllDashes() {
  m_TotalDashLength = 0;
  m_NumDashes = 0;
  m_CurrDashStart = 0;
  m_CurrDash = 0;
}

void CQV_Dasher::AddDash(float dashLength, float gapLength) {
  // Entries come in pairs and the capacity is even, so one check covers both writes.
  if (m_NumDashes >= kMaxDashes) return;
  m_TotalDashLength += dashLength + gapLength;
  m_Dashes[m_NumDashes++] = dashLength;
  m_Dashes[m_NumDashes++] = gapLength;
}

void CQV_Dasher::DashStart(float distance) {
  m_DashStart = distance;
  // NextVertex places a start of zero or more afresh for each figure. A negative one is placed
  // only here, so the dashes must be added before, and later figures carry the pattern on.
  CalcDashStart(std::fabs(distance));
}

void CQV_Dasher::CalcDashStart(float distance) {
  m_CurrDash = 0;
  m_CurrDashStart = 0;
  // Whole patterns are taken off first, so that a huge start does not walk dash by dash; a
  // pattern without a positive finite length has no position to start at.
  if (!(m_TotalDashLength > 0) || !std::isfinite(m_TotalDashLength) || !std::isfinite(distance)) return;
  // With a dash of 3 and a gap of 2, a distance of 14 becomes 4, which the loop below places 1
  // into the gap.
  if (distance > m_TotalDashLength)
    distance = float(double(distance) - std::trunc(double(distance) / m_TotalDashLength) * m_TotalDashLength);
  uint32_t steps = 0;
  while (distance > 0 && m_NumDashes && steps++ <= kMaxDashes) {
    if (distance > m_Dashes[m_CurrDash]) {
      distance -= m_Dashes[m_CurrDash];
      ++m_CurrDash;
      m_CurrDashStart = 0;
      if (m_CurrDash >= m_NumDashes) m_CurrDash = 0;
    } else {
      m_CurrDashStart = distance;
      distance = 0;
    }
  }
}

// Moves the position in the pattern on by length, as walking that far along the figure would.
void CQV_Dasher::AdvancePattern(float length) {
  // Measured from the pattern's start: 0.5 into the gap of a 3-2 pattern, a length of 6 gives 9.5,
  // which lands 1.5 into the gap.
  double offset = double(m_CurrDashStart) + length;
  for (uint32_t i = 0; i < m_CurrDash; ++i) offset += m_Dashes[i];
  CalcDashStart(float(offset));
}

void CQV_Dasher::RemoveAll() {
  m_Status = kInitial;
  m_Source.RemoveAll();
  m_bClosed = false;
}

void CQV_Dasher::AddVertex(float x, float y, uint32_t cmd) {
  m_Status = kInitial;
  if ((cmd & 0x7F) == kPathCmdMoveTo)
    m_Source.ReplaceLast(x, y);
  else if (IsVertexCommand(cmd))
    m_Source.AddPoint(x, y);
  else if (IsEndPolyCommand(cmd))
    m_bClosed = (cmd & kPathFlagClose) != 0;
}

void CQV_Dasher::ShortenPath() {
  float s = m_Shorten;
  if (!(s > 0) || m_Source.GetSize() < 2) return;
  // The second-to-last point holds the length of the last segment. With segments of 10 and 4 and 6
  // to cut, the 4 is dropped and the remaining 2 leaves the end at 0.8 of the first.
  uint32_t n = m_Source.GetSize() - 2;
  while (n) {
    const float d = m_Source[n].dist;
    if (d > s) break;
    m_Source.RemoveLast();
    s -= d;
    --n;
  }
  if (m_Source.GetSize() < 2) {
    m_Source.RemoveAll();
    return;
  }
  n = m_Source.GetSize() - 1;
  CQV_DistanceVertex& prev = m_Source[n - 1];
  CQV_DistanceVertex& last = m_Source[n];
  const float d = (prev.dist - s) / prev.dist;
  last.x = prev.x + (last.x - prev.x) * d;
  last.y = prev.y + (last.y - prev.y) * d;
  prev.dist = VertexDistance(prev.x, prev.y, last.x, last.y);
  if (!(prev.dist > kVertexDistanceEpsilon)) m_Source.RemoveLast();
  m_Source.Close(m_bClosed);
}

void CQV_Dasher::Rewind(uint32_t) {
  // Shortening changes the stored list, so a repeated rewind must not cut it again.
  if (m_Status == kInitial) {
    m_Source.Close(m_bClosed);
    ShortenPath();
  }
  m_Status = kReady;
  m_SourceIndex = 0;
}

uint32_t CQV_Dasher::NextVertex(float* x, float* y) {
  if (m_Status == kInitial) Rewind(0);
  const uint32_t size = m_Source.GetSize();
  if (m_Status == kReady) {
    m_OutputCount = 0;
    m_bLimitReached = false;
    if (m_NumDashes < 2 || size < 2) {
      m_Status = kStop;
      return kPathCmdStop;
    }
    m_Status = kPolyline;
    m_SourceIndex = 1;
    m_CurrRest = m_Source[0].dist;
    *x = m_Source[0].x;
    *y = m_Source[0].y;
    if (m_DashStart >= 0) CalcDashStart(m_DashStart);
    return kPathCmdMoveTo;
  }
  if (m_Status != kPolyline) return kPathCmdStop;
  if (++m_OutputCount > kMaxOutputVertices) {
    m_bLimitReached = true;
    m_Status = kStop;
    return kPathCmdStop;
  }
  const CQV_DistanceVertex& v1 = m_Source[m_SourceIndex - 1];
  // For a closed figure the index may equal size; that is the closing segment, back to the first
  // point.
  const CQV_DistanceVertex& v2 = m_Source[m_SourceIndex >= size ? 0 : m_SourceIndex];
  if (m_pVisibility && m_TotalDashLength > 0) {
    // m_CurrRest is what is left of the segment, so the current position is found backwards from
    // its end.
    const float fromX = v2.x - (v2.x - v1.x) * m_CurrRest / v1.dist;
    const float fromY = v2.y - (v2.y - v1.y) * m_CurrRest / v1.dist;
    const float entry = m_pVisibility->SegmentEntry(fromX, fromY, v2.x, v2.y, m_VisibleMargin);
    if (!(entry >= 0)) {
      // Nothing of the rest of this segment shows: on to its end, where a dash that is on
      // carries on from a move-to.
      AdvancePattern(m_CurrRest);
      *x = v2.x;
      *y = v2.y;
      ++m_SourceIndex;
      m_CurrRest = v2.dist;
      // A closed figure has size segments, an open one size - 1. This vertex still goes out; the
      // next call stops.
      if (m_bClosed ? m_SourceIndex > size : m_SourceIndex >= size) m_Status = kStop;
      return kPathCmdMoveTo;
    }
    // Far outside and coming in: on to where it enters. Only a jump of more than a whole
    // pattern is taken, so that the position always moves on.
    const float skip = entry * m_CurrRest;
    if (skip > m_TotalDashLength && skip < m_CurrRest) {
      AdvancePattern(skip);
      m_CurrRest -= skip;
      *x = v2.x - (v2.x - v1.x) * m_CurrRest / v1.dist;
      *y = v2.y - (v2.y - v1.y) * m_CurrRest / v1.dist;
      return kPathCmdMoveTo;
    }
  }
  const float dashRest = m_Dashes[m_CurrDash] - m_CurrDashStart;
  // Taken from the entry being finished, before the index moves on.
  const uint32_t cmd = (m_CurrDash & 1) ? kPathCmdMoveTo : kPathCmdLineTo;
  if (m_CurrRest > dashRest) {
    m_CurrRest -= dashRest;
    if (++m_CurrDash >= m_NumDashes) m_CurrDash = 0;
    m_CurrDashStart = 0;
    *x = v2.x - (v2.x - v1.x) * m_CurrRest / v1.dist;
    *y = v2.y - (v2.y - v1.y) * m_CurrRest / v1.dist;
  } else {
    // The entry runs on into the next segment, so a dash bends round the corner.
    m_CurrDashStart += m_CurrRest;
    *x = v2.x;
    *y = v2.y;
    ++m_SourceIndex;
    m_CurrRest = v2.dist;
    if (m_bClosed ? m_SourceIndex > size : m_SourceIndex >= size) m_Status = kStop;
  }
  return cmd;
}
