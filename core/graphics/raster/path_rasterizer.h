// The scanline rasterizer: outlines in device pixels go in (clipped to a box), anti-aliased
// coverage comes out one device row at a time as a CQV_Scanline of spans, which a renderer
// blends into a bitmap or mask.
#pragma once

#include <cstdint>

#include "core/graphics/raster/cell_outline.h"
#include "core/graphics/raster/vertex_storage.h"
#include "core/runtime/geometry.h"

struct CQV_Span {
  int32_t x;
  int32_t len;
  uint8_t* covers;
};

class CQV_Scanline {
 public:
  CQV_Scanline() = default;
  CQV_Scanline(const CQV_Scanline&) = delete;
  CQV_Scanline& operator=(const CQV_Scanline&) = delete;
  ~CQV_Scanline() { Release(); }

  // False when the arrays for the row width cannot be had.
  bool Reset(int32_t minX, int32_t maxX);
  void ResetSpans() {
    m_LastX = 0x7FFFFFF0;
    m_pCurrentSpan = m_pSpans;
  }
  void AddCell(int32_t x, uint32_t cover);
  void AddSpan(int32_t x, int32_t len, uint32_t cover);
  void Release();

  int32_t GetY() const { return m_Y; }
  void SetY(int32_t y) { m_Y = y; }
  uint32_t GetSpanCount() const { return uint32_t(m_pCurrentSpan - m_pSpans); }
  // Spans 1 .. GetSpanCount(); slot 0 is never used.
  const CQV_Span* GetSpans() const { return m_pSpans + 1; }

 private:
  int32_t m_MinX = 0;
  uint32_t m_Capacity = 0;
  int32_t m_LastX = 0x7FFFFFF0;
  int32_t m_Y = 0;
  uint8_t* m_pCovers = nullptr;
  CQV_Span* m_pSpans = nullptr;
  CQV_Span* m_pCurrentSpan = nullptr;
};

class CQV_PathRasterizer {
 public:
  enum : int32_t { kFillNonZero = 0, kFillEvenOdd = 1 };

  // blockLimit bounds the cells (blocks of 4096) the rasterizer keeps, as CQV_CellOutline.
  explicit CQV_PathRasterizer(uint32_t blockLimit = kCellBlockLimit) : m_Outline(blockLimit) {}

  void SetClipBox(float x1, float y1, float x2, float y2);
  void SetFillRule(int32_t rule) { m_FillRule = rule; }
  // The clip box in pixels; false while none is set.
  bool GetClipBox(float* x1, float* y1, float* x2, float* y2) const {
    if (!m_bClipping) return false;
    *x1 = float(m_ClipX1) / 256, *y1 = float(m_ClipY1) / 256, *x2 = float(m_ClipX2) / 256,
    *y2 = float(m_ClipY2) / 256;
    return true;
  }
  // 24.8 fixed point.
  void MoveTo(int32_t x, int32_t y);
  void LineTo(int32_t x, int32_t y);
  void ClosePolygon();
  // Pixels. A NaN coordinate counts as 0. With a clip box the figure is projected in double
  // precision onto a box a little larger than the clip box before it becomes fixed point, so any
  // finite outline, however far it reaches, keeps its exact coverage and winding inside the box.
  // Without one, coordinates beyond +-2,000,000 pixels are held there, so that no outside value
  // can overflow the fixed-point arithmetic.
  void AddVertex(float x, float y, uint32_t cmd);

  template <class Source>
  void AddPath(Source& source, uint32_t pathId, const CQV_Matrix* matrix) {
    source.Rewind(pathId);
    float x, y;
    uint32_t cmd;
    // Once the cell limit has dropped cells every later one is dropped as well: the rest of the
    // source need not be walked.
    while (!m_Outline.CellsDropped() && ((cmd = source.NextVertex(&x, &y)) & 0x7F) != kPathCmdStop) {
      if (matrix) {
        const float tx = matrix->a * x + matrix->c * y + matrix->e;
        y = matrix->b * x + matrix->d * y + matrix->f;
        x = tx;
      }
      AddVertex(x, y, cmd);
    }
  }

  // Sweeps the cells row by row into the scanline and hands every row with coverage to
  // renderer.Render(scanline). Answers false when the coverage is partial: cells were dropped
  // at the cell limit or for want of memory, or the rows could not be sorted or swept.
  template <class Renderer>
  bool RenderScanlines(CQV_Scanline& scanline, Renderer& renderer, bool noSmoothing) {
    ClosePolygon();
    m_Outline.SortCells();
    if (m_Outline.GetCellCount() == 0 || !m_Outline.IsSorted())
      return !m_Outline.CellsDropped() && !m_Outline.SortFailed();
    m_CurrentRow = m_Outline.MinY();
    if (!scanline.Reset(m_Outline.MinX(), m_Outline.MaxX())) return false;
    while (SweepScanline(scanline, noSmoothing)) renderer.Render(scanline);
    return !m_Outline.CellsDropped();
  }

  bool SweepScanline(CQV_Scanline& scanline, bool noSmoothing);
  uint32_t Coverage(int32_t area, bool noSmoothing) const;

  const CQV_CellOutline& GetOutline() const { return m_Outline; }
  bool CellsDropped() const { return m_Outline.CellsDropped(); }

 private:
  uint32_t ClipFlags(int32_t x, int32_t y) const {
    return (x > m_ClipX2 ? 1u : 0u) | (y > m_ClipY2 ? 2u : 0u) | (x < m_ClipX1 ? 4u : 0u) |
           (y < m_ClipY1 ? 8u : 0u);
  }
  void HandOn(int32_t x, int32_t y);
  void CloseSubpixelPolygon();
  // The projection onto the outer box: each segment is split where it crosses the box's edge
  // lines and every piece is held to the box, which leaves runs along the edges in place of what
  // lies beyond; the winding number of every point inside stays what it was.
  void ProjectedLineTo(double x, double y);
  void HandOnProjected(double x, double y);
  void CloseFigure();
  void ClipSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

  CQV_CellOutline m_Outline;
  int32_t m_FillRule = kFillNonZero;
  int32_t m_ClippedStartX = 0;
  int32_t m_ClippedStartY = 0;
  int32_t m_StartX = 0;
  int32_t m_StartY = 0;
  int32_t m_PrevX = 0;
  int32_t m_PrevY = 0;
  uint32_t m_PrevFlags = 0;
  uint32_t m_Status = 0;
  int32_t m_ClipX1 = 0;
  int32_t m_ClipY1 = 0;
  int32_t m_ClipX2 = 0;
  int32_t m_ClipY2 = 0;
  bool m_bClipping = false;
  // The outer box in pixels and the figure's first and latest points as given.
  double m_BoxX1 = 0, m_BoxY1 = 0, m_BoxX2 = 0, m_BoxY2 = 0;
  double m_FigureX = 0, m_FigureY = 0, m_LastX = 0, m_LastY = 0;
  bool m_bFigure = false;
  int32_t m_CurrentRow = 0;
};
