// The colour contexts: ARGB and RGB sources onto ARGB and RGB destinations, in either byte order
// of the destination, optionally through a colour transform. Every class shares one row kernel;
// they differ in the set-up and store operations they answer and in where each row keeps its
// alpha. Private to this folder.
#pragma once

#include <cstdint>

#include "core/simd/simd_context.h"

using SIMDContextCreateFunction = CQVHAL_SIMDContext* (*)(int32_t blendType);
constexpr int32_t kSIMDContextTypeCount = 63;
// Create functions by type id; null where no class is built.
extern const SIMDContextCreateFunction SIMDContextFactory[kSIMDContextTypeCount];

// Where a row's alpha lives.
enum : int32_t { kSimdAlphaNone, kSimdAlphaInPixel, kSimdAlphaInPlane };

// One row as the kernel composes it, in place. Pixels are 3 or 4 bytes; the destination's colour
// bytes are B, G, R, or R, G, B with rgbOrder, and the source's B, G, R are brought into that
// order. A destination of 4 bytes without alpha keeps its fourth bytes.
struct CQV_SimdColourRow {
  const uint8_t* src;
  const uint8_t* srcAlpha;  // the plane, for kSimdAlphaInPlane
  const uint8_t* clip;      // null: full coverage
  uint8_t* dest;
  uint8_t* destAlpha;  // the plane, for kSimdAlphaInPlane
  int32_t srcBpp;
  int32_t destBpp;
  int32_t srcAlphaAt;
  int32_t destAlphaAt;
  int32_t blendType;  // -1 and 0 copy the source colour
  int32_t rgbOrder;
  int32_t width;
  int32_t wide;  // the 256-bit kernel may take the row's source-over steps
  // A non-separable blend enters the merge unweighted by the backdrop alpha, as mask rows do.
  int32_t blendUnweighted;
};

constexpr int32_t kSimdColourTailBytes = 16 * 4 * 2 + 16 * 3;
// Composes width pixels; tail holds kSimdColourTailBytes for the last, partial step. The blend
// type must be -1, 0-11 or 21-24.
void ComposeSimdColourRow(const CQV_SimdColourRow& row, uint8_t* tail);

// 1 when the processor has AVX2 and KTW_SIMD_NO_AVX2=1 is not set: the 256-bit source-over
// kernel may run. The switch lets the 128-bit kernels be tested on a processor that has both.
int32_t SimdWideKernelsAvailable();
// Whether the 256-bit kernel takes rows of this shape: source-over of 4-byte rows whose alpha,
// if any, is in the pixel.
bool SimdWideRowFits(const CQV_SimdColourRow& row);
// The whole 16-pixel steps of such a row; returns the pixels done. Steps over a backdrop that is
// not opaque go to ComposeSimdColourStepNormal.
int32_t ComposeSimdOverRowWide(const CQV_SimdColourRow& row);
// One whole 16-pixel step at pixel x of a source-over row, on 128-bit vectors.
void ComposeSimdColourStepNormal(const CQV_SimdColourRow& row, int32_t x);

// The shape of a colour class.
enum : uint32_t {
  kSimdSrcAlpha = 1,      // the source carries alpha (in its fourth byte or a plane)
  kSimdDestAlpha = 2,     // the destination carries alpha
  kSimdNoBlend = 4,       // the blend type is -1 whatever the caller asks
  kSimdNoClip = 8,        // the clip argument is ignored
  kSimdRgbOrder = 16,     // destination pixels R, G, B(, A)
  kSimdTransform = 32,    // source colours through the colour transform first
  kSimdNonSeparable = 64  // blend types 21-24; without it -1 to 11
};

class CQVHAL_SIMDComp_ColourContext : public CQVHAL_SIMDContext_Base {
 public:
  int32_t InitContext(int32_t blendType, int32_t width, int32_t srcBytesPerPixel, int32_t destBytesPerPixel,
                      CCodec_IccTransform* transform) override;
  int32_t CompositeScanline() override;

