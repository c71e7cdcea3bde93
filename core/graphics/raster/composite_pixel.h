// The per-pixel rules every composite row follows, kept in one place so that the RGB, CMYK,
// palette and mask rows cannot drift apart. Private to this folder.
#pragma once

#include <cstdint>

#include "core/graphics/blend.h"

// Where a row's alpha lives.
enum CQV_AlphaAt { kAlphaNone, kAlphaInPixel, kAlphaInRow };

// Backdrop alpha merged with source alpha a (rule of source-over).
inline uint32_t MergedAlpha(uint32_t backdrop, uint32_t a) {
  return backdrop + a - backdrop * a / 255;
}

// Coverage union of a mask byte with a.
inline uint8_t MaskUnion(uint32_t d, uint32_t a) {
  if (d == 0) return uint8_t(a);
  if (a == 0) return uint8_t(d);
  return uint8_t(d + a - d * a / 255);
}

// Blend of a source pixel over a backdrop pixel of n channels (3: B, G, R; 4: C, M, Y, K).
inline void BlendPixel(int32_t blendType, const uint8_t* s, const uint8_t* d, int32_t* out) {
  if (blendType >= kBlendNonSeparable) {
    BlendNonSeparable(blendType, s, d, out);
    return;
  }
  for (int32_t i = 0; i < 3; ++i) out[i] = BlendChannel(blendType, d[i], s[i]);
}

// CMYK blends in the additive space; non-separable ones through inverted RGB.
inline void BlendPixelCmyk(int32_t blendType, const uint8_t* s, const uint8_t* d, int32_t* out) {
  if (blendType >= kBlendNonSeparable) {
    BlendNonSeparableCmyk(blendType, s, d, out);
    return;
  }
  for (int32_t i = 0; i < 4; ++i) out[i] = 255 - BlendChannel(blendType, 255 - d[i], 255 - s[i]);
}

// Blend of grey g over grey backdrop d: non-separable modes keep the backdrop, but Luminosity
// takes the source.
inline int32_t BlendGrey(int32_t blendType, int32_t d, int32_t g) {
  if (blendType >= kBlendNonSeparable) return blendType == kBlendLuminosity ? g : d;
  return BlendChannel(blendType, d, g);
}

// One pixel of n colour channels with source alpha a > 0 onto a destination with alpha *alpha.
// blended holds the blend results when blending, else null.
inline void ComposeOverAlpha(uint8_t* d, const uint8_t* s, int32_t n, uint32_t a, uint8_t* alpha,
                             const int32_t* blended) {
  const uint32_t back = *alpha;
  if (back == 0) {
    for (int32_t i = 0; i < n; ++i) d[i] = s[i];
    *alpha = uint8_t(a);
    return;
  }
  const uint32_t merged = MergedAlpha(back, a);
  *alpha = uint8_t(merged);
  const uint32_t r = a * 255 / merged;
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t src = blended ? ((255 - back) * s[i] + back * uint32_t(blended[i])) / 255 : s[i];
    d[i] = uint8_t((d[i] * (255 - r) + src * r) / 255);
  }
}

// The same onto a destination without alpha.
inline void ComposeOverOpaque(uint8_t* d, const uint8_t* s, int32_t n, uint32_t a, const int32_t* blended) {
  if (blended) {
    for (int32_t i = 0; i < n; ++i) d[i] = uint8_t(((255 - a) * d[i] + a * uint32_t(blended[i])) / 255);
    return;
  }
  if (a == 255) {
    for (int32_t i = 0; i < n; ++i) d[i] = s[i];
    return;
  }
  for (int32_t i = 0; i < n; ++i) d[i] = uint8_t((d[i] * (255 - a) + s[i] * a) / 255);
}

// Source alpha of pixel x, with the clip applied (rule 1).
template <int SA>
inline uint32_t SourceAlpha(const uint8_t* s, const uint8_t* srcAlpha, const uint8_t* clip, int32_t x) {
  if constexpr (SA == kAlphaNone) return clip ? clip[x] : 255;
  const uint32_t alpha = SA == kAlphaInPixel ? s[3] : srcAlpha[x];
  return clip ? alpha * clip[x] / 255 : alpha;
}
