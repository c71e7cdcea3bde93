// Composite rows whose source is a 1- or 8-bit palette image (read through a palette already in
// the destination's colour space) or a coverage mask painted in one colour. Palettes are one byte
// per entry for grey destinations and one colour word per entry otherwise (B in the low byte for
// RGB destinations; C in the top byte for CMYK destinations, written C, M, Y, K). Bit rows read
// bit (srcLeft + i), most significant first. The mask colour is (alpha, red, green, blue[, black]):
// grey destinations take the grey in red, CMYK destinations C, M, Y, K in red, green, blue, black.
#pragma once

#include <cstdint>

// A null palette leaves the row unchanged. Both clip and srcAlpha may be null; when both are, the
// source is opaque. When both are present they are multiplied.
void CompositeRow_8bppPal2Gray(uint8_t* dest, const uint8_t* src, const uint8_t* palette, int32_t width,
                               int32_t blendType, const uint8_t* clip, const uint8_t* srcAlpha);
// destAlpha holds one byte per pixel and must not be null, since it is read and updated wherever
// the source alpha is above zero.
void CompositeRow_8bppPal2Graya(uint8_t* dest, const uint8_t* src, const uint8_t* palette, int32_t width,
                                int32_t blendType, const uint8_t* clip, uint8_t* destAlpha,
                                const uint8_t* srcAlpha);
// width, srcLeft and blendType are neighbours of the same type, so check their order at the call.
// The palette needs two bytes, for a clear and a set bit.
void CompositeRow_1bppPal2Gray(uint8_t* dest, const uint8_t* src, const uint8_t* palette, int32_t width,
                               int32_t srcLeft, int32_t blendType, const uint8_t* clip);
void CompositeRow_1bppPal2Graya(uint8_t* dest, const uint8_t* src, const uint8_t* palette, int32_t width,
                                int32_t srcLeft, int32_t blendType, const uint8_t* clip, uint8_t* destAlpha);
// destBpp is only the step between pixels, and three bytes of each are written. These rows take no
// blend type and always place the palette colour as it is, weighted by alpha.
void CompositeRow_8bppRgb2Rgb_NoBlend(uint8_t* dest, const uint8_t* src, const uint32_t* palette,
                                      int32_t width, int32_t destBpp, const uint8_t* clip,
                                      const uint8_t* srcAlpha);
// There is no alpha row parameter because the destination alpha is byte 3 of each 4-byte pixel.
void CompositeRow_8bppRgb2Argb_NoBlend(uint8_t* dest, const uint8_t* src, const uint32_t* palette,
                                       int32_t width, const uint8_t* clip, const uint8_t* srcAlpha);
// Pixels are three bytes here, so 100 pixels take 300 bytes in dest and 100 in destAlpha.
void CompositeRow_8bppRgb2Rgba_NoBlend(uint8_t* dest, const uint8_t* src, const uint32_t* palette,
                                       int32_t width, const uint8_t* clip, uint8_t* destAlpha,
                                       const uint8_t* srcAlpha);
// The palette words must already be packed for CMYK. An RGB palette would be read in the wrong
// byte order without any error.
void CompositeRow_8bppCmyk2Cmyk_NoBlend(uint8_t* dest, const uint8_t* src, const uint32_t* palette,
                                        int32_t width, const uint8_t* clip, const uint8_t* srcAlpha);
void CompositeRow_8bppCmyk2Cmyka_NoBlend(uint8_t* dest, const uint8_t* src, const uint32_t* palette,
                                         int32_t width, const uint8_t* clip, uint8_t* destAlpha,
                                         const uint8_t* srcAlpha);
// src stays at the start of the row while srcLeft selects the first bit: with srcLeft 3 the first
// pixel is mask 0x10 of src[0].
void CompositeRow_1bppRgb2Rgb_NoBlend(uint8_t* dest, const uint8_t* src, const uint32_t* palette,
                                      int32_t width, int32_t srcLeft, int32_t destBpp, const uint8_t* clip);
void CompositeRow_1bppRgb2Argb_NoBlend(uint8_t* dest, const uint8_t* src, const uint32_t* palette,
                                       int32_t width, int32_t srcLeft, const uint8_t* clip);
