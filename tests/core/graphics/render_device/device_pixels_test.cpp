// The render device over the software driver: what its shortcuts, its fill-and-stroke group and
// its image draws leave in a bitmap.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "core/graphics/device/bitmap_device.h"
#include "core/graphics/device/image_renderer.h"
#include "core/graphics/dib.h"
#include "core/graphics/path_data.h"
#include "tests/core/graphics/image/transformer_test_tools.h"

namespace {

struct WhitePage {
  explicit WhitePage(int32_t w = 40, int32_t h = 40, uint32_t format = kDibRgb) {
    EXPECT_TRUE(bitmap.Create(w, h, format));
    bitmap.Clear(0xFFFFFFFF);
    EXPECT_TRUE(device.AttachBitmap(&bitmap, 0, false, nullptr, false));
  }
  // B, G, R of a pixel as 0xRRGGBB.
  uint32_t Pixel(int32_t x, int32_t y) const {
    const uint8_t* p = bitmap.GetScanline(y) + x * (bitmap.m_bpp / 8);
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  }
  CQV_DIBitmap bitmap;
  CQV_QvgeDevice device;
};

TEST(QvgeDevicePixels, CapabilitiesFollowTheBitmap) {
  const struct {
    uint32_t format, caps;
  } cases[] = {{kDib1bppMask, 0x1005B1},
               {kDib8bppMask, 0x1009B1},
               {kDibRgb, 0x1001B1},
               {kDibArgb, 0x1001F1},
               {kDibCmyk, 0x1003B1}};
  for (const auto& c : cases) {
    CQV_DIBitmap bitmap;
    ASSERT_TRUE(bitmap.Create(8, 4, c.format));
    CQV_QvgeDevice device;
    ASSERT_TRUE(device.AttachBitmap(&bitmap, 0, false, nullptr, false));
    EXPECT_EQ(device.GetRenderCaps(), c.caps) << std::hex << c.format;
    EXPECT_EQ(device.GetWidth(), 8);
    EXPECT_EQ(device.GetBPP(), int32_t(c.format & 0xFF));
  }
}

TEST(QvgeDevicePixels, BitmapKeepsTheDrawingAfterTheDeviceIsGone) {
  CQV_DIBitmap bitmap;
  ASSERT_TRUE(bitmap.Create(10, 10, kDibRgb));
  bitmap.Clear(0xFFFFFFFF);
  {
    CQV_QvgeDevice device;
    ASSERT_TRUE(device.AttachBitmap(&bitmap, 0, false, nullptr, false));
    ASSERT_TRUE(device.FillRect(CQV_Rect(2, 2, 5, 5), 0xFF0000FF, 0, nullptr, 0));
  }
  EXPECT_EQ(bitmap.GetScanline(3)[3 * 3], 255);
  EXPECT_EQ(bitmap.GetScanline(3)[3 * 3 + 2], 0);
}

// A fill of zero height is one row at a quarter of the fill alpha; a fill of two points is a
// line in the fill colour; a spike of a fill is a hairline unless hairlines are turned off.
TEST(QvgeDevicePixels, ShortcutsMakeFillsWithoutAreaVisible) {
  {
    WhitePage page;
    CQV_PathData flat;
    ASSERT_TRUE(flat.AppendRect(10.2f, 10.6f, 20.7f, 10.6f));
    ASSERT_TRUE(
        page.device.DrawPath(&flat, nullptr, nullptr, 0xFF000000, 0, kFillRuleWinding, 0, nullptr, 0));
    EXPECT_EQ(page.Pixel(15, 10), 0xC0C0C0u);
    EXPECT_EQ(page.Pixel(9, 10), 0xFFFFFFu);
    EXPECT_EQ(page.Pixel(21, 10), 0xFFFFFFu);
    EXPECT_EQ(page.Pixel(15, 11), 0xFFFFFFu);
  }
  {
    WhitePage page;
    CQV_PathData two;
    ASSERT_TRUE(two.SetPointCount(2));
    two.SetPoint(0, 4, 20.5f, kPathMoveTo);
    two.SetPoint(1, 30, 20.5f, kPathLineTo);
    ASSERT_TRUE(page.device.DrawPath(&two, nullptr, nullptr, 0xFF000000, 0, kFillRuleWinding, 0, nullptr, 0));
    EXPECT_EQ(page.Pixel(15, 20), 0u);
    EXPECT_EQ(page.Pixel(15, 22), 0xFFFFFFu);
  }
  for (uint32_t extra : {0u, uint32_t(kFillNoZeroAreaHairline)}) {
    WhitePage page;
    CQV_PathData spike;
    ASSERT_TRUE(spike.SetPointCount(6));
    const float xy[6][2] = {{0, 0}, {10, 0}, {10, -5}, {10, 0}, {10, 10}, {0, 10}};
    for (int32_t i = 0; i < 6; ++i) spike.SetPoint(i, xy[i][0], xy[i][1], i ? kPathLineTo : kPathMoveTo);
    spike.GetWritablePoints()[5].m_Flag |= kPathCloseFigure;
    const CQV_Matrix shift(1, 0, 0, 1, 20.5f, 20.5f);
    ASSERT_TRUE(page.device.DrawPath(&spike, &shift, nullptr, 0xFF000000, 0, kFillRuleWinding | extra, 0,
                                     nullptr, 0));
    EXPECT_EQ(page.Pixel(25, 25), 0u) << "the square is filled";
    const uint32_t spikePixel = page.Pixel(30, 17);
    if (extra)
      EXPECT_EQ(spikePixel, 0xFFFFFFu);
    else
      EXPECT_NE(spikePixel, 0xFFFFFFu);
  }
}

// Inside the group the stroke knocks the fill out, so where they overlap the stroke's colour is
// blended once over the page, not over the fill.
TEST(QvgeDevicePixels, SemiTransparentStrokeOfAGroupBlendsOverTheBackdropOnly) {
  CQV_PathData square;
  ASSERT_TRUE(square.AppendRect(10, 10, 30, 30));
  CQV_GraphStateData graphState;
  graphState.m_LineWidth = 4;
  const struct {
    uint32_t mode, overlap;
  } cases[] = {{kFillRuleWinding | kFillStrokeGroup, 0xFF7F7F},
               {kFillRuleWinding | kFillStrokeGroup | kFillNoStrokeGroup, 0x7F007F}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    WhitePage page;
    ASSERT_TRUE(
        page.device.DrawPath(&square, nullptr, &graphState, 0xFF0000FF, 0x80FF0000, c.mode, 0, nullptr, 0));
    EXPECT_EQ(page.Pixel(20, 20), 0x0000FFu) << "fill only";
    const uint32_t overlap = page.Pixel(11, 20), outside = page.Pixel(9, 20);
    for (int32_t shift : {0, 8, 16}) {
      EXPECT_NEAR(int((overlap >> shift) & 0xFF), int((c.overlap >> shift) & 0xFF), 1) << std::hex << overlap;
      EXPECT_NEAR(int((outside >> shift) & 0xFF), int((0xFF7F7Fu >> shift) & 0xFF), 1) << std::hex << outside;
    }
  }
}

// A group is only as large as the clip: a path far beyond the device is still drawn.
TEST(QvgeDevicePixels, GroupOfAPathMuchLargerThanTheDeviceIsDrawn) {
  CQV_PathData huge;
  ASSERT_TRUE(huge.AppendRect(-1e6f, -1e6f, 1e6f, 1e6f));
  CQV_GraphStateData graphState;
  graphState.m_LineWidth = 4;
  WhitePage page;
  EXPECT_TRUE(page.device.DrawPath(&huge, nullptr, &graphState, 0xFF0000FF, 0x80FF0000,
                                   kFillRuleWinding | kFillStrokeGroup, 0, nullptr, 0));
  EXPECT_EQ(page.Pixel(20, 20), 0x0000FFu);
}

// The driver's bitmap-transform slots draw through the image renderer: the same pixels as the
// renderer drawing on the bitmap itself, in steps or at once.
TEST(QvgeDevicePixels, ImagesThroughTheDriverMatchTheImageRenderer) {
  auto source = std::make_unique<CQV_DIBitmap>();
  ASSERT_TRUE(source->Create(24, 18, kDibRgb));
  for (int32_t y = 0; y < 18; ++y)
    for (int32_t x = 0; x < 24 * 3; ++x) source->GetWritableScanline(y)[x] = uint8_t(x * 7 + y * 13);
  for (double degrees : {0.0, 90.0, 180.0, 270.0, 30.0}) {
    SCOPED_TRACE(degrees);
    const CQV_Matrix m = TurnedImageMatrix(24, 18, degrees, 2, 50, 40);
    CQV_DIBitmap expected;
    ASSERT_TRUE(expected.Create(100, 90, kDibArgb));
    expected.Clear(0);
    {
      CQV_ImageRenderer renderer;
      ASSERT_EQ(renderer.Start(&expected, nullptr, source.get(), 255, 0, m, 0, false, 0, nullptr, 0), 1);
      while (renderer.Continue(nullptr)) {
      }
    }
    WhitePage page(100, 90, kDibArgb);
    page.bitmap.Clear(0);
    IQV_RenderDeviceDriver* driver = page.device.GetDeviceDriver();
    void* handle = nullptr;
    ASSERT_TRUE(driver->StartBitmapTransform(source.get(), 255, 0, &m, 0, &handle, 0, nullptr));
    ASSERT_NE(handle, nullptr);
    AlwaysPause pause;
    for (int32_t calls = 0; driver->ContinueBitmapTransform(handle, &pause) && calls < 100000; ++calls) {
    }
    driver->CancelBitmapTransform(handle);
    for (int32_t y = 0; y < 90; ++y)
      ASSERT_EQ(0, std::memcmp(page.bitmap.GetScanline(y), expected.GetScanline(y), 100 * 4)) << "row " << y;
  }
}

}  // namespace
