// Vectorised row compositing: the context interface every CQVHAL_SIMDComp_* class implements,
// the factory that makes one per composition, the row drivers through which the scanline
// compositor hands it rows, and the processor probe that says whether the vector path may run.
//
// A context is made for one pair of row formats, one width and one blend type. Per row its
// caller runs one set-up operation, CompositeScanline and one store; a driver below does the
// three. Every operation answers nonzero for success; one a class does not implement answers 0,
// and a driver then leaves the destination row as it was.
#pragma once

#include <cstdint>

#include "core/runtime/engine_object.h"

struct CCodec_IccTransform;

class CQVHAL_SIMDContext : public CQV_Object {
 public:
  virtual ~CQVHAL_SIMDContext() = default;
  virtual int32_t InitContext(int32_t blendType, int32_t width, int32_t srcBytesPerPixel,
                              int32_t destBytesPerPixel, CCodec_IccTransform* transform);
  virtual int32_t ReleaseBuffers();
  virtual int32_t SetRectScanline(const uint8_t* colour, uint8_t* destScan, uint8_t* destExtraAlpha,
                                  int32_t destHasAlpha, int32_t alphaInPixel, int32_t alpha);
  virtual int32_t SetupReservedA();
  virtual int32_t SetMaskScanlines(const uint8_t* srcMask, uint8_t* destScan, const uint8_t* clipScan,
                                   uint8_t* destExtraAlpha, int32_t maskGray, int32_t maskAlpha,
                                   int32_t srcLeft, int32_t maskColor1, int32_t maskColor2,
                                   int32_t maskColor3);
  virtual int32_t SetPaletteScanlinesAlpha(const uint8_t* srcScan, uint8_t* destScan, const uint8_t* clipScan,
                                           uint8_t* destExtraAlpha, const uint8_t* srcExtraAlpha,
                                           const uint32_t* palette, int32_t srcLeft);
  virtual int32_t SetGrayPaletteScanlines(const uint8_t* srcScan, uint8_t* destScan, const uint8_t* clipScan,
                                          uint8_t* destExtraAlpha, const uint8_t* srcExtraAlpha,
                                          const uint8_t* grayPalette, int32_t srcLeft);
  virtual int32_t SetPaletteScanlines(const uint8_t* srcScan, uint8_t* destScan, const uint8_t* clipScan,
                                      const uint32_t* palette, int32_t srcLeft);
  virtual int32_t SetScanlinesAlpha(const uint8_t* srcScan, uint8_t* destScan, const uint8_t* clipScan,
                                    uint8_t* destExtraAlpha, const uint8_t* srcExtraAlpha);
  virtual int32_t SetScanlinesSrcAlpha(const uint8_t* srcScan, uint8_t* destScan, const uint8_t* clipScan,
                                       const uint8_t* srcExtraAlpha);
  virtual int32_t SetScanlinesDestAlpha(const uint8_t* srcScan, uint8_t* destScan, const uint8_t* clipScan,
                                        uint8_t* destExtraAlpha);
  virtual int32_t SetScanlines(const uint8_t* srcScan, uint8_t* destScan, const uint8_t* clipScan);
  virtual int32_t SetupReservedB();
  virtual int32_t SetScanlinesNoClip(const uint8_t* srcScan, uint8_t* destScan, int32_t pixelCount);
  virtual int32_t SetDestScanlines(uint8_t* destScan, const uint8_t* clipScan, const uint8_t* srcScan);
  virtual int32_t StoreScanlineAlpha(uint8_t* destScan, uint8_t* destExtraAlpha);
  virtual int32_t StoreScanline(uint8_t* destScan);
  virtual int32_t CompositeScanline() = 0;
};

// What every context keeps: its size and formats, the one scratch block and the rows it works on.
class CQVHAL_SIMDContext_Base : public CQVHAL_SIMDContext {
 public:
  CQVHAL_SIMDContext_Base();
  // Frees a scratch block the owner did not release.
  ~CQVHAL_SIMDContext_Base() override;
  int32_t ReleaseBuffers() override;

  int32_t m_Width;
  int32_t m_PaddedWidth;  // width raised to a multiple of 16
  int32_t m_DestBytesPerPixel;
  int32_t m_SrcBytesPerPixel;
  int32_t m_BlendType;
  int32_t m_Params[5];
  uint8_t* m_pScratch;  // owned, freed by ReleaseBuffers
  uint8_t* m_pRows[13];
  int32_t m_bInPlace;  // width is a multiple of 16

