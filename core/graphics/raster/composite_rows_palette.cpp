/*
 * Paints one row of pixels from palette indices or from a coverage mask in a single colour, onto
 * RGB, CMYK, grey or mask destinations. The public functions are thin wrappers: each picks the
 * template arguments for its destination layout and hands the row to one of four templates. These
 * turn source or mask alpha and the clip into one alpha per pixel, blend where a blend type is
 * given, and leave the mixing mostly to the ComposeOver helpers. RGB pixels are worked on as a
 * local B, G, R copy, so the byte-order variants differ only when that copy is loaded and stored.
 * No state is kept between calls, so rows may be processed in whatever order the caller likes.
 */
#include "core/graphics/raster/composite_rows_palette.h"

#include "core/graphics/raster/composite_pixel.h"

namespace {

// The leftmost pixel is the top bit of its byte. Index 10 gives byte 10 >> 3 = 1 and shift 7 - 2 =
// 5, so it tests mask 0x20 of row[1].
inline int32_t Bit(const uint8_t* row, int32_t index) {
  return (row[index >> 3] >> (7 - (index & 7))) & 1;
}

// A palette colour word as pixel bytes: B, G, R for RGB destinations, C, M, Y, K for CMYK.
template <int N>
inline void WordBytes(uint32_t word, uint8_t* out) {
  // The word 0x00112233 becomes B 0x33, G 0x22, R 0x11. The top byte is dropped, so an alpha
  // stored there has no effect, and out[3] is left unwritten.
  if constexpr (N == 3) {
    out[0] = uint8_t(word);
    out[1] = uint8_t(word >> 8);
    out[2] = uint8_t(word >> 16);
  } else {
    // CMYK uses the full word from the top down: 0x11223344 gives C 0x11, M 0x22, Y 0x33, K 0x44.
    out[0] = uint8_t(word >> 24);
    out[1] = uint8_t(word >> 16);
    out[2] = uint8_t(word >> 8);
    out[3] = uint8_t(word);
  }
}

// Palette rows onto colour destinations: no blending. N colour channels per pixel, destBpp bytes.
template <int DA, int N, bool Bits, bool Swap>
void PaletteRow(uint8_t* dest, int32_t destBpp, uint8_t* destAlpha, const uint8_t* src, int32_t srcLeft,
                const uint32_t* palette, int32_t width, const uint8_t* clip, const uint8_t* srcAlpha) {
  // The step lives in the loop header so that the continue below still moves dest on to the next
  // pixel.
  for (int32_t x = 0; x < width; ++x, dest += destBpp) {
    // Without a source alpha row each pixel starts out fully opaque.
    uint32_t a = srcAlpha ? srcAlpha[x] : 255;
    // Both factors are 0..255, so their product is scaled back by 255 and truncated: alpha 128
    // under clip 128 gives 16384 / 255 = 64. With no source alpha the clip value is already the
    // result, which saves the division.
    if (clip) a = srcAlpha ? a * clip[x] / 255 : clip[x];
    // Zero alpha leaves the colour and the destination alpha as they were, and the palette is not
    // read for that pixel.
    if (a == 0) continue;
    uint8_t colour[4];
    // Bit sources reach entries 0 and 1 only. Byte sources use the index unchecked, so the palette
    // must have an entry for the highest index in the row.
    WordBytes<N>(palette[Bits ? Bit(src, srcLeft + x) : src[x]], colour);
    // The fourth byte is read only for CMYK. Reading it for 3-byte pixels would run past the end
    // of the row at the last pixel.
    uint8_t pixel[4] = {dest[0], dest[1], dest[2], N == 4 ? dest[3] : uint8_t(0)};
    // A destination stored R, G, B is loaded in reverse, so that pixel and colour agree channel by
    // channel in the composition.
    if constexpr (Swap) pixel[0] = dest[2], pixel[2] = dest[0];
    if constexpr (DA == kAlphaNone) {
      ComposeOverOpaque(pixel, colour, N, a, nullptr);
    } else {
      // The alpha is passed by address, from byte 3 of the pixel or from the separate row. The row
      // is indexed by x because it has one byte per pixel, while dest advances by destBpp.
      ComposeOverAlpha(pixel, colour, N, a, DA == kAlphaInPixel ? dest + 3 : destAlpha + x, nullptr);
    }
    // The store undoes the swap made on loading. With N of 3, byte 3 is not written here, so a
    // 4-byte destination without alpha keeps its fourth byte.
    dest[0] = pixel[Swap ? 2 : 0];
    dest[1] = pixel[1];
    dest[2] = pixel[Swap ? 0 : 2];
    if constexpr (N == 4) dest[3] = pixel[3];
  }
}

// Palette rows onto grey: the blend type is honoured with the grey rules.
template <int DA, bool Bits>
void PaletteGreyRow(uint8_t* dest, uint8_t* destAlpha, const uint8_t* src, int32_t srcLeft,
                    const uint8_t* palette, int32_t width, int32_t blendType, const uint8_t* clip,
                    const uint8_t* srcAlpha) {
  // The grey wrappers forward the palette unchecked, so this test is what makes a missing palette
  // leave the row alone.
  if (!palette) return;
  for (int32_t x = 0; x < width; ++x) {
    uint32_t a = srcAlpha ? srcAlpha[x] : 255;
    // The same alpha rule as in PaletteRow: clip alone is taken as it is, clip and source alpha
    // are multiplied.
    if (clip) a = srcAlpha ? a * clip[x] / 255 : clip[x];
    if (a == 0) continue;
    const uint8_t grey = palette[Bits ? Bit(src, srcLeft + x) : src[x]];
    int32_t blended = 0;
    // BlendGrey takes the backdrop before the source, the reverse of the BlendPixel call in
    // MaskColourRow. Type 0 skips the call.
    if (blendType) blended = BlendGrey(blendType, dest[x], grey);
    // A null pointer tells the composition that there is no blended value, which keeps it distinct
    // from a blended result of 0.
    const int32_t* b = blendType ? &blended : nullptr;
    if constexpr (DA == kAlphaNone) {
      ComposeOverOpaque(dest + x, &grey, 1, a, b);
    } else {
      // Grey pixels are one byte, so their alpha can only come from the separate row, and x
      // indexes both rows.
      ComposeOverAlpha(dest + x, &grey, 1, a, destAlpha + x, b);
    }
  }
}

// The byte-order rows stand in the default palettes for a missing one.
const uint32_t* ByteOrderPalette(const uint32_t* palette, bool bits, uint32_t* fallback) {
  // A palette from the caller is used directly and the fallback array stays unfilled.
  if (palette) return palette;
  if (bits) {
    // Only two entries are written for bit rows, which is why their callers can pass an array of
    // two: a clear bit is black, a set bit white.
    fallback[0] = 0xFF000000;
    fallback[1] = 0xFFFFFFFF;
  } else {
    // Multiplying by 0x010101 copies the index into the three colour bytes, so index 0x80 becomes
    // 0xFF808080. As the three are equal, the byte order of the destination does not matter for
    // these entries. The array must hold 256 words.
    for (uint32_t i = 0; i < 256; ++i) fallback[i] = 0xFF000000 | i * 0x010101;
  }
  // The result may point into the caller's own array, so it must not outlive that array.
  return fallback;
}

// Mask rows: the mask colour with per-pixel alpha from the mask.
template <int DA, int N, bool Bits, bool Swap>
void MaskColourRow(uint8_t* dest, int32_t destBpp, uint8_t* destAlpha, const uint8_t* mask, int32_t srcLeft,
                   const CQV_MaskColor& color, int32_t width, int32_t blendType, const uint8_t* clip) {
  uint8_t colour[4];
  if constexpr (N == 4) {
    // The int32_t fields are cut to their low byte, so components are expected in 0..255.
    colour[0] = uint8_t(color.red), colour[1] = uint8_t(color.green), colour[2] = uint8_t(color.blue);
    colour[3] = uint8_t(color.black);
  } else {
    // Stored B, G, R to match the pixel copy below, whether or not the destination is swapped.
    colour[0] = uint8_t(color.blue), colour[1] = uint8_t(color.green), colour[2] = uint8_t(color.red);
  }
  // The divisions by 255 below keep the result in 0..255 only if this alpha starts in that range.
  // A negative value would turn into a huge unsigned one.
  const uint32_t maskAlpha = uint32_t(color.alpha);
  // Constant for the whole row, so it is worked out once. It matters only for destinations with
  // alpha.
  const bool nonSeparable = blendType >= kBlendNonSeparable;
  for (int32_t x = 0; x < width; ++x, dest += destBpp) {
    uint32_t a;
    if constexpr (Bits) {
      // A clear bit paints nothing, whatever the clip says.
      if (!Bit(mask, srcLeft + x)) continue;
      a = clip ? maskAlpha * clip[x] / 255 : maskAlpha;
    } else {
      // Each factor is applied and truncated in turn: mask alpha 200 with mask byte 128 gives
      // 25600 / 255 = 100, and a clip of 128 then gives 12800 / 255 = 50.
      a = maskAlpha * mask[x] / 255;
      if (clip) a = a * clip[x] / 255;
    }
    if (a == 0) continue;
    uint8_t pixel[4] = {dest[0], dest[1], dest[2], N == 4 ? dest[3] : uint8_t(0)};
    if constexpr (Swap) pixel[0] = dest[2], pixel[2] = dest[0];
    // Filled only when a blend type is set, so the code below must not pass or read it for type 0.
    int32_t blended[4];
    // Blending works on the B, G, R or C, M, Y, K copy and must come before the composition, which
    // overwrites the backdrop held in pixel.
    if (blendType) {
      if constexpr (N == 4) {
        BlendPixelCmyk(blendType, colour, pixel, blended);
      } else {
        BlendPixel(blendType, colour, pixel, blended);
      }
    }
    if constexpr (DA == kAlphaNone) {
      ComposeOverOpaque(pixel, colour, N, a, blendType ? blended : nullptr);
    } else {
      uint8_t* alpha = DA == kAlphaInPixel ? dest + 3 : destAlpha + x;
      // The backdrop alpha has to be read before the composition gets the pointer. Where it is 0
      // there is no backdrop to blend with, so the pixel takes the ordinary path below.
      if (blendType && nonSeparable && *alpha) {
        // Non-separable results enter the merge as they are, not weighted by the backdrop alpha.
        uint8_t merged[4];
        for (int32_t i = 0; i < N; ++i) merged[i] = uint8_t(blended[i]);
        // The blended colour takes the place of the source colour, and the null last argument
        // stops it from being treated as a blend result again.
        ComposeOverAlpha(pixel, merged, N, a, alpha, nullptr);
      } else {
        // For separable modes the source colour and the blended values go in side by side, and the
        // composition combines them.
        ComposeOverAlpha(pixel, colour, N, a, alpha, blendType ? blended : nullptr);
      }
    }
    // Written back in the destination's own order, as in PaletteRow.
    dest[0] = pixel[Swap ? 2 : 0];
    dest[1] = pixel[1];
    dest[2] = pixel[Swap ? 0 : 2];
    if constexpr (N == 4) dest[3] = pixel[3];
  }
}

// Mask rows onto grey (no blending) and onto masks (coverage union).
template <int DA, bool Bits>
void MaskGreyRow(uint8_t* dest, uint8_t* destAlpha, const uint8_t* mask, int32_t srcLeft,
                 const CQV_MaskColor& color, int32_t width, const uint8_t* clip, bool union_) {
  // Unused when the destination is a mask, since the union works on alpha alone.
  const uint8_t grey = uint8_t(color.red);
  const uint32_t maskAlpha = uint32_t(color.alpha);
  for (int32_t x = 0; x < width; ++x) {
    uint32_t a;
    if constexpr (Bits) {
      if (!Bit(mask, srcLeft + x)) continue;
      a = clip ? maskAlpha * clip[x] / 255 : maskAlpha;
    } else {
      // The same two-step scaling as in MaskColourRow, so a mask gives equal alpha on grey and on
      // colour destinations.
      a = maskAlpha * mask[x] / 255;
      if (clip) a = a * clip[x] / 255;
    }
    if (union_) {
      // The mask destination holds coverage, not colour, so the new coverage is merged into the
      // old one. Zero alpha is not skipped on this path.
      dest[x] = MaskUnion(dest[x], a);
    } else if (a) {
      if constexpr (DA == kAlphaNone) {
        // A plain weighted mean, truncated: alpha 128 with backdrop 100 and grey 200 gives (127 *
        // 100 + 128 * 200) / 255 = 150. Alpha 255 yields the grey exactly. An alpha above 255
        // would wrap 255 - a, which is unsigned.
        dest[x] = uint8_t(((255 - a) * dest[x] + a * grey) / 255);
      } else {
        ComposeOverAlpha(dest + x, &grey, 1, a, destAlpha + x, nullptr);
      }
    }
  }
}

}  // namespace

