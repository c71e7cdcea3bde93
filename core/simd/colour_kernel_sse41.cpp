// The row kernel of the colour contexts, 16 pixels a step. Its arithmetic is the scalar
// compositor's, pixel for pixel: with a = the source alpha times the coverage over 255,
// - a destination with alpha: a pixel with a = 0 stays as it is; over alpha 0 the pixel takes
//   the source colour and alpha a; otherwise the alpha becomes da + a - da * a / 255 and the
//   colour moves from d toward lerp(s, B(d, s), da) by 255 * a / that alpha;
// - a destination without alpha: the colour moves from d toward B(d, s) (or s) by a.
#include "core/simd/colour_contexts.h"
#include "core/simd/simd_lanes.h"

namespace {

struct CQV_SimdStep {
  __m128i s[4];  // four 4-byte pixels each, in the destination's channel order
  __m128i d[4];
  __m128i a;   // effective source alpha, one byte a pixel
  __m128i da;  // destination alpha, one byte a pixel
};

void Narrow3(const __m128i in[4], uint8_t* p) {
  const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m128i p0 = _mm_shuffle_epi8(in[0], pack), p1 = _mm_shuffle_epi8(in[1], pack);
  const __m128i p2 = _mm_shuffle_epi8(in[2], pack), p3 = _mm_shuffle_epi8(in[3], pack);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_or_si128(p0, _mm_slli_si128(p1, 12)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16),
                   _mm_or_si128(_mm_srli_si128(p1, 4), _mm_slli_si128(p2, 8)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 32),
                   _mm_or_si128(_mm_srli_si128(p2, 8), _mm_slli_si128(p3, 4)));
}

// The bytes of pixels 4k..4k+3 of a plane, each spread over its pixel's four bytes in the fourth
// byte only (Fourth) or as 16-bit lanes over all four (low half: pixels 4k, 4k+1).
__m128i SpreadFourth(__m128i plane, int32_t k) {
  const int8_t b = int8_t(4 * k);
  return _mm_shuffle_epi8(plane, _mm_setr_epi8(-1, -1, -1, b, -1, -1, -1, int8_t(b + 1), -1, -1, -1,
                                               int8_t(b + 2), -1, -1, -1, int8_t(b + 3)));
}
// The fourth byte gets weight 0, so a lerp keeps the first operand's fourth byte.
__m128i WeightLow(__m128i plane, int32_t k) {
  const int8_t b = int8_t(4 * k), c = int8_t(b + 1);
  return _mm_shuffle_epi8(plane, _mm_setr_epi8(b, -1, b, -1, b, -1, -1, -1, c, -1, c, -1, c, -1, -1, -1));
}
__m128i WeightHigh(__m128i plane, int32_t k) {
  const int8_t b = int8_t(4 * k + 2), c = int8_t(b + 1);
  return _mm_shuffle_epi8(plane, _mm_setr_epi8(b, -1, b, -1, b, -1, -1, -1, c, -1, c, -1, c, -1, -1, -1));
}

// lerp(a, b, w) of four pixels with a weight a pixel from plane w.
__m128i LerpPixels(__m128i a, __m128i b, __m128i w, int32_t k) {
  const __m128i low = Lerp255(Low16(a), Low16(b), WeightLow(w, k));
  const __m128i high = Lerp255(High16(a), High16(b), WeightHigh(w, k));
  return _mm_packus_epi16(low, high);
}

