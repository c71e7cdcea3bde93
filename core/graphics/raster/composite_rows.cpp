/*
 * Composes one row of RGB or ARGB pixels over a colour, grey or mask row. The exported functions
 * fix what their formats imply, namely the pixel strides and whether alpha is absent, inside the
 * pixel or in a row of its own, and pass that to a shared loop: ColourRow for colour destinations,
 * GreyRow for grey ones. An opaque source that meets a colour destination with neither blend mode
 * nor clip bypasses the loop and is copied. Mask destinations take no colour at all and just
 * gather coverage. No state outlives a call.
 */
#include "core/graphics/raster/composite_rows.h"

#include "core/graphics/colour_transform.h"
#include "core/graphics/dib.h"
#include "core/graphics/raster/composite_pixel.h"
#include "core/runtime/memory_manager.h"

namespace {

// Every colour row of this file: source pixels B, G, R(, A) over destination pixels in B, G, R or
// (Swap) R, G, B order, alpha where DA and SA say.
template <int DA, int SA, bool Swap>
void ColourRow(uint8_t* dest, int32_t destBpp, uint8_t* destAlpha, const uint8_t* src, int32_t srcBpp,
               const uint8_t* srcAlpha, const uint8_t* clip, int32_t width, int32_t blendType) {
  // The two pixel pointers step by their own strides, while the alpha rows and the clip are
  // indexed by x. The stepping sits in the loop header so that the early continue below still
  // moves both pointers on.
  for (int32_t x = 0; x < width; ++x, dest += destBpp, src += srcBpp) {
    const uint32_t a = SourceAlpha<SA>(src, srcAlpha, clip, x);
    // Zero coverage leaves both the colour and the alpha of the destination untouched, and saves
    // the blend.
    if (a == 0) continue;
    // Blending and composing work on this copy, held in B, G, R order like the source, so that
    // channel i means the same colour on both sides whatever the destination's order.
    uint8_t back[3] = {dest[0], dest[1], dest[2]};
    // Reads from dest rather than back, so no temporary is needed: destination bytes 10, 20, 30
    // (R, G, B) become back = 30, 20, 10.
    if constexpr (Swap) back[0] = dest[2], back[2] = dest[0];
    int32_t blended[3];
    // Has to come before the compose step, which overwrites back with the result while the blend
    // needs the untouched backdrop.
    if (blendType) BlendPixel(blendType, src, back, blended);
    // With blendType 0 the array is never filled, so a null pointer is handed on in its place and
    // the source colour itself is composed.
    const int32_t* b = blendType ? blended : nullptr;
    if constexpr (DA == kAlphaNone) {
      ComposeOverOpaque(back, src, 3, a, b);
    } else {
      // The destination alpha is passed by address because composing updates it along with the
      // colour. destAlpha is not used when the alpha sits in the pixel, so it may be null there.
      ComposeOverAlpha(back, src, 3, a, DA == kAlphaInPixel ? dest + 3 : destAlpha + x, b);
    }
    // Undoes the swap made on reading. Just three bytes are stored: where a 4-byte destination has
    // no alpha, its fourth byte keeps its old value.
    dest[0] = back[Swap ? 2 : 0];
    dest[1] = back[1];
    dest[2] = back[Swap ? 0 : 2];
  }
}

// The alpha placement is known per call; pick the instance once per row.
template <bool Swap>
void AnyColourRow(uint8_t* dest, int32_t destBpp, uint8_t* destAlpha, int32_t da, const uint8_t* src,
                  int32_t srcBpp, const uint8_t* srcAlpha, int32_t sa, const uint8_t* clip, int32_t width,
                  int32_t blendType) {
// D and S are template arguments and must be compile-time constants, which is why the run-time
// pair da and sa has to go through a switch with every combination spelled out.
#define KTW_ROW(D, S) \
  ColourRow<D, S, Swap>(dest, destBpp, destAlpha, src, srcBpp, srcAlpha, clip, width, blendType)
  // Packs the two placements into one number. The labels use the same formula, so a new placement
  // value would need a larger factor than 3 here and in all of them.
  switch (da * 3 + sa) {
    case kAlphaNone * 3 + kAlphaNone:
      KTW_ROW(kAlphaNone, kAlphaNone);
      break;
    case kAlphaNone * 3 + kAlphaInPixel:
      KTW_ROW(kAlphaNone, kAlphaInPixel);
      break;
    case kAlphaNone * 3 + kAlphaInRow:
      KTW_ROW(kAlphaNone, kAlphaInRow);
      break;
    case kAlphaInPixel * 3 + kAlphaNone:
      KTW_ROW(kAlphaInPixel, kAlphaNone);
      break;
    case kAlphaInPixel * 3 + kAlphaInPixel:
      KTW_ROW(kAlphaInPixel, kAlphaInPixel);
      break;
    case kAlphaInPixel * 3 + kAlphaInRow:
      KTW_ROW(kAlphaInPixel, kAlphaInRow);
      break;
    case kAlphaInRow * 3 + kAlphaNone:
      KTW_ROW(kAlphaInRow, kAlphaNone);
      break;
    case kAlphaInRow * 3 + kAlphaInPixel:
      KTW_ROW(kAlphaInRow, kAlphaInPixel);
      break;
    // The ninth pair, alpha in a row on both sides. Any unexpected value of da or sa would land
    // here too and read both alpha rows.
    default:
      KTW_ROW(kAlphaInRow, kAlphaInRow);
      break;
  }
#undef KTW_ROW
}

// Entry for B, G, R destinations. srcBpp and sa are independent: a 4-byte source with kAlphaNone
// is stepped over by 4 and its last byte is ignored.
void Row(uint8_t* dest, int32_t destBpp, uint8_t* destAlpha, int32_t da, const uint8_t* src, int32_t srcBpp,
         const uint8_t* srcAlpha, int32_t sa, const uint8_t* clip, int32_t width, int32_t blendType) {
  AnyColourRow<false>(dest, destBpp, destAlpha, da, src, srcBpp, srcAlpha, sa, clip, width, blendType);
}

// Entry for R, G, B destinations. Both alpha rows are passed as null, so da and sa must not be
// kAlphaInRow here.
void SwappedRow(uint8_t* dest, int32_t destBpp, int32_t da, const uint8_t* src, int32_t srcBpp, int32_t sa,
                const uint8_t* clip, int32_t width, int32_t blendType) {
  AnyColourRow<true>(dest, destBpp, nullptr, da, src, srcBpp, nullptr, sa, clip, width, blendType);
}

// For destinations that do have alpha; it never answers kAlphaNone. Callers pair it with the
// stride by the same test: 3 bytes per pixel with an alpha row, 4 without.
int32_t DestAlphaAt(const uint8_t* destAlpha) {
  return destAlpha ? kAlphaInRow : kAlphaInPixel;
}

// Opaque source onto a destination with alpha: B, G, R copied, alpha 255.
void CopyOpaque(uint8_t* dest, int32_t destBpp, uint8_t* destAlpha, const uint8_t* src, int32_t srcBpp,
                int32_t width, bool swap) {
  // The source's fourth byte, if there is one, is never read, so a 4-byte source without alpha
  // cannot leak its filler into the destination alpha.
  for (int32_t x = 0; x < width; ++x, dest += destBpp, src += srcBpp) {
    dest[0] = src[swap ? 2 : 0];
    dest[1] = src[1];
    dest[2] = src[swap ? 0 : 2];
    // A separate alpha row takes precedence over the fourth byte. With no row and 3-byte pixels
    // there is no alpha to set.
    if (destAlpha) {
      destAlpha[x] = 255;
    } else if (destBpp == 4) {
      dest[3] = 255;
    }
  }
}

// Grey destinations: the source reduced to one grey byte per pixel (or through the transform).
template <int DA, int SA>
void GreyRow(uint8_t* dest, uint8_t* destAlpha, const uint8_t* src, int32_t srcBpp, const uint8_t* srcAlpha,
             const uint8_t* clip, int32_t width, int32_t blendType, CCodec_IccTransform* transform) {
  // dest is not advanced: a grey pixel is one byte, so x indexes it directly, as it does the alpha
  // rows and the clip.
  for (int32_t x = 0; x < width; ++x, src += srcBpp) {
    const uint32_t a = SourceAlpha<SA>(src, srcAlpha, clip, x);
    if (a == 0) continue;
    uint8_t grey;
    if (transform) {
      // The transform reads the source pixel as it lies in memory and writes the single grey byte.
      // It runs after the coverage test, so uncovered pixels cost no conversion.
      TranslatePixels(transform, &grey, src, 1);
    } else {
      // Arguments go in as R, G, B, the reverse of the memory order.
      grey = RgbToGrey(src[2], src[1], src[0]);
    }
    int32_t blended = 0;
    // Backdrop first, source second; dest[x] must still hold the old grey value at this point.
    if (blendType) blended = BlendGrey(blendType, dest[x], grey);
    const int32_t* b = blendType ? &blended : nullptr;
    if constexpr (DA == kAlphaNone) {
      ComposeOverOpaque(dest + x, &grey, 1, a, b);
    } else {
      // Grey pixels have no room for alpha inside, so any DA other than kAlphaNone means the
      // separate row, and destAlpha must then be non-null.
      ComposeOverAlpha(dest + x, &grey, 1, a, destAlpha + x, b);
    }
  }
}

}  // namespace

