/*
 * Composes rows of CMYK pixels, and of ink pixels with a variable number of channels. CMYK onto
 * RGB is first converted to B, G, R, as a rule into the caller's cache row, and then handed to the
 * matching RGB row function as a 3-byte source. CMYK onto CMYK, CMYK onto grey and ink onto ink
 * each have a loop of their own here. All four bytes of a CMYK pixel are ink, so alpha lives in
 * separate rows throughout, and a null alpha row means opaque.
 */
#include "core/graphics/raster/composite_rows_cmyk.h"

#include "core/codec/cmyk_to_rgb.h"
#include "core/graphics/colour_transform.h"
#include "core/graphics/dib.h"
#include "core/graphics/raster/composite_pixel.h"
#include "core/graphics/raster/composite_rows.h"
#include "core/runtime/memory_manager.h"

namespace {

// CMYK over CMYK with alpha in rows (either may be missing).
void CmykRow(uint8_t* dest, uint8_t* destAlpha, const uint8_t* src, const uint8_t* srcAlpha,
             const uint8_t* clip, int32_t width, int32_t blendType) {
  // Both sides are 4 bytes per pixel, with every byte a colour channel; alpha and clip are indexed
  // by x.
  for (int32_t x = 0; x < width; ++x, dest += 4, src += 4) {
    uint32_t a = srcAlpha ? srcAlpha[x] : 255;
    // Scales alpha by coverage, rounding down: 128 with clip 128 gives 16384 / 255 = 64, and 1
    // with clip 254 gives 0, which skips the pixel. For an opaque source the product would equal
    // the clip value, so that is taken directly.
    if (clip) a = srcAlpha ? a * clip[x] / 255 : clip[x];
    if (a == 0) continue;
    int32_t blended[4];
    // Reads the backdrop from dest, so it has to run before the compose step writes there.
    if (blendType) BlendPixelCmyk(blendType, src, dest, blended);
    const int32_t* b = blendType ? blended : nullptr;
    // Tested at run time for each pixel, unlike the template parameter in the RGB rows; one loop
    // thus serves destinations with and without alpha.
    if (destAlpha) {
      ComposeOverAlpha(dest, src, 4, a, destAlpha + x, b);
    } else {
      ComposeOverOpaque(dest, src, 4, a, b);
    }
  }
}

// Ink amounts blend as the subtractive inverse of the additive channels.
void InkRow(uint8_t* dest, const uint8_t* src, int32_t width, int32_t bpp, int32_t blendType,
            const uint8_t* clip, uint8_t* destAlpha, const uint8_t* srcAlpha) {
  // Rows this loop cannot handle are left unchanged. Blending goes channel by channel, which rules
  // out the non-separable modes, and more than 16 channels would overrun the blended array below.
  if (blendType >= kBlendNonSeparable || bpp < 1 || bpp > 16) return;
  for (int32_t x = 0; x < width; ++x, dest += bpp, src += bpp) {
    uint32_t a = srcAlpha ? srcAlpha[x] : 255;
    if (clip) a = srcAlpha ? a * clip[x] / 255 : clip[x];
    if (a == 0) continue;
    int32_t blended[16];
    // Blend modes are defined on light, where 255 is white, while 255 here is full ink. Inks 55
    // and 105 therefore enter BlendChannel as 200 and 150, and a result of 100 is kept as ink 155.
    if (blendType)
      for (int32_t i = 0; i < bpp; ++i)
        blended[i] = 255 - BlendChannel(blendType, 255 - dest[i], 255 - src[i]);
    const int32_t* b = blendType ? blended : nullptr;
    if (destAlpha) {
      ComposeOverAlpha(dest, src, bpp, a, destAlpha + x, b);
    } else {
      ComposeOverOpaque(dest, src, bpp, a, b);
    }
  }
}

// The transform, when given, takes the four CMYK bytes directly to grey. Otherwise the pixel goes
// through RGB, so its grey matches what the RGB rows would give for the converted colour.
uint8_t CmykGrey(const uint8_t* cmyk, CCodec_IccTransform* transform) {
  uint8_t grey;
  if (transform) {
    TranslatePixels(transform, &grey, cmyk, 1);
    return grey;
  }
  uint8_t r, g, b;
  CmykToRgb(cmyk[0], cmyk[1], cmyk[2], cmyk[3], &r, &g, &b);
  return RgbToGrey(r, g, b);
}

// Counterpart of GreyRow for CMYK sources; here a null destAlpha marks a destination without
// alpha.
void CmykGreyRow(uint8_t* dest, uint8_t* destAlpha, const uint8_t* src, const uint8_t* srcAlpha,
                 const uint8_t* clip, int32_t width, int32_t blendType, CCodec_IccTransform* transform) {
  for (int32_t x = 0; x < width; ++x, src += 4) {
    uint32_t a = srcAlpha ? srcAlpha[x] : 255;
    if (clip) a = srcAlpha ? a * clip[x] / 255 : clip[x];
    if (a == 0) continue;
    // Done after the coverage test, since the conversion would be wasted on a pixel that is not
    // painted.
    const uint8_t grey = CmykGrey(src, transform);
    int32_t blended = 0;
    if (blendType) blended = BlendGrey(blendType, dest[x], grey);
    const int32_t* b = blendType ? &blended : nullptr;
    if (destAlpha) {
      ComposeOverAlpha(dest + x, &grey, 1, a, destAlpha + x, b);
    } else {
      ComposeOverOpaque(dest + x, &grey, 1, a, b);
    }
  }
}

}  // namespace

