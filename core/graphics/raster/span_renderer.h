// Renderers of the rasterizer's scanlines: CQV_SpanRenderer blends one colour into a device
// bitmap of any engine format through the device clip; CQV_MaskSpanRenderer writes coverage into
// an 8-bit mask (clip masks are built with it). All arithmetic is integer, without gamma.
#pragma once

#include <cstdint>

#include "core/graphics/clip_region.h"
#include "core/graphics/dib.h"
#include "core/graphics/raster/path_rasterizer.h"
#include "core/runtime/geometry.h"

struct CCodec_IccTransform;

class CQV_SpanRenderer {
 public:
  CQV_SpanRenderer() = default;

  // color is ARGB with a zero colour type in alpha_flag (bits 8-15), CMYK otherwise; the fill
  // alpha then comes from alpha_flag's low byte. False only for an RGB colour on a CMYK device
  // without a usable colour transform.
  bool Init(CQV_DIBitmap* device, CQV_DIBitmap* backdrop, const CQV_ClipRegion* clipRegion, uint32_t color,
            bool fullCover, bool rgbByteOrder, uint32_t alphaFlag, CCodec_IccTransform* iccTransform);
  void Render(const CQV_Scanline& scanline);

 private:
  using Blender = void (CQV_SpanRenderer::*)(uint8_t* dest, int32_t bpp, int32_t x, int32_t len,
                                             const uint8_t* covers, int32_t clipLeft, int32_t clipRight,
                                             const uint8_t* clipMask, uint8_t* alphaMask);
  void BlendSpanBits(uint8_t* dest, int32_t bpp, int32_t x, int32_t len, const uint8_t* covers,
                     int32_t clipLeft, int32_t clipRight, const uint8_t* clipMask, uint8_t* alphaMask);
  void BlendSpanGray(uint8_t* dest, int32_t bpp, int32_t x, int32_t len, const uint8_t* covers,
                     int32_t clipLeft, int32_t clipRight, const uint8_t* clipMask, uint8_t* alphaMask);
  void BlendSpanArgb(uint8_t* dest, int32_t bpp, int32_t x, int32_t len, const uint8_t* covers,
                     int32_t clipLeft, int32_t clipRight, const uint8_t* clipMask, uint8_t* alphaMask);
  void BlendSpanRgb(uint8_t* dest, int32_t bpp, int32_t x, int32_t len, const uint8_t* covers,
                    int32_t clipLeft, int32_t clipRight, const uint8_t* clipMask, uint8_t* alphaMask);
  void BlendSpanRgbUnclipped(uint8_t* dest, int32_t bpp, int32_t start, int32_t end, const uint8_t* covers);
  void BlendSpanCmyk(uint8_t* dest, int32_t bpp, int32_t x, int32_t len, const uint8_t* covers,
                     int32_t clipLeft, int32_t clipRight, const uint8_t* clipMask, uint8_t* alphaMask);
  void BlendSpanOverBackdrop(uint8_t* dest, const uint8_t* backdrop, int32_t bpp, bool deviceHasAlpha,
                             int32_t x, int32_t len, const uint8_t* covers, int32_t clipLeft,
                             int32_t clipRight, const uint8_t* clipMask);
  uint32_t Weighted(uint32_t cover, const uint8_t* clipMask, int32_t col) const;
  uint32_t FullCover(const uint8_t* clipMask, int32_t col) const;
  int32_t BitsPaletteIndex() const;

  int32_t m_Alpha = 0;
  int32_t m_C1 = 0, m_C2 = 0, m_C3 = 0, m_C4 = 0;
  int32_t m_Gray = 0;
  uint8_t m_ColorWord[4] = {};  // as the device stores the colour
  bool m_bFullCover = false;
  int32_t m_MaskSet = 0;
  bool m_bRgbByteOrder = false;
  CQV_DIBitmap* m_pBackdrop = nullptr;
  CQV_Rect m_ClipBox;
  const CQV_DIBitmap* m_pClipMask = nullptr;
  CQV_DIBitmap* m_pDevice = nullptr;
  const CQV_ClipRegion* m_pClipRegion = nullptr;
  Blender m_Blender = nullptr;
};

// Row pointers over an 8-bit buffer; a negative stride runs bottom-up.
class CQV_RowTable {
 public:
  CQV_RowTable() = default;
  CQV_RowTable(const CQV_RowTable&) = delete;
  CQV_RowTable& operator=(const CQV_RowTable&) = delete;
  ~CQV_RowTable() { Release(); }

  bool Attach(uint8_t* buffer, uint32_t width, uint32_t height, int32_t stride);
  void Release();
  uint8_t* Row(uint32_t y) const { return m_ppRows[y]; }
  uint32_t Width() const { return m_Width; }
  uint32_t Height() const { return m_Height; }

 private:
  uint8_t* m_pBuffer = nullptr;
  uint8_t** m_ppRows = nullptr;
  uint32_t m_Width = 0;
  uint32_t m_Height = 0;
  int32_t m_Stride = 0;
  uint32_t m_RowCapacity = 0;
};

class CQV_MaskSpanRenderer {
 public:
  // Mask pixel (0, 0) lies at device (offsetX, offsetY).
  CQV_MaskSpanRenderer(CQV_RowTable& target, uint8_t value, uint8_t alpha, int32_t offsetX, int32_t offsetY)
      : m_pTarget(&target), m_Value(value), m_Alpha(alpha), m_OffsetX(offsetX), m_OffsetY(offsetY) {}
  void Render(const CQV_Scanline& scanline);

 private:
  CQV_RowTable* m_pTarget;
  uint8_t m_Value;
  uint8_t m_Alpha;
  int32_t m_OffsetX;
  int32_t m_OffsetY;
};
