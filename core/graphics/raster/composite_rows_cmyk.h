// Composite rows between colour spaces: CMYK sources onto RGB destinations through the engine's
// device conversion (the source is converted into the compositor's cache row, then the plain RGB
// row runs), CMYK onto CMYK, and ink-channel sources (each byte an ink amount, 0 no ink). CMYK
// pixels are C, M, Y, K; their alpha lives in a separate row.
#pragma once

#include <cstdint>

// The grey rows at the end of the CMYK group take the transform by pointer, so a forward
// declaration is enough and includers need not pull in the codec header.
struct CCodec_IccTransform;

// CMYK to B, G, R of the cache row (3 bytes per pixel).
void ConvertCmykRowToBgr(uint8_t* cache, const uint8_t* src, int32_t width);

// The caller owns the cache and must size it for the converted row, three bytes per pixel: a width
// of 100 needs at least 300 bytes. Whatever the cache held before is overwritten by the
// conversion.
void CompositeRow_Cmyka2Argb(uint8_t* dest, const uint8_t* src, int32_t width, int32_t blendType,
                             const uint8_t* clip, uint8_t* destAlpha, const uint8_t* srcAlpha,
                             uint8_t* cache);
// An opaque source has no alpha row to pass, so destAlpha is followed directly by the cache.
void CompositeRow_Cmyk2Argb_Blend(uint8_t* dest, const uint8_t* src, int32_t width, int32_t blendType,
                                  const uint8_t* clip, uint8_t* destAlpha, uint8_t* cache);
// The destination has no alpha here, and destBpp gives the bytes per pixel. It sits next to
// blendType and both are int32_t, so swapped arguments compile without complaint.
void CompositeRow_Cmyka2Rgb_Blend(uint8_t* dest, const uint8_t* src, int32_t width, int32_t blendType,
                                  int32_t destBpp, const uint8_t* clip, const uint8_t* srcAlpha,
                                  uint8_t* cache);
void CompositeRow_Cmyk2Rgb_Blend(uint8_t* dest, const uint8_t* src, int32_t width, int32_t blendType,
                                 int32_t destBpp, const uint8_t* clip, uint8_t* cache);
// The blend mode cannot be passed to the _NoBlend forms, so a caller with a blend type has to pick
// the _Blend form before starting the row.
void CompositeRow_Cmyk2Argb_NoBlend(uint8_t* dest, const uint8_t* src, int32_t width, const uint8_t* clip,
                                    uint8_t* destAlpha, uint8_t* cache);
void CompositeRow_Cmyka2Rgb_NoBlend(uint8_t* dest, const uint8_t* src, int32_t width, int32_t destBpp,
                                    const uint8_t* clip, const uint8_t* srcAlpha, uint8_t* cache);
// Here destBpp comes straight after width, because no blend type stands between them.
void CompositeRow_Cmyk2Rgb_NoBlend(uint8_t* dest, const uint8_t* src, int32_t width, int32_t destBpp,
                                   const uint8_t* clip, uint8_t* cache);

// Source and destination share a colour space, so no cache is needed and both rows use four bytes
// per pixel: 100 pixels span 400 bytes on each side.
void CompositeRow_Cmyka2Cmyka(uint8_t* dest, const uint8_t* src, int32_t width, int32_t blendType,
                              const uint8_t* clip, uint8_t* destAlpha, const uint8_t* srcAlpha);
// A _NoClip form has no way to receive a clip row, so a caller holding one must choose the
// matching _Clip form.
void CompositeRow_Cmyk2Cmyka_Blend_NoClip(uint8_t* dest, const uint8_t* src, int32_t width, int32_t blendType,
                                          uint8_t* destAlpha);
void CompositeRow_Cmyk2Cmyka_Blend_Clip(uint8_t* dest, const uint8_t* src, int32_t width, int32_t blendType,
                                        const uint8_t* clip, uint8_t* destAlpha);
void CompositeRow_Cmyk2Cmyka_NoBlend_NoClip(uint8_t* dest, const uint8_t* src, int32_t width,
                                            uint8_t* destAlpha);
