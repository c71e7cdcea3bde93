// The vector loops of the PNG Paeth filter, written once for the instruction sets that share
// them: a Lanes policy supplies the absolute value and the select of 16-bit lanes (SSE2 spells
// them out, SSE4.1 has single instructions). One pixel of 3, 4, 6 or 8 bytes is one step, in
// 16-bit lanes; the lanes past the pixel carry bytes of the next one and are never kept. Each
// step loads and stores a whole 4 or 8 bytes, the bytes past the pixel being rewritten by the
// next step; the last pixels, where a load would pass the row, take the scalar formula.
//
// Everything here has internal linkage: each file that includes it gets its own copy, built for
// its own instruction set.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "core/codec/paeth_predictor.h"

namespace {

template <uint32_t N>
constexpr uint32_t kPixelLoad = N <= 4 ? 4 : 8;

template <uint32_t N>
inline __m128i LoadPixel(const uint8_t* bytes) {
  if constexpr (N <= 4) {
    int32_t word = 0;
    std::memcpy(&word, bytes, 4);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(word), _mm_setzero_si128());
  } else {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes)), _mm_setzero_si128());
  }
}

template <uint32_t N>
inline void StorePixel(uint8_t* bytes, __m128i pixel) {
  const __m128i packed = _mm_packus_epi16(pixel, pixel);
  if constexpr (N <= 4) {
    const int32_t word = _mm_cvtsi128_si32(packed);
    std::memcpy(bytes, &word, 4);
  } else {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes), packed);
  }
}

// One step: left, up and upperLeft are the decoded neighbours of the pixel.
template <class Lanes>
inline __m128i PaethStep(__m128i left, __m128i up, __m128i upperLeft, __m128i filtered) {
  const __m128i fromC = _mm_sub_epi16(up, upperLeft);
  const __m128i leftFromC = _mm_sub_epi16(left, upperLeft);
  const __m128i pa = Lanes::Abs(fromC);
  const __m128i pb = Lanes::Abs(leftFromC);
  const __m128i pc = Lanes::Abs(_mm_add_epi16(fromC, leftFromC));
  const __m128i notLeft = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
  const __m128i upOrC = Lanes::Select(_mm_cmpgt_epi16(pb, pc), upperLeft, up);
  return _mm_and_si128(_mm_add_epi16(filtered, Lanes::Select(notLeft, upOrC, left)), _mm_set1_epi16(0xFF));
}

// One row below a decoded one; count is at least N + kPixelLoad<N>.
template <class Lanes, uint32_t N>
void PaethRowLoop(uint8_t* out, const uint8_t* raw, const uint8_t* above, uint32_t count) {
  uint8_t firstPixel[8] = {};
  for (uint32_t k = 0; k < N; ++k) firstPixel[k] = out[k] = uint8_t(raw[k] + above[k]);
  __m128i left = LoadPixel<N>(firstPixel);
  __m128i upperLeft = LoadPixel<N>(above);
  uint32_t j = N;
  for (; j + kPixelLoad<N> <= count; j += N) {
    const __m128i up = LoadPixel<N>(above + j);
    left = PaethStep<Lanes>(left, up, upperLeft, LoadPixel<N>(raw + j));
    StorePixel<N>(out + j, left);
    upperLeft = up;
  }
  for (; j < count; ++j) out[j] = uint8_t(raw[j] + PaethPredictor(out[j - N], above[j], above[j - N]));
}

// Two rows at once, the second below the first: its pixel x needs the first row's pixels x and
// x - 1, both still in registers, so the two rows' chains of steps run side by side.
template <class Lanes, uint32_t N>
void PaethRowPairLoop(uint8_t* out0, uint8_t* out1, const uint8_t* raw0, const uint8_t* raw1,
                      const uint8_t* above, uint32_t count) {
  uint8_t first0[8] = {};
  uint8_t first1[8] = {};
  for (uint32_t k = 0; k < N; ++k) {
    first0[k] = out0[k] = uint8_t(raw0[k] + above[k]);
    first1[k] = out1[k] = uint8_t(raw1[k] + out0[k]);
  }
  __m128i left0 = LoadPixel<N>(first0);
  __m128i upperLeft0 = LoadPixel<N>(above);
  __m128i left1 = LoadPixel<N>(first1);
  __m128i upperLeft1 = left0;
  uint32_t j = N;
  for (; j + kPixelLoad<N> <= count; j += N) {
    const __m128i up0 = LoadPixel<N>(above + j);
    left0 = PaethStep<Lanes>(left0, up0, upperLeft0, LoadPixel<N>(raw0 + j));
    StorePixel<N>(out0 + j, left0);
    upperLeft0 = up0;
    left1 = PaethStep<Lanes>(left1, left0, upperLeft1, LoadPixel<N>(raw1 + j));
    StorePixel<N>(out1 + j, left1);
    upperLeft1 = left0;
  }
  for (uint32_t k = j; k < count; ++k)
    out0[k] = uint8_t(raw0[k] + PaethPredictor(out0[k - N], above[k], above[k - N]));
  for (uint32_t k = j; k < count; ++k)
    out1[k] = uint8_t(raw1[k] + PaethPredictor(out1[k - N], out0[k], out0[k - N]));
}

// The loops for a pixel size, or false when there is none for it (other sizes, rows too short
// for one vector step); the caller then takes the scalar loop.
template <class Lanes>
bool PaethRowVector(uint8_t* out, const uint8_t* raw, const uint8_t* above, uint32_t count,
                    uint32_t bytesPerPixel) {
  switch (bytesPerPixel) {
    case 3:
      if (count < 3 + kPixelLoad<3>) return false;
      PaethRowLoop<Lanes, 3>(out, raw, above, count);
      return true;
    case 4:
      if (count < 4 + kPixelLoad<4>) return false;
      PaethRowLoop<Lanes, 4>(out, raw, above, count);
      return true;
    case 6:
      if (count < 6 + kPixelLoad<6>) return false;
      PaethRowLoop<Lanes, 6>(out, raw, above, count);
      return true;
    case 8:
      if (count < 8 + kPixelLoad<8>) return false;
      PaethRowLoop<Lanes, 8>(out, raw, above, count);
      return true;
    default:
      return false;
  }
}

template <class Lanes>
bool PaethRowPairVector(uint8_t* out0, uint8_t* out1, const uint8_t* raw0, const uint8_t* raw1,
                        const uint8_t* above, uint32_t count, uint32_t bytesPerPixel) {
  switch (bytesPerPixel) {
    case 3:
      if (count < 3 + kPixelLoad<3>) return false;
      PaethRowPairLoop<Lanes, 3>(out0, out1, raw0, raw1, above, count);
      return true;
    case 4:
      if (count < 4 + kPixelLoad<4>) return false;
      PaethRowPairLoop<Lanes, 4>(out0, out1, raw0, raw1, above, count);
      return true;
    case 6:
      if (count < 6 + kPixelLoad<6>) return false;
      PaethRowPairLoop<Lanes, 6>(out0, out1, raw0, raw1, above, count);
      return true;
    case 8:
      if (count < 8 + kPixelLoad<8>) return false;
      PaethRowPairLoop<Lanes, 8>(out0, out1, raw0, raw1, above, count);
      return true;
    default:
      return false;
  }
}

}  // namespace