// Writes 3 * width bytes, so cache must hold at least that many. CmykToRgb returns R, G, B through
// its pointers, hence the descending offsets that leave B first in memory.
void ConvertCmykRowToBgr(uint8_t* cache, const uint8_t* src, int32_t width) {
  for (int32_t x = 0; x < width; ++x, cache += 3, src += 4)
    CmykToRgb(src[0], src[1], src[2], src[3], cache + 2, cache + 1, cache);
}

void CompositeRow_Cmyka2Argb(uint8_t* dest, const uint8_t* src, int32_t width, int32_t blendType,
                             const uint8_t* clip, uint8_t* destAlpha, const uint8_t* srcAlpha,
                             uint8_t* cache) {
  ConvertCmykRowToBgr(cache, src, width);
  // The converted pixels are 3 bytes wide and the alpha row still lines up with them by index, so
  // both can be passed on together. Without srcAlpha the source is opaque and the clip, null or
  // not, is the whole coverage.
  if (srcAlpha) {
    CompositeRow_Argb2Argb(dest, cache, width, blendType, clip, destAlpha, srcAlpha);
  } else {
    CompositeRow_Rgb2Argb_Blend_Clip(dest, cache, width, blendType, 3, clip, destAlpha);
  }
}
void CompositeRow_Cmyk2Argb_Blend(uint8_t* dest, const uint8_t* src, int32_t width, int32_t blendType,
                                  const uint8_t* clip, uint8_t* destAlpha, uint8_t* cache) {
  ConvertCmykRowToBgr(cache, src, width);
  // The choice follows the clip alone; destAlpha is passed through and selects between 3-byte and
  // 4-byte destination pixels further down.
  if (clip) {
    CompositeRow_Rgb2Argb_Blend_Clip(dest, cache, width, blendType, 3, clip, destAlpha);
  } else {
    CompositeRow_Rgb2Argb_Blend_NoClip(dest, cache, width, blendType, 3, destAlpha);
  }
}
void CompositeRow_Cmyka2Rgb_Blend(uint8_t* dest, const uint8_t* src, int32_t width, int32_t blendType,
                                  int32_t destBpp, const uint8_t* clip, const uint8_t* srcAlpha,
                                  uint8_t* cache) {
  ConvertCmykRowToBgr(cache, src, width);
  // srcAlpha must be checked here: given null, the Argb2Rgb row would take the 3-byte cache for
  // 4-byte pixels.
  if (srcAlpha) {
    CompositeRow_Argb2Rgb_Blend(dest, cache, width, blendType, destBpp, clip, srcAlpha);
  } else {
    CompositeRow_Rgb2Rgb_Blend_Clip(dest, cache, width, blendType, destBpp, 3, clip);
  }
}
void CompositeRow_Cmyk2Rgb_Blend(uint8_t* dest, const uint8_t* src, int32_t width, int32_t blendType,
                                 int32_t destBpp, const uint8_t* clip, uint8_t* cache) {
  ConvertCmykRowToBgr(cache, src, width);
  if (clip) {
    CompositeRow_Rgb2Rgb_Blend_Clip(dest, cache, width, blendType, destBpp, 3, clip);
  } else {
    CompositeRow_Rgb2Rgb_Blend_NoClip(dest, cache, width, blendType, destBpp, 3);
  }
}
void CompositeRow_Cmyk2Argb_NoBlend(uint8_t* dest, const uint8_t* src, int32_t width, const uint8_t* clip,
                                    uint8_t* destAlpha, uint8_t* cache) {
  ConvertCmykRowToBgr(cache, src, width);
  // Without a clip the converted colours simply replace the row and its alpha becomes 255.
  if (clip) {
    CompositeRow_Rgb2Argb_NoBlend_Clip(dest, cache, width, 3, clip, destAlpha);
  } else {
    CompositeRow_Rgb2Argb_NoBlend_NoClip(dest, cache, width, 3, destAlpha);
  }
}
void CompositeRow_Cmyka2Rgb_NoBlend(uint8_t* dest, const uint8_t* src, int32_t width, int32_t destBpp,
                                    const uint8_t* clip, const uint8_t* srcAlpha, uint8_t* cache) {
  ConvertCmykRowToBgr(cache, src, width);
  if (srcAlpha) {
    CompositeRow_Argb2Rgb_NoBlend(dest, cache, width, destBpp, clip, srcAlpha);
  } else {
    CompositeRow_Rgb2Rgb_NoBlend_Clip(dest, cache, width, destBpp, 3, clip);
  }
}
void CompositeRow_Cmyk2Rgb_NoBlend(uint8_t* dest, const uint8_t* src, int32_t width, int32_t destBpp,
                                   const uint8_t* clip, uint8_t* cache) {
  // The cache is needed in this branch alone, because coverage has to mix the converted colour
  // with the backdrop. Without a clip the conversion writes straight to the destination.
  if (clip) {
    ConvertCmykRowToBgr(cache, src, width);
    CompositeRow_Rgb2Rgb_NoBlend_Clip(dest, cache, width, destBpp, 3, clip);
    return;
  }
  // A 3-byte destination has exactly the layout of the cache row, so it can take its place.
  if (destBpp == 3) {
    ConvertCmykRowToBgr(dest, src, width);
    return;
  }
  // For wider pixels the same conversion steps by destBpp and leaves the remaining bytes as they
  // were.
  for (int32_t x = 0; x < width; ++x, dest += destBpp, src += 4)
    CmykToRgb(src[0], src[1], src[2], src[3], dest + 2, dest + 1, dest);
}

