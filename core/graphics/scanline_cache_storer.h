// A row receiver that keeps the rows of a stretch in a line block cache, so that the image
// transformer can read them back at any position while the stretch goes on.
#pragma once

#include <cstdint>

#include "core/graphics/scanline_composer.h"
#include "core/runtime/engine_object.h"
#include "core/runtime/geometry.h"

class CQV_LineBlockCache;

class CQV_ScanlineCacheStorer final : public IQV_ScanlineComposer, public CQV_Object {
 public:
  // clip: the rectangle of the stretched image whose rows will arrive; row 0 is its top.
  explicit CQV_ScanlineCacheStorer(const CQV_Rect& clip);
  ~CQV_ScanlineCacheStorer();
  CQV_ScanlineCacheStorer(const CQV_ScanlineCacheStorer&) = delete;
  CQV_ScanlineCacheStorer& operator=(const CQV_ScanlineCacheStorer&) = delete;

  void ComposeScanline(int32_t line, const uint8_t* scanline, const uint8_t* extraAlpha) override;
  // Discards any cache; a missing palette becomes a grey ramp (inverted for CMYK).
  bool SetInfo(int32_t width, int32_t height, uint32_t format, const uint32_t* palette) override;

  void ResetStorer();
  // split: blocks of ten rows that can be dropped as they are used; otherwise one block for the
  // whole clip.
  bool CreateCache(bool split);
  bool HasCache() const { return m_pCache != nullptr; }
  const uint8_t* GetScanline(int32_t line, bool create);
  const uint8_t* GetAlphaScanline(int32_t line, bool create);
  void TrimCache(int32_t keep);

  uint32_t GetFormat() const { return m_Format; }
  uint32_t GetFormatFlags() const { return m_FormatFlags; }
  int32_t GetBpp() const { return m_Bpp; }
  uint32_t GetPitch() const { return m_Pitch; }
  uint32_t GetAlphaPitch() const { return m_AlphaPitch; }
  const uint32_t* GetPalette() const { return m_Palette; }
  bool KeepsAlpha() const;

 private:
  int32_t m_LinesPerBlock;
  CQV_LineBlockCache* m_pCache;
  uint32_t m_Palette[256];
  uint32_t m_Pitch;
  uint32_t m_AlphaPitch;
  int32_t m_Bpp;
  uint32_t m_FormatFlags;
  CQV_Rect m_Clip;
  uint32_t m_Format;
};
