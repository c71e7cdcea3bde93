// Path data to vertices (transform, clamp, curves, the nudge of zero-length figures) and the
// stroke set-up (caps, dash pairs, scale, the one-pixel pen), on the cases their rules turn on.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/graphics/raster/path_conversion.h"
#include "tests/core/graphics/raster/raster_test_tools.h"

namespace {

struct Point {
  float x, y;
  uint32_t flags;
};
struct Vertex {
  float x, y;
  uint32_t cmd;
};

CQV_PathData MakePath(const std::vector<Point>& points) {
  CQV_PathData path;
  EXPECT_TRUE(path.SetPointCount(int32_t(points.size())));
  for (size_t i = 0; i < points.size(); ++i)
    path.SetPoint(int32_t(i), points[i].x, points[i].y, points[i].flags);
  return path;
}

std::vector<Vertex> Vertices(const CQV_VertexStorage& storage) {
  std::vector<Vertex> out;
  for (uint32_t i = 0; i < storage.GetVertexCount(); ++i) {
    Vertex v;
    v.cmd = storage.GetVertex(i, &v.x, &v.y);
    out.push_back(v);
  }
  return out;
}

constexpr uint32_t M = kPathMoveTo, L = kPathLineTo, C = kPathBezierTo, Z = kPathCloseFigure;
constexpr uint32_t kClose = kPathCmdEndPoly | kPathFlagClose;
constexpr float kInf = std::numeric_limits<float>::infinity();

struct Pen {
  bool present;
  int32_t cap;
  float width;
};
constexpr Pen kFill = {false, 0, 0};

TEST(PathConversion, VerticesFollowThePointsAndTheNudgeRule) {
  struct Case {
    const char* name;
    std::vector<Point> points;
    Pen pen;
    std::vector<Vertex> expected;
  };
  const Pen butt1 = {true, CQV_GraphStateData::LineCapButt, 1};
  const Pen square2 = {true, CQV_GraphStateData::LineCapSquare, 2};
  const Pen round1 = {true, CQV_GraphStateData::LineCapRound, 1};
  const Pen thin = {true, CQV_GraphStateData::LineCapButt, 0.5f};
  const std::vector<Point> dot = {{5, 5, M}, {5, 5, L}};
  const std::vector<Vertex> dotKept = {{5, 5, 1}, {5, 5, 2}};
  const std::vector<Vertex> dotNudged = {{5, 5, 1}, {5.1f, 5, 2}};
  const Case cases[] = {
      {"fill dot", dot, kFill, dotNudged},
      {"butt dot", dot, butt1, dotKept},
      {"square dot", dot, square2, dotKept},
      {"round dot", dot, round1, dotNudged},
      {"thin dot", dot, thin, dotNudged},
      {"dot then figure",
       {{5, 5, M}, {5, 5, L}, {8, 8, M}, {9, 9, L}},
       kFill,
       {{5, 5, 1}, {5.1f, 5, 2}, {8, 8, 1}, {9, 9, 2}}},
      {"repeated last figure",
       {{0, 0, M}, {4, 4, L}, {10, 10, M}, {10, 10, L}, {10, 10, L}},
       kFill,
       {{0, 0, 1}, {4, 4, 2}, {10, 10, 1}, {10, 10, 2}, {10.1f, 10, 2}}},
      {"real segment",
       {{0, 0, M}, {4, 0, L}, {4, 4, L | Z}},
       kFill,
       {{0, 0, 1}, {4, 0, 2}, {4, 4, 2}, {0, 0, kClose}}},
      {"clamped", {{1e9f, -kInf, M}, {-2e5f, 69999, L}}, butt1, {{70000, -70000, 1}, {-70000, 69999, 2}}},
      {"unknown type", {{1, 1, M}, {2, 2, 0}, {3, 3, L}}, butt1, {{1, 1, 1}, {3, 3, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CQV_GraphStateData state;
    state.m_LineCap = c.pen.cap;
    state.m_LineWidth = c.pen.width;
    const CQV_PathData path = MakePath(c.points);
    CQV_VertexStorage storage;
    EXPECT_TRUE(BuildVertexPath(storage, &path, nullptr, c.pen.present ? &state : nullptr));
    const std::vector<Vertex> got = Vertices(storage);
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_FLOAT_EQ(got[i].x, c.expected[i].x) << i;
      EXPECT_FLOAT_EQ(got[i].y, c.expected[i].y) << i;
      EXPECT_EQ(got[i].cmd, c.expected[i].cmd) << i;
    }
  }
}

TEST(PathConversion, MatrixTransformsBeforeClampingAndEmptyPathsAddNothing) {
  const CQV_PathData path = MakePath({{1, 2, M}, {3, 4, L}, {1e6f, 0, L}});
  const CQV_Matrix matrix(2, 0, 0, 3, 10, 20);
  CQV_VertexStorage storage;
  EXPECT_TRUE(BuildVertexPath(storage, &path, &matrix, nullptr));
  const std::vector<Vertex> got = Vertices(storage);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_FLOAT_EQ(got[0].x, 12);
  EXPECT_FLOAT_EQ(got[0].y, 26);
  EXPECT_FLOAT_EQ(got[1].x, 16);
  EXPECT_FLOAT_EQ(got[1].y, 32);
  EXPECT_FLOAT_EQ(got[2].x, 70000);
  EXPECT_FLOAT_EQ(got[2].y, 20);

  CQV_VertexStorage empty;
  const CQV_PathData none;
  EXPECT_TRUE(BuildVertexPath(empty, nullptr, nullptr, nullptr));
  EXPECT_TRUE(BuildVertexPath(empty, &none, nullptr, nullptr));
  EXPECT_EQ(empty.GetVertexCount(), 0u);
}

TEST(PathConversion, CurvesContinueTheFigureAndShortTailsReuseTheLastPoint) {
  {
    // A quarter circle: flattened, joined to the move-to, ends on its end point.
    const float k = 0.5523f * 20;
    const CQV_PathData path = MakePath({{20, 0, M}, {20, k, C}, {k, 20, C}, {0, 20, C | Z}});
    CQV_VertexStorage storage;
    EXPECT_TRUE(BuildVertexPath(storage, &path, nullptr, nullptr));
    const std::vector<Vertex> got = Vertices(storage);
    ASSERT_GT(got.size(), 6u);
    EXPECT_EQ(got[0].cmd, kPathCmdMoveTo);
    for (size_t i = 1; i + 2 < got.size(); ++i) {
      EXPECT_EQ(got[i].cmd & 0x7F, kPathCmdLineTo);
      EXPECT_NEAR(std::hypot(got[i].x, got[i].y), 20, 0.3) << i;
    }
    EXPECT_FLOAT_EQ(got[got.size() - 2].x, 0);
    EXPECT_FLOAT_EQ(got[got.size() - 2].y, 20);
    EXPECT_EQ(got.back().cmd, kClose);
  }
  for (int32_t tail = 1; tail <= 2; ++tail) {
    // One or two Bezier points at the end of the array: the missing ones are the last point.
    std::vector<Point> points = {{0, 0, M}, {10, 0, C}};
    if (tail == 2) points.push_back({10, 10, C});
    const CQV_PathData path = MakePath(points);
    CQV_VertexStorage storage;
    EXPECT_TRUE(BuildVertexPath(storage, &path, nullptr, nullptr));
    const std::vector<Vertex> got = Vertices(storage);
    ASSERT_GE(got.size(), 3u);
    for (size_t i = 1; i < got.size(); ++i) EXPECT_EQ(got[i].cmd & 0x7F, kPathCmdLineTo);
    EXPECT_FLOAT_EQ(got.back().x, points.back().x);
    EXPECT_FLOAT_EQ(got.back().y, points.back().y);
  }
}

// '#' full coverage, '.' none, '-' partial, for the row just above a horizontal stroke's middle.
std::string StrokeRow(const CQV_GraphStateData& state, float scale, const CQV_Matrix* matrix, float y,
                      int32_t row, int32_t columns) {
  const CQV_PathData path = MakePath({{0, y, M}, {40, y, L}});
  CQV_VertexStorage storage;
  EXPECT_TRUE(BuildVertexPath(storage, &path, nullptr, &state));
  CQV_PathRasterizer rasterizer;
  rasterizer.SetClipBox(0, 0, 32, 32);
  EXPECT_TRUE(RasterizeStroke(rasterizer, storage, matrix, &state, scale));
  CoverageGrid grid(32, 32);
  CQV_Scanline scanline;
  EXPECT_TRUE(rasterizer.RenderScanlines(scanline, grid, false));
  std::string out;
  for (int32_t x = 0; x < columns; ++x) {
    const uint8_t c = grid.At(x, row);
    out += c >= 250 ? '#' : c == 0 ? '.' : '-';
  }
  return out;
}

TEST(PathConversion, DashPairsFollowTheArrayScaleAndPhase) {
  struct Case {
    std::vector<float> dashes;
    float phase, scale, width;
    const char* expected;
  };
  const Case cases[] = {
      {{3}, 0, 1, 2, "###...###...###...###...###..."},      // one entry: on and off alike
      {{0, 2}, 0, 1, 2, "-.-.-.-.-.-.-.-.-.-."},             // zero dash: 0.1 long
      {{2, -1}, 0, 1, 2, "##############################"},  // negative gap: none
      {{1, 2}, 1, 2, 1, "....##....##....##....##....##"},   // pattern, phase and width scaled
      {{}, 0, 1, 2, "##############################"},
      // A pattern repeating every 0.002 pixels is drawn as the solid line it looks like.
      {{0.001f, 0.001f}, 0, 1, 2, "##############################"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    CQV_GraphStateData state;
    state.m_LineWidth = c.width;
    state.SetDashCount(int32_t(c.dashes.size()));
    for (size_t i = 0; i < c.dashes.size(); ++i) state.m_pDashArray[i] = c.dashes[i];
    state.m_DashPhase = c.phase;
    const std::string expected = c.expected;
    EXPECT_EQ(StrokeRow(state, c.scale, nullptr, 10, 9, int32_t(expected.size())), expected);
  }
}

// Dashes far outside the rasterizer's box are not laid out one by one, yet the pattern keeps its
// place: a line coming in from 50000 pixels away dashes the box as one starting 2 pixels away
// (50000 is 2 modulo the pattern's 6), and one that leaves and comes back dashes it on return as
// a line that never left.
TEST(PathConversion, DashesOutsideTheBoxKeepTheirPlacesInside) {
  CQV_GraphStateData state;
  state.m_LineWidth = 2;
  state.SetDashCount(2);
  state.m_pDashArray[0] = 3;
  state.m_pDashArray[1] = 3;
  auto stroke = [&](const CQV_PathData& path) {
    CQV_VertexStorage storage;
    BuildVertexPath(storage, &path, nullptr, &state);
    CQV_PathRasterizer rasterizer;
    rasterizer.SetClipBox(0, 0, 64, 32);
    RasterizeStroke(rasterizer, storage, nullptr, &state, 1);
    CoverageGrid grid(64, 32);
    CQV_Scanline scanline;
    rasterizer.RenderScanlines(scanline, grid, false);
    std::string row;
    for (int32_t x = 0; x < 64; ++x) row += grid.At(x, 10) > 200 ? '#' : grid.At(x, 10) ? '-' : '.';
    return row;
  };
  const std::string near = stroke(MakePath({{-2, 10, M}, {60, 10, L}}));
  EXPECT_EQ(near.substr(0, 12), "#...###...##");
  EXPECT_EQ(stroke(MakePath({{-50000, 10, M}, {60, 10, L}})), near);
  // Out 29997 pixels and back: 2 x 29997 is 0 modulo 6.
  const std::string back = stroke(MakePath({{-2, 10, M}, {-2, -29987, L}, {-2, 10, L}, {60, 10, L}}));
  EXPECT_EQ(back.substr(8), near.substr(8));
}

TEST(PathConversion, PenIsAtLeastOneDevicePixelUnderTheMatrix) {
  // Width 1 under a 0.25 scale would be a quarter pixel; it is widened to 4 user units. The stroke
  // is centred on a pixel edge, so the two rows it touches get half a pixel each.
  const CQV_Matrix quarter(0.25f, 0, 0, 0.25f, 0, 0);
  CQV_GraphStateData state;
  state.m_LineWidth = 1;
  EXPECT_EQ(StrokeRow(state, 1, &quarter, 40, 9, 8), "--------");
  const CQV_PathData path = MakePath({{0, 40, M}, {120, 40, L}});
  CQV_VertexStorage storage;
  BuildVertexPath(storage, &path, nullptr, &state);
  CQV_PathRasterizer rasterizer;
  rasterizer.SetClipBox(0, 0, 32, 32);
  RasterizeStroke(rasterizer, storage, &quarter, &state, 1);
  CoverageGrid grid(32, 32);
  CQV_Scanline scanline;
  rasterizer.RenderScanlines(scanline, grid, false);
  int32_t column = 0;
  for (int32_t y = 0; y < 32; ++y) column += grid.At(15, y);
  EXPECT_NEAR(column, 256, 4);
  // Thinner strokes without a matrix still cover one pixel; a singular matrix draws nothing.
  state.m_LineWidth = 0;
  EXPECT_EQ(StrokeRow(state, 1, nullptr, 10, 9, 4), "----");
  const CQV_Matrix flat(0, 0, 0, 0, 5, 5);
  EXPECT_EQ(StrokeRow(state, 1, &flat, 10, 5, 8), "........");
  EXPECT_FALSE(RasterizeStroke(rasterizer, storage, nullptr, nullptr, 1));
}

}  // namespace
