// Vector shapes as flat arrays of points, each with a type and a close flag, and the stroke
// parameters that travel beside them. Figures, lines and cubic Bezier segments are all encoded
// in the point flags.
#pragma once

#include <cstdint>

#include "core/runtime/engine_object.h"
#include "core/runtime/geometry.h"

// (flags & kPathTypeMask) is the point type; three Bezier points form one cubic segment (two
// control points, then the end point). kPathCloseFigure closes the figure after the point.
constexpr uint32_t kPathCloseFigure = 1;
constexpr uint32_t kPathLineTo = 2;
constexpr uint32_t kPathBezierTo = 4;
constexpr uint32_t kPathMoveTo = 6;
constexpr uint32_t kPathTypeMask = 6;

struct CQV_PathPoint {
  float m_PointX;
  float m_PointY;
  uint32_t m_Flag;

  uint32_t Type() const { return m_Flag & kPathTypeMask; }
  bool SameAs(const CQV_PathPoint& other) const {
    return m_PointX == other.m_PointX && m_PointY == other.m_PointY;
  }
};

class CQV_PathData : public CQV_Object {
 public:
  CQV_PathData() : m_PointCount(0), m_AllocCount(0), m_pPoints(nullptr) {}
  // The copy gets its own points (none when they cannot be allocated).
  CQV_PathData(const CQV_PathData& other);
  CQV_PathData& operator=(const CQV_PathData&) = delete;
  ~CQV_PathData();

  int32_t GetPointCount() const { return m_PointCount; }
  const CQV_PathPoint* GetPoints() const { return m_pPoints; }
  CQV_PathPoint* GetWritablePoints() { return m_pPoints; }

  // Growing drops the old points and leaves the new ones uninitialised; on failure the path is
  // empty.
  bool SetPointCount(int32_t count);
  // Keeps the points; exactly count points of room, no headroom.
  bool AllocPointCount(int32_t count);
  bool AddPointCount(int32_t count);
  void TrimPoints(int32_t count) {
    if (m_PointCount > count) m_PointCount = count;
  }
  void SetPoint(int32_t index, float x, float y, uint32_t flags) {
    m_pPoints[index].m_PointX = x;
    m_pPoints[index].m_PointY = y;
    m_pPoints[index].m_Flag = flags;
  }
  bool Append(const CQV_PathData* other, const CQV_Matrix* matrix);
  bool AppendRect(float x1, float y1, float x2, float y2);
  bool Copy(const CQV_PathData& other);
  void Transform(const CQV_Matrix* matrix);

  // All zero for an empty path; control points count.
  CQV_FloatRect GetBoundingBox() const;
  // Widened by lineWidth for caps and joins; inverted (100000, -100000, 100000, -100000) for an
  // empty path.
  CQV_FloatRect GetStrokedBoundingBox(float lineWidth, float miterLimit) const;

  // An axis-aligned rectangle of 4 closed or 5 points.
  bool IsRect() const;
  // Under a matrix a 4-point figure needs no close bit.
  bool IsRect(const CQV_Matrix* matrix, CQV_FloatRect* rect) const;
  // Also accepts extra points along the edges.
  bool IsRectWithCollinearPoints(const CQV_Matrix* matrix, CQV_FloatRect* rect) const;

  // When every point lies on one straight line: the spanning segment.
  bool GetLinePath(CQV_PathData& result) const;
  // Appends the parts that enclose no area as segments or retraced figures; thin is set to 1
  // when they are to be drawn with reduced alpha. With adjust, the triangle case is snapped to
  // pixel centres in device space and the matrix becomes the identity.
  bool GetZeroAreaPath(CQV_PathData& result, CQV_Matrix* matrix, int32_t& thin, bool adjust) const;

  int32_t m_PointCount;
  int32_t m_AllocCount;
  CQV_PathPoint* m_pPoints;
};

class CQV_GraphStateData : public CQV_Object {
 public:
  enum LineCap : int32_t { LineCapButt = 0, LineCapRound = 1, LineCapSquare = 2 };
  enum LineJoin : int32_t { LineJoinMiter = 0, LineJoinRound = 1, LineJoinBevel = 2 };

  CQV_GraphStateData();
  CQV_GraphStateData(const CQV_GraphStateData& other);
  CQV_GraphStateData& operator=(const CQV_GraphStateData&) = delete;
  ~CQV_GraphStateData();

  void Copy(const CQV_GraphStateData& other);
  // Uninitialised lengths; none for 0.
  void SetDashCount(int32_t count);

  int32_t m_LineCap;
  int32_t m_DashCount;
  float* m_pDashArray;
  float m_DashPhase;
  int32_t m_LineJoin;
  float m_MiterLimit;
  float m_LineWidth;  // 0: the thinnest line the device can draw
};
