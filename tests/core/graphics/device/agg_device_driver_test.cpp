// The software driver's own rules: capabilities, the clip stack, rectangle clips without masks,
// the stroke matrix split, and the pixel and bitmap operations.
#include "core/graphics/device/agg_device_driver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/graphics/dib.h"
#include "tests/core/graphics/device/drawing_player.h"

namespace {

struct Device {
  explicit Device(uint32_t format = kDibArgb, int32_t width = 64, int32_t height = 48) {
    EXPECT_TRUE(bitmap.Create(width, height, format));
    driver = std::make_unique<CQV_AggDeviceDriver>(&bitmap, 0, false, nullptr, false);
  }
  uint32_t Pixel(int32_t x, int32_t y) const {
    const uint8_t* p = bitmap.GetScanline(y) + x * bitmap.m_bpp / 8;
    return bitmap.m_bpp == 32 ? uint32_t(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0]
                              : 0xFF000000 | p[2] << 16 | p[1] << 8 | p[0];
  }
  // Draws a PDF-style drawing with the page's y axis running down (an identity page matrix).
  void Play(const char* content) {
    DrawingPlayer player(driver.get(), 0);
    player.Play(content);
  }
  CQV_DIBitmap bitmap;
  std::unique_ptr<CQV_AggDeviceDriver> driver;
};

CQV_PathData RectPath(float x1, float y1, float x2, float y2) {
  CQV_PathData path;
  path.AppendRect(x1, y1, x2, y2);
  return path;
}

TEST(AggDeviceDriver, RenderCapabilitiesFollowTheBitmapFormat) {
  const struct {
    uint32_t format;
    int32_t caps;
  } cases[] = {{kDibArgb, 0x1001F1},
               {kDib8bppMask, 0x1009B1},
               {kDib1bppMask, 0x1005B1},
               {kDibCmyk, 0x1003B1},
               {kDibRgb, 0x1001B1}};
  for (const auto& c : cases) {
    Device device(c.format, 30, 20);
    EXPECT_EQ(device.driver->QueryDeviceCaps(kDeviceCapsRenderCaps), c.caps) << std::hex << c.format;
    EXPECT_EQ(device.driver->QueryDeviceCaps(kDeviceCapsClass), 1);
    EXPECT_EQ(device.driver->QueryDeviceCaps(kDeviceCapsWidth), 30);
    EXPECT_EQ(device.driver->QueryDeviceCaps(kDeviceCapsHeight), 20);
    EXPECT_EQ(device.driver->QueryDeviceCaps(kDeviceCapsBitsPerPixel), int32_t(c.format & 0xFF));
    EXPECT_EQ(device.driver->QueryDeviceCaps(99), 0);
  }
}

TEST(AggDeviceDriver, RectangleClipPathsNeedNoMask) {
  Device device;
  // A closed 5-point rectangle at fractional coordinates: the smallest integer rectangle.
  CQV_PathData fractional = RectPath(10.2f, 5.5f, 30.7f, 20.1f);
  ASSERT_TRUE(device.driver->ClipToFilledPath(&fractional, nullptr, kFillRuleWinding));
  CQV_Rect box;
  ASSERT_TRUE(device.driver->GetClipBox(&box));
  EXPECT_EQ(box.left, 10);
  EXPECT_EQ(box.top, 5);
  EXPECT_EQ(box.right, 31);
  EXPECT_EQ(box.bottom, 21);
  EXPECT_EQ(device.driver->GetClipRegion()->GetType(), CQV_ClipRegion::kRectI);
  EXPECT_EQ(device.driver->GetClipMask(), nullptr);
  // A clip outside the current one hides everything after it.
  CQV_PathData outside = RectPath(40, 30, 50, 40);
  ASSERT_TRUE(device.driver->ClipToFilledPath(&outside, nullptr, kFillRuleWinding));
  device.Play("1 0 0 rg 0 0 64 48 re f");
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 64; ++x) ASSERT_EQ(device.Pixel(x, y), 0u) << x << "," << y;
}