// Each side's alpha row settles that side's stride on its own: with srcAlpha given and destAlpha
// null, 3-byte source pixels are composed over 4-byte destination pixels.
void CompositeRow_Argb2Argb(uint8_t* dest, const uint8_t* src, int32_t width, int32_t blendType,
                            const uint8_t* clip, uint8_t* destAlpha, const uint8_t* srcAlpha) {
  Row(dest, destAlpha ? 3 : 4, destAlpha, DestAlphaAt(destAlpha), src, srcAlpha ? 3 : 4, srcAlpha,
      srcAlpha ? kAlphaInRow : kAlphaInPixel, clip, width, blendType);
}

void CompositeRow_Rgb2Argb_Blend_NoClip(uint8_t* dest, const uint8_t* src, int32_t width, int32_t blendType,
                                        int32_t srcBpp, uint8_t* destAlpha) {
  Row(dest, destAlpha ? 3 : 4, destAlpha, DestAlphaAt(destAlpha), src, srcBpp, nullptr, kAlphaNone, nullptr,
      width, blendType);
}

void CompositeRow_Rgb2Argb_Blend_Clip(uint8_t* dest, const uint8_t* src, int32_t width, int32_t blendType,
                                      int32_t srcBpp, const uint8_t* clip, uint8_t* destAlpha) {
  Row(dest, destAlpha ? 3 : 4, destAlpha, DestAlphaAt(destAlpha), src, srcBpp, nullptr, kAlphaNone, clip,
      width, blendType);
}

