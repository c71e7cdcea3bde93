// Cells, curve flattening, strokes and dashes on the cases their behaviour turns on.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/graphics/raster/cell_outline.h"
#include "core/graphics/raster/curve_flattener.h"
#include "core/graphics/raster/stroke_converter.h"
#include "tests/core/graphics/raster/raster_test_tools.h"

namespace {

struct Vertex {
  float x, y;
  uint32_t cmd;
};

template <class Source>
std::vector<Vertex> Drain(Source& source) {
  std::vector<Vertex> out;
  source.Rewind(0);
  float x, y;
  uint32_t cmd;
  while ((cmd = source.NextVertex(&x, &y)) != kPathCmdStop && out.size() < 100000) out.push_back({x, y, cmd});
  return out;
}

std::vector<const CQV_Cell*> SortedCells(CQV_CellOutline& outline) {
  outline.SortCells();
  std::vector<const CQV_Cell*> cells(outline.GetSortedCells(),
                                     outline.GetSortedCells() + outline.GetCellCount());
  return cells;
}

TEST(RasterCells, EdgeCases) {
  {
    CQV_CellOutline outline;  // vertical edge over two rows
    outline.MoveTo(0, 0);
    outline.LineTo(0, 512);
    const auto cells = SortedCells(outline);
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0]->y, 0);
    EXPECT_EQ(cells[0]->cover, 256);
    EXPECT_EQ(cells[0]->area, 0);
    EXPECT_EQ(cells[1]->y, 1);
    EXPECT_EQ(cells[1]->cover, 256);
  }
  {
    CQV_CellOutline outline;  // horizontal edge: nothing
    outline.MoveTo(100, 300);
    outline.LineTo(5000, 300);
    outline.SortCells();
    EXPECT_EQ(outline.GetCellCount(), 0u);
    EXPECT_FALSE(outline.IsSorted());
  }
  {
    // An edge 5,000,000 units wide is halved: its cells still sum to the edge's height.
    CQV_CellOutline outline;
    outline.MoveTo(0, 0);
    outline.LineTo(5000000, 256);
    int32_t cover = 0;
    for (const CQV_Cell* cell : SortedCells(outline)) cover += cell->cover;
    EXPECT_EQ(cover, 256);
  }
}

TEST(RasterCells, CellsBeyondTheLimitAreReported) {
  CQV_CellOutline outline(2);  // 8192 cells
  for (int32_t row = 0; row < 200; ++row) {
    outline.MoveTo(0, row * 256 + 64);
    outline.LineTo(100 * 256, row * 256 + 128);  // 100 cells a row
  }
  outline.SortCells();
  EXPECT_EQ(outline.GetCellCount(), 8192u);
  EXPECT_TRUE(outline.CellsDropped());

  CQV_PathRasterizer rasterizer(1);
  rasterizer.SetClipBox(0, 0, 8000, 8000);
  for (int32_t i = 0; i < 4; ++i)
    AddContours(rasterizer, {{0, float(i * 1000), 7000, float(i * 1000 + 999), 0, float(i * 1000 + 999)}});
  CoverageGrid grid(1, 1);
  CQV_Scanline scanline;
  EXPECT_FALSE(rasterizer.RenderScanlines(scanline, grid, false));

  CQV_PathRasterizer small;
  small.SetClipBox(0, 0, 16, 16);
  AddContours(small, {{1, 1, 9, 1, 9, 9}});
  EXPECT_TRUE(small.RenderScanlines(scanline, grid, false));
}