 protected:
  explicit CQVHAL_SIMDComp_ColourContext(uint32_t shape) : m_Shape(shape) {}
  int32_t Load(const uint8_t* srcScan, uint8_t* destScan, const uint8_t* clipScan, uint8_t* destExtraAlpha,
               const uint8_t* srcExtraAlpha);
  int32_t Store(uint8_t* destScan);

  uint32_t m_Shape;
  CCodec_IccTransform* m_pTransform = nullptr;
  int32_t m_bLoaded = 0;
  int32_t m_bWide = 0;
};

enum : int32_t { kSimdLoadAlpha, kSimdLoadSrcAlpha, kSimdLoadDestAlpha, kSimdLoadPlain, kSimdLoadNoClip };
enum : int32_t { kSimdStoreAlpha, kSimdStorePlain };

// A colour class answers the one set-up and the one store its rows take.
template <uint32_t Shape, int32_t LoadOp, int32_t StoreOp>
class CQVHAL_SIMDComp_ColourRowContext : public CQVHAL_SIMDComp_ColourContext {
 public:
  CQVHAL_SIMDComp_ColourRowContext() : CQVHAL_SIMDComp_ColourContext(Shape) {}
  int32_t SetScanlinesAlpha(const uint8_t* src, uint8_t* dest, const uint8_t* clip, uint8_t* destExtraAlpha,
                            const uint8_t* srcExtraAlpha) override {
    if constexpr (LoadOp != kSimdLoadAlpha) return 0;
    return Load(src, dest, clip, destExtraAlpha, srcExtraAlpha);
  }
  int32_t SetScanlinesSrcAlpha(const uint8_t* src, uint8_t* dest, const uint8_t* clip,
                               const uint8_t* srcExtraAlpha) override {
    if constexpr (LoadOp != kSimdLoadSrcAlpha) return 0;
    return Load(src, dest, clip, nullptr, srcExtraAlpha);
  }
  int32_t SetScanlinesDestAlpha(const uint8_t* src, uint8_t* dest, const uint8_t* clip,
                                uint8_t* destExtraAlpha) override {
    if constexpr (LoadOp != kSimdLoadDestAlpha) return 0;
    return Load(src, dest, clip, destExtraAlpha, nullptr);
  }
  int32_t SetScanlines(const uint8_t* src, uint8_t* dest, const uint8_t* clip) override {
    if constexpr (LoadOp != kSimdLoadPlain) return 0;
    return Load(src, dest, clip, nullptr, nullptr);
  }
  int32_t SetScanlinesNoClip(const uint8_t* src, uint8_t* dest, int32_t) override {
    if constexpr (LoadOp != kSimdLoadNoClip) return 0;
    return Load(src, dest, nullptr, nullptr, nullptr);
  }
  int32_t StoreScanlineAlpha(uint8_t* dest, uint8_t*) override {
    if constexpr (StoreOp != kSimdStoreAlpha) return 0;
    return Store(dest);
  }
  int32_t StoreScanline(uint8_t* dest) override {
    if constexpr (StoreOp != kSimdStorePlain) return 0;
    return Store(dest);
  }
};

