// The path cutting: tolerances, cubic roots, and the pieces strokes and fills are cut into.
#include "redaction/clip_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

CQV_PathData Square(float left, float bottom, float side) {
  CQV_PathData path;
  path.AppendRect(left, bottom, left + side, bottom + side);
  return path;
}

// The area of a path's closed polygonal figures (shoelace), lines only.
float Area(const CQV_PathData& path) {
  float total = 0;
  const CQV_PathPoint* p = path.GetPoints();
  int32_t start = 0;
  for (int32_t i = 0; i < path.GetPointCount(); ++i) {
    const bool last = i + 1 == path.GetPointCount() || p[i + 1].Type() == kPathMoveTo;
    const CQV_PathPoint& next = last ? p[start] : p[i + 1];
    total += p[i].m_PointX * next.m_PointY - next.m_PointX * p[i].m_PointY;
    if (last) start = i + 1;
  }
  return std::fabs(total) / 2;
}

}  // namespace

TEST(ClipGeometryTest, SignAndCubicRoots) {
  EXPECT_EQ(Sign(1e-8f), 0);
  EXPECT_EQ(Sign(2e-7f), 1);
  EXPECT_EQ(Sign(-2e-7f), -1);
  float roots[3];
  ASSERT_EQ(SolveCubic(0, 0, 2, -4, roots), 1);
  EXPECT_FLOAT_EQ(roots[0], 2);
  ASSERT_EQ(SolveCubic(0, 1, 0, -1, roots), 2);
  EXPECT_FLOAT_EQ(roots[0], 1);
  EXPECT_FLOAT_EQ(roots[1], -1);
  ASSERT_EQ(SolveCubic(1, -6, 11, -6, roots), 3);
  EXPECT_NEAR(roots[0], 3, 1e-4);
  EXPECT_NEAR(roots[1], 2, 1e-4);
  EXPECT_NEAR(roots[2], 1, 1e-4);
  CQV_PathData path;
  ASSERT_TRUE(AddPathPoint(path, 1, 1, kPathMoveTo));
  ASSERT_TRUE(AddPathPoint(path, 1, 1, kPathLineTo));
  EXPECT_EQ(path.GetPointCount(), 1);
}

// A square of side 10: the pieces outside the area cover exactly the square less the area.
TEST(ClipGeometryTest, FillsAreCutIntoBandsAroundTheArea) {
  struct Case {
    CQV_FloatRect area;
    int32_t pieces;
    float kept;
  };
  const Case cases[] = {
      {CQV_FloatRect(5, 20, -5, 15), 1, 50},  // the right half
      {CQV_FloatRect(3, 7, 3, 7), 4, 84},     // the middle
      {CQV_FloatRect(-5, 15, -5, 15), 0, 0},  // all of it
      {CQV_FloatRect(20, 30, 20, 30), 1, 100},
  };
  const CQV_PathData square = Square(0, 0, 10);
  for (const Case& c : cases) {
    CQV_PathData pieces[4];
    int32_t count = -1;
    ASSERT_TRUE(CutFill(square, CQV_FloatRect(0, 10, 0, 10), c.area, pieces, count));
    EXPECT_EQ(count, c.pieces);
    float kept = 0;
    for (int32_t i = 0; i < count; ++i) kept += Area(pieces[i]);
    EXPECT_NEAR(kept, c.kept, 1e-3);
  }
}

// A concave figure (a U) whose arms both cross the band: the piece is still exactly the part
// of the U inside the band.
TEST(ClipGeometryTest, ConcaveFiguresKeepTheirAreaInEachBand) {
  CQV_PathData u;
  const float points[][2] = {{0, 0}, {30, 0}, {30, 30}, {20, 30}, {20, 10}, {10, 10}, {10, 30}, {0, 30}};
  for (int32_t i = 0; i < 8; ++i)
    ASSERT_TRUE(AddPathPoint(u, points[i][0], points[i][1], i ? kPathLineTo : kPathMoveTo));
  u.GetWritablePoints()[7].m_Flag |= kPathCloseFigure;
  CQV_PathData pieces[4];
  int32_t count = 0;
  // The area covers the top strip: the bottom band keeps y 0..20 of the U (600 - 100 = 500).
  ASSERT_TRUE(CutFill(u, CQV_FloatRect(0, 30, 0, 30), CQV_FloatRect(-1, 31, 20, 40), pieces, count));
  ASSERT_EQ(count, 1);
  EXPECT_NEAR(Area(pieces[0]), 500, 1e-3);
}

TEST(ClipGeometryTest, StrokesKeepWhatLiesOutsideJoinedWhereTheyMeet) {
  // A closed square outline with the area over its right half: the left half stays as one
  // figure of three sides (the cut ends on the top and bottom edges).
  CQV_PathData result;
  ASSERT_TRUE(CutStroke(Square(0, 0, 10), CQV_FloatRect(5, 20, -5, 15), result));
  int32_t moves = 0;
  for (int32_t i = 0; i < result.GetPointCount(); ++i) moves += result.GetPoints()[i].Type() == kPathMoveTo;
  EXPECT_LE(moves, 2);
  CQV_FloatRect box = result.GetBoundingBox();
  EXPECT_FLOAT_EQ(box.right, 5);
  EXPECT_FLOAT_EQ(box.left, 0);
  // Untouched outlines keep their close.
  CQV_PathData whole;
  ASSERT_TRUE(CutStroke(Square(0, 0, 10), CQV_FloatRect(20, 30, 20, 30), whole));
  ASSERT_GT(whole.GetPointCount(), 0);
  EXPECT_TRUE(whole.GetPoints()[whole.GetPointCount() - 1].m_Flag & kPathCloseFigure);
  // A cubic crossing the area's bottom twice: the part above is dropped, the two ends stay.
  CQV_PathData curve;
  ASSERT_TRUE(AddPathPoint(curve, 0, 0, kPathMoveTo));
  ASSERT_TRUE(AddPathPoint(curve, 0, 20, kPathBezierTo));
  ASSERT_TRUE(AddPathPoint(curve, 10, 20, kPathBezierTo));
  ASSERT_TRUE(AddPathPoint(curve, 10, 0, kPathBezierTo));
  CQV_PathData cut;
  ASSERT_TRUE(CutStroke(curve, CQV_FloatRect(-5, 15, 5, 30), cut));
  moves = 0;
  for (int32_t i = 0; i < cut.GetPointCount(); ++i) moves += cut.GetPoints()[i].Type() == kPathMoveTo;
  EXPECT_EQ(moves, 2);
  EXPECT_LE(cut.GetBoundingBox().top, 5.001f);
}

// A square that lies wholly in the area leaves nothing, not the edges it shares with the bands.
TEST(ClipGeometryTest, AFigureInsideTheAreaLeavesNoSlivers) {
  CQV_PathData pieces[4];
  int32_t count = -1;
  ASSERT_TRUE(CutFill(Square(75, 75, 77), CQV_FloatRect(74, 153, 74, 153), CQV_FloatRect(75, 152, 75, 152),
                      pieces, count));
  EXPECT_EQ(count, 0);
}