TEST(RasterCurves, FlatteningCases) {
  CQV_CurveFlattener straight(0, 0, 10, 0, 20, 0, 30, 0);
  ASSERT_EQ(straight.GetPointCount(), 3u);
  EXPECT_FLOAT_EQ(straight.GetPoint(1).x, 15);
  EXPECT_EQ(straight.GetPoint(0).mark, 0u);
  EXPECT_EQ(straight.GetPoint(1).mark, kPathFlagCurvePoint);
  EXPECT_EQ(straight.GetPoint(2).mark, 0u);

  // A curve that can meet no tolerance stops at the recursion limit: at most 2^17 + 2 points.
  CQV_CurveFlattener wild(0, 0, 3e18f, -3e18f, -3e18f, 3e18f, 1, 1);
  EXPECT_LE(wild.GetPointCount(), (1u << 17) + 2);
  CQV_CurveFlattener nan(0, 0, NAN, 1, 2, 3, 4, 4);
  EXPECT_EQ(nan.GetPointCount(), 2u);

  // A quarter circle stays within a quarter pixel of the arc.
  const float k = 0.5522847f * 100;
  CQV_CurveFlattener arc(100, 0, 100, k, k, 100, 0, 100);
  EXPECT_GT(arc.GetPointCount(), 8u);
  for (uint32_t i = 0; i < arc.GetPointCount(); ++i)
    EXPECT_NEAR(std::hypot(arc.GetPoint(i).x, arc.GetPoint(i).y), 100, 0.25);
}

std::vector<Vertex> Stroke(const std::vector<float>& points, bool closed, int32_t cap, int32_t join,
                           float halfWidth, float miterLimit = 4) {
  CQV_VertexStorage storage;
  for (size_t i = 0; i + 1 < points.size(); i += 2)
    storage.AddVertex(points[i], points[i + 1], i ? kPathCmdLineTo : kPathCmdMoveTo);
  if (closed) storage.EndPolygon();
  CQV_StrokeConverter<CQV_VertexStorage> stroke(storage);
  stroke.GetGenerator().SetHalfWidth(halfWidth);
  stroke.GetGenerator().SetLineCap(cap);
  stroke.GetGenerator().SetLineJoin(join);
  stroke.GetGenerator().SetMiterLimit(miterLimit);
  return Drain(stroke);
}

// The farthest outline vertex from (x, y) among those within 5 units of it.
float MaxDistanceFrom(const std::vector<Vertex>& v, float x, float y) {
  float d = 0;
  for (const Vertex& p : v) {
    const float e = std::hypot(p.x - x, p.y - y);
    if (IsVertexCommand(p.cmd) && e < 5) d = std::max(d, e);
  }
  return d;
}

float MinX(const std::vector<Vertex>& v) {
  float m = 1e9f;
  for (const Vertex& p : v)
    if (IsVertexCommand(p.cmd)) m = std::min(m, p.x);
  return m;
}

TEST(RasterStrokes, CapsJoinsAndZeroLengthSegments) {
  // Caps of a horizontal segment (0,0)-(10,0) with half width 2.
  const auto butt = Stroke({0, 0, 10, 0}, false, CQV_Stroker::kCapButt, 0, 2);
  ASSERT_EQ(butt.size(), 5u);  // move, 3 line-tos, end polygon (close, clockwise)
  EXPECT_EQ(butt[0].cmd, kPathCmdMoveTo);
  EXPECT_EQ(butt.back().cmd, kPathCmdEndPoly | kPathFlagClose | kPathFlagCw);
  EXPECT_FLOAT_EQ(MinX(butt), 0);
  EXPECT_FLOAT_EQ(MinX(Stroke({0, 0, 10, 0}, false, CQV_Stroker::kCapSquare, 0, 2)), -2);
  const auto round = Stroke({0, 0, 10, 0}, false, CQV_Stroker::kCapRound, 0, 2);
  EXPECT_GT(round.size(), 10u);
  EXPECT_NEAR(MinX(round), -2, 0.125);
  EXPECT_NEAR(MaxDistanceFrom(round, 10, 0), 2, 1e-4);

  // A 2-degree corner with limit 4: the plain miter is clipped, the reverting one bevels.
  const float c = std::cos(2 * float(M_PI) / 180), s = std::sin(2 * float(M_PI) / 180);
  const std::vector<float> sharp = {0, 0, 100, 0, 100 - 100 * c, 100 * s};
  const auto miter = Stroke(sharp, false, 0, CQV_Stroker::kJoinMiter, 1);
  const auto revert = Stroke(sharp, false, 0, CQV_Stroker::kJoinMiterRevert, 1);
  EXPECT_EQ(miter.size(), revert.size());
  EXPECT_LE(MaxDistanceFrom(miter, 100, 0), 1 * 4 * 1.5f);
  EXPECT_LE(MaxDistanceFrom(revert, 100, 0), 1.01f);
  // A right angle is within the limit: one miter point at the corner's offset.
  const auto square = Stroke({0, 0, 10, 0, 10, 10}, false, 0, CQV_Stroker::kJoinMiter, 1);
  EXPECT_NEAR(MaxDistanceFrom(square, 10, 0), std::sqrt(2.0f), 1e-4);

  // Zero-length segments vanish: a repeated point adds nothing, a lone point strokes nothing.
  EXPECT_EQ(Stroke({0, 0, 10, 0, 10, 0}, false, 0, 0, 2).size(), butt.size());
  EXPECT_TRUE(Stroke({5, 5, 5, 5}, false, CQV_Stroker::kCapRound, 0, 2).empty());

  // A closed triangle gives two polygons, outer and inner.
  const auto closed = Stroke({0, 0, 10, 0, 0, 10}, true, 0, CQV_Stroker::kJoinBevel, 1);
  int ends = 0;
  for (const Vertex& p : closed) ends += IsEndPolyCommand(p.cmd);
  EXPECT_EQ(ends, 2);
  EXPECT_EQ(closed[closed.size() - 1].cmd, kPathCmdEndPoly | kPathFlagClose | kPathFlagCw);
}

