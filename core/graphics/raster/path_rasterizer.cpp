/*
 * Turns outlines in pixels into rows of anti-aliased coverage. Vertices arrive through AddVertex,
 * are projected in double precision onto a box slightly larger than the clip box, converted to
 * 24.8 fixed point, clipped by ClipSegment and handed to the cell outline. Two layers of state
 * follow a figure: m_FigureX/m_LastX in pixels for the projection and m_Status with
 * m_StartX/m_PrevX in subpixels for the clipper, and both have to be closed before the cells are
 * sorted. SweepScanline then walks the sorted cells one row at a time and fills a CQV_Scanline
 * with spans. The clip box belongs before the first vertex, because it decides which route
 * vertices take.
 */
#include "core/graphics/raster/path_rasterizer.h"

#include <algorithm>
#include <cmath>

#include "core/runtime/memory_manager.h"

namespace {
// 2^29 subpixels: differences and midpoints of any two coordinates still fit 32 bits.
constexpr float kCoordinateLimit = 2000000.0f * 256.0f;

// Scales by 256 and truncates toward zero, so 1.5 gives 384. The clamp runs while the value is
// still a float, since converting an out-of-range float to int32_t is undefined; NaN is caught
// first because it would pass both comparisons unchanged.
int32_t ToSubpixel(float pixels) {
  float v = pixels * 256.0f;
  if (!(v == v)) return 0;
  if (v > kCoordinateLimit) v = kCoordinateLimit;
  if (v < -kCoordinateLimit) v = -kCoordinateLimit;
  return int32_t(v);
}

// How far the outer box reaches beyond the clip box, in pixels: the runs along its edges fall in
// cells the clip drops.
constexpr double kProjectionMargin = 2.0;

// Far enough for any device, near enough that products of coordinates stay finite in double.
double Bounded(float v) {
  if (!(v == v)) return 0;
  const double d = v;
  return d > 1e15 ? 1e15 : (d < -1e15 ? -1e15 : d);
}

// A point already held to the outer box; no float rounding on the way.
int32_t BoxSubpixel(double pixels) {
  // The limit test is on the scaled value, so the cast stays in range even when the clip box
  // itself sits at the coordinate limit and the margin reaches past it.
  const double v = pixels * 256.0;
  return int32_t(v > kCoordinateLimit ? kCoordinateLimit : (v < -kCoordinateLimit ? -kCoordinateLimit : v));
}

// Takes a value already in subpixels, so unlike ToSubpixel it does not multiply by 256. It guards
// the results of ClipSegment's float arithmetic before they become integers.
int32_t ClampSubpixel(float v) {
  if (!(v == v)) return 0;
  if (v > kCoordinateLimit) v = kCoordinateLimit;
  if (v < -kCoordinateLimit) v = -kCoordinateLimit;
  return int32_t(v);
}
}  // namespace

bool CQV_Scanline::Reset(int32_t minX, int32_t maxX) {
  // Both bounds are inclusive, and one extra slot covers span 0, which stays unused: columns 10 to
  // 19 are 10 cells and need 11. The sum is made in 64 bits so that extreme bounds cannot wrap.
  const int64_t needed = int64_t(maxX) - int64_t(minX) + 2;
  if (needed <= 0 || needed > 0x7FFFFFF0) return false;
  if (uint64_t(needed) > m_Capacity) {
    // Old contents are not carried over. Release also zeroes the capacity, so after a failed
    // allocation the next Reset tries again instead of trusting missing arrays.
    Release();
    m_pCovers = static_cast<uint8_t*>(CoreMemAlloc(uint64_t(needed), kCoreMemQuietFailure));
    m_pSpans =
        static_cast<CQV_Span*>(CoreMemAllocArray(uint64_t(needed), sizeof(CQV_Span), kCoreMemQuietFailure));
    if (!m_pCovers || !m_pSpans) {
      Release();
      return false;
    }
    m_Capacity = uint32_t(needed);
  }
  m_MinX = minX;
  ResetSpans();
  return true;
}

