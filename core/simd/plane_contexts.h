// The contexts whose rows reduce to planes of one byte a pixel: sources onto 8-bit masks and grey
// rows, bit and byte masks painted in one colour, palette sources and the translucent rectangle
// fill. The set-up turns the row into a coverage plane (and a grey plane or a row of 4-byte
// colours), CompositeScanline runs the plane kernels or the colour kernel over the caller's rows
// in place, and the store closes the row. Each class answers only the set-up and the store its
// driver calls, and refuses rows of another shape, which then stay with the scalar rows.
// Private to this folder.
#pragma once

#include <cstdint>

#include "core/simd/colour_contexts.h"
#include "core/simd/plane_kernels.h"

enum : int32_t {
  kSimdSourceArgbAlpha,   // only the fourth bytes of 4-byte pixels count
  kSimdSourceAlphaPlane,  // only an alpha plane counts (Cmyka2Mask: it may be missing)
  kSimdSourceNothing,     // full coverage
  kSimdSourcePixels,      // B, G, R(, A) pixels
  kSimdSourceArgbPixels,  // the same with their alpha: in the pixel, or in a plane with 3-byte pixels
  kSimdSourceCmyk,        // C, M, Y, K pixels, an optional alpha plane
  kSimdSourceBitMask,
  kSimdSourceByteMask,
  kSimdSourcePalette1,
  kSimdSourcePalette8,
  kSimdSourceFill,  // one colour at one alpha
};
enum : int32_t { kSimdDestMask, kSimdDestGrey, kSimdDestGreya, kSimdDestArgb, kSimdDestRgba, kSimdDestRgb };
enum : int32_t {
  kSimdSetScanlines,
  kSimdSetDestScanlines,
  kSimdSetScanlinesAlpha,
  kSimdSetScanlinesSrcAlpha,
  kSimdSetMaskScanlines,
  kSimdSetRectScanline,
  kSimdSetGrayPaletteScanlines,
  kSimdSetPaletteScanlinesAlpha,
  kSimdSetPaletteScanlines,
};

struct CQV_SimdPlaneShape {
  int32_t source;
  int32_t dest;
  int32_t setup;
  bool alphaStore;  // the store is StoreScanlineAlpha
  bool rgbOrder;    // destination pixels R, G, B(, A)
};

// What one set-up hands over; what a set-up does not take stays null or -1.
struct CQV_SimdPlaneArgs {
  const uint8_t* src = nullptr;
  const uint8_t* srcAlpha = nullptr;
  const uint8_t* clip = nullptr;
  uint8_t* dest = nullptr;
  uint8_t* destAlpha = nullptr;
  const uint32_t* palette = nullptr;
  const uint8_t* greyPalette = nullptr;
  const uint8_t* fillColour = nullptr;  // B, G, R
  int32_t srcLeft = -1;
  int32_t alpha = 0;  // the mask's or the fill's
  int32_t grey = 0;
  int32_t red = 0, green = 0, blue = 0;
  int32_t destHasAlpha = 0;
};

class CQVHAL_SIMDComp_PlaneContext : public CQVHAL_SIMDContext_Base {
 public:
  int32_t InitContext(int32_t blendType, int32_t width, int32_t srcBytesPerPixel, int32_t destBytesPerPixel,
                      CCodec_IccTransform* transform) override;
  int32_t CompositeScanline() override;

 protected:
  explicit CQVHAL_SIMDComp_PlaneContext(const CQV_SimdPlaneShape& shape) : m_Shape(shape) {}
  int32_t Load(const CQV_SimdPlaneArgs& args);
  int32_t Store(uint8_t* destScan);

 private:
  enum : int32_t { kNothing, kUnite, kGrey, kColour, kLookUp };
  int32_t LoadGrey(const CQV_SimdPlaneArgs& args);
  int32_t LoadColour(const CQV_SimdPlaneArgs& args);
  // A row of width copies of one colour, made again only when the colour changes.
  void FillSourceRow(uint8_t blue, uint8_t green, uint8_t red);