std::vector<Vertex> Dash(const std::vector<float>& lengths, float start, const std::vector<float>& points) {
  CQV_VertexStorage storage;
  for (size_t i = 0; i + 1 < points.size(); i += 2)
    storage.AddVertex(points[i], points[i + 1], i ? kPathCmdLineTo : kPathCmdMoveTo);
  CQV_DashConverter dash(storage);
  for (size_t i = 0; i + 1 < lengths.size(); i += 2) dash.GetGenerator().AddDash(lengths[i], lengths[i + 1]);
  dash.GetGenerator().DashStart(start);
  return Drain(dash);
}

TEST(RasterDashes, PatternStartAndLimits) {
  // 3 on 3 off over 10 units: dashes [0,3], [6,9].
  const auto d = Dash({3, 3}, 0, {0, 0, 10, 0});
  ASSERT_EQ(d.size(), 5u);
  const float expectX[] = {0, 3, 6, 9, 10};
  const uint32_t expectCmd[] = {kPathCmdMoveTo, kPathCmdLineTo, kPathCmdMoveTo, kPathCmdLineTo,
                                kPathCmdMoveTo};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_FLOAT_EQ(d[i].x, expectX[i]) << i;
    EXPECT_EQ(d[i].cmd, expectCmd[i]) << i;
  }
  // A start of 4 (and of 4 plus many whole patterns) begins 1 unit into the gap.
  for (float start : {4.0f, 4.0f + 6 * 1000000.0f}) {
    const auto shifted = Dash({3, 3}, start, {0, 0, 10, 0});
    ASSERT_GE(shifted.size(), 3u);
    EXPECT_EQ(shifted[1].cmd, kPathCmdMoveTo);
    EXPECT_NEAR(shifted[1].x, 2, 1e-3);
  }
  // A 17th pair is ignored: 16 pairs of (1, 1) then (5, 5) dash like (1, 1).
  std::vector<float> pairs(32, 1.0f);
  pairs.push_back(5);
  pairs.push_back(5);
  const auto many = Dash(pairs, 0, {0, 0, 40, 0});
  EXPECT_EQ(many.size(), Dash(std::vector<float>(32, 1.0f), 0, {0, 0, 40, 0}).size());
  // A pattern of zero length stops at the output limit instead of looping.
  CQV_VertexStorage storage;
  storage.AddVertex(0, 0, kPathCmdMoveTo);
  storage.AddVertex(10, 0, kPathCmdLineTo);
  CQV_DashConverter zero(storage);
  zero.GetGenerator().AddDash(0, 0);
  zero.Rewind(0);
  float x, y;
  uint64_t n = 0;
  while (zero.NextVertex(&x, &y) != kPathCmdStop) ++n;
  EXPECT_LE(n, uint64_t(CQV_Dasher::kMaxOutputVertices) + 2);
}

}  // namespace
