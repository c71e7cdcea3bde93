// Strokes whose dashes, caps and joins partly cannot reach the rasterizer's box: the cheaper
// shapes given to those parts leave every pixel as the full layout draws it, while the work
// shrinks to what can show.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/graphics/raster/path_conversion.h"
#include "core/graphics/raster/stroke_converter.h"
#include "core/graphics/raster/stroke_visibility.h"
#include "tests/core/graphics/raster/raster_test_tools.h"

namespace {

constexpr int32_t kWidth = 64, kHeight = 48;

struct Point {
  float x, y;
  uint32_t flags;
};
constexpr uint32_t M = kPathMoveTo, L = kPathLineTo, C = kPathBezierTo, Z = kPathCloseFigure;

struct Stroke {
  const char* name;
  std::vector<Point> points;
  float width;
  int32_t cap, join;
  std::vector<float> dashes;
  CQV_Matrix pen;
  float scale;
};

CoverageGrid Draw(const Stroke& s, bool cull) {
  CQV_PathData path;
  EXPECT_TRUE(path.SetPointCount(int32_t(s.points.size())));
  for (size_t i = 0; i < s.points.size(); ++i)
    path.SetPoint(int32_t(i), s.points[i].x, s.points[i].y, s.points[i].flags);
  CQV_GraphStateData state;
  state.m_LineWidth = s.width;
  state.m_LineCap = s.cap;
  state.m_LineJoin = s.join;
  state.SetDashCount(int32_t(s.dashes.size()));
  for (size_t i = 0; i < s.dashes.size(); ++i) state.m_pDashArray[i] = s.dashes[i];
  CQV_VertexStorage storage;
  BuildVertexPath(storage, &path, nullptr, &state);
  CQV_PathRasterizer rasterizer;
  rasterizer.SetClipBox(0, 0, kWidth, kHeight);
  EXPECT_TRUE(RasterizeStroke(rasterizer, storage, &s.pen, &state, s.scale, cull));
  CoverageGrid grid(kWidth, kHeight);
  CQV_Scanline scanline;
  EXPECT_TRUE(rasterizer.RenderScanlines(scanline, grid, false));
  return grid;
}

std::string Picture(const CoverageGrid& grid) {
  std::string rows;
  for (int32_t y = 0; y < kHeight; y += 4) {
    for (int32_t x = 0; x < kWidth; x += 2) rows += grid.At(x, y) == 255 ? '#' : grid.At(x, y) ? '+' : '.';
    rows += '\n';
  }
  return rows;
}

// Round-capped strokes of the storage's figures, with or without a visibility for the box,
// through the pen into a grid; the result is the number of outline vertices.
uint32_t StrokeFigures(CQV_VertexStorage& storage, float halfWidth, const CQV_Matrix& pen, bool visible,
                       CoverageGrid* grid) {
  CQV_StrokeVisibility visibility(&pen, 0, 0, kWidth, kHeight);
  CQV_StrokeConverter<CQV_VertexStorage> stroke(storage);
  stroke.GetGenerator().SetLineCap(CQV_Stroker::kCapRound);
  stroke.GetGenerator().SetHalfWidth(halfWidth);
  if (visible) stroke.GetGenerator().SetVisibility(&visibility);
  CQV_PathRasterizer rasterizer;
  rasterizer.SetClipBox(0, 0, kWidth, kHeight);
  uint32_t vertices = 0;
  float x, y;
  stroke.Rewind(0);
  for (uint32_t cmd; (cmd = stroke.NextVertex(&x, &y)) != kPathCmdStop; ++vertices)
    rasterizer.AddVertex(pen.a * x + pen.c * y + pen.e, pen.b * x + pen.d * y + pen.f, cmd);
  CQV_Scanline scanline;
  rasterizer.RenderScanlines(scanline, *grid, false);
  return vertices;
}

}  // namespace

