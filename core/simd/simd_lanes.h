// The lane arithmetic of the compositing kernels on 128-bit vectors: eight unsigned 16-bit lanes
// holding 0-255 values (or products of two), and for the non-separable blends four signed 32-bit
// lanes. Every operation reproduces the scalar compositor's integer arithmetic exactly: divisions
// truncate, and the ones done in single precision are exact for the operand ranges used here.
//
// Only for sources compiled with -msse4.1, and only called once the processor probe allowed it.
#pragma once

#include <smmintrin.h>

#include <cstdint>

#include "core/graphics/blend.h"

// Lanes of 255 and 0xFF masks are made on the spot: a constant in a register costs nothing.
inline __m128i Lanes16(int16_t value) {
  return _mm_set1_epi16(value);
}

// floor(x / 255) for every 16-bit x.
inline __m128i DivideBy255(__m128i x) {
  return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(int16_t(0x8081))), 7);
}

// floor((a * (255 - w) + b * w) / 255).
inline __m128i Lerp255(__m128i a, __m128i b, __m128i w) {
  const __m128i sum =
      _mm_add_epi16(_mm_mullo_epi16(a, _mm_sub_epi16(Lanes16(255), w)), _mm_mullo_epi16(b, w));
  return DivideBy255(sum);
}

// a + b - floor(a * b / 255): the alpha of b laid over a.
inline __m128i AlphaUnion(__m128i a, __m128i b) {
  return _mm_sub_epi16(_mm_add_epi16(a, b), DivideBy255(_mm_mullo_epi16(a, b)));
}

// Four 32-bit lanes a / b truncated toward zero, through single precision.
inline __m128i Divide32(__m128i a, __m128i b) {
  return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(a), _mm_cvtepi32_ps(b)));
}

// Unsigned 16-bit a / b truncated, saturated to signed 16 bits; b = 0 gives -32768.
inline __m128i DivideLanes(__m128i a, __m128i b) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i low = Divide32(_mm_unpacklo_epi16(a, zero), _mm_unpacklo_epi16(b, zero));
  const __m128i high = Divide32(_mm_unpackhi_epi16(a, zero), _mm_unpackhi_epi16(b, zero));
  return _mm_packs_epi32(low, high);
}

inline __m128i Low16(__m128i v) {
  return _mm_cvtepu8_epi16(v);
}
inline __m128i High16(__m128i v) {
  return _mm_unpackhi_epi8(v, _mm_setzero_si128());
}

inline bool AllBytes(__m128i v, int8_t value) {
  return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(value))) == 0xFFFF;
}

// 16 alpha bytes times 16 coverage bytes over 255.
inline __m128i ScaleBytes(__m128i a, __m128i c) {
  const __m128i low = DivideBy255(_mm_mullo_epi16(Low16(a), Low16(c)));
  const __m128i high = DivideBy255(_mm_mullo_epi16(High16(a), High16(c)));
  return _mm_packus_epi16(low, high);
}

// 16 pixels of 3 bytes widened to 4 (the fourth byte 0), the colour bytes optionally reversed.
inline void Widen3(const uint8_t* p, bool reverse, __m128i out[4]) {
  const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
  const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
  const __m128i spread = reverse ? _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1)
                                 : _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  out[0] = _mm_shuffle_epi8(v0, spread);
  out[1] = _mm_shuffle_epi8(_mm_alignr_epi8(v1, v0, 12), spread);
  out[2] = _mm_shuffle_epi8(_mm_alignr_epi8(v2, v1, 8), spread);
  out[3] = _mm_shuffle_epi8(_mm_srli_si128(v2, 4), spread);
}

// The fourth bytes of 16 pixels as one vector.
inline __m128i FourthBytes(const __m128i v[4]) {
  const __m128i low = _mm_packus_epi32(_mm_srli_epi32(v[0], 24), _mm_srli_epi32(v[1], 24));
  const __m128i high = _mm_packus_epi32(_mm_srli_epi32(v[2], 24), _mm_srli_epi32(v[3], 24));
  return _mm_packus_epi16(low, high);
}

inline __m128i SelectLanes(__m128i mask, __m128i yes, __m128i no) {
  return _mm_blendv_epi8(no, yes, mask);
}

inline __m128i ScreenLanes(__m128i s, __m128i d) {
  return AlphaUnion(s, d);
}

inline __m128i HardLightLanes(__m128i s, __m128i d) {
  const __m128i low = DivideBy255(_mm_mullo_epi16(_mm_add_epi16(s, s), d));
  const __m128i t = _mm_subs_epu16(_mm_add_epi16(s, s), Lanes16(255));
  return SelectLanes(_mm_cmplt_epi16(s, Lanes16(128)), low, ScreenLanes(t, d));
}