// Coverage still mixes source and backdrop, so this goes through the compose loop; blendType 0
// merely turns the blend step off.
void CompositeRow_Rgb2Argb_NoBlend_Clip(uint8_t* dest, const uint8_t* src, int32_t width, int32_t srcBpp,
                                        const uint8_t* clip, uint8_t* destAlpha) {
  Row(dest, destAlpha ? 3 : 4, destAlpha, DestAlphaAt(destAlpha), src, srcBpp, nullptr, kAlphaNone, clip,
      width, 0);
}

// An opaque source at full coverage replaces the backdrop entirely, so nothing of the old pixel
// has to be read.
void CompositeRow_Rgb2Argb_NoBlend_NoClip(uint8_t* dest, const uint8_t* src, int32_t width, int32_t srcBpp,
                                          uint8_t* destAlpha) {
  CopyOpaque(dest, destAlpha ? 3 : 4, destAlpha, src, srcBpp, width, false);
}

void CompositeRow_Argb2Rgb_Blend(uint8_t* dest, const uint8_t* src, int32_t width, int32_t blendType,
                                 int32_t destBpp, const uint8_t* clip, const uint8_t* srcAlpha) {
  Row(dest, destBpp, nullptr, kAlphaNone, src, srcAlpha ? 3 : 4, srcAlpha,
      srcAlpha ? kAlphaInRow : kAlphaInPixel, clip, width, blendType);
}

void CompositeRow_Argb2Rgb_NoBlend(uint8_t* dest, const uint8_t* src, int32_t width, int32_t destBpp,
                                   const uint8_t* clip, const uint8_t* srcAlpha) {
  Row(dest, destBpp, nullptr, kAlphaNone, src, srcAlpha ? 3 : 4, srcAlpha,
      srcAlpha ? kAlphaInRow : kAlphaInPixel, clip, width, 0);
}

void CompositeRow_Rgb2Rgb_Blend_NoClip(uint8_t* dest, const uint8_t* src, int32_t width, int32_t blendType,
                                       int32_t destBpp, int32_t srcBpp) {
  Row(dest, destBpp, nullptr, kAlphaNone, src, srcBpp, nullptr, kAlphaNone, nullptr, width, blendType);
}

void CompositeRow_Rgb2Rgb_Blend_Clip(uint8_t* dest, const uint8_t* src, int32_t width, int32_t blendType,
                                     int32_t destBpp, int32_t srcBpp, const uint8_t* clip) {
  Row(dest, destBpp, nullptr, kAlphaNone, src, srcBpp, nullptr, kAlphaNone, clip, width, blendType);
}