void CQV_Scanline::Release() {
  CoreMemFree(m_pCovers);
  CoreMemFree(m_pSpans);
  m_pCovers = nullptr;
  m_pSpans = nullptr;
  m_pCurrentSpan = nullptr;
  m_Capacity = 0;
}

// Cells must come in ascending x within a row. A cell right after the last one lengthens the
// current span; covers are stored by column, so the span's pointer already reaches the new byte.
// With m_MinX 10, cells at 12 and 13 form one span of length 2, and one at 15 starts another.
// ResetSpans parks m_LastX far out of reach so that the first cell opens a span.
void CQV_Scanline::AddCell(int32_t x, uint32_t cover) {
  const int32_t offset = x - m_MinX;
  m_pCovers[offset] = uint8_t(cover);
  if (offset == m_LastX + 1) {
    ++m_pCurrentSpan->len;
  } else {
    ++m_pCurrentSpan;
    *m_pCurrentSpan = {x, 1, m_pCovers + offset};
  }
  m_LastX = offset;
}

void CQV_Scanline::AddSpan(int32_t x, int32_t len, uint32_t cover) {
  const int32_t offset = x - m_MinX;
  CoreMemSet(m_pCovers + offset, uint8_t(cover), size_t(len));
  if (offset == m_LastX + 1) {
    m_pCurrentSpan->len += len;
  } else {
    ++m_pCurrentSpan;
    *m_pCurrentSpan = {x, len, m_pCovers + offset};
  }
  // Records the last column covered, not the one after it: offset 3 with length 4 gives 6, so a
  // cell at offset 7 joins this span.
  m_LastX = offset + len - 1;
}

void CQV_PathRasterizer::SetClipBox(float x1, float y1, float x2, float y2) {
  m_ClipX1 = ToSubpixel(x1);
  m_ClipY1 = ToSubpixel(y1);
  m_ClipX2 = ToSubpixel(x2);
  m_ClipY2 = ToSubpixel(y2);
  // The corners may come in any order; the clip flags and the projection both rely on the first
  // being the smaller.
  if (m_ClipX1 > m_ClipX2) std::swap(m_ClipX1, m_ClipX2);
  if (m_ClipY1 > m_ClipY2) std::swap(m_ClipY1, m_ClipY2);
  // Derived from the rounded fixed-point edges rather than the arguments, so both boxes describe
  // the same rectangle.
  m_BoxX1 = m_ClipX1 / 256.0 - kProjectionMargin;
  m_BoxY1 = m_ClipY1 / 256.0 - kProjectionMargin;
  m_BoxX2 = m_ClipX2 / 256.0 + kProjectionMargin;
  m_BoxY2 = m_ClipY2 / 256.0 + kProjectionMargin;
  m_bClipping = true;
}

void CQV_PathRasterizer::HandOnProjected(double x, double y) {
  x = std::clamp(x, m_BoxX1, m_BoxX2);
  y = std::clamp(y, m_BoxY1, m_BoxY2);
  LineTo(BoxSubpixel(x), BoxSubpixel(y));
}

