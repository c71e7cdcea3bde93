// What the render device asks of its driver: bitmaps in the device's format, the read-composite-
// write fallback of rectangles, and DrawPath's shortcuts (rectangles, single lines, collinear
// points, shapes without area) and its off-screen group for a semi-transparent fill and stroke.
// The shortcuts report what the driver answered.
#include "core/graphics/device/render_device.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "core/graphics/device/bitmap_device.h"
#include "core/graphics/dib.h"
#include "core/graphics/path_data.h"
#include "tests/core/graphics/render_device/recording_driver.h"

namespace {

struct DeviceWithRecorder {
  DeviceWithRecorder() { device.SetDeviceDriver(driver); }
  // Set up first, then read into the device.
  void Reattach(uint32_t caps) {
    auto* fresh = new RecordingDriver;
    fresh->m_Caps = caps;
    device.SetDeviceDriver(fresh);
    driver = fresh;
  }
  CQV_RenderDevice device;
  RecordingDriver* driver = new RecordingDriver;  // the device's
};

CQV_PathData Polyline(std::initializer_list<CQV_FloatPoint> points, bool close = false) {
  CQV_PathData path;
  EXPECT_TRUE(path.SetPointCount(int32_t(points.size())));
  int32_t i = 0;
  for (const CQV_FloatPoint& p : points) {
    uint32_t flag = i == 0 ? kPathMoveTo : kPathLineTo;
    if (close && i == int32_t(points.size()) - 1) flag |= kPathCloseFigure;
    path.SetPoint(i++, p.x, p.y, flag);
  }
  return path;
}

TEST(RenderDevice, ReadsTheDriversPropertiesAndMakesBitmapsInItsFormat) {
  DeviceWithRecorder d;
  EXPECT_EQ(d.device.GetWidth(), 100);
  EXPECT_EQ(d.device.GetHeight(), 80);
  EXPECT_EQ(d.device.GetBPP(), 24);
  EXPECT_EQ(d.device.GetDeviceClass(), kDeviceClassBitmap);
  EXPECT_EQ(d.device.GetClipBox().right, 100);
  const struct {
    uint32_t caps, format;
  } cases[] = {{0x1001F1, kDibArgb},
               {0x1009B1, kDib8bppMask},
               {0x1003B1, kDibCmyk},
               {0x1003F1, kDibCmyka},
               {0x1001B1, kDibRgb}};
  for (const auto& c : cases) {
    d.Reattach(c.caps);
    CQV_DIBitmap bitmap;
    ASSERT_TRUE(d.device.CreateCompatibleBitmap(&bitmap, 3, 2));
    EXPECT_EQ(bitmap.GetFormat(), c.format) << std::hex << c.caps;
  }
}

TEST(RenderDevice, NullPathAnswersTrueAndDrawsNothing) {
  DeviceWithRecorder d;
  EXPECT_TRUE(d.device.DrawPath(nullptr, nullptr, nullptr, 0xFF000000, 0, kFillRuleWinding, 0, nullptr, 0));
  EXPECT_TRUE(d.driver->m_Calls.empty());
}

// Without a fill rule and without a graph state nothing is to be seen, so the shortcuts must not
// paint the fill colour as a line or a rectangle.
TEST(RenderDevice, PathWithNeitherFillNorStrokeDrawsNothing) {
  DeviceWithRecorder d;
  const CQV_PathData two = Polyline({{1, 2}, {8, 2}});
  CQV_PathData rect;
  ASSERT_TRUE(rect.AppendRect(1, 2, 8, 9));
  const CQV_PathData* paths[] = {&two, &rect};
  for (const CQV_PathData* path : paths)
    EXPECT_TRUE(d.device.DrawPath(path, nullptr, nullptr, 0xFF000000, 0, kFillRuleNone, 0, nullptr, 0));
  EXPECT_TRUE(d.driver->m_Calls.empty());
}

// Rectangles become FillRect of the integer rectangle of the rounded-up size; one of zero height
// or width is drawn one pixel thick with a quarter of the fill alpha.
TEST(RenderDevice, FilledRectanglesBecomeRectangleFills) {
  const struct {
    float x1, y1, x2, y2;
    uint32_t color, alphaFlag;
    CQV_Rect rect;
    uint32_t color2, alphaFlag2;
  } cases[] = {
      {10.2f, 10.6f, 20.7f, 10.6f, 0xFF112233, 0, {10, 10, 21, 11}, 0x3F112233, 0},
      {10.2f, 10.6f, 20.7f, 11.0f, 0xFF112233, 0, {10, 10, 21, 11}, 0xFF112233, 0},
      {10.5f, 20, 13.5f, 30, 0x80112233, 0, {10, 20, 13, 30}, 0x80112233, 0},
      // A colour with a colour type carries its alpha in the alpha flag word's fill byte.
      {10.2f,
       10.6f,
       20.7f,
       10.6f,
       0x00FF0000,
       MakeAlphaFlag(1, 255, 0),
       {10, 10, 21, 11},
       0x00FF0000,
       MakeAlphaFlag(1, 63, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.y2);
    DeviceWithRecorder d;
    CQV_PathData path;
    ASSERT_TRUE(path.AppendRect(c.x1, c.y1, c.x2, c.y2));
    EXPECT_TRUE(
        d.device.DrawPath(&path, nullptr, nullptr, c.color, 0, kFillRuleWinding, c.alphaFlag, nullptr, 0));
    ASSERT_EQ(d.driver->m_Calls.size(), 1u);
    const RecordedCall& call = d.driver->m_Calls[0];
    EXPECT_EQ(call.what, "FillRect");
    EXPECT_EQ(call.rect.left, c.rect.left);
    EXPECT_EQ(call.rect.top, c.rect.top);
    EXPECT_EQ(call.rect.right, c.rect.right);
    EXPECT_EQ(call.rect.bottom, c.rect.bottom);
    EXPECT_EQ(call.fillColor, c.color2);
    EXPECT_EQ(call.alphaFlag, c.alphaFlag2);
  }
}

TEST(RenderDevice, RectangleTheDriverRefusesIsReadCompositedAndWrittenBack) {
  DeviceWithRecorder d;
  d.driver->m_FillRectAnswer = false;
  EXPECT_TRUE(d.device.FillRect(CQV_Rect(5, 6, 9, 8), 0x80FF0000, 0, nullptr, 0));
  ASSERT_EQ(d.driver->m_Calls.size(), 3u);
  EXPECT_EQ(d.driver->m_Calls[1].what, "ReadBitmap");
  EXPECT_EQ(d.driver->m_Calls[1].rect.left, 5);
  EXPECT_EQ(d.driver->m_Calls[1].rect.bottom, 8);
  const RecordedCall& write = d.driver->m_Calls[2];
  EXPECT_EQ(write.what, "WriteBitmap");
  EXPECT_EQ(write.rect.left, 5);
  EXPECT_EQ(write.rect.top, 6);
  EXPECT_EQ(write.rect.right, 9);
  EXPECT_EQ(write.rect.bottom, 8);
  // Half-transparent red over the white read back.
  EXPECT_EQ(write.firstPixel >> 16, 255u);
  EXPECT_NEAR(int(write.firstPixel & 0xFF), 127, 1);
  // Without read-back there is no fallback.
  d.Reattach(0x1001B0);
  d.driver->m_FillRectAnswer = false;
  EXPECT_FALSE(d.device.FillRect(CQV_Rect(5, 6, 9, 8), 0x80FF0000, 0, nullptr, 0));
  EXPECT_EQ(d.driver->m_Calls.size(), 1u);
}

// A fill of two points, or of points on one line, is drawn as a thin line; the driver strokes it
// as a one-pixel path, and what it answers is DrawPath's answer.
TEST(RenderDevice, FillsOnOneLineBecomeThinLinesAndReportTheDriversAnswer) {
  for (bool answer : {true, false}) {
    SCOPED_TRACE(answer);
    DeviceWithRecorder d;
    d.driver->m_DrawPathAnswer = answer;
    const CQV_PathData two = Polyline({{1, 2}, {8, 2}});
    const CQV_Matrix shift(1, 0, 0, 1, 10, 20);
    EXPECT_EQ(d.device.DrawPath(&two, &shift, nullptr, 0xFF0000FF, 0, kFillRuleEvenOdd, 0, nullptr, 0),
              answer);
    ASSERT_EQ(d.driver->m_Calls.size(), 2u);
    EXPECT_EQ(d.driver->m_Calls[0].what, "DrawThinLine");
    EXPECT_EQ(d.driver->m_Calls[0].line[0], 11);
    EXPECT_EQ(d.driver->m_Calls[0].line[3], 22);
    const RecordedCall& stroke = d.driver->m_Calls[1];
    EXPECT_EQ(stroke.what, "DrawPath");
    EXPECT_EQ(stroke.fillColor, 0u);
    EXPECT_EQ(stroke.strokeColor, 0xFF0000FFu);
    EXPECT_EQ(stroke.lineWidth, 1.0f);
    EXPECT_FALSE(stroke.hasMatrix);

    // Three collinear points: one line between the extremes through pixel centres, with a
    // quarter of the fill alpha.
    d.driver->m_Calls.clear();
    const CQV_PathData three = Polyline({{0.3f, 5.2f}, {4.7f, 5.2f}, {9.9f, 5.2f}});
    EXPECT_EQ(d.device.DrawPath(&three, nullptr, nullptr, 0xFF0000FF, 0, kFillRuleWinding, 0, nullptr, 0),
              answer);
    ASSERT_EQ(d.driver->m_Calls.size(), 1u) << "no longer opaque: straight to the path stroke";
    const RecordedCall& line = d.driver->m_Calls[0];
    ASSERT_EQ(line.points.size(), 2u);
    EXPECT_EQ(line.points[0].m_PointX, 0.5f);
    EXPECT_EQ(line.points[0].m_PointY, 5.5f);
    EXPECT_EQ(line.points[1].m_PointX, 9.5f);
    EXPECT_EQ(line.strokeColor, 0x3F0000FFu);
  }
}

// With a colour type the driver strokes with the alpha flag word's stroke byte, so the line that
// stands in for a fill carries the fill's alpha there.
TEST(RenderDevice, ThinLineOfATypedColourStrokesWithTheFillAlpha) {
  DeviceWithRecorder d;
  const CQV_PathData two = Polyline({{1, 2}, {8, 2}});
  EXPECT_TRUE(d.device.DrawPath(&two, nullptr, nullptr, 0x00FF0000, 0, kFillRuleWinding,
                                MakeAlphaFlag(1, 200, 0), nullptr, 0));
  ASSERT_EQ(d.driver->m_Calls.size(), 1u) << "not opaque: straight to the path stroke";
  EXPECT_EQ(AlphaFlagStrokeAlpha(d.driver->m_Calls[0].alphaFlag), 200u);
  EXPECT_EQ(AlphaFlagFillAlpha(d.driver->m_Calls[0].alphaFlag), 200u);
}

// A fill whose figure runs out to a spike and back gets that spike drawn as a device hairline
// before the fill itself, unless the fill mode turns hairlines off.
TEST(RenderDevice, ZeroAreaPartsOfAFillAreDrawnAsHairlines) {
  const CQV_PathData spike = Polyline({{0, 0}, {10, 0}, {10, -5}, {10, 0}, {10, 10}, {0, 10}}, true);
  for (uint32_t extra : {0u, uint32_t(kFillNoZeroAreaHairline)}) {
    SCOPED_TRACE(extra);
    DeviceWithRecorder d;
    EXPECT_TRUE(
        d.device.DrawPath(&spike, nullptr, nullptr, 0xFF00FF00, 0, kFillRuleWinding | extra, 0, nullptr, 0));
    ASSERT_EQ(d.driver->m_Calls.size(), extra ? 1u : 2u);
    const RecordedCall& fill = d.driver->m_Calls.back();
    EXPECT_EQ(fill.points.size(), 6u);
    EXPECT_EQ(fill.fillColor, 0xFF00FF00u);
    if (extra) continue;
    const RecordedCall& hairline = d.driver->m_Calls[0];
    EXPECT_EQ(hairline.fillMode, uint32_t(kFillStrokeInDevice));
    EXPECT_EQ(hairline.fillColor, 0u);
    EXPECT_EQ(hairline.strokeColor, 0x3F00FF00u);
    EXPECT_EQ(hairline.lineWidth, 0.0f);
    ASSERT_EQ(hairline.points.size(), 2u);
    EXPECT_EQ(hairline.points[0].m_PointX, 10);
    EXPECT_EQ(hairline.points[1].m_PointX, 10);
  }
}

// The group is drawn off screen, so it needs pixels read back; with 0x400 it is not a group.
TEST(RenderDevice, FillAndStrokeGroupNeedsReadBack) {
  CQV_PathData path;
  ASSERT_TRUE(path.AppendRect(10, 10, 30, 30));
  CQV_GraphStateData graphState;
  graphState.m_LineWidth = 4;
  DeviceWithRecorder d;
  d.Reattach(0x1001B0);
  EXPECT_FALSE(d.device.DrawPath(&path, nullptr, &graphState, 0xFF0000FF, 0x80FF0000,
                                 kFillRuleWinding | kFillStrokeGroup, 0, nullptr, 0));
  EXPECT_TRUE(d.driver->m_Calls.empty());
  EXPECT_TRUE(d.device.DrawPath(&path, nullptr, &graphState, 0xFF0000FF, 0x80FF0000,
                                kFillRuleWinding | kFillStrokeGroup | kFillNoStrokeGroup, 0, nullptr, 0));
  ASSERT_EQ(d.driver->m_Calls.size(), 1u);
  EXPECT_EQ(d.driver->m_Calls[0].strokeColor, 0x80FF0000u);
}

TEST(QvgeDevice, NullBitmapIsRefused) {
  CQV_QvgeDevice device;
  EXPECT_FALSE(device.AttachBitmap(nullptr, 0, false, nullptr, false));
  EXPECT_EQ(device.GetDeviceDriver(), nullptr);
}

}  // namespace