TEST(AggDeviceDriver, SaveClipRestoreGivesBackThePreviousClip) {
  Device device;
  CQV_PathData first = RectPath(4, 4, 40, 30);
  device.driver->ClipToFilledPath(&first, nullptr, kFillRuleWinding);
  device.driver->SaveClipState();
  device.Play("0 0 m 60 0 l 0 40 l h W n");  // a triangle: a mask clip
  ASSERT_NE(device.driver->GetClipMask(), nullptr);
  device.driver->RestoreClipState(true);
  device.driver->RestoreClipState(true);  // repeatable, with the same clip each time
  CQV_Rect box;
  device.driver->GetClipBox(&box);
  EXPECT_EQ(box.left, 4);
  EXPECT_EQ(box.right, 40);
  EXPECT_EQ(device.driver->GetClipMask(), nullptr);
  EXPECT_EQ(device.driver->GetSavedClipCount(), 1);
  device.driver->RestoreClipState(false);
  EXPECT_EQ(device.driver->GetSavedClipCount(), 0);
  device.driver->GetClipBox(&box);
  EXPECT_EQ(box.bottom, 30);
  // Reset drops every clip but keeps the stack's length; what is restored then is no clip.
  device.driver->SaveClipState();
  device.driver->ResetClipState();
  EXPECT_EQ(device.driver->GetSavedClipCount(), 1);
  device.driver->RestoreClipState(false);
  EXPECT_EQ(device.driver->GetClipRegion(), nullptr);
}

TEST(AggDeviceDriver, FillModesAlphasAndBlendTypes) {
  Device device;
  CQV_PathData path = RectPath(2.5f, 2.5f, 20.5f, 20.5f);
  CQV_GraphStateData graphState;
  graphState.m_LineWidth = 2;
  EXPECT_FALSE(
      device.driver->DrawPath(&path, nullptr, nullptr, 0xFF0000FF, 0, kFillRuleWinding, 0, nullptr, 1));
  // Fill mode 0 with a graph state only strokes: the centre stays empty, the outline is drawn.
  ASSERT_TRUE(device.driver->DrawPath(&path, nullptr, &graphState, 0xFF0000FF, 0xFFFF0000, kFillRuleNone, 0,
                                      nullptr, 0));
  EXPECT_EQ(device.Pixel(11, 11), 0u);
  EXPECT_EQ(device.Pixel(2, 11), 0xFFFF0000u);
  // A zero fill alpha skips the fill; without graph state nothing is stroked.
  ASSERT_TRUE(device.driver->DrawPath(&path, nullptr, nullptr, 0x000000FF, 0xFFFF0000, kFillRuleWinding, 0,
                                      nullptr, 0));
  EXPECT_EQ(device.Pixel(11, 11), 0u);
  // The alpha flag word's fill alpha stands for the colour's own with a colour type.
  ASSERT_TRUE(device.driver->DrawPath(&path, nullptr, nullptr, 0x00000000, 0, kFillRuleWinding,
                                      MakeAlphaFlag(1, 255, 0), nullptr, 0));
  EXPECT_EQ(device.Pixel(11, 11) >> 24, 0xFFu);
  // A bitmap without pixels draws nothing and succeeds.
  CQV_DIBitmap empty;
  CQV_AggDeviceDriver none(&empty, 0, false, nullptr, false);
  EXPECT_TRUE(none.DrawPath(&path, nullptr, nullptr, 0xFF0000FF, 0, kFillRuleWinding, 0, nullptr, 0));
}