// Chooses its inner class by blend type at creation: separable below 12, else non-separable.
class CQVHAL_SIMDComp_Dispatcher : public CQVHAL_SIMDContext_Base {
 public:
  ~CQVHAL_SIMDComp_Dispatcher() override;
  int32_t InitContext(int32_t blendType, int32_t width, int32_t srcBytesPerPixel, int32_t destBytesPerPixel,
                      CCodec_IccTransform* transform) override;
  int32_t ReleaseBuffers() override;
  int32_t SetScanlinesAlpha(const uint8_t* src, uint8_t* dest, const uint8_t* clip, uint8_t* destExtraAlpha,
                            const uint8_t* srcExtraAlpha) override;
  int32_t SetScanlinesSrcAlpha(const uint8_t* src, uint8_t* dest, const uint8_t* clip,
                               const uint8_t* srcExtraAlpha) override;
  int32_t SetScanlinesDestAlpha(const uint8_t* src, uint8_t* dest, const uint8_t* clip,
                                uint8_t* destExtraAlpha) override;
  int32_t SetScanlines(const uint8_t* src, uint8_t* dest, const uint8_t* clip) override;
  int32_t SetScanlinesNoClip(const uint8_t* src, uint8_t* dest, int32_t pixelCount) override;
  int32_t StoreScanlineAlpha(uint8_t* dest, uint8_t* destExtraAlpha) override;
  int32_t StoreScanline(uint8_t* dest) override;
  int32_t CompositeScanline() override;

  CQVHAL_SIMDContext* m_pInner = nullptr;  // owned
};

#define KTW_SIMD_COLOUR_CLASS(name, shape, load, store) \
  class CQVHAL_SIMDComp_Context_##name final : public CQVHAL_SIMDComp_ColourRowContext<shape, load, store> {}
#define KTW_SIMD_DISPATCHER(name) \
  class CQVHAL_SIMDComp_Context_##name final : public CQVHAL_SIMDComp_Dispatcher {}

constexpr uint32_t kSimdArgb2Argb = kSimdSrcAlpha | kSimdDestAlpha;
constexpr uint32_t kSimdRgb2Argb = kSimdDestAlpha;
constexpr uint32_t kSimdArgb2Rgb = kSimdSrcAlpha;
constexpr uint32_t kSimdRgb2Rgb = 0;
constexpr uint32_t kSimdNs = kSimdNonSeparable;

// ARGB onto ARGB.
KTW_SIMD_COLOUR_CLASS(Separate_Argb2Argb, kSimdArgb2Argb, kSimdLoadAlpha, kSimdStoreAlpha);
KTW_SIMD_COLOUR_CLASS(NoneSeparate_Argb2Argb, kSimdArgb2Argb | kSimdNs, kSimdLoadAlpha, kSimdStoreAlpha);
KTW_SIMD_COLOUR_CLASS(Separate_Argb2Argb_Transform, kSimdArgb2Argb | kSimdTransform, kSimdLoadAlpha,
                      kSimdStoreAlpha);
KTW_SIMD_COLOUR_CLASS(NoneSeparate_Argb2Argb_Transform, kSimdArgb2Argb | kSimdTransform | kSimdNs,
                      kSimdLoadAlpha, kSimdStoreAlpha);
KTW_SIMD_COLOUR_CLASS(Separate_Argb2Argb_RgbByteOrder, kSimdArgb2Argb | kSimdRgbOrder, kSimdLoadPlain,
                      kSimdStorePlain);
KTW_SIMD_COLOUR_CLASS(NoneSeparate_Argb2Argb_RgbByteOrder, kSimdArgb2Argb | kSimdRgbOrder | kSimdNs,
                      kSimdLoadPlain, kSimdStorePlain);
KTW_SIMD_DISPATCHER(Argb2Argb);
KTW_SIMD_DISPATCHER(Argb2Argb_Transform);
KTW_SIMD_DISPATCHER(Argb2Argb_RgbByteOrder);

// RGB onto ARGB.
KTW_SIMD_COLOUR_CLASS(Separate_Rgb2Argb_Blend_Clip, kSimdRgb2Argb, kSimdLoadDestAlpha, kSimdStoreAlpha);
KTW_SIMD_COLOUR_CLASS(NoneSeparate_Rgb2Argb_Blend_Clip, kSimdRgb2Argb | kSimdNs, kSimdLoadDestAlpha,
                      kSimdStoreAlpha);
KTW_SIMD_COLOUR_CLASS(Separate_Rgb2Argb_Blend_NoClip, kSimdRgb2Argb | kSimdNoClip, kSimdLoadDestAlpha,
                      kSimdStoreAlpha);
