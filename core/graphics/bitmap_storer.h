// A row receiver that collects the rows of a stretch or transform into a new bitmap.
#pragma once

#include <cstdint>

#include "core/graphics/scanline_composer.h"
#include "core/runtime/engine_object.h"

class CQV_DIBitmap;

class CQV_BitmapStorer : public IQV_ScanlineComposer, public CQV_Object {
 public:
  CQV_BitmapStorer() : m_pBitmap(nullptr) {}
  ~CQV_BitmapStorer();
  CQV_BitmapStorer(const CQV_BitmapStorer&) = delete;
  CQV_BitmapStorer& operator=(const CQV_BitmapStorer&) = delete;

  void ComposeScanline(int32_t line, const uint8_t* scanline, const uint8_t* extraAlpha) override;
  bool SetInfo(int32_t width, int32_t height, uint32_t format, const uint32_t* palette) override;

  CQV_DIBitmap* GetBitmap() const { return m_pBitmap; }
  // The caller owns the bitmap afterwards.
  CQV_DIBitmap* DetachBitmap();
  void ReplaceBitmap(CQV_DIBitmap* bitmap);

 private:
  CQV_DIBitmap* m_pBitmap;
};