TEST(StrokeVisibility, CulledStrokesDrawTheSamePixelsAsTheFullLayout) {
  using G = CQV_GraphStateData;
  const CQV_Matrix identity;
  const CQV_Matrix shear(1, 0, 3, 1, -60, 0);
  const CQV_Matrix turn(0.866f, 0.5f, -0.5f, 0.866f, 20, -10);
  // Nearly singular: everything lands near one line through the box's corner.
  const CQV_Matrix flat(0.02f, -1, -0.23929f, 11.9644f, 0, 0);
  // Device y from stroke y, device x sheared by 3: the box comes back as a slant.
  const CQV_Matrix slant(1, 0, 3, -1, 0, 48);
  const Stroke cases[] = {
      {"dashes along a line far past the device",
       {{-60000, 20, M}, {60000, 20, L}},
       6,
       G::LineCapRound,
       G::LineJoinRound,
       {3, 2},
       shear,
       1},
      {"round caps whose circles cross the box",
       {{-300, 24, M}, {-240, 24, L}, {-250, 30, M}, {-240, 600, L}},
       540,
       G::LineCapRound,
       G::LineJoinMiter,
       {},
       identity,
       1},
      {"round joins whose arcs cross the box",
       {{-200, -200, M}, {-150, -150, L}, {-150, -250, L}, {-100, -150, L}},
       500,
       G::LineCapButt,
       G::LineJoinRound,
       {},
       turn,
       1},
      {"square caps and sharp miters, dashed and turned",
       {{-40, 10, M}, {90, 30, L}, {-40, 50, L}, {30, -20, L}, {30, 80, L | Z}},
       7,
       G::LineCapSquare,
       G::LineJoinMiter,
       {9, 4, 2, 4},
       turn,
       1.5f},
      {"pens holding the whole box, straight dashes and dashes round a corner",
       {{-2000, 24, M}, {0, 25, L}, {2000, 24, L}},
       4000,
       G::LineCapRound,
       G::LineJoinRound,
       {50, 20},
       slant,
       0.5f},
      {"square pens holding the whole box",
       {{-3000, 24, M}, {3000, 24, L}, {-3000, 30, M}, {-3000, 31, C}, {3000, 31, C}, {3000, 30, C}},
       1000,
       G::LineCapSquare,
       G::LineJoinBevel,
       {40, 30},
       slant,
       1},
      {"a nearly singular pen",
       {{10, 80, M}, {500, 9000, L}, {-700, 40, L}},
       640,
       G::LineCapRound,
       G::LineJoinMiter,
       {30, 15},
       flat,
       1},
  };
  for (const Stroke& s : cases) {
    SCOPED_TRACE(s.name);
    const CoverageGrid full = Draw(s, false);
    const CoverageGrid culled = Draw(s, true);
    EXPECT_EQ(culled.cover, full.cover) << Picture(full) << "\n" << Picture(culled);
  }
}

// One straight figure whose pen holds the box covers it; past the first, further ones are
// counted rather than drawn, unless a figure that could take cover away has been drawn, and the
// ones owed then come back as quadrilaterals round the box. Either way the pixels stay.
TEST(StrokeVisibility, FiguresHoldingTheBoxAreDrawnOnlyAsOftenAsTheyCanMatter) {
  const CQV_Matrix slant(1, 0, 3, -1, 0, 48);
  std::vector<std::vector<float>> straight;
  for (int32_t i = 0; i < 200; ++i) straight.push_back({float(i * 10 - 1000), 24, float(i * 10 - 995), 24});
  // The straight ones, then a bent figure (its outline could take cover away): the straight ones
  // owed by then are drawn after it.
  std::vector<std::vector<float>> bent = straight;
  bent.push_back({-1000, 20, -900, 28, -800, 20});
  for (const auto& figures : {straight, bent}) {
    CQV_VertexStorage storage;
    for (const std::vector<float>& f : figures)
      for (size_t i = 0; i + 1 < f.size(); i += 2)
        storage.AddVertex(f[i], f[i + 1], i == 0 ? kPathCmdMoveTo : kPathCmdLineTo);
    CoverageGrid full(kWidth, kHeight), culled(kWidth, kHeight);
    const uint32_t all = StrokeFigures(storage, 1000, slant, false, &full);
    const uint32_t few = StrokeFigures(storage, 1000, slant, true, &culled);
    EXPECT_EQ(culled.cover, full.cover);
    EXPECT_EQ(full.cover, std::vector<uint8_t>(full.cover.size(), 255));
    EXPECT_LT(few * 10, all);
  }
}

TEST(StrokeVisibility, WideRoundCapsCostPointsOnlyWhereTheirArcsCanShow) {
  // Two caps of radius 100000, thousands of points each, whose circles cross the box.
  CQV_VertexStorage storage;
  storage.AddVertex(-100010, 24, kPathCmdMoveTo);
  storage.AddVertex(-100000, 24, kPathCmdLineTo);
  const CQV_Matrix identity;
  CoverageGrid full(kWidth, kHeight), culled(kWidth, kHeight);
  const uint32_t all = StrokeFigures(storage, 100030, identity, false, &full);
  const uint32_t few = StrokeFigures(storage, 100030, identity, true, &culled);
  EXPECT_EQ(culled.cover, full.cover);
  EXPECT_GT(all, 1500u);
  EXPECT_LT(few * 20, all);
  // The edge of the circles runs through the box: covered left of it, not right of it.
  EXPECT_EQ(full.At(0, 24), 255);
  EXPECT_EQ(full.At(63, 24), 0);
}

