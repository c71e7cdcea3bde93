// CQV_BitmapComposer: receives the rows of a stretched or transformed image and composites each
// onto a rectangle of a device bitmap, with a clip region, a constant bitmap alpha, a blend type,
// a mask colour for mask rows and a quarter-turn (vertical) mode with flips. Wide rows go to a
// vector context when the processor allows; the scanline compositor does the rest.
//
// CompositeBitmapRect and CompositeMaskRect composite a rectangle of a bitmap, or of a mask in
// one colour, onto a device bitmap with the same compositor and the same choice of context.
#pragma once

#include <cstdint>

#include "core/graphics/raster/scanline_compositor.h"
#include "core/graphics/scanline_composer.h"
#include "core/runtime/geometry.h"

class CQV_ClipRegion;
class CQV_DIBitmap;
class CQV_DIBSource;
struct CCodec_IccTransform;

class CQV_BitmapComposer : public IQV_ScanlineComposer {
 public:
  CQV_BitmapComposer();
  ~CQV_BitmapComposer();
  CQV_BitmapComposer(const CQV_BitmapComposer&) = delete;
  CQV_BitmapComposer& operator=(const CQV_BitmapComposer&) = delete;

  // Once, before the rows. flags bit 0x800 composes colour rows with the compositor's ink rows.
  void Setup(CQV_DIBitmap* dest, const CQV_ClipRegion* clip, int32_t bitmapAlpha, uint32_t maskColor,
             const CQV_Rect& destRect, bool vertical, bool flipX, bool flipY, bool rgbByteOrder,
             uint32_t alphaFlag, CCodec_IccTransform* transform, int32_t blendType, uint32_t flags);

  // Ready for rows of width pixels (along the destination's height in vertical mode); false
  // when the compositor refuses the formats, memory runs out, or the rectangle does not lie
  // inside the bitmap and the clip.
  bool SetInfo(int32_t width, int32_t height, uint32_t format, const uint32_t* palette) override;
  // line counts from the rectangle's first row (first column in vertical mode).
  void ComposeScanline(int32_t line, const uint8_t* scanline, const uint8_t* extraAlpha) override;

  CQV_DIBitmap* m_pBitmap;
  const CQV_ClipRegion* m_pClipRgn;
  uint32_t m_SrcFormat;
  int32_t m_DestLeft;
  int32_t m_DestTop;
  int32_t m_DestWidth;
  int32_t m_DestHeight;
  int32_t m_BitmapAlpha;
  uint32_t m_MaskColor;
  const CQV_DIBitmap* m_pClipMask;  // the clip region's mask, or null for a plain rectangle
  CQV_ScanlineCompositor m_Compositor;
  int32_t m_bVertical;
  int32_t m_bFlipX;
  int32_t m_bFlipY;
  uint32_t m_AlphaFlag;
  CCodec_IccTransform* m_pIccTransform;
  int32_t m_bRgbByteOrder;
  int32_t m_BlendType;
  uint8_t* m_pScanlineV;               // owned: the destination column, in vertical mode
  uint8_t* m_pClipScanV;               // owned: its clip
  uint8_t* m_pAddClipScan;             // owned: the clip scaled by the bitmap alpha
  uint8_t* m_pScanlineAlphaV;          // owned: the destination alpha column
  CQVHAL_SIMDContext* m_pSIMDContext;  // owned
  int32_t m_bUseSIMD;
  bool m_bReady = false;  // SetInfo accepted the rows
  uint32_t m_Flags;

 private:
  void ComposeColumn(int32_t line, const uint8_t* scanline, const uint8_t* extraAlpha);
  void ComposeRowData(uint8_t* dest, const uint8_t* src, int32_t count, const uint8_t* clip,
                      const uint8_t* srcExtraAlpha, uint8_t* destExtraAlpha);

  int32_t m_SrcWidth;
};

bool CompositeBitmapRect(CQV_DIBitmap* dest, int32_t destLeft, int32_t destTop, int32_t width, int32_t height,
                         const CQV_DIBSource* source, int32_t srcLeft, int32_t srcTop, int32_t blendType,
                         const CQV_ClipRegion* clip, bool rgbByteOrder, CCodec_IccTransform* transform);
// alphaFlag: the colour's alpha in its low byte when its second byte is not 0 (then the colour
// may be CMYK), else the colour's top byte.
bool CompositeMaskRect(CQV_DIBitmap* dest, int32_t destLeft, int32_t destTop, int32_t width, int32_t height,
                       const CQV_DIBSource* mask, uint32_t color, int32_t srcLeft, int32_t srcTop,
                       int32_t blendType, const CQV_ClipRegion* clip, bool rgbByteOrder, uint32_t alphaFlag,
                       CCodec_IccTransform* transform);

// What the choice of a vector context looks at. The composer asks with the formats' alpha
// flags and whether it keeps a clip scaled by the bitmap alpha; CompositeBitmapRect with
// whether the bitmaps have alpha planes and whether the clip has a mask.
struct CQV_ContextQuery {
  uint32_t srcFormat;
  uint32_t destFormat;
  int32_t code;  // the compositor's transparency index
  int32_t blendType;
  bool rgbByteOrder;
  bool clipBuffer;
  bool srcAlpha;
  bool destAlpha;
  bool bitmapRect;  // CompositeBitmapRect's variant of the rules
};
// The type id for CreateSIMDContext (0: none) and the source components to create it with.
int32_t ChooseComposerContext(const CQV_ContextQuery& query, int32_t* srcComponents);
// The type id for a mask of srcFormat (0x101 or 0x108) painted onto destFormat (0: none).
int32_t ChooseMaskRectContext(uint32_t srcFormat, uint32_t destFormat, int32_t blendType, bool rgbByteOrder,
                              bool clipMask);
