// The stroke generator: turns one figure (a polyline, open or closed) into the polygon of its
// stroke with caps and joins, read back vertex by vertex.
#pragma once

#include <cstdint>

#include "core/graphics/raster/distance_vertex_list.h"

struct CQV_StrokePoint {
  float x;
  float y;
};

class CQV_Stroker {
 public:
  enum LineCap : int32_t { kCapButt = 0, kCapSquare = 1, kCapRound = 2 };
  // Any other join value behaves as bevel.
  enum LineJoin : int32_t {
    kJoinMiter = 0,
    kJoinMiterRevert = 1,
    kJoinRound = 2,
    kJoinBevel = 3,
    kJoinMiterRound = 4
  };
  enum InnerJoin : int32_t { kInnerBevel = 0, kInnerMiter = 1, kInnerJag = 2, kInnerRound = 3 };

  CQV_Stroker() = default;

  void SetHalfWidth(float w) { m_HalfWidth = w; }
  void SetMiterLimit(float limit) { m_MiterLimit = limit; }
  void SetInnerMiterLimit(float limit) { m_InnerMiterLimit = limit; }
  void SetApproximationScale(float scale) { m_ApproxScale = scale; }
  void SetLineCap(int32_t cap) { m_LineCap = cap; }
  void SetLineJoin(int32_t join) { m_LineJoin = join; }
  void SetInnerJoin(int32_t join) { m_InnerJoin = join; }

  void RemoveAll();
  void AddVertex(float x, float y, uint32_t cmd);
  void Rewind(uint32_t pathId);
  uint32_t NextVertex(float* x, float* y);

 private:
  enum Status {
    kInitial,
    kReady,
    kCap1,
    kCap2,
    kOutline1,
    kCloseFirst,
    kOutline2,
    kOutVertices,
    kEndPoly1,
    kEndPoly2,
    kStop
  };

  void Add(float x, float y) { m_Out.Add({x, y}); }
  void CalcCap(const CQV_DistanceVertex& v0, const CQV_DistanceVertex& v1, float len);
  void CalcJoin(const CQV_DistanceVertex& v0, const CQV_DistanceVertex& v1, const CQV_DistanceVertex& v2,
                float len1, float len2);
  void CalcMiter(const CQV_DistanceVertex& v0, const CQV_DistanceVertex& v1, const CQV_DistanceVertex& v2,
                 float dx1, float dy1, float dx2, float dy2, int32_t join, float limit);
  void CalcArc(float x, float y, float dx1, float dy1, float dx2, float dy2);
  float ArcStep() const;

  CQV_DistanceVertexList m_Source;
  CQV_PointBlockList<CQV_StrokePoint> m_Out;
  float m_HalfWidth = 0.5f;
  float m_MiterLimit = 4.0f;
  float m_InnerMiterLimit = 1.01f;
  float m_ApproxScale = 1.0f;
  int32_t m_LineCap = kCapButt;
  int32_t m_LineJoin = kJoinMiter;
  int32_t m_InnerJoin = kInnerMiter;
  bool m_bClosed = false;
  Status m_Status = kInitial;
  Status m_PrevStatus = kInitial;
  uint32_t m_SourceIndex = 0;
  uint32_t m_OutIndex = 0;
};