void CompositeRow_Cmyka2Cmyka(uint8_t* dest, const uint8_t* src, int32_t width, int32_t blendType,
                              const uint8_t* clip, uint8_t* destAlpha, const uint8_t* srcAlpha) {
  CmykRow(dest, destAlpha, src, srcAlpha, clip, width, blendType);
}
void CompositeRow_Cmyk2Cmyka_Blend_NoClip(uint8_t* dest, const uint8_t* src, int32_t width, int32_t blendType,
                                          uint8_t* destAlpha) {
  CmykRow(dest, destAlpha, src, nullptr, nullptr, width, blendType);
}
void CompositeRow_Cmyk2Cmyka_Blend_Clip(uint8_t* dest, const uint8_t* src, int32_t width, int32_t blendType,
                                        const uint8_t* clip, uint8_t* destAlpha) {
  CmykRow(dest, destAlpha, src, nullptr, clip, width, blendType);
}
void CompositeRow_Cmyk2Cmyka_NoBlend_NoClip(uint8_t* dest, const uint8_t* src, int32_t width,
                                            uint8_t* destAlpha) {
  // Keeps a negative width from becoming a huge size_t in the two calls below.
  if (width < 1) return;
  CoreMemCopy(dest, src, size_t(width) * 4);
  // Opaque ink at full coverage hides the backdrop, so the old alpha no longer counts.
  CoreMemSet(destAlpha, 255, size_t(width));
}
void CompositeRow_Cmyk2Cmyka_NoBlend_Clip(uint8_t* dest, const uint8_t* src, int32_t width,
                                          const uint8_t* clip, uint8_t* destAlpha) {
  CmykRow(dest, destAlpha, src, nullptr, clip, width, 0);
}
// The null passed for destAlpha makes CmykRow treat the backdrop as opaque.
void CompositeRow_Cmyka2Cmyk_Blend(uint8_t* dest, const uint8_t* src, int32_t width, int32_t blendType,
                                   const uint8_t* clip, const uint8_t* srcAlpha) {
  CmykRow(dest, nullptr, src, srcAlpha, clip, width, blendType);
}
void CompositeRow_Cmyka2Cmyk_NoBlend(uint8_t* dest, const uint8_t* src, int32_t width, const uint8_t* clip,
                                     const uint8_t* srcAlpha) {
  CmykRow(dest, nullptr, src, srcAlpha, clip, width, 0);
}
void CompositeRow_Cmyk2Cmyk_Blend_NoClip(uint8_t* dest, const uint8_t* src, int32_t width,
                                         int32_t blendType) {
  CmykRow(dest, nullptr, src, nullptr, nullptr, width, blendType);
}
void CompositeRow_Cmyk2Cmyk_Blend_Clip(uint8_t* dest, const uint8_t* src, int32_t width, int32_t blendType,
                                       const uint8_t* clip) {
  CmykRow(dest, nullptr, src, nullptr, clip, width, blendType);
}
void CompositeRow_Cmyk2Cmyk_NoBlend_NoClip(uint8_t* dest, const uint8_t* src, int32_t width) {
  if (width > 0) CoreMemCopy(dest, src, size_t(width) * 4);
}
void CompositeRow_Cmyk2Cmyk_NoBlend_Clip(uint8_t* dest, const uint8_t* src, int32_t width,
                                         const uint8_t* clip) {
  CmykRow(dest, nullptr, src, nullptr, clip, width, 0);
}