template <int32_t Blend>
__m128i BlendPixels(__m128i s, __m128i d, bool rgbOrder) {
  if constexpr (Blend >= kBlendNonSeparable) {
    const __m128i byte = _mm_set1_epi32(0xFF);
    const __m128i s0 = _mm_and_si128(s, byte), s1 = _mm_and_si128(_mm_srli_epi32(s, 8), byte);
    const __m128i s2 = _mm_and_si128(_mm_srli_epi32(s, 16), byte);
    const __m128i d0 = _mm_and_si128(d, byte), d1 = _mm_and_si128(_mm_srli_epi32(d, 8), byte);
    const __m128i d2 = _mm_and_si128(_mm_srli_epi32(d, 16), byte);
    const CQV_SimdColour sc = rgbOrder ? CQV_SimdColour{s0, s1, s2} : CQV_SimdColour{s2, s1, s0};
    const CQV_SimdColour dc = rgbOrder ? CQV_SimdColour{d0, d1, d2} : CQV_SimdColour{d2, d1, d0};
    const CQV_SimdColour o = NonSeparableBlendLanes<Blend>(sc, dc);
    auto channel = [&](__m128i v) { return _mm_min_epi32(_mm_max_epi32(v, _mm_setzero_si128()), byte); };
    const __m128i first = channel(rgbOrder ? o.red : o.blue), last = channel(rgbOrder ? o.blue : o.red);
    return _mm_or_si128(_mm_or_si128(first, _mm_slli_epi32(channel(o.green), 8)), _mm_slli_epi32(last, 16));
  } else {
    const __m128i low = SeparableBlendLanes<Blend>(Low16(s), Low16(d));
    const __m128i high = SeparableBlendLanes<Blend>(High16(s), High16(d));
    return _mm_packus_epi16(low, high);
  }
}

constexpr bool Blends(int32_t blend) {
  return blend > 0;
}