void CompositeRow_Cmyk2Cmyka_NoBlend_Clip(uint8_t* dest, const uint8_t* src, int32_t width,
                                          const uint8_t* clip, uint8_t* destAlpha);
// With a source alpha row there is one form for clipped and unclipped rows, instead of a _Clip and
// _NoClip pair.
void CompositeRow_Cmyka2Cmyk_Blend(uint8_t* dest, const uint8_t* src, int32_t width, int32_t blendType,
                                   const uint8_t* clip, const uint8_t* srcAlpha);
void CompositeRow_Cmyka2Cmyk_NoBlend(uint8_t* dest, const uint8_t* src, int32_t width, const uint8_t* clip,
                                     const uint8_t* srcAlpha);
void CompositeRow_Cmyk2Cmyk_Blend_NoClip(uint8_t* dest, const uint8_t* src, int32_t width, int32_t blendType);
void CompositeRow_Cmyk2Cmyk_Blend_Clip(uint8_t* dest, const uint8_t* src, int32_t width, int32_t blendType,
                                       const uint8_t* clip);
// No alpha, clip or blend type enters here, so nothing in the arguments can weaken the source
// colour.
void CompositeRow_Cmyk2Cmyk_NoBlend_NoClip(uint8_t* dest, const uint8_t* src, int32_t width);
void CompositeRow_Cmyk2Cmyk_NoBlend_Clip(uint8_t* dest, const uint8_t* src, int32_t width,
                                         const uint8_t* clip);

// Grey destinations from CMYK sources (grey of the device conversion, or the transform's).
void CompositeRow_Cmyka2Graya(uint8_t* dest, const uint8_t* src, int32_t width, int32_t blendType,
                              const uint8_t* clip, uint8_t* destAlpha, const uint8_t* srcAlpha,
                              CCodec_IccTransform* transform);
// Unlike the form above, this one takes no destination alpha. The optional-looking rows clip and
// srcAlpha have the same type, so only their position tells them apart.
void CompositeRow_Cmyk2Gray(uint8_t* dest, const uint8_t* src, int32_t width, int32_t blendType,
                            const uint8_t* clip, const uint8_t* srcAlpha, CCodec_IccTransform* transform);

// Ink-channel rows: bpp channels per pixel; blend types 21 and above leave the row unchanged.
void CompositeRow_Inka2Inka(uint8_t* dest, const uint8_t* src, int32_t width, int32_t bpp, int32_t blendType,
                            const uint8_t* clip, uint8_t* destAlpha, const uint8_t* srcAlpha);
// The order is bpp, then blendType. The Ink2Ink blend forms below take these two the other way
// round, and a mix-up still compiles.
void CompositeRow_Ink2Inka_Blend_NoClip(uint8_t* dest, const uint8_t* src, int32_t width, int32_t bpp,
                                        int32_t blendType, uint8_t* destAlpha);
void CompositeRow_Ink2Inka_Blend_Clip(uint8_t* dest, const uint8_t* src, int32_t width, int32_t bpp,
                                      int32_t blendType, const uint8_t* clip, uint8_t* destAlpha);
void CompositeRow_Ink2Inka_NoBlend_Clip(uint8_t* dest, const uint8_t* src, int32_t width, int32_t bpp,
                                        const uint8_t* clip, uint8_t* destAlpha);
// Here blendType comes before bpp, the reverse of the Ink2Inka forms above.
void CompositeRow_Ink2Ink_Blend_NoClip(uint8_t* dest, const uint8_t* src, int32_t width, int32_t blendType,
                                       int32_t bpp);
void CompositeRow_Ink2Ink_Blend_Clip(uint8_t* dest, const uint8_t* src, int32_t width, int32_t blendType,
                                     int32_t bpp, const uint8_t* clip);
void CompositeRow_Ink2Ink_NoBlend_Clip(uint8_t* dest, const uint8_t* src, int32_t width, int32_t bpp,
                                       const uint8_t* clip);
// The row spans width * bpp bytes, so 100 pixels of 4 channels take 400 bytes.
void CompositeRow_Ink2Ink_NoBlend_NoClip(uint8_t* dest, const uint8_t* src, int32_t width, int32_t bpp);