KTW_SIMD_COLOUR_CLASS(NoneSeparate_Rgb2Argb_Blend_NoClip, kSimdRgb2Argb | kSimdNoClip | kSimdNs,
                      kSimdLoadDestAlpha, kSimdStoreAlpha);
KTW_SIMD_COLOUR_CLASS(Separate_Rgb2Argb_Blend_Clip_RgbByteOrder, kSimdRgb2Argb | kSimdRgbOrder,
                      kSimdLoadPlain, kSimdStorePlain);
KTW_SIMD_COLOUR_CLASS(NoneSeparate_Rgb2Argb_Blend_Clip_RgbByteOrder, kSimdRgb2Argb | kSimdRgbOrder | kSimdNs,
                      kSimdLoadPlain, kSimdStorePlain);
KTW_SIMD_COLOUR_CLASS(Separate_Rgb2Argb_Blend_NoClip_RgbByteOrder,
                      kSimdRgb2Argb | kSimdRgbOrder | kSimdNoClip, kSimdLoadNoClip, kSimdStorePlain);
KTW_SIMD_COLOUR_CLASS(NoneSeparate_Rgb2Argb_Blend_NoClip_RgbByteOrder,
                      kSimdRgb2Argb | kSimdRgbOrder | kSimdNoClip | kSimdNs, kSimdLoadNoClip,
                      kSimdStorePlain);
KTW_SIMD_COLOUR_CLASS(Rgb2Argb_NoBlend_Clip, kSimdRgb2Argb | kSimdNoBlend, kSimdLoadDestAlpha,
                      kSimdStoreAlpha);
KTW_SIMD_COLOUR_CLASS(Rgb2Argb_NoBlend_Clip_RgbByteOrder, kSimdRgb2Argb | kSimdNoBlend | kSimdRgbOrder,
                      kSimdLoadPlain, kSimdStorePlain);
KTW_SIMD_DISPATCHER(Rgb2Argb_Blend_Clip);
KTW_SIMD_DISPATCHER(Rgb2Argb_Blend_NoClip);
KTW_SIMD_DISPATCHER(Rgb2Argb_Blend_Clip_RgbByteOrder);
KTW_SIMD_DISPATCHER(Rgb2Argb_Blend_NoClip_RgbByteOrder);

// ARGB onto RGB.
KTW_SIMD_COLOUR_CLASS(Separate_Argb2Rgb_Blend, kSimdArgb2Rgb, kSimdLoadSrcAlpha, kSimdStorePlain);
KTW_SIMD_COLOUR_CLASS(NoneSeparate_Argb2Rgb_Blend, kSimdArgb2Rgb | kSimdNs, kSimdLoadSrcAlpha,
                      kSimdStorePlain);
KTW_SIMD_COLOUR_CLASS(Separate_Argb2Rgb_Blend_Transform, kSimdArgb2Rgb | kSimdTransform, kSimdLoadAlpha,
                      kSimdStorePlain);
KTW_SIMD_COLOUR_CLASS(NoneSeparate_Argb2Rgb_Blend_Transform, kSimdArgb2Rgb | kSimdTransform | kSimdNs,
                      kSimdLoadAlpha, kSimdStorePlain);
KTW_SIMD_COLOUR_CLASS(Separate_Argb2Rgb_Blend_RgbByteOrder, kSimdArgb2Rgb | kSimdRgbOrder, kSimdLoadPlain,
                      kSimdStorePlain);
KTW_SIMD_COLOUR_CLASS(NoneSeparate_Argb2Rgb_Blend_RgbByteOrder, kSimdArgb2Rgb | kSimdRgbOrder | kSimdNs,
                      kSimdLoadPlain, kSimdStorePlain);