 protected:
  // Stores the shape and allocates bytes of scratch (none for 0); 0 when memory runs out.
  int32_t InitShape(int32_t blendType, int32_t width, int32_t srcBytesPerPixel, int32_t destBytesPerPixel,
                    uint64_t scratchBytes);
};

// A new initialised context of typeId (0..62), or null: an id without a class, memory exhausted,
// or a shape the class refuses. The caller owns it: ReleaseBuffers, then delete.
CQVHAL_SIMDContext* CreateSIMDContext(int32_t typeId, int32_t blendType, int32_t width,
                                      int32_t srcBytesPerPixel, int32_t destBytesPerPixel,
                                      CCodec_IccTransform* transform);

// The highest of MMX (1), SSE, SSE2, SSE3, SSSE3, SSE4.1, SSE4.2, AES (8) and AVX (9) that
// CPUID leaf 1 reports, 0 for none.
int32_t GetProcessorSimdLevel();
// 1 when the feature value of the processor's level (0, 1, 2, 4, ... 256) is at least value and
// the processor has the SSE2 and SSE4.1 the kernels are built on; 0 otherwise, and 0 whatever
// the processor when KTW_FORCE_SCALAR=1 is set.
int32_t IsSimdLevelAtLeast(uint32_t value);

// Row drivers: set-up, CompositeScanline, store. 0 for a null context or a failed step (the
// store is then not made), else the store's answer.
int32_t SIMDCompositeLine(CQVHAL_SIMDContext* context, const uint8_t* src, uint8_t* dest,
                          const uint8_t* clip);
int32_t SIMDCompositeLineDestFirst(CQVHAL_SIMDContext* context, uint8_t* dest, const uint8_t* clip,
                                   const uint8_t* src);
int32_t SIMDCompositeDestLine(CQVHAL_SIMDContext* context, uint8_t* dest, const uint8_t* clip,
                              const uint8_t* src);
int32_t SIMDCompositeLineNoClip(CQVHAL_SIMDContext* context, const uint8_t* src, uint8_t* dest,
                                int32_t pixelCount);
int32_t SIMDCompositeLineSrcAlpha(CQVHAL_SIMDContext* context, const uint8_t* src, uint8_t* dest,
                                  const uint8_t* clip, const uint8_t* srcExtraAlpha);
int32_t SIMDCompositeLineDestAlpha(CQVHAL_SIMDContext* context, const uint8_t* src, uint8_t* dest,
                                   const uint8_t* clip, uint8_t* destExtraAlpha);
int32_t SIMDCompositeLineDestAlphaClipLast(CQVHAL_SIMDContext* context, const uint8_t* src, uint8_t* dest,
                                           uint8_t* destExtraAlpha, const uint8_t* clip);
int32_t SIMDCompositeLineDestAlphaNoClip(CQVHAL_SIMDContext* context, const uint8_t* src, uint8_t* dest,
                                         uint8_t* destExtraAlpha);
int32_t SIMDCompositeLineAlpha(CQVHAL_SIMDContext* context, const uint8_t* src, uint8_t* dest,
                               const uint8_t* clip, uint8_t* destExtraAlpha, const uint8_t* srcExtraAlpha);
int32_t SIMDCompositeLineAlphaDestOnly(CQVHAL_SIMDContext* context, const uint8_t* src, uint8_t* dest,
                                       const uint8_t* clip, uint8_t* destExtraAlpha);
int32_t SIMDCompositeLineAlphaSrcOnly(CQVHAL_SIMDContext* context, const uint8_t* src, uint8_t* dest,
                                      const uint8_t* clip, const uint8_t* srcExtraAlpha);

// Mask drivers: alpha is the mask colour's alpha, gray its grey, c1-c3 its red, green and blue.
int32_t SIMDCompositeBitMaskGrayAlpha(CQVHAL_SIMDContext* context, const uint8_t* mask, uint8_t* dest,
                                      const uint8_t* clip, uint8_t* destExtraAlpha, int32_t gray,
                                      int32_t srcLeft, int32_t alpha);
int32_t SIMDCompositeBitMaskGray(CQVHAL_SIMDContext* context, const uint8_t* mask, uint8_t* dest,
                                 const uint8_t* clip, int32_t gray, int32_t srcLeft, int32_t alpha);
int32_t SIMDCompositeBitMaskToMask(CQVHAL_SIMDContext* context, const uint8_t* mask, uint8_t* dest,
                                   const uint8_t* clip, int32_t srcLeft, int32_t alpha);