void CQV_PathRasterizer::ProjectedLineTo(double x, double y) {
  // The previous point is read before m_LastX and m_LastY are overwritten. They keep the true end
  // point, not the projected one, so the next segment starts with its real slope.
  const double x0 = m_LastX, y0 = m_LastY, dx = x - x0, dy = y - y0;
  m_LastX = x;
  m_LastY = y;
  // The box is convex, so two ends inside mean the whole segment is inside and needs no splitting.
  if (x >= m_BoxX1 && x <= m_BoxX2 && y >= m_BoxY1 && y <= m_BoxY2 && x0 >= m_BoxX1 && x0 <= m_BoxX2 &&
      y0 >= m_BoxY1 && y0 <= m_BoxY2) {
    LineTo(BoxSubpixel(x), BoxSubpixel(y));
    return;
  }
  // The parameters at which the segment crosses the four edge lines, in order.
  double cuts[4];
  int32_t count = 0;
  const double lines[4] = {m_BoxX1, m_BoxX2, m_BoxY1, m_BoxY2};
  for (int32_t i = 0; i < 4; ++i) {
    const double start = i < 2 ? x0 : y0, d = i < 2 ? dx : dy;
    if (d == 0) continue;
    const double t = (lines[i] - start) / d;
    // Crossings at the ends themselves are left out because the end points are handed on anyway.
    // The insertion below keeps the cuts ascending, which keeps the pieces in path order.
    if (!(t > 0 && t < 1)) continue;
    int32_t at = count++;
    for (; at > 0 && cuts[at - 1] > t; --at) cuts[at] = cuts[at - 1];
    cuts[at] = t;
  }
  // Between two cuts a piece stays on one side of each edge line, so clamping its ends projects
  // all of it. With a box of -2 to 102, the segment (50,50) to (250,150) is cut at t 0.26 and 0.52
  // and yields (102,76), (102,102) and (102,102) again.
  for (int32_t i = 0; i < count; ++i) HandOnProjected(x0 + cuts[i] * dx, y0 + cuts[i] * dy);
  HandOnProjected(x, y);
}

void CQV_PathRasterizer::CloseFigure() {
  if (!m_bFigure) return;
  if (m_LastX != m_FigureX || m_LastY != m_FigureY) ProjectedLineTo(m_FigureX, m_FigureY);
  m_bFigure = false;
}

// Starts the contour lazily: the first point that survives clipping becomes the outline's MoveTo
// and is remembered as the point to close to. Status 0 means no contour handed on yet, 1 an open
// one and 2 a closed one.
void CQV_PathRasterizer::HandOn(int32_t x, int32_t y) {
  if (m_Status == 0) {
    m_Outline.MoveTo(x, y);
    m_ClippedStartX = x;
    m_ClippedStartY = y;
  } else {
    m_Outline.LineTo(x, y);
  }
  m_Status = 1;
}

void CQV_PathRasterizer::MoveTo(int32_t x, int32_t y) {
  if (m_bClipping) {
    // Sorted cells belong to a finished sweep, so a new figure starts from an empty outline.
    if (m_Outline.IsSorted()) {
      m_Outline.Reset();
      m_Status = 0;
    }
    if (m_Status == 1) CloseSubpixelPolygon();
    m_Status = 0;
    m_StartX = m_PrevX = x;
    m_StartY = m_PrevY = y;
    m_PrevFlags = ClipFlags(x, y);
    // A start outside the box hands nothing on; status stays 0 and HandOn begins the contour at
    // the first point that clipping produces.
    if (m_PrevFlags) return;
  } else if (m_Status == 1) {
    m_Outline.LineTo(m_ClippedStartX, m_ClippedStartY);
    m_Status = 2;
  }
  m_Outline.MoveTo(x, y);
  m_Status = 1;
  m_ClippedStartX = x;
  m_ClippedStartY = y;
}

void CQV_PathRasterizer::LineTo(int32_t x, int32_t y) {
  if (!m_bClipping) {
    if (m_Status != 0) {
      m_Outline.LineTo(x, y);
      m_Status = 1;
    }
    return;
  }
  const uint32_t flags = ClipFlags(x, y);
  // Equal nonzero flags put both ends beyond the same edges, so the segment cannot touch the box.
  // The previous point still advances, and the segment that later leaves this region supplies any
  // corners.
  if (flags == m_PrevFlags) {
    if (flags == 0) HandOn(x, y);
  } else {
    ClipSegment(m_PrevX, m_PrevY, x, y);
  }
  m_PrevFlags = flags;
  m_PrevX = x;
  m_PrevY = y;
}

void CQV_PathRasterizer::ClosePolygon() {
  // The figure closes first, because its closing line may still add points to the subpixel contour
  // closed next.
  CloseFigure();
  CloseSubpixelPolygon();
}

