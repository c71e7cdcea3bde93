/*
 * Builds a bitmap from rows pushed into it: SetInfo allocates it, ComposeScanline fills it and
 * DetachBitmap hands it over, all through the one owned pointer m_pBitmap; rows that arrive while
 * that is null are dropped.
 */
#include "core/graphics/bitmap_storer.h"

#include "core/graphics/dib.h"
#include "core/runtime/memory_manager.h"

CQV_BitmapStorer::~CQV_BitmapStorer() {
  delete m_pBitmap;
}

bool CQV_BitmapStorer::SetInfo(int32_t width, int32_t height, uint32_t format, const uint32_t* palette) {
  CQV_DIBitmap* bitmap = new CQV_DIBitmap;
  if (!bitmap) return false;
  if (!bitmap->Create(width, height, format)) {
    delete bitmap;
    return false;
  }
  if (palette) bitmap->SetPalette(palette, 256);
  // The old bitmap goes only once the new one is complete, so a failed Create leaves the previous
  // result in place.
  delete m_pBitmap;
  m_pBitmap = bitmap;
  return true;
}

void CQV_BitmapStorer::ComposeScanline(int32_t line, const uint8_t* scanline, const uint8_t* extraAlpha) {
  if (!m_pBitmap || line < 0 || line >= m_pBitmap->m_Height) return;
  CoreMemCopy(m_pBitmap->GetWritableScanline(line), scanline, m_pBitmap->m_Pitch);
  CQV_DIBitmap* mask = m_pBitmap->m_pAlphaMask;
  if (mask && extraAlpha) CoreMemCopy(mask->GetWritableScanline(line), extraAlpha, mask->m_Pitch);
}

CQV_DIBitmap* CQV_BitmapStorer::DetachBitmap() {
  CQV_DIBitmap* bitmap = m_pBitmap;
  m_pBitmap = nullptr;
  return bitmap;
}

void CQV_BitmapStorer::ReplaceBitmap(CQV_DIBitmap* bitmap) {
  delete m_pBitmap;
  m_pBitmap = bitmap;
}
