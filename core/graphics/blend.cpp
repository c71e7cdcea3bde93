/*
 * Computes blended colour values in integer arithmetic, with no alpha weighting and no state.
 * BlendChannel works on one channel at a time, while BlendNonSeparable treats a pixel as a whole
 * by moving saturation and luminosity between source and backdrop with SetSat and SetLum. The CMYK
 * variant inverts its inputs, runs the RGB version and inverts back. Channel inputs are expected
 * in 0..255.
 */
#include "core/graphics/blend.h"

// Entries 0..63 are truncated and 16 and 49 nudged up, as the engine has always drawn them.
const uint8_t kSoftLightTable[256] = {
    0,   3,   7,   11,  15,  18,  22,  25,  29,  32,  35,  38,  41,  44,  47,  50,  53,  55,  58,  60,
    63,  65,  67,  70,  72,  74,  76,  78,  80,  82,  84,  86,  87,  89,  91,  92,  94,  96,  97,  99,
    100, 101, 103, 104, 105, 107, 108, 109, 110, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122,
    123, 124, 125, 126, 128, 129, 130, 131, 132, 133, 134, 135, 135, 136, 137, 138, 139, 140, 141, 142,
    143, 144, 145, 145, 146, 147, 148, 149, 150, 151, 151, 152, 153, 154, 155, 156, 156, 157, 158, 159,
    160, 160, 161, 162, 163, 164, 164, 165, 166, 167, 167, 168, 169, 170, 170, 171, 172, 173, 173, 174,
    175, 176, 176, 177, 178, 179, 179, 180, 181, 181, 182, 183, 183, 184, 185, 186, 186, 187, 188, 188,
    189, 190, 190, 191, 192, 192, 193, 194, 194, 195, 196, 196, 197, 198, 198, 199, 199, 200, 201, 201,
    202, 203, 203, 204, 204, 205, 206, 206, 207, 208, 208, 209, 209, 210, 211, 211, 212, 212, 213, 214,
    214, 215, 215, 216, 217, 217, 218, 218, 219, 220, 220, 221, 221, 222, 222, 223, 224, 224, 225, 225,
    226, 226, 227, 228, 228, 229, 229, 230, 230, 231, 231, 232, 233, 233, 234, 234, 235, 235, 236, 236,
    237, 237, 238, 238, 239, 240, 240, 241, 241, 242, 242, 243, 243, 244, 244, 245, 245, 246, 246, 247,
    247, 248, 248, 249, 249, 250, 250, 251, 251, 252, 252, 253, 253, 254, 254, 255,
};

// Types without a case here, kBlendNormal and the non-separable numbers among them, return the
// source unchanged.
int32_t BlendChannel(int32_t blendType, int32_t b, int32_t s) {
  switch (blendType) {
    case kBlendMultiply:
      return s * b / 255;
    case kBlendScreen:
      return s + b - s * b / 255;
    case kBlendOverlay:
      // Overlay is hard light with the roles swapped, so the backdrop picks the branch: b = 64, s
      // = 200 gives 200 * 64 * 2 / 255 = 100.
      return BlendChannel(kBlendHardLight, s, b);
    case kBlendDarken:
      return s < b ? s : b;
    case kBlendLighten:
      return s > b ? s : b;
    case kBlendColorDodge: {
      // Keeps the divisor above zero. The result is 255 even on a black backdrop, where
      // kBlendColorDodge2 gives 0 because it tests b first.
      if (s == 255) return 255;
      const int32_t v = b * 255 / (255 - s);
      return v > 255 ? 255 : v;
    }
    case kBlendColorBurn: {
      // Keeps the divisor above zero. A white backdrop also turns to 0 here, while
      // kBlendColorBurn2 leaves it at 255.
      if (s == 0) return 0;
      const int32_t v = (255 - b) * 255 / s;
      return 255 - (v > 255 ? 255 : v);
    }
    case kBlendHardLight:
      if (s < 128) return (b * s * 2) / 255;
      // For s in 128..255 the new source 2 * s - 255 runs from 1 to 255, so it stays a valid
      // channel value.
      return BlendChannel(kBlendScreen, b, 2 * s - 255);
    case kBlendSoftLight:
      // Darkens most in the midtones: b = 100, s = 64 gives 127 * 155 * 100 / 255 = 7719, then
      // 7719 / 255 = 30, so 70.
      if (s < 128) return b - ((255 - 2 * s) * (255 - b) * b / 255) / 255;
      return b + (kSoftLightTable[b] - b) * (2 * s - 255) / 255;
    case kBlendDifference:
      return b >= s ? b - s : s - b;
    case kBlendExclusion:
      return s + (b - (2 * b * s) / 255);
    case kBlendColorDodge2:
      if (b == 0) return 0;
      // Also catches s == 255, so the division below cannot meet a zero divisor.
      if (b >= 255 - s) return 255;
      return b * 255 / (255 - s);
    case kBlendColorBurn2:
      if (b == 255) return 255;
      // Also catches s == 0, as b is below 255 here. Past this line b = 200, s = 100 gives 255 -
      // 14025 / 100 = 115.
      if (255 - b >= s) return 0;
      return 255 + ((b - 255) * 255) / s;
    default:
      return s;
  }
}

