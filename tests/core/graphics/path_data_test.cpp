// Paths: rectangles and their tests, bounding boxes plain and stroked, line and zero-area
// shapes, and graph states.
#include "core/graphics/path_data.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A path point in the plain form the case tables use, so that input and expected output can be
// written as the same kind of list.
struct Pt {
  float x, y;
  uint32_t flags;
};

// The point count is set first because SetPoint writes by index into points that must already
// exist. The check is an EXPECT since a gtest ASSERT cannot be used in a function that returns a
// value.
CQV_PathData PathOf(const std::vector<Pt>& points) {
  CQV_PathData path;
  EXPECT_TRUE(path.SetPointCount(int32_t(points.size())));
  for (size_t i = 0; i < points.size(); ++i)
    path.SetPoint(int32_t(i), points[i].x, points[i].y, points[i].flags);
  return path;
}

std::vector<Pt> PointsOf(const CQV_PathData& path) {
  std::vector<Pt> points;
  for (int32_t i = 0; i < path.GetPointCount(); ++i)
    points.push_back(
        {path.GetPoints()[i].m_PointX, path.GetPoints()[i].m_PointY, path.GetPoints()[i].m_Flag});
  return points;
}

// The size check must stop the helper before the loop indexes expected. It returns from this
// helper only, so the calling test carries on. Coordinates are compared exactly, which suits the
// small binary fractions used in the tables.
void ExpectPoints(const CQV_PathData& path, const std::vector<Pt>& expected) {
  const std::vector<Pt> points = PointsOf(path);
  ASSERT_EQ(points.size(), expected.size());
  for (size_t i = 0; i < points.size(); ++i) {
    EXPECT_EQ(points[i].x, expected[i].x) << i;
    EXPECT_EQ(points[i].y, expected[i].y) << i;
    EXPECT_EQ(points[i].flags, expected[i].flags) << i;
  }
}

// Takes the edges as left, right, bottom, top, that is, the x range and then the y range.
void ExpectRect(const CQV_FloatRect& r, float left, float right, float bottom, float top) {
  EXPECT_FLOAT_EQ(r.left, left);
  EXPECT_FLOAT_EQ(r.right, right);
  EXPECT_FLOAT_EQ(r.bottom, bottom);
  EXPECT_FLOAT_EQ(r.top, top);
}

// M, L and B say how a point is reached; C is a modifier combined with one of them, so L | C draws
// a line to the point and closes the figure there.
constexpr uint32_t M = kPathMoveTo, L = kPathLineTo, B = kPathBezierTo, C = kPathCloseFigure;

TEST(PathDataTest, AppendRectIsARectangle) {
  CQV_PathData path;
  ASSERT_TRUE(path.AppendRect(0, 0, 10, 20));
  ExpectPoints(path, {{0, 0, M}, {0, 20, L}, {10, 20, L}, {10, 0, L}, {0, 0, L | C}});
  EXPECT_TRUE(path.IsRect());
  ExpectRect(path.GetBoundingBox(), 0, 10, 0, 20);
  CQV_FloatRect rect;
  // Maps x to 2x + 1 and y to 3y + 1, so the 10 by 20 rectangle spans 1 to 21 and 1 to 61.
  const CQV_Matrix scale(2, 0, 0, 3, 1, 1);
  ASSERT_TRUE(path.IsRect(&scale, &rect));
  ExpectRect(rect, 1, 21, 1, 61);
  ExpectRect(CQV_PathData().GetBoundingBox(), 0, 0, 0, 0);
}

TEST(PathDataTest, RectangleTests) {
  struct Case {
    const char* name;
    std::vector<Pt> points;
    // The three tests differ in strictness: an open four-point figure passes only the one that
    // takes a matrix, and a point in the middle of an edge passes only the collinear one.
    bool isRect, isRectUnderMatrix, withCollinear;
  } cases[] = {
      {"four points without close", {{0, 0, M}, {10, 0, L}, {10, 10, L}, {0, 10, L}}, false, true, false},
      // The collinear test wants the figure drawn back to its start.
      {"four points closed", {{0, 0, M}, {10, 0, L}, {10, 10, L}, {0, 10, L | C}}, true, true, false},
      {"extra point on the top edge",
       {{0, 0, M}, {5, 0, L}, {10, 0, L}, {10, 20, L}, {0, 20, L}, {0, 0, L | C}},
       false,
       false,
       true},
      {"points 0 and 2 coincide",
       {{0, 0, M}, {10, 0, L}, {0, 0, L}, {0, 10, L}, {0, 0, L}},
       false,
       false,
       false},
      {"a slanted side", {{0, 0, M}, {10, 1, L}, {10, 10, L}, {0, 10, L}, {0, 0, L}}, false, false, false},
      {"a curve", {{0, 0, M}, {10, 0, B}, {10, 10, B}, {0, 10, B}, {0, 0, L}}, false, false, false},
  };
  const CQV_Matrix identity;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CQV_PathData path = PathOf(c.points);
    EXPECT_EQ(path.IsRect(), c.isRect);
    CQV_FloatRect rect;
    EXPECT_EQ(path.IsRect(&identity, &rect), c.isRectUnderMatrix);
    CQV_FloatRect collinear;
    EXPECT_EQ(path.IsRectWithCollinearPoints(nullptr, &collinear), c.withCollinear);
    // The expected bounds are fixed here, so a new case that passes the collinear test must also
    // span 0 to 10 by 0 to 20 unless the table gets its own rectangle.
    if (c.withCollinear) ExpectRect(collinear, 0, 10, 0, 20);
  }
}