// Shares the 3-byte layout and the separate alpha row of the 8-bit form, but takes no source
// alpha.
void CompositeRow_1bppRgb2Rgba_NoBlend(uint8_t* dest, const uint8_t* src, const uint32_t* palette,
                                       int32_t width, int32_t srcLeft, const uint8_t* clip,
                                       uint8_t* destAlpha);
void CompositeRow_1bppCmyk2Cmyk_NoBlend(uint8_t* dest, const uint8_t* src, const uint32_t* palette,
                                        int32_t width, int32_t srcLeft, const uint8_t* clip);
// A null palette returns without touching dest or destAlpha, as for the other palette rows without
// the RgbByteOrder suffix.
void CompositeRow_1bppCmyk2Cmyka_NoBlend(uint8_t* dest, const uint8_t* src, const uint32_t* palette,
                                         int32_t width, int32_t srcLeft, const uint8_t* clip,
                                         uint8_t* destAlpha);
// The destination has red in its first byte, but the palette words keep blue in the low byte. A
// null palette is accepted here and stands for a grey ramp, so index 0x80 paints grey 0x80.
void CompositeRow_8bppRgb2Rgb_NoBlend_RgbByteOrder(uint8_t* dest, const uint8_t* src, const uint32_t* palette,
                                                   int32_t width, int32_t destBpp, const uint8_t* clip);
void CompositeRow_8bppRgb2Argb_NoBlend_RgbByteOrder(uint8_t* dest, const uint8_t* src,
                                                    const uint32_t* palette, int32_t width,
                                                    const uint8_t* clip);
// With a null palette, clear bits paint black and set bits white. Clear bits are painted too,
// unlike those of a bit mask.
void CompositeRow_1bppRgb2Rgb_NoBlend_RgbByteOrder(uint8_t* dest, const uint8_t* src, const uint32_t* palette,
                                                   int32_t width, int32_t srcLeft, int32_t destBpp,
                                                   const uint8_t* clip);
// Alpha stays in byte 3; only red and blue change places.
void CompositeRow_1bppRgb2Argb_NoBlend_RgbByteOrder(uint8_t* dest, const uint8_t* src,
                                                    const uint32_t* palette, int32_t width, int32_t srcLeft,
                                                    const uint8_t* clip);

// Mask rows: mask bytes 0..255 (ByteMask) or bits (BitMask).
struct CQV_MaskColor {
  // Expected in 0..255. It multiplies the coverage of each pixel, and 0 leaves colour destinations
  // untouched. It comes first, so a brace list in red, green, blue order would fill the wrong
  // fields.
  int32_t alpha;
  // Like the other components, it is cut to its low byte when a row is painted.
  int32_t red;
  int32_t green;
  int32_t blue;
  // Read only by the CMYK rows. An initialiser list that stops at blue sets it to 0.
  int32_t black;
};

// Only the alpha of the colour counts. Mask, alpha and clip are multiplied and the result is
// merged into the coverage already in dest.
void CompositeRow_ByteMask2Mask(uint8_t* dest, const uint8_t* mask, const CQV_MaskColor& color, int32_t width,
                                const uint8_t* clip);
// There is no blend type for grey mask rows, so the grey is simply mixed in by its alpha.
void CompositeRow_ByteMask2Gray(uint8_t* dest, const uint8_t* mask, const CQV_MaskColor& color, int32_t width,
                                const uint8_t* clip);
void CompositeRow_ByteMask2Graya(uint8_t* dest, const uint8_t* mask, const CQV_MaskColor& color,
                                 int32_t width, const uint8_t* clip, uint8_t* destAlpha);
// blendType 0 paints the colour directly; other values first blend it with the backdrop pixel.
void CompositeRow_ByteMask2Argb(uint8_t* dest, const uint8_t* mask, const CQV_MaskColor& color, int32_t width,
                                int32_t blendType, const uint8_t* clip);
// Here blendType comes before destBpp, and the compiler cannot notice if the two are exchanged.
void CompositeRow_ByteMask2Rgb(uint8_t* dest, const uint8_t* mask, const CQV_MaskColor& color, int32_t width,
                               int32_t blendType, int32_t destBpp, const uint8_t* clip);
