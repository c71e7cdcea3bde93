// The stroke generator: turns one figure (a polyline, open or closed) into the polygon of its
// stroke with caps and joins, read back vertex by vertex.
#pragma once

#include <cstdint>

#include "core/graphics/raster/distance_vertex_list.h"
#include "core/graphics/raster/stroke_visibility.h"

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
  // With a visibility, a round cap or join of many points whose arc cannot make a difference
  // inside the box (it lies wholly outside it, or the box lies wholly inside its circle) is drawn
  // as the polygon round the arc instead: four points however wide the pen. The object stays the
  // caller's.
  //
  // An open straight figure (two points) whose stroke holds the whole box adds one full cover of
  // the same sign there whatever its shape, and every other straight figure adds cover of that
  // sign only; under the non-zero rule the box is covered once one such figure is drawn, unless
  // other figures take cover away, and they can take at most half their outline's points. So
  // past the first such figure, and past what the others could take away, they are counted
  // instead of drawn, and FinishVertex draws the ones still owed as quadrilaterals round the box.
  void SetVisibility(const CQV_StrokeVisibility* visibility);

  void RemoveAll();
  void AddVertex(float x, float y, uint32_t cmd);
  void Rewind(uint32_t pathId);
  uint32_t NextVertex(float* x, float* y);
  // After the last figure: the outlines still owed round the box (see SetVisibility), then 0.
  uint32_t FinishVertex(float* x, float* y);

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
  bool HoldsBox() const;
  void SettleFigure();
  void CalcCap(const CQV_DistanceVertex& v0, const CQV_DistanceVertex& v1, float len);
  void CalcJoin(const CQV_DistanceVertex& v0, const CQV_DistanceVertex& v1, const CQV_DistanceVertex& v2,
                float len1, float len2);
  void CalcMiter(const CQV_DistanceVertex& v0, const CQV_DistanceVertex& v1, const CQV_DistanceVertex& v2,
                 float dx1, float dy1, float dx2, float dy2, int32_t join, float limit);
  void CalcArc(float x, float y, float dx1, float dy1, float dx2, float dy2);
  float ArcStep() const;
  // An arc point: its place, its angle and its index among m_Angles (-1 for the arc's start).
  struct ArcPoint {
    float x, y, angle;
    int32_t index;
  };
  void AddArcPoints(float x, float y, float r, float start, float step, float end, float px, float py);
  void AddArcRun(float x, float y, float r, const ArcPoint& from, const ArcPoint& to);
  bool AddArcShortcut(float x, float y, float r, float start, float sweep, float x0, float y0, float x1,
                      float y1);

  CQV_DistanceVertexList m_Source;
  CQV_PointBlockList<CQV_StrokePoint> m_Out;
  const CQV_StrokeVisibility* m_pVisibility = nullptr;
  // The angles of the arc being added, stepped as the arc loop steps them: the step is never
  // below about 6.9e-4 radians in single precision, so half a turn takes fewer than these.
  static constexpr uint32_t kMaxArcAngles = 4608;
  float m_Angles[kMaxArcAngles];
  uint32_t m_AngleCount = 0;
  // Figures holding the box: drawn, counted, and how many may be drawn in all (1 plus half the
  // points of every outline that is not of a straight figure).
  uint64_t m_HoldingDrawn = 0;
  uint64_t m_HoldingOwed = 0;
  double m_HoldingAllowance = 1;
  uint64_t m_FigureVertices = 0;
  bool m_bFigureStraight = true;
  bool m_bSurround = false;
  float m_Surround[8] = {};
  uint32_t m_SurroundVertex = 0;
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
