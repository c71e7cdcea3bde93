// Test drawings through the software driver held against mutool draw of the same page: fills
// with both rules, strokes with every join and cap, dashes, nested clips and curves. Each render
// is written to a PNG beside mutool's page while the test runs.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/graphics/device/agg_device_driver.h"
#include "core/graphics/dib.h"
#include "testing/test_files.h"
#include "tests/core/graphics/device/drawing_player.h"
#include "tests/core/graphics/render_comparison.h"

namespace {

constexpr int32_t kPageWidth = 200, kPageHeight = 150;

struct Drawing {
  const char* name;
  const char* content;
  // Where edges cross inside a pixel, coverage comes from the pixel's summed area, as in AGG, so
  // the crossing pixels of a self-intersecting star differ more than other edges.
  int32_t maxEdgeDifference = 64;
};

const Drawing kDrawings[] = {
    {"nonzero_fill",
     "0.8 0.1 0.1 rg 20 10 m 90 140 l 170 10 l 10 95 l 190 95 l h f "
     "0.1 0.4 0.2 rg 5 5 m 60 5 l 60 40 l 5 40 l h 15 15 m 50 15 l 50 30 l 15 30 l h f"},
    {"even_odd_fill",
     "0.8 0.1 0.1 rg 20 10 m 90 140 l 170 10 l 10 95 l 190 95 l h f* "
     "0.1 0.4 0.2 rg 5 5 m 60 5 l 60 40 l 5 40 l h 15 15 m 50 15 l 50 30 l 15 30 l h f*",
     110},
    {"curves",
     "0.2 0.2 0.7 rg 100 75 m 100 118 66 140 38 127 c 0 110 25 38 63 25 c 100 12 140 25 165 63 c "
     "190 100 150 140 100 75 c f 0.9 0.5 0 RG 6 w 10 10 m 60 150 120 -30 190 120 c S"},
    {"joins_and_caps",
     "10 w 0.1 0.1 0.1 RG 0 J 0 j 15 20 m 40 120 l 65 20 l S 1 J 1 j 75 20 m 100 120 l 125 20 l S "
     "2 J 2 j 135 20 m 160 120 l 185 20 l S 0.6 0 0 RG 4 w 0 J 0 j 20 135 m 100 140 l 180 130 l S"},
    {"dashes",
     "0 0 0.6 RG 4 w [12 6] 0 d 10 20 m 190 20 l S [4 4 16 4] 5 d 1 J 10 50 m 190 50 l S "
     "2 J [10 5] 0 d 10 80 m 70 150 120 40 190 120 c S 0 J [6 3] 2 d 1 j 30 100 m 60 140 l 90 100 l S"},
    {"nested_clips",
     "q 20 20 160 110 re W n q 100 75 m 100 118 66 140 38 127 c 0 110 25 38 63 25 c "
     "100 12 140 25 165 63 c 190 100 150 140 100 75 c W n 0.9 0.2 0.2 rg 0 0 200 150 re f Q "
     "0.2 0.6 0.2 rg 0 0 70 150 re f Q 0.2 0.2 0.9 rg 160 0 40 40 re f "
     "q 120 90 m 180 90 l 150 140 l h 130 95 m 170 95 l 150 130 l h W* n 0.5 0 0.5 rg 100 80 100 70 re f Q"},
    {"turned_strokes",
     "q 0.9 0.35 -0.45 0.8 40 20 cm 0.5 0 0.5 RG 8 w 0 j 0 0 m 110 0 l 110 60 l h S Q "
     "q 2 0 0 0.5 10 100 cm 0 0.4 0.4 RG 6 w 1 J 5 10 m 40 60 l 80 10 l S Q"},
    {"fill_and_stroke",
     "0.9 0.9 0.2 rg 0 0 0 RG 3 w 20.5 20.25 100.3 60.6 re B "
     "0.3 0.7 0.9 rg 0.8 0 0 RG 5 w 2 j 140 20 m 190 60 l 150 130 l 120 70 l b"},
    // Round dashes under a sheared pen whose outline reaches 300 million pixels beyond the page:
    // their caps overlap over all of it, up to the clip's edge.
    {"dashes_beyond_the_raster_range",
     "q 0 0 110.5 150 re W n 0.1 0 30 0.1 0 0 cm 0 0 0.6 RG 20000000 w 1 J 1 j [50 20] 0 d "
     "-700000 240 m 700000 240 l S Q 0.2 0.6 0.2 rg 130 20 50 110 re f"},
};

void WritePng(const std::string& path, int32_t width, int32_t height, const Bytes& rgb) {
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  ASSERT_FALSE(setjmp(png_jmpbuf(png)));
  png_init_io(png, file);
  png_set_IHDR(png, info, uint32_t(width), uint32_t(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int32_t y = 0; y < height; ++y) png_write_row(png, rgb.data() + size_t(y) * width * 3);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

// The drawing on white, in the device format given.
void Render(const char* content, CQV_DIBitmap& bitmap, uint32_t format) {
  EXPECT_TRUE(bitmap.Create(kPageWidth, kPageHeight, format));
  bitmap.Clear(0xFFFFFFFF);
  CQV_AggDeviceDriver driver(&bitmap, 0, false, nullptr, false);
  DrawingPlayer player(&driver, float(kPageHeight));
  player.Play(content);
}

// Our render of the drawing on white, as RGB rows.
Bytes RenderThroughDriver(const char* content) {
  CQV_DIBitmap bitmap;
  Render(content, bitmap, kDibRgb);
  Bytes rgb(size_t(kPageWidth) * kPageHeight * 3);
  for (int32_t y = 0; y < kPageHeight; ++y) {
    const uint8_t* row = bitmap.GetScanline(y);
    for (int32_t x = 0; x < kPageWidth; ++x)
      for (int32_t c = 0; c < 3; ++c) rgb[(size_t(y) * kPageWidth + x) * 3 + c] = row[x * 3 + 2 - c];
  }
  return rgb;
}

class DriverDrawing : public testing::TestWithParam<Drawing> {};

// A pixel is flat when it equals its four neighbours; the interior is where both renders are flat
// (and must agree exactly), the edges where either is not.
TEST_P(DriverDrawing, MatchesMutool) {
  if (!MutoolAvailable()) FAIL() << "mutool is missing: install mupdf-tools";
  const Drawing& drawing = GetParam();
  TestTempDir dir("ktw_driver");
  const std::string name = drawing.name;
  WriteFileBytes(dir.File(name + ".txt"),
                 Bytes(drawing.content, drawing.content + std::strlen(drawing.content)));
  const std::string command = "/usr/bin/python3 " KTW_SOURCE_DIR
                              "/tests/core/graphics/device/drawing_pdf.py " +
                              dir.File(name + ".pdf") + " " + std::to_string(kPageWidth) + " " +
                              std::to_string(kPageHeight) + " " + dir.File(name + ".txt");
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const Bytes peer = MutoolPage(dir.File(name + ".pdf"), dir.File(name + ".pnm"), kPageWidth, kPageHeight);
  ASSERT_FALSE(peer.empty()) << "mutool draw failed on " << dir.File(name + ".pdf");
  const Bytes ours = RenderThroughDriver(drawing.content);
  WritePng(dir.File(name + ".png"), kPageWidth, kPageHeight, ours);
  if (std::getenv("KTW_KEEP_RENDERS")) {
    std::filesystem::copy_file(dir.File(name + ".png"),
                               std::string(std::getenv("KTW_KEEP_RENDERS")) + "/" + name + ".png",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(dir.File(name + ".pnm"),
                               std::string(std::getenv("KTW_KEEP_RENDERS")) + "/" + name + ".pnm",
                               std::filesystem::copy_options::overwrite_existing);
  }

  auto flat = [](const Bytes& image, int32_t x, int32_t y) {
    const uint8_t* p = image.data() + (size_t(y) * kPageWidth + x) * 3;
    const long steps[4] = {-3, 3, -3L * kPageWidth, 3L * kPageWidth};
    for (long step : steps) {
      const long at = long(p - image.data()) + step;
      if (at < 0 || at + 2 >= long(image.size())) continue;
      if (std::memcmp(p, image.data() + at, 3) != 0) return false;
    }
    return true;
  };
  const RenderComparison result = CompareRenders(
      kPageWidth, kPageHeight,
      [&](int32_t x, int32_t y, int32_t c) { return ours[(size_t(y) * kPageWidth + x) * 3 + c]; },
      peer.data(), [&](int32_t x, int32_t y) { return flat(ours, x, y) && flat(peer, x, y); },
      [&](int32_t x, int32_t y) { return !flat(ours, x, y) || !flat(peer, x, y); });
  result.Print(drawing.name);
  EXPECT_GT(result.interior, kPageWidth * kPageHeight / 2);
  EXPECT_EQ(result.interiorMax, 0);
  // mupdf samples coverage 15 rows a pixel and flattens curves, round joins and caps more coarsely,
  // so edge pixels can differ by a few levels; measured: at most 7 in 100 beyond 8, none beyond
  // 60 but at crossings. An edge one pixel off would differ by the full contrast.
  EXPECT_LE(result.edgeOver, result.edge / 10);
  EXPECT_LE(result.edgeMax, drawing.maxEdgeDifference);
}

// The vector compositing contexts change nothing: every drawing gives the same bytes with the
// scalar rows alone, on each device format.
TEST_P(DriverDrawing, SameBytesWithAndWithoutTheVectorPath) {
  for (uint32_t format : {kDibRgb, kDibRgb32, kDibArgb}) {
    SCOPED_TRACE(format);
    CQV_DIBitmap vector, scalar;
    Render(GetParam().content, vector, format);
    ::setenv("KTW_FORCE_SCALAR", "1", 1);
    Render(GetParam().content, scalar, format);
    ::unsetenv("KTW_FORCE_SCALAR");
    for (int32_t y = 0; y < kPageHeight; ++y)
      ASSERT_EQ(std::memcmp(vector.GetScanline(y), scalar.GetScanline(y), size_t(vector.m_Pitch)), 0)
          << "row " << y;
  }
}

INSTANTIATE_TEST_SUITE_P(Drawings, DriverDrawing, testing::ValuesIn(kDrawings),
                         [](const testing::TestParamInfo<Drawing>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
