// The progressive image renderer: a draw paused after every band gives the pixels of one pass,
// and upright, quarter-turned and rotated images land on the device as mutool draws the same
// image in a PDF (quarter turns exactly).
#include "core/graphics/device/image_renderer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/graphics/dib.h"
#include "tests/core/graphics/image/mutool_peer.h"
#include "tests/core/graphics/image/transformer_test_tools.h"

namespace {

std::unique_ptr<CQV_DIBitmap> Gradient(int32_t w, int32_t h, Bytes* rgb = nullptr) {
  auto bitmap = std::make_unique<CQV_DIBitmap>();
  EXPECT_TRUE(bitmap->Create(w, h, kDibRgb));
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t r = uint8_t(40 + x * 8), g = uint8_t(30 + y * 10), b = uint8_t(200 - x * 3 - y * 2);
      uint8_t* pixel = bitmap->GetWritableScanline(y) + x * 3;
      pixel[0] = b, pixel[1] = g, pixel[2] = r;
      if (rgb) rgb->insert(rgb->end(), {r, g, b});
    }
  }
  return bitmap;
}

// Start, then Continue until done; the number of Continue calls, or -1 when it did not start.
int32_t Render(CQV_DIBitmap* device, const CQV_DIBSource* source, const CQV_Matrix& matrix, uint32_t flags,
               IQV_PauseMonitor* pause, int32_t bitmapAlpha = 255) {
  CQV_ImageRenderer renderer;
  if (renderer.Start(device, nullptr, source, bitmapAlpha, 0, matrix, flags, false, 0, nullptr, 0) !=
      CQV_ImageRenderer::kStarted)
    return -1;
  int32_t calls = 1;
  while (renderer.Continue(pause) && calls < 100000) ++calls;
  return calls;
}

Bytes PixelsOf(const CQV_DIBitmap& bitmap) {
  Bytes bytes;
  for (int32_t y = 0; y < bitmap.m_Height; ++y)
    bytes.insert(bytes.end(), bitmap.GetScanline(y),
                 bitmap.GetScanline(y) + bitmap.m_Width * bitmap.m_bpp / 8);
  return bytes;
}

TEST(ImageRenderer, PausingAfterEveryBandGivesThePixelsOfOnePass) {
  // 64 rows behind a claimed stride of 1 MiB make a source large enough for the stretch to offer
  // a pause after every row.
  const auto rows = Gradient(48, 64);
  const WideStrideSource source(rows.get());
  for (double degrees : {0.0, 90.0, 30.0, 151.0}) {
    SCOPED_TRACE(degrees);
    for (uint32_t flags : {0u, kTransformQuick, kTransformBicubic}) {
      SCOPED_TRACE(flags);
      const CQV_Matrix m = TurnedImageMatrix(48, 64, degrees, 1.25, 90, 60);
      CQV_DIBitmap once, banded;
      ASSERT_TRUE(once.Create(200, 180, kDibArgb));
      ASSERT_TRUE(banded.Create(200, 180, kDibArgb));
      once.Clear(0);
      banded.Clear(0);
      // Half transparent, so that a pixel composited twice would show.
      EXPECT_EQ(Render(&once, &source, m, flags, nullptr, 128), 1);
      AlwaysPause pause;
      EXPECT_GT(Render(&banded, &source, m, flags, &pause, 128), 20);
      EXPECT_EQ(PixelsOf(banded), PixelsOf(once));
    }
  }
}

TEST(ImageRenderer, ImageOutsideTheDeviceHasNothingToDraw) {
  const auto source = Gradient(4, 4);
  CQV_DIBitmap device;
  ASSERT_TRUE(device.Create(20, 20, kDibRgb));
  CQV_ImageRenderer renderer;
  EXPECT_EQ(renderer.Start(&device, nullptr, source.get(), 255, 0, CQV_Matrix(8, 0, 0, -8, 100, 108), 0,
                           false, 0, nullptr, 0),
            CQV_ImageRenderer::kNothingToDraw);
  EXPECT_FALSE(renderer.Continue(nullptr));
}

// Quarter turns at one device pixel per image pixel copy the image, as mutool does; the 30-degree
// turn keeps to the transformer's tolerance against mutool.
TEST(ImageRenderer, TurnedImagesMatchMutool) {
  constexpr int32_t w = 24, h = 18, pageW = 120, pageH = 110;
  Bytes rgb;
  const auto source = Gradient(w, h, &rgb);
  const struct {
    double degrees, scale;
    float x0, y0;
  } cases[] = {{0, 1, 30, 20}, {90, 1, 60, 20}, {180, 1, 60, 60}, {270, 1, 30, 60}, {30, 3, 30, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.degrees);
    const CQV_Matrix m = TurnedImageMatrix(w, h, c.degrees, c.scale, c.x0, c.y0);
    const Bytes peer = MutoolDrawImage(w, h, rgb, m, pageW, pageH);
    ASSERT_FALSE(peer.empty());
    CQV_DIBitmap device;
    ASSERT_TRUE(device.Create(pageW, pageH, kDibArgb));
    device.Clear(0);
    ASSERT_EQ(Render(&device, source.get(), m, 0, nullptr), 1);
    std::vector<int32_t> ours(size_t(pageW) * pageH * 3);
    std::vector<bool> covered(size_t(pageW) * pageH);
    for (int32_t y = 0; y < pageH; ++y) {
      for (int32_t x = 0; x < pageW; ++x) {
        const uint8_t* pixel = device.GetScanline(y) + x * 4;
        const int32_t alpha = pixel[3];
        covered[size_t(y) * pageW + x] = alpha == 255;
        for (int32_t ch = 0; ch < 3; ++ch)
          ours[(size_t(y) * pageW + x) * 3 + ch] = (pixel[2 - ch] * alpha + 255 * (255 - alpha)) / 255;
      }
    }
    auto at = [&](int32_t x, int32_t y) { return size_t(y) * pageW + x; };
    auto peerCovered = [&](int32_t x, int32_t y) {
      const uint8_t* p = peer.data() + at(x, y) * 3;
      return !(p[0] == 255 && p[1] == 255 && p[2] == 255);
    };
    const RenderComparison result = CompareRenders(
        pageW, pageH, [&](int32_t x, int32_t y, int32_t ch) { return ours[at(x, y) * 3 + ch]; }, peer.data(),
        [&](int32_t x, int32_t y) { return covered[at(x, y)] && peerCovered(x, y); },
        [&](int32_t x, int32_t y) { return covered[at(x, y)] || peerCovered(x, y); });
    std::printf(
        "%g degrees against mutool: %d interior pixels, largest difference %d; %d edge pixels, %d over 8\n",
        c.degrees, result.interior, result.interiorMax, result.edge, result.edgeOver);
    if (c.scale == 1) {
      EXPECT_EQ(result.differing, 0);
      EXPECT_EQ(result.interior, (w - 2) * (h - 2));
    } else {
      EXPECT_GT(result.interior, 2500);
      EXPECT_LE(result.interiorMax, 6);
      EXPECT_LE(result.edgeOver, result.edge / 50);
    }
  }
}

}  // namespace