KTW_SIMD_COLOUR_CLASS(Argb2Rgb_NoBlend, kSimdArgb2Rgb | kSimdNoBlend, kSimdLoadSrcAlpha, kSimdStorePlain);
KTW_SIMD_COLOUR_CLASS(Argb2Rgb_NoBlend_Transform, kSimdArgb2Rgb | kSimdNoBlend | kSimdTransform,
                      kSimdLoadAlpha, kSimdStorePlain);
KTW_SIMD_COLOUR_CLASS(Argb2Rgb_NoBlend_RgbByteOrder, kSimdArgb2Rgb | kSimdNoBlend | kSimdRgbOrder,
                      kSimdLoadPlain, kSimdStorePlain);
KTW_SIMD_DISPATCHER(Argb2Rgb_Blend);
KTW_SIMD_DISPATCHER(Argb2Rgb_Blend_Transform);
KTW_SIMD_DISPATCHER(Argb2Rgb_Blend_RgbByteOrder);

// RGB onto RGB.
KTW_SIMD_COLOUR_CLASS(Separate_Rgb2Rgb_Blend_Clip, kSimdRgb2Rgb, kSimdLoadPlain, kSimdStorePlain);
KTW_SIMD_COLOUR_CLASS(NoneSeparate_Rgb2Rgb_Blend_Clip, kSimdRgb2Rgb | kSimdNs, kSimdLoadPlain,
                      kSimdStorePlain);
KTW_SIMD_COLOUR_CLASS(Separate_Rgb2Rgb_Blend_Clip_RgbByteOrder, kSimdRgb2Rgb | kSimdRgbOrder, kSimdLoadPlain,
                      kSimdStorePlain);
KTW_SIMD_COLOUR_CLASS(NoneSeparate_Rgb2Rgb_Blend_Clip_RgbByteOrder, kSimdRgb2Rgb | kSimdRgbOrder | kSimdNs,
                      kSimdLoadPlain, kSimdStorePlain);
KTW_SIMD_COLOUR_CLASS(Separate_Rgb2Rgb_Blend_NoClip, kSimdRgb2Rgb | kSimdNoClip, kSimdLoadNoClip,
                      kSimdStorePlain);
KTW_SIMD_COLOUR_CLASS(NoneSeparate_Rgb2Rgb_Blend_NoClip, kSimdRgb2Rgb | kSimdNoClip | kSimdNs,
                      kSimdLoadNoClip, kSimdStorePlain);
KTW_SIMD_COLOUR_CLASS(Separate_Rgb2Rgb_Blend_NoClip_RgbByteOrder, kSimdRgb2Rgb | kSimdNoClip | kSimdRgbOrder,
                      kSimdLoadNoClip, kSimdStorePlain);
KTW_SIMD_COLOUR_CLASS(NoneSeparate_Rgb2Rgb_Blend_NoClip_RgbByteOrder,
                      kSimdRgb2Rgb | kSimdNoClip | kSimdRgbOrder | kSimdNs, kSimdLoadNoClip, kSimdStorePlain);
KTW_SIMD_COLOUR_CLASS(Rgb2Rgb_NoBlend_Clip, kSimdRgb2Rgb | kSimdNoBlend, kSimdLoadPlain, kSimdStorePlain);
KTW_SIMD_COLOUR_CLASS(Rgb2Rgb_NoBlend_Clip_RgbByteOrder, kSimdRgb2Rgb | kSimdNoBlend | kSimdRgbOrder,
                      kSimdLoadPlain, kSimdStorePlain);
KTW_SIMD_DISPATCHER(Rgb2Rgb_Blend_Clip);
KTW_SIMD_DISPATCHER(Rgb2Rgb_Blend_Clip_RgbByteOrder);
KTW_SIMD_DISPATCHER(Rgb2Rgb_Blend_NoClip);
KTW_SIMD_DISPATCHER(Rgb2Rgb_Blend_NoClip_RgbByteOrder);

#undef KTW_SIMD_COLOUR_CLASS
#undef KTW_SIMD_DISPATCHER