int32_t Lum(CQV_BlendColor c) {
  return (c.red * 30 + c.green * 59 + c.blue * 11) / 100;
}

int32_t Sat(CQV_BlendColor c) {
  int32_t max = c.red, min = c.red;
  if (c.green > max) max = c.green;
  if (c.blue > max) max = c.blue;
  if (c.green < min) min = c.green;
  if (c.blue < min) min = c.blue;
  return max - min;
}

// Pulls the components towards the luminosity until the outlying one reaches 0 or 255. For example
// {300, 100, 100} has l = 160 and becomes {255, 120, 120}. SetLum shifts all components equally,
// so with 8-bit input their spread stays within 255 and at most one of the two branches runs.
CQV_BlendColor ClipColor(CQV_BlendColor c) {
  const int32_t l = Lum(c);
  int32_t n = c.red, x = c.red;
  if (c.green < n) n = c.green;
  if (c.blue < n) n = c.blue;
  if (c.green > x) x = c.green;
  if (c.blue > x) x = c.blue;
  if (n < 0) {
    c.red = l + (c.red - l) * l / (l - n);
    c.green = l + (c.green - l) * l / (l - n);
    c.blue = l + (c.blue - l) * l / (l - n);
  }
  if (x > 255) {
    c.red = l + (c.red - l) * (255 - l) / (x - l);
    c.green = l + (c.green - l) * (255 - l) / (x - l);
    c.blue = l + (c.blue - l) * (255 - l) / (x - l);
  }
  return c;
}

CQV_BlendColor SetLum(CQV_BlendColor c, int32_t l) {
  const int32_t d = l - Lum(c);
  c.red += d;
  c.green += d;
  c.blue += d;
  return ClipColor(c);
}

CQV_BlendColor SetSat(CQV_BlendColor c, int32_t s) {
  int32_t* comp[3] = {&c.red, &c.green, &c.blue};
  int32_t maxIndex = 0, minIndex = 0;
  for (int32_t i = 1; i < 3; ++i) {
    if (*comp[i] > *comp[maxIndex]) maxIndex = i;
    if (*comp[i] < *comp[minIndex]) minIndex = i;
  }
  const int32_t max = *comp[maxIndex], min = *comp[minIndex];
  // A grey has no hue to stretch, and max - min would be a zero divisor below.
  if (max == min) return CQV_BlendColor{0, 0, 0};
  // The three indices add up to 3, so this is the one left over. It relies on the test above: with
  // max and min different, their indices differ too.
  const int32_t midIndex = 3 - maxIndex - minIndex;
  *comp[midIndex] = (*comp[midIndex] - min) * s / (max - min);
  *comp[maxIndex] = s;
  *comp[minIndex] = 0;
  return c;
}

void BlendNonSeparable(int32_t blendType, const uint8_t* src, const uint8_t* back, int32_t results[3]) {
  const CQV_BlendColor s{src[2], src[1], src[0]};
  const CQV_BlendColor b{back[2], back[1], back[0]};
  CQV_BlendColor r;
  switch (blendType) {
    case kBlendHue:
      // SetSat has to run first, because it moves the minimum to 0 and so changes the luminosity
      // that SetLum then sets.
      r = SetLum(SetSat(s, Sat(b)), Lum(b));
      break;
    case kBlendSaturation:
      r = SetLum(SetSat(b, Sat(s)), Lum(b));
      break;
    case kBlendColor:
      r = SetLum(s, Lum(b));
      break;
    case kBlendLuminosity:
      r = SetLum(b, Lum(s));
      break;
    default:
      r = s;
      break;
  }
  results[0] = r.blue;
  results[1] = r.green;
  results[2] = r.red;
}

void BlendNonSeparableCmyk(int32_t blendType, const uint8_t* src, const uint8_t* back, int32_t results[4]) {
  // Inverted C, M, Y read as R, G, B, i.e. the B, G, R byte order is Y, M, C.
  const uint8_t s[3] = {uint8_t(255 - src[2]), uint8_t(255 - src[1]), uint8_t(255 - src[0])};
  const uint8_t b[3] = {uint8_t(255 - back[2]), uint8_t(255 - back[1]), uint8_t(255 - back[0])};
  int32_t rgb[3];
  BlendNonSeparable(blendType, s, b, rgb);
  // The results come back in B, G, R order, so rgb[2] is the inverted C and the order turns round
  // again here.
  results[0] = 255 - rgb[2];
  results[1] = 255 - rgb[1];
  results[2] = 255 - rgb[0];
  results[3] = blendType == kBlendLuminosity ? src[3] : back[3];
}