// One step; writes the destination pixels and alpha only where the step changes anything.
template <int32_t Blend>
void ComposeStep(const CQV_SimdColourRow& row, const uint8_t* src, const uint8_t* srcAlpha,
                 const uint8_t* clip, uint8_t* dest, uint8_t* destAlpha) {
  CQV_SimdStep st;
  const bool swap = row.rgbOrder;
  if (row.srcBpp == 4) {
    for (int32_t k = 0; k < 4; ++k) st.s[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16 * k));
  } else {
    Widen3(src, swap, st.s);
  }
  const __m128i all = _mm_set1_epi8(-1);
  if (row.srcAlphaAt == kSimdAlphaInPixel) {
    st.a = FourthBytes(st.s);
  } else if (row.srcAlphaAt == kSimdAlphaInPlane) {
    st.a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(srcAlpha));
  } else {
    st.a = all;
  }
  if (row.srcBpp == 4 && swap) {
    const __m128i reverse = _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
    for (__m128i& v : st.s) v = _mm_shuffle_epi8(v, reverse);
  }
  if (clip) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(clip));
    st.a = row.srcAlphaAt == kSimdAlphaNone ? c : ScaleBytes(st.a, c);
  }
  if (AllBytes(st.a, 0)) return;
  if (row.destBpp == 4) {
    for (int32_t k = 0; k < 4; ++k)
      st.d[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dest + 16 * k));
  } else {
    Widen3(dest, false, st.d);
  }
  const bool opaqueSource = AllBytes(st.a, -1);
  __m128i out[4];
  __m128i outAlpha = all;
  // Whether out already holds the destination's fourth bytes (a lerp from d keeps them).
  bool fourthKept = false;
  if (row.destAlphaAt == kSimdAlphaNone) {
    for (int32_t k = 0; k < 4; ++k) {
      const __m128i x = Blends(Blend) ? BlendPixels<Blend>(st.s[k], st.d[k], swap) : st.s[k];
      out[k] = opaqueSource ? x : LerpPixels(st.d[k], x, st.a, k);
    }
    fourthKept = !opaqueSource;
  } else {
    st.da = row.destAlphaAt == kSimdAlphaInPixel
                ? FourthBytes(st.d)
                : _mm_loadu_si128(reinterpret_cast<const __m128i*>(destAlpha));
    if (AllBytes(st.da, -1)) {
      // An opaque backdrop: the alpha stays 255 and the colour moves toward B(d, s) by a.
      for (int32_t k = 0; k < 4; ++k) {
        const __m128i x = Blends(Blend) ? BlendPixels<Blend>(st.s[k], st.d[k], swap) : st.s[k];
        out[k] = opaqueSource ? x : LerpPixels(st.d[k], x, st.a, k);
      }
      fourthKept = !opaqueSource;
    } else if (AllBytes(st.da, 0)) {
      // Nothing under the source: its colour and alpha, where it has any.
      const __m128i drawn = _mm_xor_si128(_mm_cmpeq_epi8(st.a, _mm_setzero_si128()), all);
      for (int32_t k = 0; k < 4; ++k) {
        const __m128i pixelDrawn = _mm_shuffle_epi8(
            drawn, _mm_setr_epi8(int8_t(4 * k), int8_t(4 * k), int8_t(4 * k), int8_t(4 * k),
                                 int8_t(4 * k + 1), int8_t(4 * k + 1), int8_t(4 * k + 1), int8_t(4 * k + 1),
                                 int8_t(4 * k + 2), int8_t(4 * k + 2), int8_t(4 * k + 2), int8_t(4 * k + 2),
                                 int8_t(4 * k + 3), int8_t(4 * k + 3), int8_t(4 * k + 3), int8_t(4 * k + 3)));
        out[k] = _mm_blendv_epi8(st.d[k], st.s[k], pixelDrawn);
      }
      outAlpha = st.a;
    } else {
      const __m128i unionLow = AlphaUnion(Low16(st.da), Low16(st.a));
      const __m128i unionHigh = AlphaUnion(High16(st.da), High16(st.a));
      outAlpha = _mm_packus_epi16(unionLow, unionHigh);
      // 255 a / union: where a is 0 the union may be 0 as well, and the share is 0 either way.
      const __m128i one = Lanes16(1);
      const __m128i ratioLow =
          DivideLanes(_mm_mullo_epi16(Low16(st.a), Lanes16(255)), _mm_max_epi16(unionLow, one));
      const __m128i ratioHigh =
          DivideLanes(_mm_mullo_epi16(High16(st.a), Lanes16(255)), _mm_max_epi16(unionHigh, one));
      const __m128i ratio = _mm_packus_epi16(ratioLow, ratioHigh);
      // Mask rows take a non-separable result as it is wherever the backdrop has any alpha.
      const bool unweighted = row.blendUnweighted && Blend >= kBlendNonSeparable;
      const __m128i weight =
          unweighted ? _mm_xor_si128(_mm_cmpeq_epi8(st.da, _mm_setzero_si128()), all) : st.da;
      for (int32_t k = 0; k < 4; ++k) {
        __m128i t = st.s[k];
        if (Blends(Blend)) t = LerpPixels(st.s[k], BlendPixels<Blend>(st.s[k], st.d[k], swap), weight, k);
        out[k] = LerpPixels(st.d[k], t, ratio, k);
      }
    }
  }
  const __m128i fourth = _mm_set1_epi32(int32_t(0xFF000000));
  if (row.destBpp == 4 && fourthKept) {
    for (int32_t k = 0; k < 4; ++k) _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + 16 * k), out[k]);
  } else if (row.destBpp == 4) {
    for (int32_t k = 0; k < 4; ++k) {
      const __m128i last = row.destAlphaAt == kSimdAlphaInPixel ? SpreadFourth(outAlpha, k) : st.d[k];
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + 16 * k), _mm_blendv_epi8(out[k], last, fourth));
    }
  } else {
    Narrow3(out, dest);
  }
  if (row.destAlphaAt == kSimdAlphaInPlane) _mm_storeu_si128(reinterpret_cast<__m128i*>(destAlpha), outAlpha);
}

template <int32_t Blend>
void ComposeStepAt(const CQV_SimdColourRow& row, int32_t x) {
  const bool srcPlane = row.srcAlphaAt == kSimdAlphaInPlane, destPlane = row.destAlphaAt == kSimdAlphaInPlane;
  ComposeStep<Blend>(row, row.src + size_t(x) * row.srcBpp, srcPlane ? row.srcAlpha + x : nullptr,
                     row.clip ? row.clip + x : nullptr, row.dest + size_t(x) * row.destBpp,
                     destPlane ? row.destAlpha + x : nullptr);
}

