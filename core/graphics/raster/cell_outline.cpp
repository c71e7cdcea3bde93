#include "core/graphics/raster/cell_outline.h"

#include <algorithm>

#include "core/runtime/memory_manager.h"

namespace {
// Longer edges are halved first so that every product of the edge walk fits 32 bits.
constexpr int32_t kDxLimit = 0x400000;

// Any number of edges may pile up in one cell: its sums wrap instead of overflowing.
inline int32_t WrapAdd(int32_t a, int32_t b) {
  return int32_t(uint32_t(a) + uint32_t(b));
}
}  // namespace

CQV_CellOutline::CQV_CellOutline(uint32_t blockLimit)
    : m_BlockLimit(std::clamp<uint32_t>(blockLimit, 1, kCellBlockLimit)) {
  Reset();
}

void CQV_CellOutline::Reset() {
  m_NumCells = 0;
  m_CurrentBlock = 0;
  m_pWrite = nullptr;
  m_Current = {32767, 32767, 0, 0};
  m_MinX = m_MinY = 0x7FFFFFFF;
  m_MaxX = m_MaxY = -0x7FFFFFFF;
  m_bSorted = false;
  m_bCellsDropped = false;
  m_bSortFailed = false;
}

void CQV_CellOutline::Release() {
  for (uint32_t i = 0; i < m_NumBlocks; ++i) CoreMemFree(m_ppBlocks[i]);
  CoreMemFree(m_ppBlocks);
  CoreMemFree(m_ppSortedCells);
  CoreMemFree(m_pRows);
  m_ppBlocks = nullptr;
  m_ppSortedCells = nullptr;
  m_pRows = nullptr;
  m_NumBlocks = m_MaxBlocks = m_SortedCapacity = m_RowCapacity = 0;
  Reset();
}

void CQV_CellOutline::AddCurrentCell() {
  if (!(m_Current.area | m_Current.cover)) return;
  if ((m_NumCells & (kCellBlockSize - 1)) == 0) {
    if (m_NumCells && m_CurrentBlock + 1 >= m_BlockLimit) {
      m_bCellsDropped = true;
      return;
    }
    const uint32_t block = m_NumCells ? m_CurrentBlock + 1 : 0;
    if (block >= m_NumBlocks) {
      if (m_NumBlocks >= m_MaxBlocks) {
        CQV_Cell** grown = static_cast<CQV_Cell**>(CoreMemReallocArray(
            m_ppBlocks, uint64_t(m_MaxBlocks) + 256, sizeof(CQV_Cell*), kCoreMemQuietFailure));
        if (!grown) {
          m_bCellsDropped = true;
          return;
        }
        m_ppBlocks = grown;
        m_MaxBlocks += 256;
      }
      CQV_Cell* cells =
          static_cast<CQV_Cell*>(CoreMemAllocArray(kCellBlockSize, sizeof(CQV_Cell), kCoreMemQuietFailure));
      if (!cells) {
        m_bCellsDropped = true;
        return;
      }
      m_ppBlocks[m_NumBlocks++] = cells;
    }
    m_CurrentBlock = block;
    m_pWrite = m_ppBlocks[block];
  }
  *m_pWrite++ = m_Current;
  ++m_NumCells;
}

void CQV_CellOutline::SetCurrentCell(int32_t x, int32_t y) {
  if (m_Current.x != x || m_Current.y != y) {
    AddCurrentCell();
    m_Current = {x, y, 0, 0};
  }
}

void CQV_CellOutline::WidenBox(int32_t x, int32_t y) {
  m_MinX = std::min(m_MinX, x);
  m_MaxX = std::max(m_MaxX, x);
  m_MinY = std::min(m_MinY, y);
  m_MaxY = std::max(m_MaxY, y);
}

void CQV_CellOutline::MoveTo(int32_t x, int32_t y) {
  if (m_bSorted) Reset();
  const int32_t ex = x >> 8, ey = y >> 8;
  if (m_Current.x != ex || m_Current.y != ey) {
    SetCurrentCell(ex, ey);
    WidenBox(ex, ey);
  }
  m_LastX = x;
  m_LastY = y;
}

void CQV_CellOutline::LineTo(int32_t x, int32_t y) {
  RenderLine(m_LastX, m_LastY, x, y);
  m_LastX = x;
  m_LastY = y;
  m_bSorted = false;
}