  CQV_SimdPlaneShape m_Shape;
  int32_t m_Pending = kNothing;
  uint8_t* m_pCoverage = nullptr;  // the scratch planes, each width rounded up to 16
  uint8_t* m_pGrey = nullptr;
  uint32_t* m_pSource = nullptr;  // 4-byte colours
  uint8_t* m_pTail = nullptr;
  uint32_t m_FilledColour = 0;  // B, G, R and 1 in the top byte once a colour row is made
  uint8_t* m_pStoreDest = nullptr;
  int32_t m_bSetFourth = 0;  // a 4-byte destination without alpha ends each fill with 255 there
  int32_t m_bWide = 0;
  uint8_t m_FillColour[3] = {};
  int32_t m_FillAlpha = 0;
  int32_t m_FilledAlpha = -1;  // the alpha the coverage plane holds for a fill
  CQV_SimdGreyRow m_GreyRow{};
  CQV_SimdColourRow m_ColourRow{};
  const uint8_t* m_pLookUpSrc = nullptr;
  const uint8_t* m_pLookUpPalette = nullptr;
  const uint8_t* m_pUniteAlpha = nullptr;
  const uint8_t* m_pUniteClip = nullptr;
};

constexpr CQV_SimdPlaneShape SimdPlaneShape(int32_t id) {
  switch (id) {
    case 2:
      return {kSimdSourceAlphaPlane, kSimdDestMask, kSimdSetScanlines, false, false};
    case 3:
      return {kSimdSourceArgbAlpha, kSimdDestMask, kSimdSetScanlines, false, false};
    case 4:
      return {kSimdSourceAlphaPlane, kSimdDestMask, kSimdSetScanlines, false, false};
    case 5:
      return {kSimdSourceNothing, kSimdDestMask, kSimdSetDestScanlines, false, false};
    case 27:
      return {kSimdSourceArgbPixels, kSimdDestGreya, kSimdSetScanlinesAlpha, true, false};
    case 28:
      return {kSimdSourceArgbPixels, kSimdDestGrey, kSimdSetScanlinesAlpha, false, false};
    case 29:
      return {kSimdSourcePixels, kSimdDestGreya, kSimdSetScanlinesAlpha, true, false};
    case 30:
      return {kSimdSourcePixels, kSimdDestGrey, kSimdSetScanlines, false, false};
    case 31:
      return {kSimdSourceCmyk, kSimdDestGreya, kSimdSetScanlinesAlpha, true, false};
    case 32:
      return {kSimdSourceCmyk, kSimdDestGrey, kSimdSetScanlinesSrcAlpha, false, false};
    case 33:
      return {kSimdSourceBitMask, kSimdDestGreya, kSimdSetMaskScanlines, true, false};
    case 34:
      return {kSimdSourceBitMask, kSimdDestGrey, kSimdSetMaskScanlines, false, false};
    case 35:
      return {kSimdSourceBitMask, kSimdDestMask, kSimdSetMaskScanlines, false, false};
    case 36:
      return {kSimdSourceBitMask, kSimdDestArgb, kSimdSetMaskScanlines, false, false};
    case 37:
      return {kSimdSourceBitMask, kSimdDestArgb, kSimdSetMaskScanlines, false, true};
    case 38:
      return {kSimdSourceBitMask, kSimdDestRgb, kSimdSetMaskScanlines, false, false};
    case 39:
      return {kSimdSourceBitMask, kSimdDestRgb, kSimdSetMaskScanlines, false, true};
    case 40:
      return {kSimdSourceByteMask, kSimdDestMask, kSimdSetMaskScanlines, false, false};
    case 41:
      return {kSimdSourceByteMask, kSimdDestGreya, kSimdSetMaskScanlines, true, false};
    case 42:
      return {kSimdSourceByteMask, kSimdDestGrey, kSimdSetMaskScanlines, false, false};
    case 43:
      return {kSimdSourceByteMask, kSimdDestArgb, kSimdSetMaskScanlines, false, false};
    case 44:
      return {kSimdSourceByteMask, kSimdDestRgba, kSimdSetMaskScanlines, true, false};
    case 45:
      return {kSimdSourceByteMask, kSimdDestArgb, kSimdSetMaskScanlines, false, true};
    case 46:
      return {kSimdSourceByteMask, kSimdDestRgb, kSimdSetMaskScanlines, false, false};
    case 47:
      return {kSimdSourceByteMask, kSimdDestRgb, kSimdSetMaskScanlines, false, true};
    case 48:
      // The fill's destination kind comes with every row.
      return {kSimdSourceFill, kSimdDestRgb, kSimdSetRectScanline, true, false};
    case 49:
      return {kSimdSourcePalette1, kSimdDestGreya, kSimdSetGrayPaletteScanlines, true, false};
    case 50:
      return {kSimdSourcePalette1, kSimdDestGrey, kSimdSetGrayPaletteScanlines, false, false};
    case 51:
      return {kSimdSourcePalette1, kSimdDestArgb, kSimdSetPaletteScanlinesAlpha, false, false};
    case 52:
      return {kSimdSourcePalette1, kSimdDestArgb, kSimdSetPaletteScanlines, false, true};
    case 53:
      return {kSimdSourcePalette1, kSimdDestRgba, kSimdSetPaletteScanlinesAlpha, true, false};
    case 54:
      return {kSimdSourcePalette1, kSimdDestRgb, kSimdSetPaletteScanlinesAlpha, false, false};
    case 55:
      return {kSimdSourcePalette1, kSimdDestRgb, kSimdSetPaletteScanlines, false, true};
    case 56:
      return {kSimdSourcePalette8, kSimdDestGreya, kSimdSetGrayPaletteScanlines, true, false};
    case 57:
      return {kSimdSourcePalette8, kSimdDestGrey, kSimdSetGrayPaletteScanlines, false, false};
    case 58:
      return {kSimdSourcePalette8, kSimdDestArgb, kSimdSetPaletteScanlinesAlpha, false, false};
    case 59:
      return {kSimdSourcePalette8, kSimdDestArgb, kSimdSetPaletteScanlines, false, true};
    case 60:
      return {kSimdSourcePalette8, kSimdDestRgba, kSimdSetPaletteScanlinesAlpha, true, false};
    case 61:
      return {kSimdSourcePalette8, kSimdDestRgb, kSimdSetPaletteScanlinesAlpha, false, false};
    default:
      return {kSimdSourcePalette8, kSimdDestRgb, kSimdSetPaletteScanlines, false, true};
  }
}

