// Arbitrary paths (any float bit pattern, so NaN, infinities and huge values, and runs of up to a
// million segments) through curve flattening, stroking, dashing and the rasterizer; then the
// input's tail as engine path data, with a matrix and a pen, through the path conversion.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/graphics/raster/curve_flattener.h"
#include "core/graphics/raster/path_conversion.h"
#include "core/graphics/raster/path_rasterizer.h"
#include "core/graphics/raster/span_renderer.h"
#include "core/graphics/raster/stroke_converter.h"
#include "fuzz/fuzz_reader.h"

namespace {

constexpr int32_t kSize = 64;
// A million cells per pass: sorting the full default of eight million under the fuzzer's
// instrumentation alone outlasts its time-out, and the limit's own handling is the same.
constexpr uint32_t kCellBlocks = 256;

void Fill(CQV_PathRasterizer& rasterizer, int32_t rule) {
  static uint8_t buffer[kSize * kSize];
  CQV_RowTable rows;
  if (!rows.Attach(buffer, kSize, kSize, kSize)) return;
  CQV_MaskSpanRenderer renderer(rows, 255, 255, 0, 0);
  CQV_Scanline scanline;
  rasterizer.SetFillRule(rule);
  rasterizer.RenderScanlines(scanline, renderer, rule == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzReader in{data, size};
  CQV_VertexStorage storage;
  float lastX = 0, lastY = 0;
  uint32_t segments = 0;
  while (in.More() && segments < (1u << 21)) {
    const uint8_t op = in.Byte();
    switch (op % 5) {
      case 0:
      case 1:
        lastX = in.Float();
        lastY = in.Float();
        storage.AddVertex(lastX, lastY, op % 5 == 0 ? kPathCmdMoveTo : kPathCmdLineTo);
        ++segments;
        break;
      case 2: {
        const float x2 = in.Float(), y2 = in.Float(), x3 = in.Float(), y3 = in.Float();
        const float x4 = in.Float(), y4 = in.Float();
        CQV_CurveFlattener curve(lastX, lastY, x2, y2, x3, y3, x4, y4);
        for (uint32_t i = 1; i < curve.GetPointCount(); ++i)
          storage.AddVertex(curve.GetPoint(i).x, curve.GetPoint(i).y,
                            kPathCmdLineTo | curve.GetPoint(i).mark);
        segments += curve.GetPointCount();
        lastX = x4;
        lastY = y4;
        break;
      }
      case 3:
        storage.EndPolygon();
        break;
      default: {
        // A zigzag of up to a million segments.
        const uint32_t count = (uint32_t(in.Byte()) << 12 | uint32_t(in.Byte()) << 4) & 0xFFFFF;
        const float dx = in.Float(), dy = in.Float();
        for (uint32_t i = 0; i < count; ++i)
          storage.AddVertex(lastX + dx * float(i % 7), lastY + dy * float(i & 1), kPathCmdLineTo);
        segments += count;
        break;
      }
    }
  }
  const float width = in.Float();
  const uint8_t style = in.Byte();

  CQV_PathRasterizer fill(kCellBlocks);
  fill.SetClipBox(0, 0, kSize, kSize);
  fill.AddPath(storage, 0, nullptr);
  Fill(fill, style & 1);

  // Unclipped, with a small cell limit: the limit is what bounds memory.
  CQV_PathRasterizer unclipped(4);
  unclipped.AddPath(storage, 0, nullptr);
  Fill(unclipped, 0);

  if (segments > 200000) return 0;  // strokes of such paths add time, not new paths
  CQV_StrokeConverter<CQV_VertexStorage> stroke(storage);
  stroke.GetGenerator().SetHalfWidth(width);
  stroke.GetGenerator().SetLineCap(style >> 1 & 3);
  stroke.GetGenerator().SetLineJoin(style >> 3 & 7);
  stroke.GetGenerator().SetInnerJoin(style >> 6 & 3);
  CQV_PathRasterizer stroked(kCellBlocks);
  stroked.SetClipBox(0, 0, kSize, kSize);
  stroked.AddPath(stroke, 0, nullptr);
  Fill(stroked, 0);

  CQV_DashConverter dash(storage);
  dash.GetGenerator().AddDash(std::fabs(width) + 0.5f, 1.5f);
  dash.GetGenerator().AddDash(width, width);
  dash.GetGenerator().DashStart(width * 3);
  CQV_StrokeConverter<CQV_DashConverter> dashed(dash);
  dashed.GetGenerator().SetHalfWidth(1.5f);
  dashed.GetGenerator().SetLineCap(style >> 1 & 3);
  CQV_PathRasterizer dashRaster(kCellBlocks);
  dashRaster.SetClipBox(0, 0, kSize, kSize);
  dashRaster.AddPath(dashed, 0, nullptr);
  Fill(dashRaster, 1);

  // Engine path data from the rest: a matrix, a pen, then points (flag byte, x, y).
  CQV_Matrix matrix(in.Float(), in.Float(), in.Float(), in.Float(), in.Float(), in.Float());
  CQV_GraphStateData state;
  state.m_LineCap = in.Byte() % 4;
  state.m_LineJoin = in.Byte() % 4;
  state.m_LineWidth = in.Float();
  state.m_MiterLimit = in.Float();
  state.SetDashCount(in.Byte() % 6);
  for (int32_t i = 0; i < state.m_DashCount; ++i) state.m_pDashArray[i] = in.Float();
  state.m_DashPhase = in.Float();
  const float scale = in.Float();
  CQV_PathData path;
  const int32_t points = int32_t((in.size - in.pos) / 9 < 4096 ? (in.size - in.pos) / 9 : 4096);
  if (points < 1 || !path.SetPointCount(points)) return 0;
  for (int32_t i = 0; i < points; ++i) {
    const uint32_t flags = in.Byte() & 7;
    const float x = in.Float();
    path.SetPoint(i, x, in.Float(), flags);
  }
  const bool useMatrix = style & 0x80;
  CQV_VertexStorage converted;
  BuildVertexPath(converted, &path, useMatrix ? &matrix : nullptr, (style & 0x40) ? &state : nullptr);
  CQV_PathRasterizer filled(kCellBlocks);
  filled.SetClipBox(0, 0, kSize, kSize);
  filled.AddPath(converted, 0, nullptr);
  Fill(filled, style & 1);
  CQV_PathRasterizer pen(kCellBlocks);
  pen.SetClipBox(0, 0, kSize, kSize);
  RasterizeStroke(pen, converted, useMatrix ? &matrix : nullptr, &state, scale);
  Fill(pen, 0);
  return 0;
}
