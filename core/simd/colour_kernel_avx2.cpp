// Source-over of 4-byte rows on 256-bit vectors, eight pixels a vector: the common case of an
// ARGB source over an opaque backdrop (or one without alpha), where the colour moves from d
// toward s by the source alpha times the coverage and the fourth bytes stay. Any step outside
// that case goes to the 128-bit kernel, so the results are that kernel's, byte for byte.
#include <immintrin.h>

#include "core/simd/colour_contexts.h"

namespace {

__m256i DivideBy255(__m256i x) {
  return _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(int16_t(0x8081))), 7);
}

// lerp(d, s, w) of eight pixels, w in the low byte of each pixel's 32 bits; the fourth byte
// gets weight 0 and keeps d's.
__m256i LerpPixels(__m256i d, __m256i s, __m256i w) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i lowMask = _mm256_setr_epi8(0, -1, 0, -1, 0, -1, -1, -1, 4, -1, 4, -1, 4, -1, -1, -1, 0, -1, 0,
                                           -1, 0, -1, -1, -1, 4, -1, 4, -1, 4, -1, -1, -1);
  const __m256i highMask = _mm256_setr_epi8(8, -1, 8, -1, 8, -1, -1, -1, 12, -1, 12, -1, 12, -1, -1, -1, 8,
                                            -1, 8, -1, 8, -1, -1, -1, 12, -1, 12, -1, 12, -1, -1, -1);
  const __m256i full = _mm256_set1_epi16(255);
  auto lerp = [&](__m256i a, __m256i b, __m256i weight) {
    const __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(a, _mm256_sub_epi16(full, weight)),
                                         _mm256_mullo_epi16(b, weight));
    return DivideBy255(sum);
  };
  const __m256i low =
      lerp(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi8(s, zero), _mm256_shuffle_epi8(w, lowMask));
  const __m256i high =
      lerp(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi8(s, zero), _mm256_shuffle_epi8(w, highMask));
  return _mm256_packus_epi16(low, high);
}

}  // namespace

bool SimdWideRowFits(const CQV_SimdColourRow& row) {
  return row.blendType <= 0 && row.srcBpp == 4 && row.destBpp == 4 && row.srcAlphaAt != kSimdAlphaInPlane &&
         row.destAlphaAt != kSimdAlphaInPlane;
}

int32_t ComposeSimdOverRowWide(const CQV_SimdColourRow& row) {
  const int32_t steps = row.width / 16;
  const __m256i fourth = _mm256_set1_epi32(int32_t(0xFF000000));
  const __m256i all = _mm256_set1_epi32(-1);
  const __m256i reverse = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 2, 1, 0, 3,
                                           6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
  const bool srcAlpha = row.srcAlphaAt == kSimdAlphaInPixel, destAlpha = row.destAlphaAt == kSimdAlphaInPixel;
  for (int32_t step = 0; step < steps; ++step) {
    const int32_t x = 16 * step;
    const uint8_t* src = row.src + 4 * size_t(x);
    uint8_t* dest = row.dest + 4 * size_t(x);
    // Rows of pages do not fit the cache: ask for the bytes ahead while these are composed.
    _mm_prefetch(reinterpret_cast<const char*>(dest) + 1024, _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(src) + 1024, _MM_HINT_T0);
    __m256i s[2] = {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src)),
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 32))};
    __m256i w[2];
    for (int32_t k = 0; k < 2; ++k) {
      w[k] = srcAlpha ? _mm256_srli_epi32(s[k], 24) : _mm256_set1_epi32(255);
      if (row.clip) {
        const __m128i coverage = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row.clip + x + 8 * k));
        const __m256i c = _mm256_cvtepu8_epi32(coverage);
        w[k] = srcAlpha ? DivideBy255(_mm256_mullo_epi16(w[k], c)) : c;
      }
      if (row.rgbOrder) s[k] = _mm256_shuffle_epi8(s[k], reverse);
    }
    const __m256i anyWeight = _mm256_or_si256(w[0], w[1]);
    if (_mm256_testz_si256(anyWeight, anyWeight)) continue;  // nothing drawn here
    const __m256i d[2] = {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(dest)),
                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dest + 32))};
    if (destAlpha) {
      const __m256i opaque = _mm256_and_si256(_mm256_cmpeq_epi32(_mm256_and_si256(d[0], fourth), fourth),
                                              _mm256_cmpeq_epi32(_mm256_and_si256(d[1], fourth), fourth));
      if (!_mm256_testc_si256(opaque, all)) {
        ComposeSimdColourStepNormal(row, x);
        continue;
      }
    }
    const __m256i full = _mm256_set1_epi32(255);
    const bool opaqueSource = _mm256_testc_si256(
        _mm256_and_si256(_mm256_cmpeq_epi32(w[0], full), _mm256_cmpeq_epi32(w[1], full)), all);
    for (int32_t k = 0; k < 2; ++k) {
      const __m256i out =
          opaqueSource ? _mm256_blendv_epi8(s[k], d[k], fourth) : LerpPixels(d[k], s[k], w[k]);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + 32 * k), out);
    }
  }
  return 16 * steps;
}