// Byte rows pass 0 for the left offset because it is used only for bits. To start further right,
// the caller advances src itself.
void CompositeRow_8bppPal2Gray(uint8_t* dest, const uint8_t* src, const uint8_t* palette, int32_t width,
                               int32_t blendType, const uint8_t* clip, const uint8_t* srcAlpha) {
  PaletteGreyRow<kAlphaNone, false>(dest, nullptr, src, 0, palette, width, blendType, clip, srcAlpha);
}
void CompositeRow_8bppPal2Graya(uint8_t* dest, const uint8_t* src, const uint8_t* palette, int32_t width,
                                int32_t blendType, const uint8_t* clip, uint8_t* destAlpha,
                                const uint8_t* srcAlpha) {
  PaletteGreyRow<kAlphaInRow, false>(dest, destAlpha, src, 0, palette, width, blendType, clip, srcAlpha);
}
// Bit rows have no source alpha, so the null passed last leaves the clip as the only source of
// partial alpha.
void CompositeRow_1bppPal2Gray(uint8_t* dest, const uint8_t* src, const uint8_t* palette, int32_t width,
                               int32_t srcLeft, int32_t blendType, const uint8_t* clip) {
  PaletteGreyRow<kAlphaNone, true>(dest, nullptr, src, srcLeft, palette, width, blendType, clip, nullptr);
}
void CompositeRow_1bppPal2Graya(uint8_t* dest, const uint8_t* src, const uint8_t* palette, int32_t width,
                                int32_t srcLeft, int32_t blendType, const uint8_t* clip, uint8_t* destAlpha) {
  PaletteGreyRow<kAlphaInRow, true>(dest, destAlpha, src, srcLeft, palette, width, blendType, clip, nullptr);
}