// A matrix whose first column is zero leaves no pen: nothing is drawn and nothing divides by
// zero. A rotated stroke keeps its width in device pixels.
TEST(AggDeviceDriver, StrokeMatrixSplitNeverDividesByZero) {
  Device device;
  CQV_PathData path;
  path.AppendRect(5, 5, 20, 20);
  CQV_GraphStateData graphState;
  graphState.m_LineWidth = 3;
  for (const CQV_Matrix& m : {CQV_Matrix(0, 0, 1, 1, 10, 10), CQV_Matrix(0, 0, 0, 0, 0, 0)}) {
    EXPECT_TRUE(device.driver->DrawPath(&path, &m, &graphState, 0, 0xFF00FF00, kFillRuleNone, 0, nullptr, 0));
    for (int32_t y = 0; y < 48; ++y)
      for (int32_t x = 0; x < 64; ++x) ASSERT_EQ(device.Pixel(x, y), 0u);
  }
  // Turned by 90 degrees and scaled by 2: a 3-unit line is 6 pixels wide, in x as in y.
  CQV_PathData line;
  line.AppendRect(0, 0, 0, 0);
  line.SetPointCount(2);
  line.SetPoint(0, 2, 0, kPathMoveTo);
  line.SetPoint(1, 12, 0, kPathLineTo);
  const CQV_Matrix turned(0, 2, -2, 0, 30, 4);
  ASSERT_TRUE(
      device.driver->DrawPath(&line, &turned, &graphState, 0, 0xFF00FF00, kFillRuleNone, 0, nullptr, 0));
  int32_t covered = 0;
  for (int32_t x = 20; x < 40; ++x) covered += device.Pixel(x, 16) == 0xFF00FF00;
  EXPECT_EQ(covered, 6);
}

// Wide round-capped dashes under a sheared matrix: twenty thousand dashes, every cap hundreds of
// points, and every dash's pen holds the whole device. It is covered, without the dashes that
// cannot change that being laid out (which took seconds).
TEST(AggDeviceDriver, WideDashesUnderAShearCoverTheDevice) {
  Device device;
  device.Play("0.1 0 3 -0.1 0 48 cm 1000000 w 1 J 1 j [50 20] 0 d -700000 240 m 700000 240 l S");
  int32_t covered = 0;
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 64; ++x) covered += device.Pixel(x, y) == 0xFF000000;
  EXPECT_EQ(covered, 64 * 48);
}

TEST(AggDeviceDriver, ClipToStrokedPathFollowsTheLastAntiAliasing) {
  Device device;
  CQV_PathData path;
  path.SetPointCount(2);
  path.SetPoint(0, 10.3f, 5, kPathMoveTo);
  path.SetPoint(1, 40.6f, 30, kPathLineTo);
  CQV_GraphStateData graphState;
  graphState.m_LineWidth = 3.3f;
  device.driver->DrawPath(&path, nullptr, nullptr, 0xFF000000, 0, kFillRuleWinding | kFillNoAntiAlias, 0,
                          nullptr, 0);
  ASSERT_TRUE(device.driver->ClipToStrokedPath(&path, nullptr, &graphState));
  const CQV_DIBitmap* mask = device.driver->GetClipMask();
  ASSERT_NE(mask, nullptr);
  int32_t on = 0;
  for (int32_t y = 0; y < mask->m_Height; ++y)
    for (int32_t x = 0; x < mask->m_Width; ++x) {
      const uint8_t v = mask->GetScanline(y)[x];
      ASSERT_TRUE(v == 0 || v == 255) << int(v);
      on += v == 255;
    }
  EXPECT_GT(on, 50);
}

TEST(AggDeviceDriver, SetPixelTakesTheMaskValueUnderAMaskClip) {
  Device device(kDibArgb, 200, 160);
  // A mask clip whose box starts at (100, 100).
  device.Play("100 100 m 180 100 l 100 150 l h W n");
  CQV_DIBitmap* mask = device.driver->GetClipMask();
  ASSERT_NE(mask, nullptr);
  CQV_Rect box;
  device.driver->GetClipBox(&box);
  ASSERT_EQ(box.left, 100);
  ASSERT_EQ(box.top, 100);
  mask->GetWritableScanline(20)[50] = 128;
  ASSERT_TRUE(device.driver->SetPixel(150, 120, 0xFF204060, 0, nullptr));
  EXPECT_EQ(device.Pixel(150, 120), 0x80204060u);
  // Outside the clip box: ignored, and still a success.
  EXPECT_TRUE(device.driver->SetPixel(5, 5, 0xFFFFFFFF, 0, nullptr));
  EXPECT_EQ(device.Pixel(5, 5), 0u);
}