// From pixel first on; the pixels before it are done.
template <int32_t Blend>
void ComposeRow(const CQV_SimdColourRow& row, uint8_t* tail, int32_t first = 0) {
  const int32_t width = row.width;
  const bool srcPlane = row.srcAlphaAt == kSimdAlphaInPlane, destPlane = row.destAlphaAt == kSimdAlphaInPlane;
  int32_t x = first;
  for (; x + 16 <= width; x += 16) ComposeStepAt<Blend>(row, x);
  const int32_t left = width - x;
  if (left == 0) return;
  // The last pixels through copies of 16, so nothing past the row is read or written.
  uint8_t* src = tail;
  uint8_t* dest = tail + 64;
  uint8_t* srcAlpha = tail + 128;
  uint8_t* clip = tail + 144;
  uint8_t* destAlpha = tail + 160;
  for (int32_t i = 0; i < kSimdColourTailBytes; ++i) tail[i] = 0;
  const size_t srcBytes = size_t(left) * row.srcBpp, destBytes = size_t(left) * row.destBpp;
  const uint8_t* srcAt = row.src + size_t(x) * row.srcBpp;
  uint8_t* destAt = row.dest + size_t(x) * row.destBpp;
  for (size_t i = 0; i < srcBytes; ++i) src[i] = srcAt[i];
  for (size_t i = 0; i < destBytes; ++i) dest[i] = destAt[i];
  for (int32_t i = 0; i < left; ++i) {
    if (srcPlane) srcAlpha[i] = row.srcAlpha[x + i];
    if (row.clip) clip[i] = row.clip[x + i];
    if (destPlane) destAlpha[i] = row.destAlpha[x + i];
  }
  ComposeStep<Blend>(row, src, srcAlpha, row.clip ? clip : nullptr, dest, destAlpha);
  for (size_t i = 0; i < destBytes; ++i) destAt[i] = dest[i];
  if (destPlane)
    for (int32_t i = 0; i < left; ++i) row.destAlpha[x + i] = destAlpha[i];
}

}  // namespace

void ComposeSimdColourStepNormal(const CQV_SimdColourRow& row, int32_t x) {
  ComposeStepAt<kBlendNormal>(row, x);
}

void ComposeSimdColourRow(const CQV_SimdColourRow& row, uint8_t* tail) {
  switch (row.blendType) {
    case kBlendMultiply:
      return ComposeRow<kBlendMultiply>(row, tail);
    case kBlendScreen:
      return ComposeRow<kBlendScreen>(row, tail);
    case kBlendOverlay:
      return ComposeRow<kBlendOverlay>(row, tail);
    case kBlendDarken:
      return ComposeRow<kBlendDarken>(row, tail);
    case kBlendLighten:
      return ComposeRow<kBlendLighten>(row, tail);
    case kBlendColorDodge:
      return ComposeRow<kBlendColorDodge>(row, tail);
    case kBlendColorBurn:
      return ComposeRow<kBlendColorBurn>(row, tail);
    case kBlendHardLight:
      return ComposeRow<kBlendHardLight>(row, tail);
    case kBlendSoftLight:
      return ComposeRow<kBlendSoftLight>(row, tail);
    case kBlendDifference:
      return ComposeRow<kBlendDifference>(row, tail);
    case kBlendExclusion:
      return ComposeRow<kBlendExclusion>(row, tail);
    case kBlendHue:
      return ComposeRow<kBlendHue>(row, tail);
    case kBlendSaturation:
      return ComposeRow<kBlendSaturation>(row, tail);
    case kBlendColor:
      return ComposeRow<kBlendColor>(row, tail);
    case kBlendLuminosity:
      return ComposeRow<kBlendLuminosity>(row, tail);
    case -1:
    case kBlendNormal:
      return ComposeRow<kBlendNormal>(row, tail,
                                      row.wide && SimdWideRowFits(row) ? ComposeSimdOverRowWide(row) : 0);
    default:
      return;  // no kernel: the row stays as it was
  }
}