// Expands to two statements, the first of which returns from the calling function. It therefore
// belongs in the body of a void function, not under an if without braces, and it relies on the
// parameter names dest, src, palette, width and clip.
#define KTW_PALETTE_ROW(DA, N, BITS, SWAP, BPP, DEST_ALPHA, LEFT, SRC_ALPHA) \
  if (!palette) return;                                                      \
  PaletteRow<DA, N, BITS, SWAP>(dest, BPP, DEST_ALPHA, src, LEFT, palette, width, clip, SRC_ALPHA)

void CompositeRow_8bppRgb2Rgb_NoBlend(uint8_t* dest, const uint8_t* src, const uint32_t* palette,
                                      int32_t width, int32_t destBpp, const uint8_t* clip,
                                      const uint8_t* srcAlpha) {
  KTW_PALETTE_ROW(kAlphaNone, 3, false, false, destBpp, nullptr, 0, srcAlpha);
}
void CompositeRow_8bppRgb2Argb_NoBlend(uint8_t* dest, const uint8_t* src, const uint32_t* palette,
                                       int32_t width, const uint8_t* clip, const uint8_t* srcAlpha) {
  // Alpha is the fourth byte of the pixel, so the step is fixed at 4 and no alpha row is passed.
  KTW_PALETTE_ROW(kAlphaInPixel, 3, false, false, 4, nullptr, 0, srcAlpha);
}
void CompositeRow_8bppRgb2Rgba_NoBlend(uint8_t* dest, const uint8_t* src, const uint32_t* palette,
                                       int32_t width, const uint8_t* clip, uint8_t* destAlpha,
                                       const uint8_t* srcAlpha) {
  // The pixel is three bytes of colour and the alpha is in its own row. A step of 4 would drift
  // off the pixels.
  KTW_PALETTE_ROW(kAlphaInRow, 3, false, false, 3, destAlpha, 0, srcAlpha);
}
void CompositeRow_8bppCmyk2Cmyk_NoBlend(uint8_t* dest, const uint8_t* src, const uint32_t* palette,
                                        int32_t width, const uint8_t* clip, const uint8_t* srcAlpha) {
  KTW_PALETTE_ROW(kAlphaNone, 4, false, false, 4, nullptr, 0, srcAlpha);
}
void CompositeRow_8bppCmyk2Cmyka_NoBlend(uint8_t* dest, const uint8_t* src, const uint32_t* palette,
                                         int32_t width, const uint8_t* clip, uint8_t* destAlpha,
                                         const uint8_t* srcAlpha) {
  // CMYK fills its four bytes with colour, so a destination alpha can only be in a separate row.
  KTW_PALETTE_ROW(kAlphaInRow, 4, false, false, 4, destAlpha, 0, srcAlpha);
}
void CompositeRow_1bppRgb2Rgb_NoBlend(uint8_t* dest, const uint8_t* src, const uint32_t* palette,
                                      int32_t width, int32_t srcLeft, int32_t destBpp, const uint8_t* clip) {
  KTW_PALETTE_ROW(kAlphaNone, 3, true, false, destBpp, nullptr, srcLeft, nullptr);
}
void CompositeRow_1bppRgb2Argb_NoBlend(uint8_t* dest, const uint8_t* src, const uint32_t* palette,
                                       int32_t width, int32_t srcLeft, const uint8_t* clip) {
  // srcLeft is a bit offset into src, so the row need not begin on a byte boundary.
  KTW_PALETTE_ROW(kAlphaInPixel, 3, true, false, 4, nullptr, srcLeft, nullptr);
}
void CompositeRow_1bppRgb2Rgba_NoBlend(uint8_t* dest, const uint8_t* src, const uint32_t* palette,
                                       int32_t width, int32_t srcLeft, const uint8_t* clip,
                                       uint8_t* destAlpha) {
  KTW_PALETTE_ROW(kAlphaInRow, 3, true, false, 3, destAlpha, srcLeft, nullptr);
}
void CompositeRow_1bppCmyk2Cmyk_NoBlend(uint8_t* dest, const uint8_t* src, const uint32_t* palette,
                                        int32_t width, int32_t srcLeft, const uint8_t* clip) {
  KTW_PALETTE_ROW(kAlphaNone, 4, true, false, 4, nullptr, srcLeft, nullptr);
}
void CompositeRow_1bppCmyk2Cmyka_NoBlend(uint8_t* dest, const uint8_t* src, const uint32_t* palette,
                                         int32_t width, int32_t srcLeft, const uint8_t* clip,
                                         uint8_t* destAlpha) {
  KTW_PALETTE_ROW(kAlphaInRow, 4, true, false, 4, destAlpha, srcLeft, nullptr);
}
#undef KTW_PALETTE_ROW