void CQV_PathRasterizer::CloseSubpixelPolygon() {
  if (m_Status != 1) return;
  // The line back to the unclipped start goes through the clipper and may end elsewhere than the
  // first point handed on; the second line below joins that one, leaving no gap in the contour.
  if (m_bClipping) LineTo(m_StartX, m_StartY);
  if (m_Status == 1) {
    m_Outline.LineTo(m_ClippedStartX, m_ClippedStartY);
    m_Status = 2;
  }
}

void CQV_PathRasterizer::AddVertex(float x, float y, uint32_t cmd) {
  if ((cmd & ~uint32_t(kPathFlagCcw | kPathFlagCw | kPathFlagCurvePoint)) ==
      (kPathCmdEndPoly | kPathFlagClose)) {
    ClosePolygon();
    return;
  }
  cmd &= 0x7F;
  const bool moveTo = cmd == kPathCmdMoveTo;
  if (!moveTo && (cmd < kPathCmdLineTo || cmd >= kPathCmdEndPoly)) return;
  if (m_bClipping) {
    const double dx = Bounded(x), dy = Bounded(y);
    if (moveTo || !m_bFigure) {
      // The old figure must close before its first and last points are overwritten below. A line
      // vertex with no figure open starts one at its own position but still goes out as a line.
      if (moveTo) CloseFigure();
      m_FigureX = m_LastX = dx;
      m_FigureY = m_LastY = dy;
      m_bFigure = true;
      const int32_t ix = BoxSubpixel(std::clamp(dx, m_BoxX1, m_BoxX2));
      const int32_t iy = BoxSubpixel(std::clamp(dy, m_BoxY1, m_BoxY2));
      if (moveTo)
        MoveTo(ix, iy);
      else
        LineTo(ix, iy);
    } else {
      ProjectedLineTo(dx, dy);
    }
    return;
  }
  const int32_t ix = ToSubpixel(x), iy = ToSubpixel(y);
  if (moveTo)
    MoveTo(ix, iy);
  else if (cmd >= kPathCmdLineTo && cmd < kPathCmdEndPoly)
    LineTo(ix, iy);
}

// Liang-Barsky against the clip box in single precision; a segment that passes outside a corner
// contributes the corner, so the outline keeps hugging the box.
void CQV_PathRasterizer::ClipSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const float fx1 = float(x1), fy1 = float(y1);
  float dx = float(x2) - fx1;
  float dy = float(y2) - fy1;
  // Stands in for a zero difference so that the divisions below give huge values of the right
  // sign. A vertical segment between the side edges gets a hugely negative entry and a hugely
  // positive exit; one lying on the left edge enters at 0 and so counts as inside.
  if (dx == 0) dx = x1 > m_ClipX1 ? -1e-30f : 1e-30f;
  if (dy == 0) dy = y1 > m_ClipY1 ? -1e-30f : 1e-30f;
  float xIn, xOut, yIn, yOut;
  if (dx > 0) {
    xIn = float(m_ClipX1);
    xOut = float(m_ClipX2);
  } else {
    xIn = float(m_ClipX2);
    xOut = float(m_ClipX1);
  }
  if (dy > 0) {
    yIn = float(m_ClipY1);
    yOut = float(m_ClipY2);
  } else {
    yIn = float(m_ClipY2);
    yOut = float(m_ClipY1);
  }
  const float tInX = (xIn - fx1) / dx;
  const float tInY = (yIn - fy1) / dy;
  const float tIn1 = tInX < tInY ? tInX : tInY;
  const float tIn2 = tInX < tInY ? tInY : tInX;
  if (tIn1 > 1.0f) return;
  // The segment starts before both entry edges, so it turns around the corner where they meet.
  if (tIn1 > 0.0f) HandOn(ClampSubpixel(xIn), ClampSubpixel(yIn));
  if (tIn2 > 1.0f) return;
  const float tOutX = (xOut - fx1) / dx;
  const float tOutY = (yOut - fy1) / dy;
  const float tOut1 = tOutX < tOutY ? tOutX : tOutY;
  // Nothing of the segment lies ahead of both an entry and an exit: it started beyond an edge and
  // moves further away.
  if (!(tIn2 > 0.0f) && !(tOut1 > 0.0f)) return;
  // The segment crosses the box when its last entry comes no later than its first exit. With a box
  // of 0 to 100, a line from (-50,50) to (50,50) enters at 0.5 and would leave at 1.5, so (0,50)
  // and the end point are handed on.
  if (tIn2 <= tOut1) {
    if (tIn2 > 0.0f) {
      if (tInX > tInY)
        HandOn(ClampSubpixel(xIn), ClampSubpixel(fy1 + tInX * dy));
      else
        HandOn(ClampSubpixel(fx1 + tInY * dx), ClampSubpixel(yIn));
    }
    if (tOut1 < 1.0f) {
      if (tOutX < tOutY)
        HandOn(ClampSubpixel(xOut), ClampSubpixel(fy1 + tOutX * dy));
      else
        HandOn(ClampSubpixel(fx1 + tOutY * dx), ClampSubpixel(yOut));
    } else {
      HandOn(x2, y2);
    }
  } else if (tInX > tInY) {
    // A miss: with the same box, (-50,80) to (50,180) leaves at the bottom at 0.2 before entering
    // at the left at 0.5, which gives the corner (0,100).
    HandOn(ClampSubpixel(xIn), ClampSubpixel(yOut));
  } else {
    HandOn(ClampSubpixel(xOut), ClampSubpixel(yIn));
  }
}