TEST(StrokeVisibility, AnswersErrTowardsShowing) {
  const CQV_Matrix identity;
  const CQV_StrokeVisibility box(&identity, 0, 0, 64, 48);
  // A segment passing the box's corner at 10 pixels, and one 10 pixels away along its length.
  EXPECT_LT(box.SegmentEntry(-100, 90, 90, -100, 1), 0);
  EXPECT_GE(box.SegmentEntry(-100, 90, 90, -100, 9), 0);
  EXPECT_NEAR(box.SegmentEntry(-100, 24, 100, 24, 0), 0.495f, 0.01f);
  // Hulls just clear of the box and just touching it (a pixel's slack counts as touching).
  const float clear[6] = {70, 0, 80, 0, 70, 10}, touching[6] = {64.5f, 0, 80, 0, 70, 10};
  EXPECT_TRUE(box.HullMisses(clear, 3, 0));
  EXPECT_FALSE(box.HullMisses(touching, 3, 0));
  EXPECT_FALSE(box.HullMisses(clear, 3, 6));
  EXPECT_TRUE(box.DiscHoldsBox(32, 24, 45));
  EXPECT_FALSE(box.DiscHoldsBox(32, 24, 39));
  // A singular matrix maps every point onto a line: nothing holds the box, and only what cannot
  // come near the line is left out.
  const CQV_Matrix line(1, 1, 1, 1, 0, 0);
  const CQV_StrokeVisibility onLine(&line, 0, 0, 64, 48);
  EXPECT_FALSE(onLine.DiscHoldsBox(0, 0, 1e6f));
  float quad[8];
  EXPECT_FALSE(onLine.Surround(quad));
  EXPECT_GE(onLine.SegmentEntry(-5, -5, 5, 5, 0), 0);
  EXPECT_LT(onLine.SegmentEntry(100, 100, 200, 200, 0), 0);
  // Not finite: nothing is left out.
  const CQV_Matrix huge(std::numeric_limits<float>::infinity(), 0, 0, 1, 0, 0);
  const CQV_StrokeVisibility lost(&huge, 0, 0, 64, 48);
  EXPECT_FALSE(lost.HullMisses(clear, 3, 0));
  EXPECT_GE(box.SegmentEntry(-100, 90, 90, -100, std::nanf("")), 0);
}

// Dashes a pixel clear of the box, within the slack the tests keep, are laid out yet add no cell.
// Millions of such vertices would cost minutes: a stroke's outline stops at four vertices for
// every cell the rasterizer keeps and every vertex of the path, so with room for 4096 cells the
// figure drawn after them is lost, while a rasterizer of the usual size draws it.
TEST(StrokeVisibility, AStrokesOutlineIsBoundedByTheCellsItsRasterizerKeeps) {
  CQV_GraphStateData state;
  state.m_LineWidth = 1;
  state.SetDashCount(2);
  state.m_pDashArray[0] = 0.01f;
  state.m_pDashArray[1] = 0.01f;
  CQV_VertexStorage storage;
  for (int32_t i = 0; i < 20; ++i) {
    storage.AddVertex(65.2f, -10000, kPathCmdMoveTo);
    storage.AddVertex(65.2f, 10000, kPathCmdLineTo);
  }
  storage.AddVertex(-10, 24, kPathCmdMoveTo);
  storage.AddVertex(70, 24, kPathCmdLineTo);
  auto row = [&](uint32_t blockLimit) {
    CQV_PathRasterizer rasterizer(blockLimit);
    rasterizer.SetClipBox(0, 0, kWidth, kHeight);
    RasterizeStroke(rasterizer, storage, nullptr, &state, 1);
    CoverageGrid grid(kWidth, kHeight);
    CQV_Scanline scanline;
    rasterizer.RenderScanlines(scanline, grid, false);
    int32_t covered = 0;
    for (int32_t x = 0; x < kWidth; ++x) covered += grid.At(x, 24) > 0;
    return covered;
  };
  EXPECT_EQ(row(kCellBlockLimit), kWidth);
  EXPECT_EQ(row(1), 0);
}
