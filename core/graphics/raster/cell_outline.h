// The cell accumulator of the anti-aliased rasterizer: every pixel an edge crosses gets a cell
// with the edge's signed cover (height) and area inside it, in units of 1/256 pixel. Cells are
// kept in blocks of 4096 up to a limit; past it, or when memory runs out, cells are dropped and
// the outline says so (CellsDropped), so a caller can tell a partial coverage from a full one.
#pragma once

#include <cstdint>

struct CQV_Cell {
  int32_t x;
  int32_t y;
  int32_t cover;
  int32_t area;
};

struct CQV_CellRow {
  uint32_t start;  // first position in the sorted cell pointers
  uint32_t count;
};

constexpr uint32_t kCellBlockShift = 12;
constexpr uint32_t kCellBlockSize = 1u << kCellBlockShift;
// 2048 blocks of 4096 cells: 8,388,608 cells.
constexpr uint32_t kCellBlockLimit = 2048;

class CQV_CellOutline {
 public:
  // blockLimit: the most blocks of 4096 cells the outline takes (1 to kCellBlockLimit).
  explicit CQV_CellOutline(uint32_t blockLimit = kCellBlockLimit);
  CQV_CellOutline(const CQV_CellOutline&) = delete;
  CQV_CellOutline& operator=(const CQV_CellOutline&) = delete;
  ~CQV_CellOutline() { Release(); }

  // Empties the outline; blocks stay allocated for reuse.
  void Reset();
  // Subpixel coordinates (24.8). Callers keep |coordinate| below 2^29.
  void MoveTo(int32_t x, int32_t y);
  void LineTo(int32_t x, int32_t y);
  void SortCells();
  void Release();

  uint32_t GetCellCount() const { return m_NumCells; }
  // The most cells the outline keeps.
  uint64_t GetCellCapacity() const { return uint64_t(m_BlockLimit) << kCellBlockShift; }
  bool IsSorted() const { return m_bSorted; }
  // Sorted cells of row y (min y <= y <= max y) once sorted.
  const CQV_CellRow& GetRow(int32_t y) const { return m_pRows[uint32_t(y - m_MinY)]; }
  CQV_Cell* const* GetSortedCells() const { return m_ppSortedCells; }
  // Cells that were lost to the block limit or to a failed allocation since the last Reset.
  bool CellsDropped() const { return m_bCellsDropped; }
  // A sort that was refused or could not get its memory.
  bool SortFailed() const { return m_bSortFailed; }

  int32_t MinX() const { return m_MinX; }
  int32_t MinY() const { return m_MinY; }
  int32_t MaxX() const { return m_MaxX; }
  int32_t MaxY() const { return m_MaxY; }

 private:
  void AddCurrentCell();
  void SetCurrentCell(int32_t x, int32_t y);
  void WidenBox(int32_t x, int32_t y);
  void RenderHLine(int32_t ey, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void RenderLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

  uint32_t m_BlockLimit;
  uint32_t m_NumBlocks = 0;
  uint32_t m_MaxBlocks = 0;
  uint32_t m_CurrentBlock = 0;
  uint32_t m_NumCells = 0;
  CQV_Cell** m_ppBlocks = nullptr;
  CQV_Cell* m_pWrite = nullptr;
  CQV_Cell** m_ppSortedCells = nullptr;
  uint32_t m_SortedCapacity = 0;
  CQV_CellRow* m_pRows = nullptr;
  uint32_t m_RowCapacity = 0;
  CQV_Cell m_Current;
  int32_t m_LastX = 0;
  int32_t m_LastY = 0;
  int32_t m_MinX;
  int32_t m_MinY;
  int32_t m_MaxX;
  int32_t m_MaxY;
  bool m_bSorted = false;
  bool m_bCellsDropped = false;
  bool m_bSortFailed = false;
};