// SoftLight needs the table of the soft-light curve; lanes look it up one by one.
inline __m128i SoftLightLanes(__m128i s, __m128i d) {
  alignas(16) uint16_t back[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(back), d);
  for (uint16_t& value : back) value = kSoftLightTable[value & 0xFF];
  const __m128i curve = _mm_load_si128(reinterpret_cast<const __m128i*>(back));
  const __m128i zero = _mm_setzero_si128();
  // s < 128: d - floor((255 - 2s) * (255 - d) * d / 65025), the product in 32 bits.
  const __m128i spread = _mm_mullo_epi16(_mm_sub_epi16(Lanes16(255), d), d);
  const __m128i weight = _mm_subs_epu16(Lanes16(255), _mm_add_epi16(s, s));
  const __m128 scale = _mm_set1_ps(65025.0f);
  const __m128i pLow = _mm_mullo_epi32(_mm_unpacklo_epi16(spread, zero), _mm_unpacklo_epi16(weight, zero));
  const __m128i pHigh = _mm_mullo_epi32(_mm_unpackhi_epi16(spread, zero), _mm_unpackhi_epi16(weight, zero));
  const __m128i qLow = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(pLow), scale));
  const __m128i qHigh = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(pHigh), scale));
  const __m128i low = _mm_sub_epi16(d, _mm_packs_epi32(qLow, qHigh));
  // s >= 128: d + floor((2s - 255) * (curve(d) - d) / 255).
  const __m128i t = _mm_subs_epu16(_mm_add_epi16(s, s), Lanes16(255));
  const __m128i high = _mm_add_epi16(d, DivideBy255(_mm_mullo_epi16(t, _mm_subs_epu16(curve, d))));
  return SelectLanes(_mm_cmplt_epi16(s, Lanes16(128)), low, high);
}

// The separable blend B(d, s) of Blend on lanes of 0-255 values.
template <int32_t Blend>
inline __m128i SeparableBlendLanes(__m128i s, __m128i d) {
  if constexpr (Blend == kBlendMultiply) {
    return DivideBy255(_mm_mullo_epi16(s, d));
  } else if constexpr (Blend == kBlendScreen) {
    return ScreenLanes(s, d);
  } else if constexpr (Blend == kBlendOverlay) {
    return HardLightLanes(d, s);
  } else if constexpr (Blend == kBlendDarken) {
    return _mm_min_epi16(s, d);
  } else if constexpr (Blend == kBlendLighten) {
    return _mm_max_epi16(s, d);
  } else if constexpr (Blend == kBlendColorDodge) {
    const __m128i q = DivideLanes(_mm_mullo_epi16(d, Lanes16(255)), _mm_sub_epi16(Lanes16(255), s));
    return SelectLanes(_mm_cmpeq_epi16(s, Lanes16(255)), Lanes16(255), _mm_min_epi16(q, Lanes16(255)));
  } else if constexpr (Blend == kBlendColorBurn) {
    const __m128i q = DivideLanes(_mm_mullo_epi16(_mm_sub_epi16(Lanes16(255), d), Lanes16(255)), s);
    const __m128i burnt = _mm_sub_epi16(Lanes16(255), _mm_min_epi16(q, Lanes16(255)));
    return SelectLanes(_mm_cmpeq_epi16(s, _mm_setzero_si128()), _mm_setzero_si128(), burnt);
  } else if constexpr (Blend == kBlendHardLight) {
    return HardLightLanes(s, d);
  } else if constexpr (Blend == kBlendSoftLight) {
    return SoftLightLanes(s, d);
  } else if constexpr (Blend == kBlendDifference) {
    return _mm_sub_epi16(_mm_max_epi16(s, d), _mm_min_epi16(s, d));
  } else if constexpr (Blend == kBlendExclusion) {
    // floor(2sd / 255) = 2q + (r >= 128) for sd = 255q + r, which keeps every step in 16 bits.
    const __m128i product = _mm_mullo_epi16(s, d);
    const __m128i q = DivideBy255(product);
    const __m128i r = _mm_sub_epi16(product, _mm_mullo_epi16(q, Lanes16(255)));
    const __m128i half = _mm_srli_epi16(_mm_cmpgt_epi16(r, Lanes16(127)), 15);
    return _mm_sub_epi16(_mm_add_epi16(s, d), _mm_add_epi16(_mm_add_epi16(q, q), half));
  } else {
    return s;
  }
}