// A class of id answers the set-up and the store its shape names, and no other.
template <int32_t Id>
class CQVHAL_SIMDComp_PlaneRowContext : public CQVHAL_SIMDComp_PlaneContext {
 public:
  static constexpr CQV_SimdPlaneShape kShape = SimdPlaneShape(Id);
  CQVHAL_SIMDComp_PlaneRowContext() : CQVHAL_SIMDComp_PlaneContext(kShape) {}

  int32_t SetScanlines(const uint8_t* src, uint8_t* dest, const uint8_t* clip) override {
    if constexpr (kShape.setup != kSimdSetScanlines) return 0;
    CQV_SimdPlaneArgs args;
    // The mask classes that read an alpha plane take it as the source argument.
    (kShape.source == kSimdSourceAlphaPlane ? args.srcAlpha : args.src) = src;
    args.dest = dest, args.clip = clip;
    return Load(args);
  }
  int32_t SetDestScanlines(uint8_t* dest, const uint8_t* clip, const uint8_t*) override {
    if constexpr (kShape.setup != kSimdSetDestScanlines) return 0;
    CQV_SimdPlaneArgs args;
    args.dest = dest, args.clip = clip;
    return Load(args);
  }
  int32_t SetScanlinesAlpha(const uint8_t* src, uint8_t* dest, const uint8_t* clip, uint8_t* destExtraAlpha,
                            const uint8_t* srcExtraAlpha) override {
    if constexpr (kShape.setup != kSimdSetScanlinesAlpha) return 0;
    CQV_SimdPlaneArgs args;
    args.src = src, args.dest = dest, args.clip = clip, args.srcAlpha = srcExtraAlpha;
    args.destAlpha = kShape.dest == kSimdDestGreya ? destExtraAlpha : nullptr;
    return Load(args);
  }
  int32_t SetScanlinesSrcAlpha(const uint8_t* src, uint8_t* dest, const uint8_t* clip,
                               const uint8_t* srcExtraAlpha) override {
    if constexpr (kShape.setup != kSimdSetScanlinesSrcAlpha) return 0;
    CQV_SimdPlaneArgs args;
    args.src = src, args.dest = dest, args.clip = clip, args.srcAlpha = srcExtraAlpha;
    return Load(args);
  }
  int32_t SetMaskScanlines(const uint8_t* srcMask, uint8_t* destScan, const uint8_t* clipScan,
                           uint8_t* destExtraAlpha, int32_t maskGray, int32_t maskAlpha, int32_t srcLeft,
                           int32_t maskColor1, int32_t maskColor2, int32_t maskColor3) override {
    if constexpr (kShape.setup != kSimdSetMaskScanlines) return 0;
    CQV_SimdPlaneArgs args;
    args.src = srcMask, args.dest = destScan, args.clip = clipScan, args.destAlpha = destExtraAlpha;
    args.grey = maskGray, args.alpha = maskAlpha, args.srcLeft = srcLeft;
    args.red = maskColor1, args.green = maskColor2, args.blue = maskColor3;
    return Load(args);
  }
  int32_t SetRectScanline(const uint8_t* colour, uint8_t* destScan, uint8_t* destExtraAlpha,
                          int32_t destHasAlpha, int32_t, int32_t alpha) override {
    if constexpr (kShape.setup != kSimdSetRectScanline) return 0;
    CQV_SimdPlaneArgs args;
    args.fillColour = colour, args.dest = destScan, args.destAlpha = destExtraAlpha;
    args.destHasAlpha = destHasAlpha, args.alpha = alpha;
    return Load(args);
  }
  int32_t SetGrayPaletteScanlines(const uint8_t* srcScan, uint8_t* destScan, const uint8_t* clipScan,
                                  uint8_t* destExtraAlpha, const uint8_t* srcExtraAlpha,
                                  const uint8_t* grayPalette, int32_t srcLeft) override {
    if constexpr (kShape.setup != kSimdSetGrayPaletteScanlines) return 0;
    CQV_SimdPlaneArgs args;
    args.src = srcScan, args.dest = destScan, args.clip = clipScan, args.destAlpha = destExtraAlpha;
    args.srcAlpha = srcExtraAlpha, args.greyPalette = grayPalette, args.srcLeft = srcLeft;
    return Load(args);
  }
  int32_t SetPaletteScanlinesAlpha(const uint8_t* srcScan, uint8_t* destScan, const uint8_t* clipScan,
                                   uint8_t* destExtraAlpha, const uint8_t* srcExtraAlpha,
                                   const uint32_t* palette, int32_t srcLeft) override {
    if constexpr (kShape.setup != kSimdSetPaletteScanlinesAlpha) return 0;
    CQV_SimdPlaneArgs args;
    args.src = srcScan, args.dest = destScan, args.clip = clipScan, args.destAlpha = destExtraAlpha;
    args.srcAlpha = srcExtraAlpha, args.palette = palette, args.srcLeft = srcLeft;
    return Load(args);
  }
  int32_t SetPaletteScanlines(const uint8_t* srcScan, uint8_t* destScan, const uint8_t* clipScan,
                              const uint32_t* palette, int32_t srcLeft) override {
    if constexpr (kShape.setup != kSimdSetPaletteScanlines) return 0;
    CQV_SimdPlaneArgs args;
    args.src = srcScan, args.dest = destScan, args.clip = clipScan, args.palette = palette;
    args.srcLeft = srcLeft;
    return Load(args);
  }
  int32_t StoreScanlineAlpha(uint8_t* dest, uint8_t*) override {
    if constexpr (!kShape.alphaStore) return 0;
    return Store(dest);
  }
  int32_t StoreScanline(uint8_t* dest) override {
    if constexpr (kShape.alphaStore) return 0;
    return Store(dest);
  }
};