// As dest has no room for alpha in its 3-byte pixels, destAlpha must be supplied.
void CompositeRow_ByteMask2Rgba(uint8_t* dest, const uint8_t* mask, const CQV_MaskColor& color, int32_t width,
                                int32_t blendType, const uint8_t* clip, uint8_t* destAlpha);
void CompositeRow_ByteMask2Cmyk(uint8_t* dest, const uint8_t* mask, const CQV_MaskColor& color, int32_t width,
                                int32_t blendType, const uint8_t* clip);
// On destinations with alpha, a non-separable blend result replaces the source colour wherever the
// backdrop alpha is not zero.
void CompositeRow_ByteMask2Cmyka(uint8_t* dest, const uint8_t* mask, const CQV_MaskColor& color,
                                 int32_t width, int32_t blendType, const uint8_t* clip, uint8_t* destAlpha);
// The mask colour is given as usual, with red in red. The swap to the destination's byte order
// happens inside.
void CompositeRow_ByteMask2Argb_RgbByteOrder(uint8_t* dest, const uint8_t* mask, const CQV_MaskColor& color,
                                             int32_t width, int32_t blendType, const uint8_t* clip);
void CompositeRow_ByteMask2Rgb_RgbByteOrder(uint8_t* dest, const uint8_t* mask, const CQV_MaskColor& color,
                                            int32_t width, int32_t blendType, int32_t destBpp,
                                            const uint8_t* clip);

// A set bit counts as full coverage before alpha and clip are applied; a clear bit leaves the
// pixel alone. This holds for the bit mask rows below as well.
void CompositeRow_BitMask2Mask(uint8_t* dest, const uint8_t* mask, const CQV_MaskColor& color, int32_t width,
                               int32_t srcLeft, const uint8_t* clip);
void CompositeRow_BitMask2Gray(uint8_t* dest, const uint8_t* mask, const CQV_MaskColor& color, int32_t width,
                               int32_t srcLeft, const uint8_t* clip);
void CompositeRow_BitMask2Graya(uint8_t* dest, const uint8_t* mask, const CQV_MaskColor& color, int32_t width,
                                int32_t srcLeft, const uint8_t* clip, uint8_t* destAlpha);
// srcLeft comes directly before blendType here, and both are int32_t.
void CompositeRow_BitMask2Argb(uint8_t* dest, const uint8_t* mask, const CQV_MaskColor& color, int32_t width,
                               int32_t srcLeft, int32_t blendType, const uint8_t* clip);
void CompositeRow_BitMask2Rgb(uint8_t* dest, const uint8_t* mask, const CQV_MaskColor& color, int32_t width,
                              int32_t srcLeft, int32_t blendType, int32_t destBpp, const uint8_t* clip);
// 3-byte pixels with the alpha in a row (0x218): bit masks need their own form, since the
// four-byte CMYK-with-alpha form would write past the end of such a row.
void CompositeRow_BitMask2Rgba(uint8_t* dest, const uint8_t* mask, const CQV_MaskColor& color, int32_t width,
                               int32_t srcLeft, int32_t blendType, const uint8_t* clip, uint8_t* destAlpha);
// Steps four bytes per pixel, so it suits only destinations whose four bytes are C, M, Y, K.
void CompositeRow_BitMask2Cmyk(uint8_t* dest, const uint8_t* mask, const CQV_MaskColor& color, int32_t width,
                               int32_t srcLeft, int32_t blendType, const uint8_t* clip);
void CompositeRow_BitMask2Cmyka(uint8_t* dest, const uint8_t* mask, const CQV_MaskColor& color, int32_t width,
                                int32_t srcLeft, int32_t blendType, const uint8_t* clip, uint8_t* destAlpha);
void CompositeRow_BitMask2Argb_RgbByteOrder(uint8_t* dest, const uint8_t* mask, const CQV_MaskColor& color,
                                            int32_t width, int32_t srcLeft, int32_t blendType,
                                            const uint8_t* clip);
// Three int32_t values follow width, in the order srcLeft, blendType, destBpp.
void CompositeRow_BitMask2Rgb_RgbByteOrder(uint8_t* dest, const uint8_t* mask, const CQV_MaskColor& color,
                                           int32_t width, int32_t srcLeft, int32_t blendType, int32_t destBpp,
                                           const uint8_t* clip);
