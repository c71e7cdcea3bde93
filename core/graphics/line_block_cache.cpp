/*
 * Hands out pointers to image rows stored in blocks, with the oldest block first in the array. The
 * first block must be added explicitly, which fixes the start row and the pitches; after that, a
 * lookup allowed to create extends the run one block at a time with the same pitches. A row is
 * found by dividing its distance from the oldest block by the block size, so blocks must stay
 * contiguous and equally long. Dropping a block frees its rows, and pointers handed out for them
 * must no longer be used.
 */
#include "core/graphics/line_block_cache.h"

#include "core/runtime/memory_manager.h"

CQV_LineBlock::CQV_LineBlock(uint32_t pitch, uint32_t alphaPitch, bool keepsAlpha)
    : m_FirstLine(0),
      m_LastLine(0),
      m_Pitch(pitch),
      m_pData(nullptr),
      m_bKeepsAlpha(keepsAlpha),
      m_AlphaPitch(alphaPitch),
      m_pAlphaData(nullptr) {}

CQV_LineBlock::~CQV_LineBlock() {
  CoreMemFree(m_pData);
  CoreMemFree(m_pAlphaData);
}

bool CQV_LineBlock::Allocate(int32_t first, int32_t last) {
  m_FirstLine = first;
  m_LastLine = last;
  const int64_t rows = int64_t(last) - first + 1;
  // Dividing the limit avoids an overflowing product: a pitch of 4096 allows up to 262144 rows.
  if (rows < 1 || m_Pitch == 0 || 0x40000000u / m_Pitch < rows) return false;
  const size_t bytes = size_t(m_Pitch) * size_t(rows);
  m_pData = static_cast<uint8_t*>(CoreMemAllocArray(bytes, 1, kCoreMemQuietFailure));
  if (!m_pData) return false;
  CoreMemSet(m_pData, 0, bytes);
  if (m_bKeepsAlpha && m_AlphaPitch != 0) {
    const size_t alphaBytes = size_t(m_AlphaPitch) * size_t(rows);
    m_pAlphaData = static_cast<uint8_t*>(CoreMemAllocArray(alphaBytes, 1, kCoreMemQuietFailure));
    if (!m_pAlphaData) {
      CoreMemFree(m_pData);
      m_pData = nullptr;
      return false;
    }
    CoreMemSet(m_pAlphaData, 0, alphaBytes);
  }
  return true;
}

uint8_t* CQV_LineBlock::LineAt(int32_t line) const {
  if (!m_pData || line < m_FirstLine || line > m_LastLine) return nullptr;
  return m_pData + size_t(line - m_FirstLine) * m_Pitch;
}

uint8_t* CQV_LineBlock::AlphaLineAt(int32_t line) const {
  if (!m_pAlphaData || line < m_FirstLine || line > m_LastLine) return nullptr;
  return m_pAlphaData + size_t(line - m_FirstLine) * m_AlphaPitch;
}

// A block size of zero is kept as it is and makes AddBlock refuse, so no block exists by the time
// Find would divide by it.
CQV_LineBlockCache::CQV_LineBlockCache(int32_t linesPerBlock, bool keepsAlpha, int32_t maxBlocks,
                                       bool ascending)
    : m_LinesPerBlock(linesPerBlock < 0 ? 1 : linesPerBlock),
      m_MaxBlocks(maxBlocks),
      m_bKeepsAlpha(keepsAlpha),
      m_bAscending(ascending),
      m_Pitch(0),
      m_AlphaPitch(0),
      m_LastLine(0),
      m_BlockCount(0),
      m_pCurrent(nullptr) {}

CQV_LineBlockCache::~CQV_LineBlockCache() {
  Trim(0);
}

void CQV_LineBlockCache::DropOldest() {
  delete m_Blocks[0];
  m_Blocks.RemoveAt(0);
  --m_BlockCount;
  if (m_BlockCount == 0) m_pCurrent = nullptr;
}

bool CQV_LineBlockCache::AddBlock(int32_t first, uint32_t pitch, uint32_t alphaPitch) {
  if (pitch == 0 || m_LinesPerBlock == 0) return false;
  const int64_t last = int64_t(first) + m_LinesPerBlock - 1;
  if (last > INT32_MAX) return false;
  m_Pitch = pitch;
  m_AlphaPitch = alphaPitch;
  CQV_LineBlock* block = new CQV_LineBlock(pitch, alphaPitch, m_bKeepsAlpha);
  if (!block) return false;
  if (!block->Allocate(first, int32_t(last)) || !m_Blocks.Add(block)) {
    delete block;
    return false;
  }
  m_LastLine = int32_t(last);
  m_pCurrent = block;
  // Trimming after the add lets the new block survive: with a limit of 2, a third block pushes out
  // the first.
  ++m_BlockCount;
  while (m_MaxBlocks >= 1 && m_BlockCount > m_MaxBlocks) DropOldest();
  return true;
}

uint8_t* CQV_LineBlockCache::Find(int32_t line, bool alpha) const {
  if (m_BlockCount == 0) return nullptr;
  auto at = [alpha, line](const CQV_LineBlock* block) {
    return alpha ? block->AlphaLineAt(line) : block->LineAt(line);
  };
  if (m_BlockCount == 1) return at(m_pCurrent);
  const CQV_LineBlock* oldest = m_Blocks[0];
  const int64_t offset =
      m_bAscending ? int64_t(line) - oldest->FirstLine() : int64_t(oldest->LastLine()) - line;
  if (offset < 0) return nullptr;
  // With ten-row blocks and the oldest at 20..29: ascending, row 37 has offset 17 and index 1,
  // block 30..39; descending, row 15 has offset 14 and index 1, block 10..19.
  const int64_t index = offset / m_LinesPerBlock;
  if (index >= m_BlockCount) return nullptr;
  return at(m_Blocks[int32_t(index)]);
}

uint8_t* CQV_LineBlockCache::Lookup(int32_t line, bool create, bool alpha) {
  // Without this test the loop below would go on adding blocks for an alpha row that none of them
  // can hold.
  if (alpha && (!m_bKeepsAlpha || (m_BlockCount > 0 && m_AlphaPitch == 0))) return nullptr;
  for (;;) {
    if (uint8_t* row = Find(line, alpha)) return row;
    if (!create || m_LinesPerBlock == 0 || m_BlockCount == 0) return nullptr;
    // Adding blocks only moves away from the oldest one: a row behind it would never be reached.
    const CQV_LineBlock* oldest = m_Blocks[0];
    if (m_bAscending ? line < oldest->FirstLine() : line > oldest->LastLine()) return nullptr;
    // Descending, with ten-row blocks and the newest at 20..29, this gives 29 - 20 + 1 = 10, so
    // the next block is 10..19.
    const int64_t start =
        m_bAscending ? int64_t(m_LastLine) + 1 : int64_t(m_LastLine) - 2 * int64_t(m_LinesPerBlock) + 1;
    if (start < INT32_MIN || start > INT32_MAX) return nullptr;
    if (!AddBlock(int32_t(start), m_Pitch, m_AlphaPitch)) return nullptr;
  }
}

uint8_t* CQV_LineBlockCache::GetLine(int32_t line, bool create) {
  return Lookup(line, create, false);
}

uint8_t* CQV_LineBlockCache::GetAlphaLine(int32_t line, bool create) {
  return Lookup(line, create, true);
}

// A negative keep empties the cache just as 0 does; after that, lookups answer null until AddBlock
// is called again.
void CQV_LineBlockCache::Trim(int32_t keep) {
  while (m_BlockCount > keep && m_BlockCount > 0) DropOldest();
}