void CompositeRow_8bppRgb2Rgb_NoBlend_RgbByteOrder(uint8_t* dest, const uint8_t* src, const uint32_t* palette,
                                                   int32_t width, int32_t destBpp, const uint8_t* clip) {
  // Filled only when the caller has no palette. It is a local because PaletteRow is finished with
  // it before this function returns.
  uint32_t fallback[256];
  PaletteRow<kAlphaNone, 3, false, true>(dest, destBpp, nullptr, src, 0,
                                         ByteOrderPalette(palette, false, fallback), width, clip, nullptr);
}
void CompositeRow_8bppRgb2Argb_NoBlend_RgbByteOrder(uint8_t* dest, const uint8_t* src,
                                                    const uint32_t* palette, int32_t width,
                                                    const uint8_t* clip) {
  uint32_t fallback[256];
  PaletteRow<kAlphaInPixel, 3, false, true>(dest, 4, nullptr, src, 0,
                                            ByteOrderPalette(palette, false, fallback), width, clip, nullptr);
}
void CompositeRow_1bppRgb2Rgb_NoBlend_RgbByteOrder(uint8_t* dest, const uint8_t* src, const uint32_t* palette,
                                                   int32_t width, int32_t srcLeft, int32_t destBpp,
                                                   const uint8_t* clip) {
  // Two entries are enough only because true is passed for bits below. With false,
  // ByteOrderPalette would write 256.
  uint32_t fallback[2];
  PaletteRow<kAlphaNone, 3, true, true>(dest, destBpp, nullptr, src, srcLeft,
                                        ByteOrderPalette(palette, true, fallback), width, clip, nullptr);
}
void CompositeRow_1bppRgb2Argb_NoBlend_RgbByteOrder(uint8_t* dest, const uint8_t* src,
                                                    const uint32_t* palette, int32_t width, int32_t srcLeft,
                                                    const uint8_t* clip) {
  uint32_t fallback[2];
  PaletteRow<kAlphaInPixel, 3, true, true>(dest, 4, nullptr, src, srcLeft,
                                           ByteOrderPalette(palette, true, fallback), width, clip, nullptr);
}

