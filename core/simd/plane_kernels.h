// The row kernels of the grey, mask, palette and rectangle contexts, on planes of one byte a
// pixel. Each reads exactly width pixels of its inputs and writes exactly width pixels of its
// outputs (a scratch output may be written up to the next multiple of 16); the arithmetic is the
// scalar compositor's, byte for byte. Private to this folder; only called once the processor
// probe allowed the vector path.
#pragma once

#include <cstdint>

struct CQV_SimdColourRow;

// One grey row: over each pixel with coverage a = alpha x clip / 255 (a null plane counts as
// 255), the destination grey d moves toward the source grey g blended with d.
// - without destAlpha: d := lerp(d, B(d, g), a);
// - with it: the alpha becomes u(dA, a) and d := lerp(d, lerp(g, B(d, g), dA), 255 a / u(dA, a)),
//   which leaves a pixel with a = 0 as it is and paints g over dA = 0.
// blendType: -1 to 11, 14 to 24 (12 and 13 have no kernel); 21-23 keep the backdrop grey and 24
// takes the source's, as the scalar rows do on grey.
struct CQV_SimdGreyRow {
  const uint8_t* grey;  // null: constantGrey everywhere
  uint8_t constantGrey;
  const uint8_t* alpha;
  const uint8_t* clip;
  uint8_t* dest;
  uint8_t* destAlpha;
  int32_t blendType;
  int32_t width;
};
void ComposeSimdGreyRow(const CQV_SimdGreyRow& row);
bool SimdGreyKernelFor(int32_t blendType);
// Whether a pixel of full coverage without destination alpha takes the source grey as it is.
bool SimdGreyTakesSource(int32_t blendType);

// out[i] := table[src[i]] over width bytes; table has 256 entries. With wide, the whole steps of
// 32 go to the 256-bit form (SimdWideKernelsAvailable).
void SimdLookUpBytes(uint8_t* out, const uint8_t* src, const uint8_t* table, int32_t width, bool wide);
// The whole steps of 32 bytes; returns the bytes done.
int32_t SimdLookUpBytesWide(uint8_t* out, const uint8_t* src, const uint8_t* table, int32_t width);

// dest := u(dest, alpha x clip / 255) over width mask bytes; null planes count as 255.
void UniteSimdMaskRow(uint8_t* dest, const uint8_t* alpha, const uint8_t* clip, int32_t width);

// The coverage of a mask row painted at maskAlpha: byte masks maskAlpha x m / 255 (srcLeft -1),
// bit masks (srcLeft >= 0, bit srcLeft + i, most significant first) maskAlpha where the bit is
// set; then times clip / 255. out has room for width rounded up to 16.
void SimdMaskCoverage(uint8_t* out, const uint8_t* mask, int32_t srcLeft, int32_t maskAlpha,
                      const uint8_t* clip, int32_t width);

// floor((30 R + 59 G + 11 B) / 100) of pixels B, G, R(, X) bpp bytes apart (3 or 4), and for
// 4-byte pixels their fourth bytes into alpha unless it is null. Both have room for width
// rounded up to 16.
void SimdGreyOfPixels(uint8_t* out, uint8_t* alpha, const uint8_t* src, int32_t bpp, int32_t width);
// The fourth bytes of 4-byte pixels.
void SimdFourthBytes(uint8_t* out, const uint8_t* src, int32_t width);
// The fourth byte of every 4-byte pixel set to 255.
void SimdSetFourthBytes(uint8_t* dest, int32_t width);

// A translucent fill: colour B, G, R at alpha over the row's destination pixels (row.src holds
// the colour and row.clip the alpha for every pixel, for the steps over a backdrop that is not
// opaque). Only for destinations whose alpha, if any, is in the pixel.
bool SimdFillRowFits(const CQV_SimdColourRow& row);
void ComposeSimdFillRow(const CQV_SimdColourRow& row, const uint8_t colour[3], int32_t alpha);
// The whole 16-pixel steps of a 4-byte fill on 256-bit vectors (SimdWideKernelsAvailable);
// returns the pixels done.
int32_t ComposeSimdFillRowWide(const CQV_SimdColourRow& row, const uint8_t colour[3], int32_t alpha);