TEST(AggDeviceDriver, SetPixelConvertsCmykColoursAndRefusesRgbOnCmyk) {
  Device rgb(kDibRgb);
  ASSERT_TRUE(rgb.driver->SetPixel(3, 3, 0x00000000, MakeAlphaFlag(1, 255, 0), nullptr));  // CMYK white
  EXPECT_EQ(rgb.Pixel(3, 3), 0xFFFFFFFFu);
  Device cmyk(kDibCmyk);
  EXPECT_FALSE(cmyk.driver->SetPixel(3, 3, 0xFFFF0000, 0, nullptr));
}

TEST(AggDeviceDriver, FillRectFillsTheClipBoxAndRefusesBlending) {
  Device device;
  CQV_PathData clip = RectPath(10, 10, 20, 15);
  device.driver->ClipToFilledPath(&clip, nullptr, kFillRuleWinding);
  EXPECT_FALSE(device.driver->FillRect(nullptr, 0xFF112233, 0, nullptr, 2));
  ASSERT_TRUE(device.driver->FillRect(nullptr, 0xFF112233, 0, nullptr, 0));
  EXPECT_EQ(device.Pixel(10, 10), 0xFF112233u);
  EXPECT_EQ(device.Pixel(19, 14), 0xFF112233u);
  EXPECT_EQ(device.Pixel(20, 14), 0u);
  EXPECT_EQ(device.Pixel(9, 10), 0u);
}

TEST(AggDeviceDriver, ReadBitmapLeftOfTheDeviceLandsFurtherRight) {
  Device device(kDibRgb, 40, 20);
  for (int32_t x = 0; x < 40; ++x) device.bitmap.SetPixel(x, 0, 0xFF000000 | uint32_t(x * 5));
  CQV_DIBitmap out;
  ASSERT_TRUE(out.Create(20, 1, kDibRgb));
  ASSERT_TRUE(device.driver->ReadBitmap(&out, -10, 0, nullptr, 0));
  for (int32_t x = 10; x < 20; ++x) EXPECT_EQ(out.GetScanline(0)[x * 3], (x - 10) * 5) << x;
  EXPECT_EQ(out.GetScanline(0)[0], 0);
  // Over a backdrop the device pixels land where the backdrop's do, also left of the device.
  CQV_DIBitmap backdrop;
  ASSERT_TRUE(backdrop.Create(40, 20, kDibRgb));
  backdrop.Clear(0xFFFFFFFF);
  CQV_AggDeviceDriver group(&device.bitmap, 0, false, &backdrop, true);
  CQV_DIBitmap grouped;
  ASSERT_TRUE(grouped.Create(20, 1, kDibRgb));
  ASSERT_TRUE(group.ReadBitmap(&grouped, -10, 0, nullptr, 0));
  for (int32_t x = 10; x < 20; ++x) EXPECT_EQ(grouped.GetScanline(0)[x * 3], (x - 10) * 5) << x;
}