// The box grows by the full width given, not half of it: width 2 turns the line from 0 to 10 into
// -2 to 12.
TEST(PathDataTest, StrokedBoundingBoxes) {
  ExpectRect(PathOf({{0, 0, M}, {10, 0, L}}).GetStrokedBoundingBox(2, 10), -2, 12, -2, 2);
  // The outer corner of the right-angle join is (11, -1).
  ExpectRect(PathOf({{0, 0, M}, {10, 0, L}, {10, 10, L}}).GetStrokedBoundingBox(1, 10), -1, 11, -1, 11);
  // An empty path gives an inverted box, left above right, whereas GetBoundingBox gives zeros for
  // it. Callers have to tell the two apart.
  ExpectRect(CQV_PathData().GetStrokedBoundingBox(1, 10), 100000, -100000, 100000, -100000);
  // A single point widens both ways.
  ExpectRect(PathOf({{5, 5, M}}).GetStrokedBoundingBox(1, 10), 4, 6, 4, 6);
}

TEST(PathDataTest, GrowingAppendingAndCopying) {
  CQV_PathData path;
  ASSERT_TRUE(path.AppendRect(0, 0, 1, 1));
  const CQV_Matrix shift(1, 0, 0, 1, 5, 0);
  // Source and destination are the same array here, so the append must cope with the path growing
  // while its own points are read. Point 7 is the copy of point 2, whose x of 1 moves by 5 to 6.
  ASSERT_TRUE(path.Append(&path, &shift));  // appending a path to itself
  EXPECT_EQ(path.GetPointCount(), 10);
  EXPECT_EQ(path.GetPoints()[7].m_PointX, 6);
  CQV_PathData copy(path);
  EXPECT_EQ(copy.GetPointCount(), 10);
  EXPECT_NE(copy.GetPoints(), path.GetPoints());
  copy.TrimPoints(3);
  EXPECT_EQ(copy.GetPointCount(), 3);
  // Reserving room must keep the points already there: point 2 still has its x of 1 afterwards.
  ASSERT_TRUE(copy.AllocPointCount(20));
  EXPECT_EQ(copy.m_AllocCount, 20);
  EXPECT_EQ(copy.GetPoints()[2].m_PointX, 1);
}