uint32_t CQV_PathRasterizer::Coverage(int32_t area, bool noSmoothing) const {
  // A fully covered pixel has an area of 256 * 512, which shifts down to 256 and is capped at 255
  // on return. Under even-odd the value folds every 512: 384, one and a half windings, becomes
  // 128, and two windings become 0.
  int32_t c = area >> 9;
  if (c < 0) c = -c;  // area >> 9 is at least -2^22
  if (m_FillRule == kFillEvenOdd) {
    c &= 0x1FF;
    if (c > 256) c = 512 - c;
  }
  if (noSmoothing) c = c > 127 ? 255 : 0;
  return uint32_t(c > 255 ? 255 : c);
}

bool CQV_PathRasterizer::SweepScanline(CQV_Scanline& scanline, bool noSmoothing) {
  for (;;) {
    if (m_CurrentRow > m_Outline.MaxY()) return false;
    scanline.ResetSpans();
    const CQV_CellRow& row = m_Outline.GetRow(m_CurrentRow);
    CQV_Cell* const* cells = m_Outline.GetSortedCells() + row.start;
    uint32_t left = row.count;
    uint32_t cover = 0;
    while (left) {
      const CQV_Cell* cell = *cells;
      int32_t x = cell->x;
      // Sums wrap rather than overflow when pathological outlines pile up cells.
      uint32_t area = uint32_t(cell->area);
      // The cover is carried on from cell to cell across the row, while the area counts for the
      // cells of one column only.
      cover += uint32_t(cell->cover);
      while (--left) {
        cell = *++cells;
        if (cell->x != x) break;
        area += uint32_t(cell->area);
        cover += uint32_t(cell->cover);
      }
      // With no area the column is covered evenly, so x is not advanced and the run below includes
      // it. Cells at 5 and 9 with covers 256 and -256 and no area give one span of length 4 from x
      // 5.
      if (area) {
        const uint32_t a = Coverage(int32_t(cover * 512u - area), noSmoothing);
        if (a) scanline.AddCell(x, a);
        ++x;
      }
      if (left && cell->x > x) {
        const uint32_t a = Coverage(int32_t(cover * 512u), noSmoothing);
        if (a) scanline.AddSpan(x, cell->x - x, a);
      }
    }
    const int32_t y = m_CurrentRow++;
    // Rows without any coverage are passed over by the outer loop, so true always comes with at
    // least one span.
    if (scanline.GetSpanCount()) {
      scanline.SetY(y);
      return true;
    }
  }
}
