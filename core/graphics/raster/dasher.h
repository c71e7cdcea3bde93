// The dash generator: cuts one figure into dashes, returned as move-to / line-to vertices.
#pragma once

#include <cstdint>

#include "core/graphics/raster/distance_vertex_list.h"
#include "core/graphics/raster/stroke_visibility.h"

class CQV_Dasher {
 public:
  // At most 16 dash-gap pairs; further pairs are ignored.
  static constexpr uint32_t kMaxDashes = 32;
  // One figure yields at most this many vertices; a pattern far finer than its figure (such as
  // a total length near zero) stops there, and LimitReached tells so.
  static constexpr uint32_t kMaxOutputVertices = 1u << 22;

  CQV_Dasher() = default;

  void RemoveAllDashes();
  void AddDash(float dashLength, float gapLength);
  void DashStart(float distance);
  void Shorten(float length) { m_Shorten = length; }
  // Dashes that cannot reach into the box need not be produced: where the rest of a segment stays
  // farther than margin (what the pen adds round a dash, caps and joins included) from it, or
  // until it comes that near, the pattern is advanced over that length without output, so a fine
  // pattern along a long line far outside the device costs nothing while the dashes inside keep
  // their places. The visibility object stays the caller's.
  void SetVisibility(const CQV_StrokeVisibility* visibility, float margin) {
    m_pVisibility = visibility;
    m_VisibleMargin = margin;
  }
  void RemoveAll();
  void AddVertex(float x, float y, uint32_t cmd);
  void Rewind(uint32_t pathId);
  uint32_t NextVertex(float* x, float* y);
  bool LimitReached() const { return m_bLimitReached; }

 private:
  enum Status { kInitial, kReady, kPolyline, kStop };

  void CalcDashStart(float distance);
  void AdvancePattern(float length);
  void ShortenPath();

  float m_Dashes[kMaxDashes] = {};
  float m_TotalDashLength = 0;
  uint32_t m_NumDashes = 0;
  float m_DashStart = 0;
  float m_Shorten = 0;
  float m_CurrDashStart = 0;
  uint32_t m_CurrDash = 0;
  float m_CurrRest = 0;
  CQV_DistanceVertexList m_Source;
  uint32_t m_SourceIndex = 0;
  uint32_t m_OutputCount = 0;
  bool m_bClosed = false;
  bool m_bLimitReached = false;
  const CQV_StrokeVisibility* m_pVisibility = nullptr;
  float m_VisibleMargin = 0;
  Status m_Status = kInitial;
};