// One row's part of an edge, x1 to x2 in subpixels, heights y1 to y2 (0..256) inside row ey.
void CQV_CellOutline::RenderHLine(int32_t ey, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  int32_t ex1 = x1 >> 8;
  const int32_t ex2 = x2 >> 8;
  const int32_t fx1 = x1 & 255;
  const int32_t fx2 = x2 & 255;
  if (y1 == y2) {
    SetCurrentCell(ex2, ey);
    return;
  }
  if (ex1 == ex2) {
    m_Current.cover = WrapAdd(m_Current.cover, y2 - y1);
    m_Current.area = WrapAdd(m_Current.area, (fx1 + fx2) * (y2 - y1));
    return;
  }
  int32_t p = (256 - fx1) * (y2 - y1);
  int32_t first = 256;
  int32_t incr = 1;
  int32_t dx = x2 - x1;
  if (dx < 0) {
    p = fx1 * (y2 - y1);
    first = 0;
    incr = -1;
    dx = -dx;
  }
  int32_t delta = p / dx;
  int32_t mod = p % dx;
  if (mod < 0) {
    --delta;
    mod += dx;
  }
  m_Current.area = WrapAdd(m_Current.area, (fx1 + first) * delta);
  m_Current.cover = WrapAdd(m_Current.cover, delta);
  ex1 += incr;
  SetCurrentCell(ex1, ey);
  y1 += delta;
  if (ex1 != ex2) {
    p = 256 * (y2 - y1 + delta);
    int32_t lift = p / dx;
    int32_t rem = p % dx;
    if (rem < 0) {
      --lift;
      rem += dx;
    }
    mod -= dx;
    while (ex1 != ex2) {
      delta = lift;
      mod += rem;
      if (mod >= 0) {
        mod -= dx;
        ++delta;
      }
      m_Current.area = WrapAdd(m_Current.area, 256 * delta);
      m_Current.cover = WrapAdd(m_Current.cover, delta);
      y1 += delta;
      ex1 += incr;
      SetCurrentCell(ex1, ey);
      if (m_bCellsDropped) return;
    }
  }
  delta = y2 - y1;
  m_Current.cover = WrapAdd(m_Current.cover, delta);
  m_Current.area = WrapAdd(m_Current.area, (fx2 + 256 - first) * delta);
}

void CQV_CellOutline::RenderLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  // Once cells are lost the outline is reported incomplete; walking on would only cost time
  // (a line across the coordinate range crosses millions of cells).
  if (m_bCellsDropped) return;
  const int32_t dx = x2 - x1;
  if (dx >= kDxLimit || dx <= -kDxLimit) {
    const int32_t cx = (x1 + x2) >> 1;
    const int32_t cy = (y1 + y2) >> 1;
    RenderLine(x1, y1, cx, cy);
    RenderLine(cx, cy, x2, y2);
    return;
  }
  int32_t dy = y2 - y1;
  const int32_t ex1 = x1 >> 8;
  const int32_t ex2 = x2 >> 8;
  int32_t ey1 = y1 >> 8;
  const int32_t ey2 = y2 >> 8;
  const int32_t fy1 = y1 & 255;
  const int32_t fy2 = y2 & 255;
  WidenBox(ex1, ey1);
  WidenBox(ex2, ey2);
  SetCurrentCell(ex1, ey1);

  if (ey1 == ey2) {
    RenderHLine(ey1, x1, fy1, x2, fy2);
    return;
  }
  int32_t incr = 1;
  if (dx == 0) {
    const int32_t twoFx = (x1 - (ex1 << 8)) << 1;
    int32_t first = 256;
    if (dy < 0) {
      first = 0;
      incr = -1;
    }
    int32_t delta = first - fy1;
    m_Current.cover = WrapAdd(m_Current.cover, delta);
    m_Current.area = WrapAdd(m_Current.area, twoFx * delta);
    ey1 += incr;
    SetCurrentCell(ex1, ey1);
    delta = first + first - 256;
    const int32_t area = twoFx * delta;
    while (ey1 != ey2) {
      m_Current.cover = delta;
      m_Current.area = area;
      ey1 += incr;
      SetCurrentCell(ex1, ey1);
      if (m_bCellsDropped) return;
    }
    delta = fy2 - 256 + first;
    m_Current.cover = WrapAdd(m_Current.cover, delta);
    m_Current.area = WrapAdd(m_Current.area, twoFx * delta);
    return;
  }
  int32_t p = (256 - fy1) * dx;
  int32_t first = 256;
  if (dy < 0) {
    p = fy1 * dx;
    first = 0;
    incr = -1;
    dy = -dy;
  }
  int32_t delta = p / dy;
  int32_t mod = p % dy;
  if (mod < 0) {
    --delta;
    mod += dy;
  }
  int32_t xFrom = x1 + delta;
  RenderHLine(ey1, x1, fy1, xFrom, first);
  ey1 += incr;
  SetCurrentCell(xFrom >> 8, ey1);
  if (ey1 != ey2) {
    p = 256 * dx;
    int32_t lift = p / dy;
    int32_t rem = p % dy;
    if (rem < 0) {
      --lift;
      rem += dy;
    }
    mod -= dy;
    while (ey1 != ey2) {
      delta = lift;
      mod += rem;
      if (mod >= 0) {
        mod -= dy;
        ++delta;
      }
      const int32_t xTo = xFrom + delta;
      RenderHLine(ey1, xFrom, 256 - first, xTo, first);
      xFrom = xTo;
      ey1 += incr;
      SetCurrentCell(xFrom >> 8, ey1);
      if (m_bCellsDropped) return;
    }
  }
  RenderHLine(ey1, xFrom, 256 - first, x2, fy2);
}