TEST(AggDeviceDriver, StretchToTheOwnSizeIsWriteBitmap) {
  CQV_DIBitmap source;
  ASSERT_TRUE(source.Create(8, 6, kDibArgb));
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 8; ++x)
      source.SetPixel(x, y, 0x80000000 | uint32_t(x * 30) << 16 | uint32_t(y * 40));
  Device stretched(kDibRgb, 20, 20), written(kDibRgb, 20, 20);
  const CQV_Rect clip(0, 0, 20, 20);
  ASSERT_TRUE(stretched.driver->StretchBitmap(&source, 0, 3, 4, 8, 6, clip, 0, 0, nullptr, 0));
  ASSERT_TRUE(written.driver->WriteBitmap(&source, 0, CQV_Rect(0, 0, 8, 6), 3, 4, 0, 0, 0, nullptr));
  for (int32_t y = 0; y < 20; ++y)
    ASSERT_EQ(0, std::memcmp(stretched.bitmap.GetScanline(y), written.bitmap.GetScanline(y), 60)) << y;
  // A real stretch covers its destination rectangle.
  Device doubled(kDibRgb, 20, 20);
  ASSERT_TRUE(doubled.driver->StretchBitmap(&source, 0, 2, 2, 16, 12, clip, 0, 0, nullptr, 0));
  EXPECT_NE(doubled.Pixel(17, 13), 0xFF000000u);
  EXPECT_EQ(doubled.Pixel(18, 14), 0xFF000000u);
}

// Until the image renderer is part of the engine the transform cannot start, and says so.
// A start that fails says so; an image wholly outside the clip starts with nothing to continue;
// a real one draws through its handle until Continue answers false.
TEST(AggDeviceDriver, BitmapTransformAnswersWhatItsStartGave) {
  Device device;
  CQV_DIBitmap source;
  ASSERT_TRUE(source.Create(4, 4, kDibRgb));
  for (int32_t y = 0; y < 4; ++y) std::memset(source.GetWritableScanline(y), 0x40, 12);
  void* handle = reinterpret_cast<void*>(1);
  const CQV_Matrix turned(10, 5, -5, 10, 20, 20);
  EXPECT_FALSE(device.driver->StartBitmapTransform(nullptr, 255, 0, &turned, 0, &handle, 0, nullptr));
  EXPECT_EQ(handle, nullptr);
  const CQV_Matrix outside(10, 5, -5, 10, 5000, 5000);
  EXPECT_TRUE(device.driver->StartBitmapTransform(&source, 255, 0, &outside, 0, &handle, 0, nullptr));
  EXPECT_EQ(handle, nullptr);
  EXPECT_FALSE(device.driver->ContinueBitmapTransform(handle, nullptr));
  ASSERT_TRUE(device.driver->StartBitmapTransform(&source, 255, 0, &turned, 0, &handle, 0, nullptr));
  ASSERT_NE(handle, nullptr);
  for (int32_t calls = 0; device.driver->ContinueBitmapTransform(handle, nullptr) && calls < 1000; ++calls) {
  }
  device.driver->CancelBitmapTransform(handle);
  EXPECT_EQ(device.Pixel(20, 30), 0xFF404040u);  // inside the turned square, away from its edges
}

TEST(AggDeviceDriver, RgbByteOrderPixelOperations) {
  CQV_DIBitmap bitmap;
  ASSERT_TRUE(bitmap.Create(10, 10, kDibRgb32));
  CQV_AggDeviceDriver driver(&bitmap, 0, true, nullptr, false);
  ASSERT_TRUE(driver.SetPixel(1, 1, 0xFF102030, 0, nullptr));
  const uint8_t* p = bitmap.GetScanline(1) + 4;
  EXPECT_EQ(p[0], 0x10);
  EXPECT_EQ(p[1], 0x20);
  EXPECT_EQ(p[2], 0x30);
  const CQV_Rect rect(2, 2, 4, 4);
  ASSERT_TRUE(driver.FillRect(&rect, 0xFF405060, 0, nullptr, 0));
  EXPECT_EQ(bitmap.GetScanline(3)[3 * 4], 0x40);
  // Reading back into a normal-order 24-bit bitmap swaps again.
  CQV_DIBitmap out;
  ASSERT_TRUE(out.Create(2, 2, kDibRgb));
  ASSERT_TRUE(driver.ReadBitmap(&out, 2, 2, nullptr, 1));
  EXPECT_EQ(out.GetScanline(0)[0], 0x60);
  EXPECT_EQ(out.GetScanline(0)[2], 0x40);
}

}  // namespace
