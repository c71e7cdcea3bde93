// Composite rows with RGB, grey or ARGB sources onto RGB, ARGB, grey and mask destinations. Each
// rewrites one destination row in place from one source row of the same width and a few side
// rows: clip coverage (null: full), and separate alpha rows where a format keeps its alpha
// outside the pixel (null for 0x220, whose alpha is the fourth byte). Colour pixels are B, G, R(,
// A) in memory; the _RgbByteOrder forms write R, G, B(, A) destinations from the same sources.
// Rows never fail and a width below 1 does nothing.
#pragma once

#include <cstdint>

// Passed by pointer throughout, so the declaration is enough here. A null transform makes the grey
// rows fall back on the built-in RGB to grey reduction.
struct CCodec_IccTransform;

// The two alpha pointers are independent. Each one given means 3-byte pixels with alpha beside
// them on that side; each one null means 4-byte pixels with alpha in the last byte.
void CompositeRow_Argb2Argb(uint8_t* dest, const uint8_t* src, int32_t width, int32_t blendType,
                            const uint8_t* clip, uint8_t* destAlpha, const uint8_t* srcAlpha);
// srcBpp is just the step from pixel to pixel: the source counts as opaque, and the fourth byte of
// a 4-byte pixel is ignored. destAlpha chooses the destination layout as in
// CompositeRow_Argb2Argb.
void CompositeRow_Rgb2Argb_Blend_NoClip(uint8_t* dest, const uint8_t* src, int32_t width, int32_t blendType,
                                        int32_t srcBpp, uint8_t* destAlpha);
void CompositeRow_Rgb2Argb_Blend_Clip(uint8_t* dest, const uint8_t* src, int32_t width, int32_t blendType,
                                      int32_t srcBpp, const uint8_t* clip, uint8_t* destAlpha);
void CompositeRow_Rgb2Argb_NoBlend_Clip(uint8_t* dest, const uint8_t* src, int32_t width, int32_t srcBpp,
                                        const uint8_t* clip, uint8_t* destAlpha);
// Overwrites the row: colours are copied and the destination alpha becomes 255, whether it lies in
// destAlpha or in the pixel.
void CompositeRow_Rgb2Argb_NoBlend_NoClip(uint8_t* dest, const uint8_t* src, int32_t width, int32_t srcBpp,
                                          uint8_t* destAlpha);
// destBpp may be 3 or 4. The destination has no alpha, so a fourth byte is stepped over and not
// written.
void CompositeRow_Argb2Rgb_Blend(uint8_t* dest, const uint8_t* src, int32_t width, int32_t blendType,
                                 int32_t destBpp, const uint8_t* clip, const uint8_t* srcAlpha);
void CompositeRow_Argb2Rgb_NoBlend(uint8_t* dest, const uint8_t* src, int32_t width, int32_t destBpp,
                                   const uint8_t* clip, const uint8_t* srcAlpha);
// In the blending Rgb2Rgb forms destBpp comes before srcBpp.
void CompositeRow_Rgb2Rgb_Blend_NoClip(uint8_t* dest, const uint8_t* src, int32_t width, int32_t blendType,
                                       int32_t destBpp, int32_t srcBpp);
void CompositeRow_Rgb2Rgb_Blend_Clip(uint8_t* dest, const uint8_t* src, int32_t width, int32_t blendType,
                                     int32_t destBpp, int32_t srcBpp, const uint8_t* clip);
void CompositeRow_Rgb2Rgb_NoBlend_Clip(uint8_t* dest, const uint8_t* src, int32_t width, int32_t destBpp,
                                       int32_t srcBpp, const uint8_t* clip);
// Takes srcBpp before destBpp, the reverse of the clipped form above. Both are int32_t, so the
// compiler will not notice arguments in the wrong order.
void CompositeRow_Rgb2Rgb_NoBlend_NoClip(uint8_t* dest, const uint8_t* src, int32_t width, int32_t srcBpp,
                                         int32_t destBpp);

// Grey values go to dest and their alpha to destAlpha, which is required here because a grey pixel
// has no alpha byte of its own. srcAlpha may be null for 4-byte sources.
void CompositeRow_Argb2Graya(uint8_t* dest, const uint8_t* src, int32_t width, int32_t blendType,
                             const uint8_t* clip, const uint8_t* srcAlpha, uint8_t* destAlpha,
                             CCodec_IccTransform* transform);
