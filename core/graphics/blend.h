// The blend modes of the whole engine (numbers of blend_type) and their 8-bit integer arithmetic.
// Every composite row blends through these two functions so that all formats agree.
#pragma once

#include <cstdint>

enum : int32_t {
  kBlendNormal = 0,
  kBlendMultiply = 1,
  kBlendScreen = 2,
  kBlendOverlay = 3,
  kBlendDarken = 4,
  kBlendLighten = 5,
  kBlendColorDodge = 6,
  kBlendColorBurn = 7,
  kBlendHardLight = 8,
  kBlendSoftLight = 9,
  kBlendDifference = 10,
  kBlendExclusion = 11,
  // The ISO 32000-2 forms, which differ from 6 and 7 at a black or white backdrop.
  kBlendColorDodge2 = 12,
  kBlendColorBurn2 = 13,
  kBlendNonSeparable = 21,
  kBlendHue = 21,
  kBlendSaturation = 22,
  kBlendColor = 23,
  kBlendLuminosity = 24,
};

// Rounded values of the soft-light function D(x) (ISO 32000 11.3.5.2) times 255.
extern const uint8_t kSoftLightTable[256];

// Separable blend of one channel: backdrop b, source s.
int32_t BlendChannel(int32_t blendType, int32_t b, int32_t s);

// Non-separable blend (21..24) of one pixel; both pixels are B, G, R bytes and so are results.
void BlendNonSeparable(int32_t blendType, const uint8_t* src, const uint8_t* back, int32_t results[3]);
// The same for C, M, Y, K pixels: blended as inverted RGB, K from the backdrop (Luminosity: the
// source).
void BlendNonSeparableCmyk(int32_t blendType, const uint8_t* src, const uint8_t* back, int32_t results[4]);

// ISO 32000 11.3.5.3 on red, green, blue components, in integer form.
struct CQV_BlendColor {
  int32_t red;
  int32_t green;
  int32_t blue;
};
int32_t Lum(CQV_BlendColor c);
int32_t Sat(CQV_BlendColor c);
CQV_BlendColor ClipColor(CQV_BlendColor c);
CQV_BlendColor SetLum(CQV_BlendColor c, int32_t l);
CQV_BlendColor SetSat(CQV_BlendColor c, int32_t s);