void CompositeRow_Rgb2Rgb_NoBlend_Clip(uint8_t* dest, const uint8_t* src, int32_t width, int32_t destBpp,
                                       int32_t srcBpp, const uint8_t* clip) {
  Row(dest, destBpp, nullptr, kAlphaNone, src, srcBpp, nullptr, kAlphaNone, clip, width, 0);
}

void CompositeRow_Rgb2Rgb_NoBlend_NoClip(uint8_t* dest, const uint8_t* src, int32_t width, int32_t srcBpp,
                                         int32_t destBpp) {
  // Must precede the size computation: a negative width cast to size_t would turn into a huge byte
  // count.
  if (width < 1) return;
  // Equal strides allow one block copy, 10 pixels of 4 bytes being 40 bytes. The fourth byte
  // travels along here, whereas the loop below writes three bytes and leaves a destination's
  // fourth alone.
  if (srcBpp == destBpp) {
    CoreMemCopy(dest, src, size_t(width) * size_t(destBpp));
    return;
  }
  for (int32_t x = 0; x < width; ++x, dest += destBpp, src += srcBpp) {
    dest[0] = src[0];
    dest[1] = src[1];
    dest[2] = src[2];
  }
}

void CompositeRow_Argb2Graya(uint8_t* dest, const uint8_t* src, int32_t width, int32_t blendType,
                             const uint8_t* clip, const uint8_t* srcAlpha, uint8_t* destAlpha,
                             CCodec_IccTransform* transform) {
  // The alpha row decides the source stride as well: 3-byte pixels beside a row, 4-byte pixels
  // with the alpha inside.
  if (srcAlpha) {
    GreyRow<kAlphaInRow, kAlphaInRow>(dest, destAlpha, src, 3, srcAlpha, clip, width, blendType, transform);
  } else {
    GreyRow<kAlphaInRow, kAlphaInPixel>(dest, destAlpha, src, 4, nullptr, clip, width, blendType, transform);
  }
}

void CompositeRow_Argb2Gray(uint8_t* dest, const uint8_t* src, int32_t width, int32_t blendType,
                            const uint8_t* clip, const uint8_t* srcAlpha, CCodec_IccTransform* transform) {
  if (srcAlpha) {
    GreyRow<kAlphaNone, kAlphaInRow>(dest, nullptr, src, 3, srcAlpha, clip, width, blendType, transform);
  } else {
    GreyRow<kAlphaNone, kAlphaInPixel>(dest, nullptr, src, 4, nullptr, clip, width, blendType, transform);
  }
}

void CompositeRow_Rgb2Graya(uint8_t* dest, const uint8_t* src, int32_t srcBpp, int32_t width,
                            int32_t blendType, const uint8_t* clip, uint8_t* destAlpha,
                            CCodec_IccTransform* transform) {
  GreyRow<kAlphaInRow, kAlphaNone>(dest, destAlpha, src, srcBpp, nullptr, clip, width, blendType, transform);
}

void CompositeRow_Rgb2Gray(uint8_t* dest, const uint8_t* src, int32_t srcBpp, int32_t width,
                           int32_t blendType, const uint8_t* clip, CCodec_IccTransform* transform) {
  GreyRow<kAlphaNone, kAlphaNone>(dest, nullptr, src, srcBpp, nullptr, clip, width, blendType, transform);
}

// Collects the source's alpha, reduced by the clip, into the mask; the colour bytes play no part.
void CompositeRow_Argb2Mask(uint8_t* dest, const uint8_t* src, int32_t width, const uint8_t* clip) {
  for (int32_t x = 0; x < width; ++x)
    dest[x] = MaskUnion(dest[x], SourceAlpha<kAlphaInPixel>(src + 4 * x, nullptr, clip, x));
}

void CompositeRow_Rgba2Mask(uint8_t* dest, const uint8_t* srcAlpha, int32_t width, const uint8_t* clip) {
  for (int32_t x = 0; x < width; ++x)
    dest[x] = MaskUnion(dest[x], SourceAlpha<kAlphaInRow>(nullptr, srcAlpha, clip, x));
}

// The source pixels are unnamed because an opaque source adds full coverage whatever its colours,
// leaving the clip as the sole input.
void CompositeRow_Rgb2Mask(uint8_t* dest, const uint8_t*, int32_t width, const uint8_t* clip) {
  if (width < 1) return;
  if (!clip) {
    // Full coverage joined with any mask value is full, so the old mask need not be read.
    CoreMemSet(dest, 255, size_t(width));
    return;
  }
  for (int32_t x = 0; x < width; ++x) dest[x] = MaskUnion(dest[x], clip[x]);
}