void CompositeRow_ByteMask2Mask(uint8_t* dest, const uint8_t* mask, const CQV_MaskColor& color, int32_t width,
                                const uint8_t* clip) {
  // The final true selects the coverage union. The grey rows below use the same template with
  // false.
  MaskGreyRow<kAlphaNone, false>(dest, nullptr, mask, 0, color, width, clip, true);
}
void CompositeRow_ByteMask2Gray(uint8_t* dest, const uint8_t* mask, const CQV_MaskColor& color, int32_t width,
                                const uint8_t* clip) {
  MaskGreyRow<kAlphaNone, false>(dest, nullptr, mask, 0, color, width, clip, false);
}
void CompositeRow_ByteMask2Graya(uint8_t* dest, const uint8_t* mask, const CQV_MaskColor& color,
                                 int32_t width, const uint8_t* clip, uint8_t* destAlpha) {
  MaskGreyRow<kAlphaInRow, false>(dest, destAlpha, mask, 0, color, width, clip, false);
}
void CompositeRow_ByteMask2Argb(uint8_t* dest, const uint8_t* mask, const CQV_MaskColor& color, int32_t width,
                                int32_t blendType, const uint8_t* clip) {
  // For byte masks the wrappers differ in four things: where the alpha is, the channel count, the
  // byte order and the pixel step. These must agree with each other.
  MaskColourRow<kAlphaInPixel, 3, false, false>(dest, 4, nullptr, mask, 0, color, width, blendType, clip);
}
void CompositeRow_ByteMask2Rgb(uint8_t* dest, const uint8_t* mask, const CQV_MaskColor& color, int32_t width,
                               int32_t blendType, int32_t destBpp, const uint8_t* clip) {
  MaskColourRow<kAlphaNone, 3, false, false>(dest, destBpp, nullptr, mask, 0, color, width, blendType, clip);
}
void CompositeRow_ByteMask2Rgba(uint8_t* dest, const uint8_t* mask, const CQV_MaskColor& color, int32_t width,
                                int32_t blendType, const uint8_t* clip, uint8_t* destAlpha) {
  // Three channels with a 3-byte step, as the alpha is in destAlpha and not in the pixel.
  MaskColourRow<kAlphaInRow, 3, false, false>(dest, 3, destAlpha, mask, 0, color, width, blendType, clip);
}
void CompositeRow_ByteMask2Cmyk(uint8_t* dest, const uint8_t* mask, const CQV_MaskColor& color, int32_t width,
                                int32_t blendType, const uint8_t* clip) {
  MaskColourRow<kAlphaNone, 4, false, false>(dest, 4, nullptr, mask, 0, color, width, blendType, clip);
}
void CompositeRow_ByteMask2Cmyka(uint8_t* dest, const uint8_t* mask, const CQV_MaskColor& color,
                                 int32_t width, int32_t blendType, const uint8_t* clip, uint8_t* destAlpha) {
  MaskColourRow<kAlphaInRow, 4, false, false>(dest, 4, destAlpha, mask, 0, color, width, blendType, clip);
}
void CompositeRow_ByteMask2Argb_RgbByteOrder(uint8_t* dest, const uint8_t* mask, const CQV_MaskColor& color,
                                             int32_t width, int32_t blendType, const uint8_t* clip) {
  // The swap affects bytes 0 and 2 only; the alpha is still in byte 3.
  MaskColourRow<kAlphaInPixel, 3, false, true>(dest, 4, nullptr, mask, 0, color, width, blendType, clip);
}
void CompositeRow_ByteMask2Rgb_RgbByteOrder(uint8_t* dest, const uint8_t* mask, const CQV_MaskColor& color,
                                            int32_t width, int32_t blendType, int32_t destBpp,
                                            const uint8_t* clip) {
  MaskColourRow<kAlphaNone, 3, false, true>(dest, destBpp, nullptr, mask, 0, color, width, blendType, clip);
}