TEST(PathDataTest, LinePaths) {
  struct Case {
    const char* name;
    std::vector<Pt> points;
    bool ok;
    // The ends expected are the extremes of the run, not its first and last points: "back inside"
    // keeps 0 and 10 although the path stops at 5. The vertical run comes out with the larger y
    // first.
    std::vector<Pt> result;
  } cases[] = {
      {"horizontal", {{0, 0, M}, {5, 0, L}, {10, 0, L}}, true, {{0, 0, M}, {10, 0, L}}},
      {"back inside", {{0, 0, M}, {10, 0, L}, {5, 0, L}}, true, {{0, 0, M}, {10, 0, L}}},
      {"diagonal", {{0, 0, M}, {1, 1, L}, {2, 2, L}}, true, {{0, 0, M}, {2, 2, L}}},
      {"vertical", {{3, 0, M}, {3, 4, L}, {3, 9, L}}, true, {{3, 9, M}, {3, 0, L}}},
      {"bent", {{0, 0, M}, {1, 1, L}, {2, 2.5f, L}}, false, {}},
      {"then a curve", {{0, 0, M}, {5, 0, L}, {6, 0, B}}, false, {}},
      {"three equal points", {{1, 1, M}, {1, 1, L}, {1, 1, L}}, false, {}},
      {"two equal points", {{1, 1, M}, {1, 1, L}}, true, {{1, 1, M}, {1, 1, L}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CQV_PathData result;
    EXPECT_EQ(PathOf(c.points).GetLinePath(result), c.ok);
    // The result is compared only on success, so what a rejected path leaves in it is not fixed by
    // this test.
    if (c.ok) ExpectPoints(result, c.result);
  }
}

TEST(PathDataTest, ZeroAreaPaths) {
  struct Case {
    const char* name;
    std::vector<Pt> points;
    // Asks for the ends to be snapped to pixel centres, which moves (0, 0) to (0.5, 0.5) and (10,
    // 10) to (10.5, 10.5).
    bool adjust;
    bool ok;
    int32_t thin;
    // Only the parts that enclose nothing are expected: the square with a spike yields just the
    // spike from (10, -5) to (10, 0). The retraced and symmetric cases visit the same points, and
    // the close flag alone decides whether the path comes back whole or as separate two-point
    // pieces.
    std::vector<Pt> result;
  } cases[] = {
      {"out and back", {{0, 0, M}, {10, 10, L}, {0, 0, L}}, false, true, 1, {{0, 0, M}, {10, 10, L}}},
      {"out and back snapped",
       {{0, 0, M}, {10, 10, L}, {0, 0, L}},
       true,
       true,
       1,
       {{0.5f, 0.5f, M}, {10.5f, 10.5f, L}}},
      {"out and back level", {{0, 0, M}, {10, 0, L}, {0, 0, L}}, false, true, 0, {{0, 0, M}, {10, 0, L}}},
      {"retraced closed figure",
       {{0, 0, M}, {10, 0, L}, {20, 0, L}, {10, 0, L}, {0, 0, L | C}},
       false,
       true,
       1,
       {{0, 0, M}, {10, 0, L}, {20, 0, L}, {10, 0, L}, {0, 0, L | C}}},
      {"symmetric open path",
       {{0, 0, M}, {10, 0, L}, {20, 0, L}, {10, 0, L}, {0, 0, L}},
       false,
       true,
       1,
       {{20, 0, M}, {10, 0, L}, {10, 0, M}, {0, 0, L}}},
      {"square with a spike",
       {{0, 0, M}, {10, 0, L}, {10, -5, L}, {10, 0, L}, {10, 10, L}, {0, 10, L | C}},
       false,
       true,
       1,
       {{10, -5, M}, {10, 0, L}}},
      {"starts with a line", {{0, 0, L}, {10, 0, L}, {10, 10, L}, {0, 10, L}}, false, false, 0, {}},
      {"a plain square", {{0, 0, M}, {10, 0, L}, {10, 10, L}, {0, 10, L | C}}, false, false, 0, {}},
      {"two points", {{0, 0, M}, {10, 0, L}}, false, false, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CQV_PathData result;
    // Starts from zero for each case, so a rejected path can expect 0 whether or not the call
    // writes the flag.
    int32_t thin = 0;
    EXPECT_EQ(PathOf(c.points).GetZeroAreaPath(result, nullptr, thin, c.adjust), c.ok);
    EXPECT_EQ(thin, c.thin);
    if (c.ok) ExpectPoints(result, c.result);
  }
}

// The points are transformed before they are snapped: (10, 10) goes to (20.3, 20) and then to
// (20.5, 20.5). As the result is then already in device space, the matrix is reset so that a
// caller who applies it afterwards does not transform the points twice.
TEST(PathDataTest, SnappedOutAndBackIsTransformedAndTheMatrixReset) {
  CQV_PathData result;
  int32_t thin = 0;
  CQV_Matrix matrix(2, 0, 0, 2, 0.3f, 0);
  ASSERT_TRUE(PathOf({{0, 0, M}, {10, 10, L}, {0, 0, L}}).GetZeroAreaPath(result, &matrix, thin, true));
  ExpectPoints(result, {{0.5f, 0.5f, M}, {20.5f, 20.5f, L}});
  EXPECT_EQ(matrix.a, 1);
  EXPECT_EQ(matrix.e, 0);
}

TEST(PathDataTest, GraphStateCopiesOwnDashes) {
  CQV_GraphStateData state;
  EXPECT_EQ(state.m_MiterLimit, 10.0f);
  EXPECT_EQ(state.m_LineWidth, 1.0f);
  // A count of zero must leave the array null, so a solid line carries no dash storage.
  state.SetDashCount(0);
  EXPECT_EQ(state.m_pDashArray, nullptr);
  state.SetDashCount(2);
  state.m_pDashArray[0] = 3;
  state.m_pDashArray[1] = 4;
  state.m_LineCap = CQV_GraphStateData::LineCapRound;
  CQV_GraphStateData copy(state);
  // Each state needs an array of its own; with a shared pointer, a dash changed through one state
  // would show up in the other.
  EXPECT_NE(copy.m_pDashArray, state.m_pDashArray);
  EXPECT_EQ(copy.m_pDashArray[1], 4);
  EXPECT_EQ(copy.m_LineCap, CQV_GraphStateData::LineCapRound);
  CQV_GraphStateData other;
  // Copy has to duplicate the dashes just as the constructor does, here from a state that is
  // itself a copy.
  other.Copy(copy);
  EXPECT_EQ(other.m_DashCount, 2);
  EXPECT_EQ(other.m_pDashArray[0], 3);
}

}  // namespace
