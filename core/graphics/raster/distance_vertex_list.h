// The input list of the stroke and dash generators: points with the distance to the next one.
// Points closer than 1e-14 to their predecessor merge into it, so no segment has zero length.
#pragma once

#include <cmath>

#include "core/graphics/raster/vertex_storage.h"

struct CQV_DistanceVertex {
  float x;
  float y;
  float dist;  // to the next point (to the first one for the last point of a closed list)
};

constexpr float kVertexDistanceEpsilon = 1e-14f;

inline float VertexDistance(float x1, float y1, float x2, float y2) {
  const float dx = x2 - x1, dy = y2 - y1;
  return std::sqrt(dx * dx + dy * dy);
}

class CQV_DistanceVertexList : public CQV_PointBlockList<CQV_DistanceVertex> {
 public:
  void AddPoint(float x, float y) {
    if (GetSize()) {
      CQV_DistanceVertex& last = Last();
      last.dist = VertexDistance(last.x, last.y, x, y);
      // NaN distances are not above the epsilon either: such a point replaces its predecessor.
      if (!(last.dist > kVertexDistanceEpsilon)) {
        last = {x, y, 0};
        return;
      }
    }
    Add({x, y, 0});
  }
  // A move-to replaces the last point (or starts the list).
  void ReplaceLast(float x, float y) {
    if (GetSize())
      Last() = {x, y, 0};
    else
      Add({x, y, 0});
  }
  void Close(bool closed) {
    if (!closed || GetSize() < 2) return;
    const CQV_DistanceVertex first = (*this)[0];
    while (GetSize() > 1) {
      CQV_DistanceVertex& last = Last();
      last.dist = VertexDistance(last.x, last.y, first.x, first.y);
      if (last.dist > kVertexDistanceEpsilon) break;
      RemoveLast();
    }
  }
};