void CompositeRow_Argb2Gray(uint8_t* dest, const uint8_t* src, int32_t width, int32_t blendType,
                            const uint8_t* clip, const uint8_t* srcAlpha, CCodec_IccTransform* transform);
// srcBpp stands before width in the two Rgb2Gray forms, unlike in the colour rows.
void CompositeRow_Rgb2Graya(uint8_t* dest, const uint8_t* src, int32_t srcBpp, int32_t width,
                            int32_t blendType, const uint8_t* clip, uint8_t* destAlpha,
                            CCodec_IccTransform* transform);
void CompositeRow_Rgb2Gray(uint8_t* dest, const uint8_t* src, int32_t srcBpp, int32_t width,
                           int32_t blendType, const uint8_t* clip, CCodec_IccTransform* transform);

// Reads 4-byte pixels and uses their last byte alone.
void CompositeRow_Argb2Mask(uint8_t* dest, const uint8_t* src, int32_t width, const uint8_t* clip);
// The second argument is the alpha row itself, one byte per pixel, not the colour pixels.
void CompositeRow_Rgba2Mask(uint8_t* dest, const uint8_t* srcAlpha, int32_t width, const uint8_t* clip);
// src is ignored. Without a clip the mask row is set to 255.
void CompositeRow_Rgb2Mask(uint8_t* dest, const uint8_t* src, int32_t width, const uint8_t* clip);
// For sources whose alpha, if any, is in a row: forwards to CompositeRow_Rgba2Mask when srcAlpha
// is given and to CompositeRow_Rgb2Mask otherwise.
void CompositeRow_AlphaRow2Mask(uint8_t* dest, const uint8_t* src, int32_t width, const uint8_t* clip,
                                const uint8_t* srcAlpha);

// The forms from here on take no alpha rows: an ARGB source or destination always has 4-byte
// pixels with alpha last, and the swap concerns the first three bytes.
void CompositeRow_Argb2Argb_RgbByteOrder(uint8_t* dest, const uint8_t* src, int32_t width, int32_t blendType,
                                         const uint8_t* clip);
void CompositeRow_Rgb2Argb_Blend_NoClip_RgbByteOrder(uint8_t* dest, const uint8_t* src, int32_t width,
                                                     int32_t blendType, int32_t srcBpp);
void CompositeRow_Rgb2Argb_Blend_Clip_RgbByteOrder(uint8_t* dest, const uint8_t* src, int32_t width,
                                                   int32_t blendType, int32_t srcBpp, const uint8_t* clip);
void CompositeRow_Rgb2Argb_NoBlend_Clip_RgbByteOrder(uint8_t* dest, const uint8_t* src, int32_t width,
                                                     int32_t srcBpp, const uint8_t* clip);
void CompositeRow_Rgb2Argb_NoBlend_NoClip_RgbByteOrder(uint8_t* dest, const uint8_t* src, int32_t width,
                                                       int32_t srcBpp);
void CompositeRow_Argb2Rgb_Blend_RgbByteOrder(uint8_t* dest, const uint8_t* src, int32_t width,
                                              int32_t blendType, int32_t destBpp, const uint8_t* clip);
void CompositeRow_Argb2Rgb_NoBlend_RgbByteOrder(uint8_t* dest, const uint8_t* src, int32_t width,
                                                int32_t destBpp, const uint8_t* clip);
void CompositeRow_Rgb2Rgb_Blend_NoClip_RgbByteOrder(uint8_t* dest, const uint8_t* src, int32_t width,
                                                    int32_t blendType, int32_t destBpp, int32_t srcBpp);
void CompositeRow_Rgb2Rgb_Blend_Clip_RgbByteOrder(uint8_t* dest, const uint8_t* src, int32_t width,
                                                  int32_t blendType, int32_t destBpp, int32_t srcBpp,
                                                  const uint8_t* clip);
void CompositeRow_Rgb2Rgb_NoBlend_Clip_RgbByteOrder(uint8_t* dest, const uint8_t* src, int32_t width,
                                                    int32_t destBpp, int32_t srcBpp, const uint8_t* clip);
// Again srcBpp before destBpp, while the clipped form just above has them the other way round.
void CompositeRow_Rgb2Rgb_NoBlend_NoClip_RgbByteOrder(uint8_t* dest, const uint8_t* src, int32_t width,
                                                      int32_t srcBpp, int32_t destBpp);
