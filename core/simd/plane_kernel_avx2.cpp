// The translucent fill of 4-byte rows on 256-bit vectors, eight pixels a vector: the rows of
// pages, whose backdrop is opaque or has no alpha. A step over a backdrop that is not opaque goes
// to the 128-bit kernel, so the results are that kernel's, byte for byte.
#include <immintrin.h>

#include "core/simd/colour_contexts.h"
#include "core/simd/plane_kernels.h"

int32_t ComposeSimdFillRowWide(const CQV_SimdColourRow& row, const uint8_t colour[3], int32_t alpha) {
  const int32_t steps = row.width / 16;
  // Per 16-bit lane: the weight's complement and the colour times the weight; the fourth byte
  // has weight 255 and colour 255, so it ends as 255.
  const __m256i inverse = _mm256_setr_epi16(
      int16_t(255 - alpha), int16_t(255 - alpha), int16_t(255 - alpha), 0, int16_t(255 - alpha),
      int16_t(255 - alpha), int16_t(255 - alpha), 0, int16_t(255 - alpha), int16_t(255 - alpha),
      int16_t(255 - alpha), 0, int16_t(255 - alpha), int16_t(255 - alpha), int16_t(255 - alpha), 0);
  const int16_t b = int16_t(colour[0] * alpha), g = int16_t(colour[1] * alpha),
                r = int16_t(colour[2] * alpha);
  const int16_t full = int16_t(255 * 255);
  const __m256i product = _mm256_setr_epi16(b, g, r, full, b, g, r, full, b, g, r, full, b, g, r, full);
  const __m256i zero = _mm256_setzero_si256(), fourth = _mm256_set1_epi32(int32_t(0xFF000000));
  const __m256i divisor = _mm256_set1_epi16(int16_t(0x8081));
  const bool pixelAlpha = row.destAlphaAt == kSimdAlphaInPixel;
  auto fill = [&](__m256i d) {
    const __m256i low = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), inverse), product);
    const __m256i high =
        _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), inverse), product);
    return _mm256_packus_epi16(_mm256_srli_epi16(_mm256_mulhi_epu16(low, divisor), 7),
                               _mm256_srli_epi16(_mm256_mulhi_epu16(high, divisor), 7));
  };
  for (int32_t step = 0; step < steps; ++step) {
    const int32_t x = 16 * step;
    __m256i* at = reinterpret_cast<__m256i*>(row.dest + 4 * size_t(x));
    _mm_prefetch(reinterpret_cast<const char*>(at) + 1024, _MM_HINT_T0);
    const __m256i d0 = _mm256_loadu_si256(at), d1 = _mm256_loadu_si256(at + 1);
    if (pixelAlpha) {
      const __m256i alphas = _mm256_and_si256(_mm256_and_si256(d0, d1), fourth);
      if (!_mm256_testc_si256(alphas, fourth)) {
        ComposeSimdColourStepNormal(row, x);
        continue;
      }
    }
    _mm256_storeu_si256(at, fill(d0));
    _mm256_storeu_si256(at + 1, fill(d1));
  }
  return 16 * steps;
}

int32_t SimdLookUpBytesWide(uint8_t* out, const uint8_t* src, const uint8_t* table, int32_t width) {
  __m256i chunks[16];
  for (int32_t k = 0; k < 16; ++k)
    chunks[k] =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * k)));
  const __m256i low = _mm256_set1_epi8(0x0F);
  int32_t x = 0;
  for (; x + 32 <= width; x += 32) {
    const __m256i index = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x));
    const __m256i at = _mm256_and_si256(index, low);
    // As the 128-bit form: the low four bits look up, the high four pick, one bit a round.
    __m256i pick[8];
    const __m256i bit4 = _mm256_slli_epi16(index, 3);
    for (int32_t k = 0; k < 8; ++k)
      pick[k] = _mm256_blendv_epi8(_mm256_shuffle_epi8(chunks[2 * k], at),
                                   _mm256_shuffle_epi8(chunks[2 * k + 1], at), bit4);
    for (int32_t bit = 5, count = 4; bit < 8; ++bit, count /= 2) {
      const __m256i select = _mm256_slli_epi16(index, 7 - bit);
      for (int32_t k = 0; k < count; ++k) pick[k] = _mm256_blendv_epi8(pick[2 * k], pick[2 * k + 1], select);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), pick[0]);
  }
  return x;
}