int32_t SIMDCompositeBitMaskColor(CQVHAL_SIMDContext* context, const uint8_t* mask, uint8_t* dest,
                                  const uint8_t* clip, int32_t srcLeft, int32_t alpha, int32_t c1, int32_t c2,
                                  int32_t c3);
int32_t SIMDCompositeByteMaskToMask(CQVHAL_SIMDContext* context, const uint8_t* mask, uint8_t* dest,
                                    const uint8_t* clip, int32_t alpha);
int32_t SIMDCompositeByteMaskGrayAlpha(CQVHAL_SIMDContext* context, const uint8_t* mask, uint8_t* dest,
                                       const uint8_t* clip, uint8_t* destExtraAlpha, int32_t gray,
                                       int32_t alpha);
int32_t SIMDCompositeByteMaskGray(CQVHAL_SIMDContext* context, const uint8_t* mask, uint8_t* dest,
                                  const uint8_t* clip, int32_t gray, int32_t alpha);
int32_t SIMDCompositeByteMaskColor(CQVHAL_SIMDContext* context, const uint8_t* mask, uint8_t* dest,
                                   const uint8_t* clip, int32_t alpha, int32_t c1, int32_t c2, int32_t c3);
int32_t SIMDCompositeByteMaskColorAlpha(CQVHAL_SIMDContext* context, const uint8_t* mask, uint8_t* dest,
                                        const uint8_t* clip, uint8_t* destExtraAlpha, int32_t alpha,
                                        int32_t c1, int32_t c2, int32_t c3);
// One row of a translucent fill: colour is B, G, R.
int32_t SIMDCompositeRect(CQVHAL_SIMDContext* context, const uint8_t* colour, uint8_t* dest,
                          uint8_t* destExtraAlpha, int32_t destHasAlpha, int32_t alphaInPixel, int32_t alpha);
// Palette drivers: grey palettes of one byte an entry, colour palettes of B, G, R words.
int32_t SIMDCompositeGrayPalette1bppAlpha(CQVHAL_SIMDContext* context, const uint8_t* src, uint8_t* dest,
                                          const uint8_t* clip, uint8_t* destExtraAlpha,
                                          const uint8_t* grayPalette, int32_t srcLeft);
int32_t SIMDCompositeGrayPalette1bpp(CQVHAL_SIMDContext* context, const uint8_t* src, uint8_t* dest,
                                     const uint8_t* clip, const uint8_t* grayPalette, int32_t srcLeft);
int32_t SIMDCompositeGrayPalette8bppAlpha(CQVHAL_SIMDContext* context, const uint8_t* src, uint8_t* dest,
                                          const uint8_t* clip, const uint8_t* grayPalette,
                                          uint8_t* destExtraAlpha, const uint8_t* srcExtraAlpha);
int32_t SIMDCompositeGrayPalette8bpp(CQVHAL_SIMDContext* context, const uint8_t* src, uint8_t* dest,
                                     const uint8_t* clip, const uint8_t* grayPalette,
                                     const uint8_t* srcExtraAlpha);
int32_t SIMDCompositePalette1bppAlpha(CQVHAL_SIMDContext* context, const uint8_t* src, uint8_t* dest,
                                      const uint8_t* clip, const uint32_t* palette, uint8_t* destExtraAlpha,
                                      int32_t srcLeft);
int32_t SIMDCompositePalette1bpp(CQVHAL_SIMDContext* context, const uint8_t* src, uint8_t* dest,
                                 const uint8_t* clip, const uint32_t* palette, int32_t srcLeft);
int32_t SIMDCompositePalette8bppAlpha(CQVHAL_SIMDContext* context, const uint8_t* src, uint8_t* dest,
                                      const uint8_t* clip, const uint32_t* palette, uint8_t* destExtraAlpha,
                                      const uint8_t* srcExtraAlpha);
int32_t SIMDCompositePalette8bpp(CQVHAL_SIMDContext* context, const uint8_t* src, uint8_t* dest,
                                 const uint8_t* clip, const uint32_t* palette, const uint8_t* srcExtraAlpha);
int32_t SIMDCompositePaletteNoAlpha1bpp(CQVHAL_SIMDContext* context, const uint8_t* src, uint8_t* dest,
                                        const uint8_t* clip, const uint32_t* palette, int32_t srcLeft);
int32_t SIMDCompositePaletteNoAlpha8bpp(CQVHAL_SIMDContext* context, const uint8_t* src, uint8_t* dest,
                                        const uint8_t* clip, const uint32_t* palette);