void CQV_CellOutline::SortCells() {
  if (m_bSorted) return;
  AddCurrentCell();
  m_Current = {32767, 32767, 0, 0};
  if (m_NumCells == 0) return;
  // Both bounds are known to be real here: every stored cell widened the box.
  const int64_t rows = int64_t(m_MaxY) - int64_t(m_MinY) + 1;
  if (rows <= 0 || rows > 0xFFFFFFFEll) {
    m_bSortFailed = true;
    return;
  }
  if (m_NumCells > m_SortedCapacity) {
    CoreMemFree(m_ppSortedCells);
    m_ppSortedCells =
        static_cast<CQV_Cell**>(CoreMemAllocArray(m_NumCells, sizeof(CQV_Cell*), kCoreMemQuietFailure));
    m_SortedCapacity = m_ppSortedCells ? m_NumCells : 0;
  }
  if (uint64_t(rows) > m_RowCapacity) {
    CoreMemFree(m_pRows);
    m_pRows = static_cast<CQV_CellRow*>(
        CoreMemAllocArray(uint64_t(rows), sizeof(CQV_CellRow), kCoreMemQuietFailure));
    m_RowCapacity = m_pRows ? uint32_t(rows) : 0;
  }
  if (!m_ppSortedCells || !m_pRows) {
    m_bSortFailed = true;
    return;
  }
  for (int64_t i = 0; i < rows; ++i) m_pRows[i] = {0, 0};

  auto forEachCell = [this](auto&& visit) {
    uint32_t left = m_NumCells;
    for (uint32_t b = 0; left; ++b) {
      const uint32_t n = std::min(left, kCellBlockSize);
      CQV_Cell* cells = m_ppBlocks[b];
      for (uint32_t i = 0; i < n; ++i) visit(&cells[i]);
      left -= n;
    }
  };
  forEachCell([this](CQV_Cell* cell) { ++m_pRows[uint32_t(cell->y - m_MinY)].start; });
  uint32_t start = 0;
  for (int64_t i = 0; i < rows; ++i) {
    const uint32_t count = m_pRows[i].start;
    m_pRows[i].start = start;
    start += count;
  }
  forEachCell([this](CQV_Cell* cell) {
    CQV_CellRow& row = m_pRows[uint32_t(cell->y - m_MinY)];
    m_ppSortedCells[row.start + row.count++] = cell;
  });
  for (int64_t i = 0; i < rows; ++i) {
    const CQV_CellRow& row = m_pRows[i];
    if (row.count > 1)
      std::sort(m_ppSortedCells + row.start, m_ppSortedCells + row.start + row.count,
                [](const CQV_Cell* a, const CQV_Cell* b) { return a->x < b->x; });
  }
  m_bSorted = true;
}