// A null srcAlpha means that the source is opaque, not that it is empty, so coverage then comes
// from the clip alone.
void CompositeRow_AlphaRow2Mask(uint8_t* dest, const uint8_t* src, int32_t width, const uint8_t* clip,
                                const uint8_t* srcAlpha) {
  if (srcAlpha) {
    CompositeRow_Rgba2Mask(dest, srcAlpha, width, clip);
  } else {
    CompositeRow_Rgb2Mask(dest, src, width, clip);
  }
}

void CompositeRow_Argb2Argb_RgbByteOrder(uint8_t* dest, const uint8_t* src, int32_t width, int32_t blendType,
                                         const uint8_t* clip) {
  SwappedRow(dest, 4, kAlphaInPixel, src, 4, kAlphaInPixel, clip, width, blendType);
}

void CompositeRow_Rgb2Argb_Blend_NoClip_RgbByteOrder(uint8_t* dest, const uint8_t* src, int32_t width,
                                                     int32_t blendType, int32_t srcBpp) {
  SwappedRow(dest, 4, kAlphaInPixel, src, srcBpp, kAlphaNone, nullptr, width, blendType);
}

void CompositeRow_Rgb2Argb_Blend_Clip_RgbByteOrder(uint8_t* dest, const uint8_t* src, int32_t width,
                                                   int32_t blendType, int32_t srcBpp, const uint8_t* clip) {
  SwappedRow(dest, 4, kAlphaInPixel, src, srcBpp, kAlphaNone, clip, width, blendType);
}

void CompositeRow_Rgb2Argb_NoBlend_Clip_RgbByteOrder(uint8_t* dest, const uint8_t* src, int32_t width,
                                                     int32_t srcBpp, const uint8_t* clip) {
  SwappedRow(dest, 4, kAlphaInPixel, src, srcBpp, kAlphaNone, clip, width, 0);
}

// The fourth byte of a 4-byte source without alpha is not an alpha: the result is opaque.
void CompositeRow_Rgb2Argb_NoBlend_NoClip_RgbByteOrder(uint8_t* dest, const uint8_t* src, int32_t width,
                                                       int32_t srcBpp) {
  // With a null alpha row and a stride of 4, CopyOpaque writes 255 into the fourth byte of each
  // pixel.
  CopyOpaque(dest, 4, nullptr, src, srcBpp, width, true);
}

void CompositeRow_Argb2Rgb_Blend_RgbByteOrder(uint8_t* dest, const uint8_t* src, int32_t width,
                                              int32_t blendType, int32_t destBpp, const uint8_t* clip) {
  SwappedRow(dest, destBpp, kAlphaNone, src, 4, kAlphaInPixel, clip, width, blendType);
}

void CompositeRow_Argb2Rgb_NoBlend_RgbByteOrder(uint8_t* dest, const uint8_t* src, int32_t width,
                                                int32_t destBpp, const uint8_t* clip) {
  SwappedRow(dest, destBpp, kAlphaNone, src, 4, kAlphaInPixel, clip, width, 0);
}

void CompositeRow_Rgb2Rgb_Blend_NoClip_RgbByteOrder(uint8_t* dest, const uint8_t* src, int32_t width,
                                                    int32_t blendType, int32_t destBpp, int32_t srcBpp) {
  SwappedRow(dest, destBpp, kAlphaNone, src, srcBpp, kAlphaNone, nullptr, width, blendType);
}

void CompositeRow_Rgb2Rgb_Blend_Clip_RgbByteOrder(uint8_t* dest, const uint8_t* src, int32_t width,
                                                  int32_t blendType, int32_t destBpp, int32_t srcBpp,
                                                  const uint8_t* clip) {
  SwappedRow(dest, destBpp, kAlphaNone, src, srcBpp, kAlphaNone, clip, width, blendType);
}

void CompositeRow_Rgb2Rgb_NoBlend_Clip_RgbByteOrder(uint8_t* dest, const uint8_t* src, int32_t width,
                                                    int32_t destBpp, int32_t srcBpp, const uint8_t* clip) {
  SwappedRow(dest, destBpp, kAlphaNone, src, srcBpp, kAlphaNone, clip, width, 0);
}

void CompositeRow_Rgb2Rgb_NoBlend_NoClip_RgbByteOrder(uint8_t* dest, const uint8_t* src, int32_t width,
                                                      int32_t srcBpp, int32_t destBpp) {
  // Equal strides get no block copy here, since the first and third bytes change places in every
  // pixel.
  for (int32_t x = 0; x < width; ++x, dest += destBpp, src += srcBpp) {
    dest[0] = src[2];
    dest[1] = src[1];
    dest[2] = src[0];
  }
}
