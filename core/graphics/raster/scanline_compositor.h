// CQV_ScanlineCompositor: composes one bitmap onto another row by row. Init looks once at both
// formats, the blend type, the clip, the byte order and the colour transform, prepares a palette
// in the destination's space or the mask colour, and reduces the choice of row routine to the
// transparency index; each line call then runs one routine. Rows never fail: anything the
// compositor cannot do leaves the destination row as it was.
#pragma once

#include <cstdint>

#include "core/simd/simd_context.h"

struct CCodec_IccTransform;

class CQV_ScanlineCompositor {
 public:
  CQV_ScanlineCompositor();
  ~CQV_ScanlineCompositor();
  CQV_ScanlineCompositor(const CQV_ScanlineCompositor&) = delete;
  CQV_ScanlineCompositor& operator=(const CQV_ScanlineCompositor&) = delete;

  // maskColor: ARGB, or CMYK when alphaFlag has bits above its low byte (alpha in the low byte).
  bool Init(uint32_t destFormat, uint32_t srcFormat, int32_t width, const uint32_t* srcPalette,
            uint32_t maskColor, int32_t blendType, bool clip, bool rgbByteOrder, uint32_t alphaFlag,
            CCodec_IccTransform* transform);

  void CompositeRgbLine(CQVHAL_SIMDContext* context, uint8_t* dest, const uint8_t* src, int32_t width,
                        const uint8_t* clip, const uint8_t* srcAlpha, uint8_t* destAlpha, bool useVector);
  void CompositeCmykLine(CQVHAL_SIMDContext* context, uint8_t* dest, const uint8_t* src, int32_t width,
                         const uint8_t* clip, const uint8_t* srcAlpha, uint8_t* destAlpha, bool useVector);
  void CompositeInkLine(CQVHAL_SIMDContext* context, uint8_t* dest, const uint8_t* src, int32_t width,
                        const uint8_t* clip, const uint8_t* srcAlpha, uint8_t* destAlpha, bool useVector);
  void CompositePaletteLine(CQVHAL_SIMDContext* context, uint8_t* dest, const uint8_t* src, int32_t srcLeft,
                            int32_t width, const uint8_t* clip, const uint8_t* srcAlpha, uint8_t* destAlpha,
                            bool useVector);
  void CompositeByteMaskLine(CQVHAL_SIMDContext* context, uint8_t* dest, const uint8_t* mask, int32_t width,
                             const uint8_t* clip, uint8_t* destAlpha, bool useVector);
  void CompositeBitMaskLine(CQVHAL_SIMDContext* context, uint8_t* dest, const uint8_t* mask, int32_t srcLeft,
                            int32_t width, const uint8_t* clip, uint8_t* destAlpha, bool useVector);

  int32_t m_Transparency;
  int32_t m_SrcFormat;
  int32_t m_DestFormat;
  uint32_t* m_pSrcPalette;  // owned; one byte per entry for grey destinations
  int32_t m_MaskAlpha;
  int32_t m_MaskRed;
  int32_t m_MaskGreen;
  int32_t m_MaskBlue;
  int32_t m_MaskBlack;
  int32_t m_BlendType;
  CCodec_IccTransform* m_pIccTransform;
  uint8_t* m_pCacheScanline;  // owned
  int32_t m_CacheSize;
  int32_t m_bRgbByteOrder;

 private:
  bool InitSourceMask(uint32_t alphaFlag, uint32_t maskColor);
  void InitSourcePalette(const uint32_t* srcPalette);
  bool GrowCache(int32_t width);
  // The row through the vector context; false when the context could not take it.
  bool VectorRgbLine(CQVHAL_SIMDContext* context, uint8_t* dest, const uint8_t* src, int32_t width,
                     const uint8_t* clip, const uint8_t* srcAlpha, uint8_t* destAlpha);
  bool VectorGreyLine(CQVHAL_SIMDContext* context, uint8_t* dest, const uint8_t* src, const uint8_t* clip,
                      const uint8_t* rowAlpha, uint8_t* destAlpha);
  bool VectorPaletteLine(CQVHAL_SIMDContext* context, uint8_t* dest, const uint8_t* src, int32_t srcLeft,
                         const uint8_t* clip, const uint8_t* srcAlpha, uint8_t* destAlpha);
  bool VectorMaskLine(CQVHAL_SIMDContext* context, uint8_t* dest, const uint8_t* mask, int32_t srcLeft,
                      const uint8_t* clip, uint8_t* destAlpha);
  void ColourTable(uint8_t* dest, const uint8_t* src, int32_t width, const uint8_t* clip,
                   const uint8_t* srcAlpha, uint8_t* destAlpha);
};
