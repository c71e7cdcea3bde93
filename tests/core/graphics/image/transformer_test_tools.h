// Helpers of the transformer tests: a receiver that adds up every row it is handed (so a pixel
// drawn twice shows), a source that claims a large row stride so that even a small image is
// stretched in pausable steps, and the draw loop.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/graphics/dib.h"
#include "core/graphics/image/bitmap_transformer.h"
#include "core/graphics/scanline_composer.h"
#include "tests/core/graphics/image/wide_stride_source.h"

class AddingComposer final : public IQV_ScanlineComposer {
 public:
  bool SetInfo(int32_t width, int32_t height, uint32_t format, const uint32_t*) override {
    m_Width = width;
    m_Height = height;
    m_Format = format;
    m_Bytes = int32_t((format >> 3) & 0x1F);
    m_Sums.assign(size_t(width) * height * m_Bytes, 0);
    m_Alpha.assign(size_t(width) * height, 0);
    m_Writes.assign(size_t(width) * height, 0);
    return true;
  }
  void ComposeScanline(int32_t line, const uint8_t* scanline, const uint8_t* extraAlpha) override {
    ++m_Rows;
    ASSERT_GE(line, 0);
    ASSERT_LT(line, m_Height);
    for (int32_t x = 0; x < m_Width; ++x) {
      bool any = extraAlpha && extraAlpha[x];
      const size_t at = size_t(line) * m_Width + x;
      for (int32_t c = 0; c < m_Bytes; ++c) {
        any = any || scanline[x * m_Bytes + c];
        m_Sums[at * m_Bytes + c] += scanline[x * m_Bytes + c];
      }
      if (extraAlpha) m_Alpha[at] += extraAlpha[x];
      if (any) ++m_Writes[at];
    }
  }
  // A pixel whose bytes reached the composer more than once.
  int32_t DoubleWrites() const {
    int32_t n = 0;
    for (int32_t w : m_Writes) n += w > 1;
    return n;
  }
  int32_t Byte(int32_t x, int32_t y, int32_t c) const {
    return m_Sums[(size_t(y) * m_Width + x) * m_Bytes + c];
  }
  int32_t Alpha(int32_t x, int32_t y) const { return m_Alpha[size_t(y) * m_Width + x]; }

  int32_t m_Width = 0, m_Height = 0, m_Bytes = 0, m_Rows = 0;
  uint32_t m_Format = 0;
  std::vector<int32_t> m_Sums, m_Alpha, m_Writes;
};

class AlwaysPause final : public IQV_PauseMonitor {
 public:
  int32_t ShouldPauseNow() override { return 1; }
};

// The matrix that draws a w x h image turned by degrees (clockwise on the device) about its top
// left corner at (x0, y0), each image pixel scale device pixels wide.
inline CQV_Matrix TurnedImageMatrix(int32_t w, int32_t h, double degrees, double scale, float x0, float y0) {
  const double r = degrees * M_PI / 180;
  const double cw = std::cos(r), sw = std::sin(r);
  const double W = w * scale, H = h * scale;
  auto snap = [](double v) { return float(std::fabs(v) < 1e-9 ? 0 : v); };
  return CQV_Matrix(snap(W * cw), snap(W * sw), snap(H * sw), snap(-H * cw), snap(x0 - H * sw),
                    snap(y0 + H * cw));
}

struct DrawResult {
  int32_t start = -1;
  int32_t last = -1;
  int32_t calls = 0;
};

// Start, then Continue until it stops; with pause every call is one band; with finishAfter the
// draw goes on without a pause monitor after that many banded calls.
inline DrawResult Draw(CQV_BitmapTransformer& transformer, IQV_ScanlineComposer* composer,
                       const CQV_DIBSource* source, const CQV_Matrix& matrix, uint32_t flags,
                       const CQV_Rect* clip, bool pause, int32_t finishAfter = -1) {
  DrawResult result;
  AlwaysPause monitor;
  result.start = transformer.Start(composer, source, &matrix, flags, clip);
  if (result.start != 1) return result;
  do {
    const bool banded = pause && (finishAfter < 0 || result.calls < finishAfter);
    result.last = transformer.Continue(banded ? &monitor : nullptr);
    ++result.calls;
  } while (result.last == 1 && result.calls < 100000);
  return result;
}