#define KTW_SIMD_PLANE_CLASS(name, id) \
  class CQVHAL_SIMDComp_##name final : public CQVHAL_SIMDComp_PlaneRowContext<id> {}

KTW_SIMD_PLANE_CLASS(Comtext_Cmyka2Mask, 2);
KTW_SIMD_PLANE_CLASS(Context_Argb2Mask, 3);
KTW_SIMD_PLANE_CLASS(Context_Rgba2Mask, 4);
KTW_SIMD_PLANE_CLASS(Context_Rgb2Mask, 5);
KTW_SIMD_PLANE_CLASS(Context_Argb2Graya, 27);
KTW_SIMD_PLANE_CLASS(Context_Argb2Gray, 28);
KTW_SIMD_PLANE_CLASS(Context_Rgb2Graya, 29);
KTW_SIMD_PLANE_CLASS(Context_Rgb2Gray, 30);
KTW_SIMD_PLANE_CLASS(Cmyka2Graya, 31);
KTW_SIMD_PLANE_CLASS(Cmyka2Gray, 32);
KTW_SIMD_PLANE_CLASS(BitMask2Graya, 33);
KTW_SIMD_PLANE_CLASS(BitMask2Gray, 34);
KTW_SIMD_PLANE_CLASS(BitMask2Mask, 35);
KTW_SIMD_PLANE_CLASS(BitMask2Argb, 36);
KTW_SIMD_PLANE_CLASS(BitMask2Argb_RgbByteOrder, 37);
KTW_SIMD_PLANE_CLASS(BitMask2Rgb, 38);
KTW_SIMD_PLANE_CLASS(BitMask2Rgb_RgbByteOrder, 39);
KTW_SIMD_PLANE_CLASS(ByteMask2Mask, 40);
KTW_SIMD_PLANE_CLASS(ByteMask2Graya, 41);
KTW_SIMD_PLANE_CLASS(ByteMask2Gray, 42);
KTW_SIMD_PLANE_CLASS(ByteMask2Argb, 43);
KTW_SIMD_PLANE_CLASS(ByteMask2Rgba, 44);
KTW_SIMD_PLANE_CLASS(ByteMask2Argb_RgbByteOrder, 45);
KTW_SIMD_PLANE_CLASS(ByteMask2Rgb, 46);
KTW_SIMD_PLANE_CLASS(ByteMask2Rgb_RgbByteOrder, 47);
KTW_SIMD_PLANE_CLASS(DIBitmapCompositeRect, 48);
KTW_SIMD_PLANE_CLASS(1bppPal2Graya, 49);
KTW_SIMD_PLANE_CLASS(1bppPal2Gray, 50);
KTW_SIMD_PLANE_CLASS(1bppRgb2Argb_NoBlend, 51);
KTW_SIMD_PLANE_CLASS(1bppRgb2Argb_NoBlend_RgbByteOrder, 52);
KTW_SIMD_PLANE_CLASS(1bppRgb2Rgba_NoBlend, 53);
KTW_SIMD_PLANE_CLASS(1bppRgb2Rgb_NoBlend, 54);
KTW_SIMD_PLANE_CLASS(1bppRgb2Rgb_NoBlend_RgbByteOrder, 55);
KTW_SIMD_PLANE_CLASS(8bppPal2Graya, 56);
KTW_SIMD_PLANE_CLASS(8bppPal2Gray, 57);
KTW_SIMD_PLANE_CLASS(8bppRgb2Argb_NoBlend, 58);
KTW_SIMD_PLANE_CLASS(8bppRgb2Argb_NoBlend_RgbByteOrder, 59);
KTW_SIMD_PLANE_CLASS(8bppRgb2Rgba_NoBlend, 60);
KTW_SIMD_PLANE_CLASS(8bppRgb2Rgb_NoBlend, 61);
KTW_SIMD_PLANE_CLASS(8bppRgb2Rgb_NoBlend_RgbByteOrder, 62);

#undef KTW_SIMD_PLANE_CLASS
