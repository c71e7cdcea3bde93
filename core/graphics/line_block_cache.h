// Rows of an image kept in blocks of a fixed number of consecutive rows, so that a long image can
// be produced and read progressively while old blocks are dropped. New blocks follow the newest
// one (ascending) or lie just before it (descending); all blocks are contiguous.
#pragma once

#include <cstdint>

#include "core/runtime/array.h"
#include "core/runtime/engine_object.h"

class CQV_LineBlock : public CQV_Object {
 public:
  CQV_LineBlock(uint32_t pitch, uint32_t alphaPitch, bool keepsAlpha);
  ~CQV_LineBlock();
  CQV_LineBlock(const CQV_LineBlock&) = delete;
  CQV_LineBlock& operator=(const CQV_LineBlock&) = delete;

  // Rows first..last inclusive, zero-filled. Refuses fewer than one row, a zero pitch and more
  // than 0x40000000 bytes of colour rows.
  bool Allocate(int32_t first, int32_t last);
  uint8_t* LineAt(int32_t line) const;
  uint8_t* AlphaLineAt(int32_t line) const;
  int32_t FirstLine() const { return m_FirstLine; }
  int32_t LastLine() const { return m_LastLine; }

 private:
  int32_t m_FirstLine;
  int32_t m_LastLine;
  uint32_t m_Pitch;
  uint8_t* m_pData;
  bool m_bKeepsAlpha;
  uint32_t m_AlphaPitch;
  uint8_t* m_pAlphaData;
};

class CQV_LineBlockCache : public CQV_Object {
 public:
  // maxBlocks below 1 keeps every block.
  CQV_LineBlockCache(int32_t linesPerBlock, bool keepsAlpha, int32_t maxBlocks, bool ascending);
  ~CQV_LineBlockCache();
  CQV_LineBlockCache(const CQV_LineBlockCache&) = delete;
  CQV_LineBlockCache& operator=(const CQV_LineBlockCache&) = delete;

  bool AddBlock(int32_t first, uint32_t pitch, uint32_t alphaPitch);
  // With create, blocks are added in the cache's direction until the row is held; a row behind
  // the oldest block is never reached that way and answers null.
  uint8_t* GetLine(int32_t line, bool create);
  uint8_t* GetAlphaLine(int32_t line, bool create);
  // Drops the oldest blocks until at most keep remain.
  void Trim(int32_t keep);
  int32_t BlockCount() const { return m_BlockCount; }
  bool KeepsAlpha() const { return m_bKeepsAlpha; }

 private:
  uint8_t* Find(int32_t line, bool alpha) const;
  uint8_t* Lookup(int32_t line, bool create, bool alpha);
  void DropOldest();

  int32_t m_LinesPerBlock;
  CQV_TypedArray<CQV_LineBlock*> m_Blocks;
  int32_t m_MaxBlocks;
  bool m_bKeepsAlpha;
  bool m_bAscending;
  uint32_t m_Pitch;
  uint32_t m_AlphaPitch;
  int32_t m_LastLine;
  int32_t m_BlockCount;
  CQV_LineBlock* m_pCurrent;
};