// Non-separable blends, four pixels a vector: each colour a trio of 32-bit lanes.
struct CQV_SimdColour {
  __m128i red, green, blue;
};

inline __m128i Luminosity32(const CQV_SimdColour& c) {
  const __m128i weighted = _mm_add_epi32(
      _mm_add_epi32(_mm_mullo_epi32(c.red, _mm_set1_epi32(30)), _mm_mullo_epi32(c.green, _mm_set1_epi32(59))),
      _mm_mullo_epi32(c.blue, _mm_set1_epi32(11)));
  return Divide32(weighted, _mm_set1_epi32(100));
}

inline __m128i Max3(const CQV_SimdColour& c) {
  return _mm_max_epi32(_mm_max_epi32(c.red, c.green), c.blue);
}
inline __m128i Min3(const CQV_SimdColour& c) {
  return _mm_min_epi32(_mm_min_epi32(c.red, c.green), c.blue);
}

inline __m128i GetSaturation(const CQV_SimdColour& c) {
  return _mm_sub_epi32(Max3(c), Min3(c));
}

// The largest component becomes s, the smallest 0 and the middle one scales between them; a grey
// colour becomes black.
inline CQV_SimdColour SetSaturation(const CQV_SimdColour& c, __m128i s) {
  const __m128i mx = Max3(c), mn = Min3(c);
  const __m128i md =
      _mm_sub_epi32(_mm_sub_epi32(_mm_add_epi32(_mm_add_epi32(c.red, c.green), c.blue), mx), mn);
  const __m128i span = _mm_sub_epi32(mx, mn);
  const __m128i grey = _mm_cmpeq_epi32(span, _mm_setzero_si128());
  const __m128i one = _mm_set1_epi32(1);
  const __m128i middle = Divide32(_mm_mullo_epi32(_mm_sub_epi32(md, mn), s), SelectLanes(grey, one, span));
  auto component = [&](__m128i v) {
    const __m128i value = SelectLanes(_mm_cmpeq_epi32(v, mx), s,
                                      SelectLanes(_mm_cmpeq_epi32(v, md), middle, _mm_setzero_si128()));
    return _mm_andnot_si128(grey, value);
  };
  return CQV_SimdColour{component(c.red), component(c.green), component(c.blue)};
}

// Components moved back into 0-255 around the luminosity, the low end first as the scalar code
// does (with the extremes taken before either move).
inline CQV_SimdColour ClipColor(const CQV_SimdColour& c) {
  const __m128i l = Luminosity32(c);
  const __m128i n = Min3(c), x = Max3(c);
  const __m128i one = _mm_set1_epi32(1);
  const __m128i low = _mm_cmplt_epi32(n, _mm_setzero_si128());
  const __m128i high = _mm_cmpgt_epi32(x, _mm_set1_epi32(255));
  const __m128i lowSpan = SelectLanes(low, _mm_sub_epi32(l, n), one);
  const __m128i highSpan = SelectLanes(high, _mm_sub_epi32(x, l), one);
  const __m128i headroom = _mm_sub_epi32(_mm_set1_epi32(255), l);
  auto clip = [&](__m128i v) {
    const __m128i raised = _mm_add_epi32(l, Divide32(_mm_mullo_epi32(_mm_sub_epi32(v, l), l), lowSpan));
    v = SelectLanes(low, raised, v);
    const __m128i lowered =
        _mm_add_epi32(l, Divide32(_mm_mullo_epi32(_mm_sub_epi32(v, l), headroom), highSpan));
    return SelectLanes(high, lowered, v);
  };
  return CQV_SimdColour{clip(c.red), clip(c.green), clip(c.blue)};
}

inline CQV_SimdColour SetLuminosity(const CQV_SimdColour& c, __m128i l) {
  const __m128i k = _mm_sub_epi32(l, Luminosity32(c));
  return ClipColor(
      CQV_SimdColour{_mm_add_epi32(c.red, k), _mm_add_epi32(c.green, k), _mm_add_epi32(c.blue, k)});
}

template <int32_t Blend>
inline CQV_SimdColour NonSeparableBlendLanes(const CQV_SimdColour& s, const CQV_SimdColour& d) {
  if constexpr (Blend == kBlendHue) {
    return SetLuminosity(SetSaturation(s, GetSaturation(d)), Luminosity32(d));
  } else if constexpr (Blend == kBlendSaturation) {
    return SetLuminosity(SetSaturation(d, GetSaturation(s)), Luminosity32(d));
  } else if constexpr (Blend == kBlendColor) {
    return SetLuminosity(s, Luminosity32(d));
  } else {
    return SetLuminosity(d, Luminosity32(s));
  }
}
