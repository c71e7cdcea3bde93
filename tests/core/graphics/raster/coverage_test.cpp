// Polygon coverage against exact areas: exact_coverage.py (beside this file) integrates each
// pixel's covered part with rational arithmetic for both fill rules.
//
// The rasterizer counts a full pixel as 256 (saturated to 255), so its value is held against
// min(256 x area, 255). A cell rasterizer applies the fill rule to a pixel's summed signed
// area, not point by point; that is exact wherever a pixel's parts have one winding number or
// two consecutive ones. The oracle flags the other pixels (near crossings of a self-intersecting
// outline, where windings 0 and 2 meet in one pixel) and they are left out of the comparison.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/core/graphics/graphics_test_tools.h"
#include "tests/core/graphics/raster/raster_test_tools.h"

namespace {

struct ShapeCase {
  const char* name;
  std::vector<Contour> contours;
};

std::vector<Contour> RegularStar(float cx, float cy, float r, int points, int step) {
  Contour c;
  for (int i = 0; i < points; ++i) {
    const double a = 2 * M_PI * (i * step % points) / points + 0.1;
    c.push_back(float(cx + r * std::cos(a)));
    c.push_back(float(cy + r * std::sin(a)));
  }
  return {c};
}

std::vector<Contour> Wobbly(float cx, float cy, int points) {
  Contour c;
  for (int i = 0; i < points; ++i) {
    const double a = 2 * M_PI * i / points;
    const double r = 9 + 4 * std::sin(5 * a) + 0.37 * (i % 3);
    c.push_back(float(cx + r * std::cos(a)));
    c.push_back(float(cy + r * std::sin(a)));
  }
  return {c};
}

// A regular polygon flattening a circle whose rim runs through the box from far outside.
std::vector<Contour> Arc(float cx, float cy, float r, int points) {
  Contour c;
  for (int i = 0; i < points; ++i) {
    const double a = 2 * M_PI * i / points + 0.01;
    c.push_back(float(cx + r * std::cos(a)));
    c.push_back(float(cy + r * std::sin(a)));
  }
  return {c};
}

const std::vector<ShapeCase>& Shapes() {
  static const std::vector<ShapeCase> shapes = {
      {"half_pixel_square", {{10.5f, 10.5f, 20.5f, 10.5f, 20.5f, 20.5f, 10.5f, 20.5f}}},
      {"triangle", {{3.3f, 2.7f, 28.9f, 7.1f, 11.6f, 29.35f}}},
      {"pentagram", RegularStar(16, 16, 14, 5, 2)},
      {"heptagram", RegularStar(15.5f, 16.25f, 13, 7, 3)},
      {"bow_tie", {{2, 2, 30, 30, 30, 2, 2, 30}}},
      {"overlapping_same_direction",
       {{4, 4, 20, 4, 20, 20, 4, 20}, {10.25f, 10.75f, 27, 10.75f, 27, 27, 10.25f, 27}}},
      {"hole_reversed", {{3, 3, 29, 3, 29, 29, 3, 29}, {9.5f, 9.5f, 9.5f, 22.5f, 22.5f, 22.5f, 22.5f, 9.5f}}},
      {"tiny_triangle", {{5.01f, 5.02f, 5.11f, 5.05f, 5.04f, 5.13f}}},
      {"sliver", {{1, 1.5f, 31, 30.5f, 31.0078125f, 30.5f, 1.0078125f, 1.5f}}},
      {"huge_triangle", {{-60000, -50000, 60000.5f, 16.25f, 10.75f, 60000}}},
      {"huge_overhang_square", {{-40000.25f, 7.5f, 40000.75f, 7.5f, 40000.75f, 24.25f, -40000.25f, 24.25f}}},
      {"corner_crossing", {{-10, 16, 16, -10, 42, 16, 16, 42}}},
      {"wobbly_40_points", Wobbly(16.3f, 15.8f, 40)},
      // Beyond the fixed-point range: held vertex by vertex, these outlines would change shape.
      {"slope_from_beyond_the_raster_range", {{-0x1p29f, -0x1p28f, 0x1p29f, 0x1p28f, -0x1p29f, 0x1p29f}}},
      {"arc_from_beyond_the_raster_range", Arc(16 - 3e7f, 9.5f, 3e7f, 2000)},
      {"winding_twice_round_the_box_from_beyond",
       {{-0x1p30f, -0x1p30f, 0x1p30f, -0x1p30f, 0x1p30f, 0x1p30f, -0x1p30f, 0x1p30f, -0x1p30f, -0x1p30f,
         -0x1p29f, -0x1p28f, 0x1p29f, 0x1p28f, -0x1p29f, 0x1p29f}}},
      {"star_far_beyond_holding_the_box", RegularStar(16, 16, 1e9f, 5, 2)},
  };
  return shapes;
}

// Exact coverage times 255 per pixel, for the non-zero and the even-odd rule.
bool ExactCoverage(const ShapeCase& shape, int32_t w, int32_t h, std::vector<double>* nonzero,
                   std::vector<double>* evenodd, std::vector<int>* crossing) {
  TestTempDir dir;
  {
    std::ofstream in(dir.File("shape.txt"));
    in << w << " " << h << "\n";
    char buffer[64];
    for (const Contour& c : shape.contours) {
      for (float v : c) {
        std::snprintf(buffer, sizeof buffer, "%a ", double(v));
        in << buffer;
      }
      in << "\n";
    }
  }
  const std::string command = std::string("/usr/bin/python3 ") + KTW_SOURCE_DIR +
                              "/tests/core/graphics/raster/exact_coverage.py < " + dir.File("shape.txt") +
                              " > " + dir.File("cover.txt");
  if (RunCommand(command) != 0) return false;
  std::ifstream out(dir.File("cover.txt"));
  for (int32_t i = 0; i < w * h; ++i) {
    double n, e;
    int c;
    if (!(out >> n >> e >> c)) return false;
    crossing->push_back(c);
    nonzero->push_back(n);
    evenodd->push_back(e);
  }
  return true;
}

TEST(RasterCoverage, AgreesWithExactAreaForBothFillRules) {
  constexpr int32_t kSize = 32;
  for (const ShapeCase& shape : Shapes()) {
    SCOPED_TRACE(shape.name);
    std::vector<double> exactNonZero, exactEvenOdd;
    std::vector<int> crossing;
    ASSERT_TRUE(ExactCoverage(shape, kSize, kSize, &exactNonZero, &exactEvenOdd, &crossing))
        << "exact_coverage.py failed: python3 (Debian's /usr/bin/python3) is needed";
    const CoverageGrid nonzero = Rasterize(shape.contours, kSize, kSize, CQV_PathRasterizer::kFillNonZero);
    const CoverageGrid evenodd = Rasterize(shape.contours, kSize, kSize, CQV_PathRasterizer::kFillEvenOdd);
    auto scaled = [](double exact255) { return std::min(exact255 * 256 / 255, 255.0); };
    EXPECT_LE(std::count(crossing.begin(), crossing.end(), 1), 32) << "too few pixels were compared";
    for (int32_t i = 0; i < kSize * kSize; ++i) {
      if (crossing[i]) continue;
      EXPECT_LE(std::fabs(nonzero.cover[i] - scaled(exactNonZero[i])), 2.0)
          << "non-zero pixel " << i % kSize << "," << i / kSize;
      EXPECT_LE(std::fabs(evenodd.cover[i] - scaled(exactEvenOdd[i])), 2.0)
          << "even-odd pixel " << i % kSize << "," << i / kSize;
    }
  }
}

TEST(RasterCoverage, HalfPixelSquareEdgesCornersAndInterior) {
  const CoverageGrid g = Rasterize(Shapes()[0].contours, 32, 32, CQV_PathRasterizer::kFillNonZero);
  EXPECT_EQ(g.At(10, 15), 128);
  EXPECT_EQ(g.At(15, 10), 128);
  EXPECT_EQ(g.At(20, 15), 128);
  EXPECT_EQ(g.At(10, 10), 64);
  EXPECT_EQ(g.At(20, 20), 64);
  EXPECT_EQ(g.At(15, 15), 255);
  EXPECT_EQ(g.At(9, 15), 0);
}

TEST(RasterCoverage, SquareTwiceFoldsToZeroUnderEvenOdd) {
  const Contour square = {4, 4, 12, 4, 12, 12, 4, 12};
  EXPECT_EQ(Rasterize({square, square}, 16, 16, CQV_PathRasterizer::kFillNonZero).At(8, 8), 255);
  EXPECT_EQ(Rasterize({square, square}, 16, 16, CQV_PathRasterizer::kFillEvenOdd).At(8, 8), 0);
}

TEST(RasterCoverage, NoSmoothingThresholdsBetween127And128) {
  // Column 5 is covered 127/256, column 10 128/256.
  const float left = 5 + 129.0f / 256, right = 10 + 128.0f / 256;
  const CoverageGrid g = Rasterize({{left, 2, right, 2, right, 6, left, 6}}, 16, 8, 0, true);
  EXPECT_EQ(g.At(5, 3), 0);
  EXPECT_EQ(g.At(10, 3), 255);
  EXPECT_EQ(g.At(7, 3), 255);
}

TEST(RasterCoverage, OpenContourIsClosedAndStrayLineToDrawsNothing) {
  CQV_PathRasterizer open;
  open.SetClipBox(0, 0, 16, 16);
  open.AddVertex(2, 2, kPathCmdMoveTo);
  open.AddVertex(14, 2, kPathCmdLineTo);
  open.AddVertex(14, 14, kPathCmdLineTo);
  CoverageGrid g(16, 16);
  CQV_Scanline scanline;
  EXPECT_TRUE(open.RenderScanlines(scanline, g, false));
  EXPECT_EQ(g.At(12, 4), 255);
  EXPECT_EQ(g.At(4, 12), 0);

  CQV_PathRasterizer unclipped;
  unclipped.LineTo(10 << 8, 10 << 8);
  unclipped.LineTo(0, 10 << 8);
  CoverageGrid none(16, 16);
  EXPECT_TRUE(unclipped.RenderScanlines(scanline, none, false));
  EXPECT_EQ(unclipped.GetOutline().GetCellCount(), 0u);
}

TEST(RasterCoverage, NonFiniteCoordinatesStayBounded) {
  const float inf = INFINITY, nan = NAN;
  const CoverageGrid g = Rasterize({{nan, 3, inf, 3, inf, inf, -inf, 12}}, 16, 16, 0);
  for (uint8_t c : g.cover) EXPECT_LE(c, 255);
}

}  // namespace