void CompositeRow_Cmyka2Graya(uint8_t* dest, const uint8_t* src, int32_t width, int32_t blendType,
                              const uint8_t* clip, uint8_t* destAlpha, const uint8_t* srcAlpha,
                              CCodec_IccTransform* transform) {
  CmykGreyRow(dest, destAlpha, src, srcAlpha, clip, width, blendType, transform);
}
// Serves sources with and without alpha, as srcAlpha may be null.
void CompositeRow_Cmyk2Gray(uint8_t* dest, const uint8_t* src, int32_t width, int32_t blendType,
                            const uint8_t* clip, const uint8_t* srcAlpha, CCodec_IccTransform* transform) {
  CmykGreyRow(dest, nullptr, src, srcAlpha, clip, width, blendType, transform);
}

void CompositeRow_Inka2Inka(uint8_t* dest, const uint8_t* src, int32_t width, int32_t bpp, int32_t blendType,
                            const uint8_t* clip, uint8_t* destAlpha, const uint8_t* srcAlpha) {
  InkRow(dest, src, width, bpp, blendType, clip, destAlpha, srcAlpha);
}
void CompositeRow_Ink2Inka_Blend_NoClip(uint8_t* dest, const uint8_t* src, int32_t width, int32_t bpp,
                                        int32_t blendType, uint8_t* destAlpha) {
  InkRow(dest, src, width, bpp, blendType, nullptr, destAlpha, nullptr);
}
void CompositeRow_Ink2Inka_Blend_Clip(uint8_t* dest, const uint8_t* src, int32_t width, int32_t bpp,
                                      int32_t blendType, const uint8_t* clip, uint8_t* destAlpha) {
  InkRow(dest, src, width, bpp, blendType, clip, destAlpha, nullptr);
}
void CompositeRow_Ink2Inka_NoBlend_Clip(uint8_t* dest, const uint8_t* src, int32_t width, int32_t bpp,
                                        const uint8_t* clip, uint8_t* destAlpha) {
  InkRow(dest, src, width, bpp, 0, clip, destAlpha, nullptr);
}
// blendType comes before bpp in the two blending Ink2Ink forms, but after it in the Ink2Inka ones;
// InkRow itself expects bpp first.
void CompositeRow_Ink2Ink_Blend_NoClip(uint8_t* dest, const uint8_t* src, int32_t width, int32_t blendType,
                                       int32_t bpp) {
  InkRow(dest, src, width, bpp, blendType, nullptr, nullptr, nullptr);
}
void CompositeRow_Ink2Ink_Blend_Clip(uint8_t* dest, const uint8_t* src, int32_t width, int32_t blendType,
                                     int32_t bpp, const uint8_t* clip) {
  InkRow(dest, src, width, bpp, blendType, clip, nullptr, nullptr);
}
void CompositeRow_Ink2Ink_NoBlend_Clip(uint8_t* dest, const uint8_t* src, int32_t width, int32_t bpp,
                                       const uint8_t* clip) {
  InkRow(dest, src, width, bpp, 0, clip, nullptr, nullptr);
}
void CompositeRow_Ink2Ink_NoBlend_NoClip(uint8_t* dest, const uint8_t* src, int32_t width, int32_t bpp) {
  // No limit of 16 channels applies here, as the copy needs no blend buffer. Both factors are
  // checked before the casts to size_t.
  if (width > 0 && bpp > 0) CoreMemCopy(dest, src, size_t(width) * size_t(bpp));
}
