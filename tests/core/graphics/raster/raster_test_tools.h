// Helpers of the rasterizer tests: polygons rasterized into a plain coverage grid.
#pragma once

#include <cstdint>
#include <vector>

#include "core/graphics/raster/path_rasterizer.h"

using Contour = std::vector<float>;  // x, y, x, y, ...

// Records every scanline's coverage into a width x height grid.
struct CoverageGrid {
  int32_t width;
  int32_t height;
  std::vector<uint8_t> cover;
  // The size_t cast comes before the multiplication, so the product is not formed in 32 bits.
  // Cells start at 0, so a pixel that no span reaches reads as uncovered.
  CoverageGrid(int32_t w, int32_t h) : width(w), height(h), cover(size_t(w) * h, 0) {}
  void Render(const CQV_Scanline& scanline) {
    const CQV_Span* spans = scanline.GetSpans();
    for (uint32_t i = 0; i < scanline.GetSpanCount(); ++i)
      for (int32_t k = 0; k < spans[i].len; ++k) {
        const int32_t x = spans[i].x + k, y = scanline.GetY();
        // Span pixels outside the grid are dropped. Inside it the value is assigned, not added, so
        // a pixel rendered twice keeps the later coverage.
        if (x >= 0 && x < width && y >= 0 && y < height) cover[size_t(y) * width + x] = spans[i].covers[k];
      }
  }
  // There is no range check here, unlike in Render: x must lie in 0..width-1 and y in 0..height-1.
  uint8_t At(int32_t x, int32_t y) const { return cover[size_t(y) * width + x]; }
};

inline void AddContours(CQV_PathRasterizer& rasterizer, const std::vector<Contour>& contours) {
  for (const Contour& c : contours) {
    // A trailing x without its y is ignored, and an empty contour sends only the closing command.
    for (size_t i = 0; i + 1 < c.size(); i += 2)
      rasterizer.AddVertex(c[i], c[i + 1], i == 0 ? kPathCmdMoveTo : kPathCmdLineTo);
    rasterizer.AddVertex(0, 0, kPathCmdEndPoly | kPathFlagClose);
  }
}

inline CoverageGrid Rasterize(const std::vector<Contour>& contours, int32_t w, int32_t h, int32_t rule,
                              bool noSmoothing = false) {
  CQV_PathRasterizer rasterizer;
  rasterizer.SetClipBox(0, 0, float(w), float(h));
  rasterizer.SetFillRule(rule);
  AddContours(rasterizer, contours);
  CoverageGrid grid(w, h);
  CQV_Scanline scanline;
  rasterizer.RenderScanlines(scanline, grid, noSmoothing);
  return grid;
}
