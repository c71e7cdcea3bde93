// Flattens one cubic Bezier segment into points by recursive subdivision: the start point and
// the end point with mark 0, every point generated in between with mark 0x80.
#pragma once

#include <cstdint>

#include "core/graphics/raster/vertex_storage.h"

struct CQV_CurvePoint {
  float x;
  float y;
  uint32_t mark;
};

class CQV_CurveFlattener {
 public:
  CQV_CurveFlattener(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4);

  void Start(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4);
  uint32_t GetPointCount() const { return m_Points.GetSize(); }
  const CQV_CurvePoint& GetPoint(uint32_t index) const { return m_Points[index]; }
  // Reads the points in order; kPathCmdStop after the last. Commands are the mark or-ed with
  // move-to for the first point and line-to for the others.
  void Rewind() { m_ReadIndex = 0; }
  uint32_t NextVertex(float* x, float* y);
  void Release() { m_Points.FreeAll(); }

 private:
  void Subdivide(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                 uint32_t level);
  void AddPoint(float x, float y, uint32_t mark) { m_Points.Add({x, y, mark}); }

  float m_DistanceToleranceSquare = 0.25f;
  float m_DistanceToleranceManhattan = 4.0f;
  CQV_PointBlockList<CQV_CurvePoint> m_Points;
  uint32_t m_ReadIndex = 0;
};
