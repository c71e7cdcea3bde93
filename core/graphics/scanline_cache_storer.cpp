/*
 * Receives the rows of a stretch and keeps copies of them in a line block cache, to be read back
 * later by row number. SetInfo has to come first, because it computes the pitches and flags that
 * CreateCache sizes its block from. CreateCache has to follow it, because SetInfo deletes the
 * cache it finds. While there is no cache, incoming rows are dropped and row lookups return null.
 */
#include "core/graphics/scanline_cache_storer.h"

#include "core/graphics/dib.h"
#include "core/graphics/line_block_cache.h"
#include "core/runtime/memory_manager.h"

CQV_ScanlineCacheStorer::CQV_ScanlineCacheStorer(const CQV_Rect& clip)
    : m_LinesPerBlock(10),
      m_pCache(nullptr),
      m_Palette{},
      m_Pitch(0),
      m_AlphaPitch(0),
      m_Bpp(0),
      m_FormatFlags(0),
      m_Clip(clip),
      m_Format(0) {}

CQV_ScanlineCacheStorer::~CQV_ScanlineCacheStorer() {
  ResetStorer();
}

void CQV_ScanlineCacheStorer::ResetStorer() {
  delete m_pCache;
  m_pCache = nullptr;
  CoreMemSet(m_Palette, 0, sizeof(m_Palette));
}

bool CQV_ScanlineCacheStorer::SetInfo(int32_t width, int32_t /*height*/, uint32_t format,
                                      const uint32_t* palette) {
  ResetStorer();
  m_Bpp = int32_t(format & 0xFF);
  m_Format = format;
  m_FormatFlags = (format >> 8) & 0xFF;
  const uint64_t w = width < 0 ? 0 : uint64_t(width);
  // Rounds the row up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, and (120 + 31) / 32
  // * 4 gives 16 bytes.
  m_Pitch = uint32_t((uint64_t(m_Bpp) * w + 31) / 32 * 4);
  m_AlphaPitch = uint32_t((8 * w + 31) / 32 * 4);
  for (uint32_t i = 0; i < 256; ++i) {
    if (palette)
      m_Palette[i] = palette[i];
    else if (m_FormatFlags & kDibFlagCmyk)
      m_Palette[i] = 255 - i;
    else
      m_Palette[i] = 0xFF000000u | i * 0x010101u;
  }
  return true;
}

bool CQV_ScanlineCacheStorer::KeepsAlpha() const {
  return (m_FormatFlags & kDibFlagAlpha) && m_Format != kDibArgb;
}

bool CQV_ScanlineCacheStorer::CreateCache(bool split) {
  // Subtracting in 64 bits keeps extreme clip edges from wrapping; an empty or inverted clip gives
  // 0 rows.
  const int64_t clipRows = int64_t(m_Clip.bottom) - m_Clip.top;
  const int32_t rows = split                                   ? m_LinesPerBlock
                       : clipRows > 0 && clipRows <= INT32_MAX ? int32_t(clipRows)
                                                               : 0;
  delete m_pCache;
  m_pCache = new CQV_LineBlockCache(rows, KeepsAlpha(), -1, true);
  if (!m_pCache) return false;
  return m_pCache->AddBlock(0, m_Pitch, m_AlphaPitch);
}

void CQV_ScanlineCacheStorer::ComposeScanline(int32_t line, const uint8_t* scanline,
                                              const uint8_t* extraAlpha) {
  if (!m_pCache) return;
  uint8_t* row = m_pCache->GetLine(line, true);
  // Copies the full pitch, so the caller's row must include its padding bytes.
  if (row && scanline) CoreMemCopy(row, scanline, m_Pitch);
  if (m_pCache->KeepsAlpha()) {
    uint8_t* alpha = m_pCache->GetAlphaLine(line, true);
    if (alpha && extraAlpha) CoreMemCopy(alpha, extraAlpha, m_AlphaPitch);
  }
}

const uint8_t* CQV_ScanlineCacheStorer::GetScanline(int32_t line, bool create) {
  return m_pCache ? m_pCache->GetLine(line, create) : nullptr;
}

const uint8_t* CQV_ScanlineCacheStorer::GetAlphaScanline(int32_t line, bool create) {
  return m_pCache ? m_pCache->GetAlphaLine(line, create) : nullptr;
}

void CQV_ScanlineCacheStorer::TrimCache(int32_t keep) {
  if (m_pCache) m_pCache->Trim(keep);
}