void CompositeRow_BitMask2Mask(uint8_t* dest, const uint8_t* mask, const CQV_MaskColor& color, int32_t width,
                               int32_t srcLeft, const uint8_t* clip) {
  // The bit forms match the byte forms above, apart from the true for Bits and the srcLeft that
  // goes with it.
  MaskGreyRow<kAlphaNone, true>(dest, nullptr, mask, srcLeft, color, width, clip, true);
}
void CompositeRow_BitMask2Gray(uint8_t* dest, const uint8_t* mask, const CQV_MaskColor& color, int32_t width,
                               int32_t srcLeft, const uint8_t* clip) {
  MaskGreyRow<kAlphaNone, true>(dest, nullptr, mask, srcLeft, color, width, clip, false);
}
void CompositeRow_BitMask2Graya(uint8_t* dest, const uint8_t* mask, const CQV_MaskColor& color, int32_t width,
                                int32_t srcLeft, const uint8_t* clip, uint8_t* destAlpha) {
  MaskGreyRow<kAlphaInRow, true>(dest, destAlpha, mask, srcLeft, color, width, clip, false);
}
void CompositeRow_BitMask2Argb(uint8_t* dest, const uint8_t* mask, const CQV_MaskColor& color, int32_t width,
                               int32_t srcLeft, int32_t blendType, const uint8_t* clip) {
  MaskColourRow<kAlphaInPixel, 3, true, false>(dest, 4, nullptr, mask, srcLeft, color, width, blendType,
                                               clip);
}
void CompositeRow_BitMask2Rgb(uint8_t* dest, const uint8_t* mask, const CQV_MaskColor& color, int32_t width,
                              int32_t srcLeft, int32_t blendType, int32_t destBpp, const uint8_t* clip) {
  MaskColourRow<kAlphaNone, 3, true, false>(dest, destBpp, nullptr, mask, srcLeft, color, width, blendType,
                                            clip);
}
void CompositeRow_BitMask2Rgba(uint8_t* dest, const uint8_t* mask, const CQV_MaskColor& color, int32_t width,
                               int32_t srcLeft, int32_t blendType, const uint8_t* clip, uint8_t* destAlpha) {
  // Uses the 3-channel template so that it never touches a fourth byte, which would belong to the
  // next pixel.
  MaskColourRow<kAlphaInRow, 3, true, false>(dest, 3, destAlpha, mask, srcLeft, color, width, blendType,
                                             clip);
}
void CompositeRow_BitMask2Cmyk(uint8_t* dest, const uint8_t* mask, const CQV_MaskColor& color, int32_t width,
                               int32_t srcLeft, int32_t blendType, const uint8_t* clip) {
  MaskColourRow<kAlphaNone, 4, true, false>(dest, 4, nullptr, mask, srcLeft, color, width, blendType, clip);
}
void CompositeRow_BitMask2Cmyka(uint8_t* dest, const uint8_t* mask, const CQV_MaskColor& color, int32_t width,
                                int32_t srcLeft, int32_t blendType, const uint8_t* clip, uint8_t* destAlpha) {
  // All four bytes are colour and x indexes the alpha row, as for byte masks.
  MaskColourRow<kAlphaInRow, 4, true, false>(dest, 4, destAlpha, mask, srcLeft, color, width, blendType,
                                             clip);
}
void CompositeRow_BitMask2Argb_RgbByteOrder(uint8_t* dest, const uint8_t* mask, const CQV_MaskColor& color,
                                            int32_t width, int32_t srcLeft, int32_t blendType,
                                            const uint8_t* clip) {
  MaskColourRow<kAlphaInPixel, 3, true, true>(dest, 4, nullptr, mask, srcLeft, color, width, blendType, clip);
}
void CompositeRow_BitMask2Rgb_RgbByteOrder(uint8_t* dest, const uint8_t* mask, const CQV_MaskColor& color,
                                           int32_t width, int32_t srcLeft, int32_t blendType, int32_t destBpp,
                                           const uint8_t* clip) {
  // destBpp may be 3 or 4; in the second case byte 3 keeps its old value.
  MaskColourRow<kAlphaNone, 3, true, true>(dest, destBpp, nullptr, mask, srcLeft, color, width, blendType,
                                           clip);
}
