// The lane operations against their integer meaning, over every operand they can meet, and the
// blend kernels against the scalar compositor's blend functions.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/graphics/blend.h"
#include "core/simd/simd_lanes.h"

namespace {

// Checks the SSE lane helpers and blend kernels against plain integer code. For the 16-bit
// helpers, operands fill eight lanes, pass through the operation and are read back for comparison
// with a model; one byte-pair loop serves the interpolation, the alpha union and the separable
// blends. The non-separable blends take four pixels at a time in 32-bit lanes and have their own
// loop. Each test asks for the processor's support before it runs a vector instruction.
bool VectorUnit() {
  return __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("ssse3");
}

// A macro because GTEST_SKIP returns from the function it stands in: inside a helper it would
// leave only the helper, and the test would go on.
#define KTW_NEED_VECTOR_UNIT() \
  if (!VectorUnit()) GTEST_SKIP() << "the processor has no SSE4.1"

struct Lanes {
  // The aligned load and store need a 16-byte boundary and may fault without it.
  alignas(16) uint16_t v[8];
  __m128i Load() const { return _mm_load_si128(reinterpret_cast<const __m128i*>(v)); }
  static Lanes From(__m128i x) {
    Lanes l;
    _mm_store_si128(reinterpret_cast<__m128i*>(l.v), x);
    return l;
  }
};

// Runs op over all 256 x 256 pairs of 8-bit lanes and checks each lane against model.
template <typename Op, typename Model>
void ForAllBytePairs(Op op, Model model, const char* name) {
  int32_t failures = 0;
  for (int32_t s = 0; s < 256; ++s) {
    // Eight neighbouring values of d share a vector, so 32 steps meet all 256 once; the last, d0 =
    // 248, covers 248 to 255.
    for (int32_t d0 = 0; d0 < 256; d0 += 8) {
      Lanes sl, dl;
      for (int32_t i = 0; i < 8; ++i) sl.v[i] = uint16_t(s), dl.v[i] = uint16_t(d0 + i);
      const Lanes out = Lanes::From(op(sl.Load(), dl.Load()));
      for (int32_t i = 0; i < 8; ++i) {
        const int32_t expected = model(s, d0 + i);
        // The test short-circuits, so failures grows on a mismatch only: five are printed, the
        // rest just counted. The whole 16-bit lane is compared, so stray high bits fail too.
        if (int32_t(out.v[i]) != expected && ++failures <= 5)
          ADD_FAILURE() << name << " s=" << s << " d=" << d0 + i << " gives " << out.v[i] << ", not "
                        << expected;
      }
    }
  }
  EXPECT_EQ(failures, 0) << name;
}

TEST(LaneArithmetic, DivideBy255IsIntegerDivisionForEvery16BitValue) {
  KTW_NEED_VECTOR_UNIT();
  // x is wider than a lane so that the loop can end; its last step, 65528, fills the lanes up to
  // 65535 without a wrap.
  for (uint32_t x = 0; x < 65536; x += 8) {
    Lanes in;
    for (uint32_t i = 0; i < 8; ++i) in.v[i] = uint16_t(x + i);
    const Lanes out = Lanes::From(DivideBy255(in.Load()));
    for (uint32_t i = 0; i < 8; ++i) ASSERT_EQ(out.v[i], (x + i) / 255) << x + i;
  }
}

TEST(LaneArithmetic, Lerp255TruncatesForEveryWeight) {
  KTW_NEED_VECTOR_UNIT();
  for (int32_t w = 0; w < 256; ++w) {
    const __m128i weight = _mm_set1_epi16(int16_t(w));
    // With a = 10, b = 20 and w = 128 the model has 3830 / 255, which truncates to 15. The largest
    // numerator, 65025, still fits an unsigned lane.
    ForAllBytePairs([&](__m128i a, __m128i b) { return Lerp255(a, b, weight); },
                    [&](int32_t a, int32_t b) { return (a * (255 - w) + b * w) / 255; }, "Lerp255");
    // ForAllBytePairs reports without aborting, so a broken helper would otherwise repeat its
    // failures for every further weight.
    if (HasFailure()) return;
  }
}

TEST(LaneArithmetic, AlphaUnionAndDivideLanesMatchIntegerArithmetic) {
  KTW_NEED_VECTOR_UNIT();
  ForAllBytePairs(
      AlphaUnion, [](int32_t a, int32_t b) { return a + b - a * b / 255; }, "AlphaUnion");
  // Quotients as the kernels form them: numerators up to 255 x 255 over byte divisors.
  for (int32_t b = 1; b < 256; ++b) {
    for (int32_t a0 = 0; a0 <= 65025; a0 += 8) {
      Lanes al, bl;
      for (int32_t i = 0; i < 8; ++i)
        al.v[i] = uint16_t(a0 + i > 65535 ? 65535 : a0 + i), bl.v[i] = uint16_t(b);
      const Lanes out = Lanes::From(DivideLanes(al.Load(), bl.Load()));
      for (int32_t i = 0; i < 8; ++i) {
        const int32_t q = al.v[i] / b;
        // Quotients saturate at the signed 16-bit limit. Only divisor 1 gets there: 65025 / 1 must
        // give 32767, while 65025 / 2 = 32512 still fits.
        ASSERT_EQ(int16_t(out.v[i]), int16_t(q > 32767 ? 32767 : q)) << al.v[i] << " / " << b;
      }
    }
  }
  Lanes zero{};
  // Zero has no integer quotient to model, so its result is pinned apart: the lowest signed value,
  // not the 32767 of a saturated quotient.
  EXPECT_EQ(int16_t(Lanes::From(DivideLanes(_mm_set1_epi16(7), zero.Load())).v[0]), -32768);
}

template <int32_t Blend>
void CheckSeparable(const char* name) {
  // The kernel takes s first and BlendChannel takes d first; swapping them would break the
  // asymmetric blends, such as HardLight.
  ForAllBytePairs([](__m128i s, __m128i d) { return SeparableBlendLanes<Blend>(s, d); },
                  [](int32_t s, int32_t d) { return BlendChannel(Blend, d, s); }, name);
}

TEST(LaneArithmetic, SeparableKernelsEqualTheScalarBlendForEveryPair) {
  KTW_NEED_VECTOR_UNIT();
  CheckSeparable<kBlendNormal>("Normal");
  CheckSeparable<kBlendMultiply>("Multiply");
  CheckSeparable<kBlendScreen>("Screen");
  CheckSeparable<kBlendOverlay>("Overlay");
  CheckSeparable<kBlendDarken>("Darken");
  CheckSeparable<kBlendLighten>("Lighten");
  CheckSeparable<kBlendColorDodge>("ColorDodge");
  CheckSeparable<kBlendColorBurn>("ColorBurn");
  CheckSeparable<kBlendHardLight>("HardLight");
  CheckSeparable<kBlendSoftLight>("SoftLight");
  CheckSeparable<kBlendDifference>("Difference");
  CheckSeparable<kBlendExclusion>("Exclusion");
}

// Non-separable blends take six bytes a pixel: every grey, every primary and secondary ramp
// and a large random sample against the scalar function.
template <int32_t Blend>
void CheckNonSeparable(const std::vector<uint8_t>& pixels) {
  int32_t failures = 0;
  for (size_t p = 0; p + 24 <= pixels.size(); p += 24) {
    const uint8_t* px = pixels.data() + p;  // four pixels of (s B, G, R, d B, G, R)
    auto lane = [&](int32_t offset) {
      // Gathers one channel of four pixels, six bytes apart. Bytes lie blue first but the colour
      // struct starts with red, hence lane(2), lane(1), lane(0).
      return _mm_setr_epi32(px[offset], px[6 + offset], px[12 + offset], px[18 + offset]);
    };
    const CQV_SimdColour s{lane(2), lane(1), lane(0)}, d{lane(5), lane(4), lane(3)};
    const CQV_SimdColour o = NonSeparableBlendLanes<Blend>(s, d);
    alignas(16) int32_t red[4], green[4], blue[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(red), o.red);
    _mm_store_si128(reinterpret_cast<__m128i*>(green), o.green);
    _mm_store_si128(reinterpret_cast<__m128i*>(blue), o.blue);
    for (int32_t i = 0; i < 4; ++i) {
      int32_t expected[3];
      BlendNonSeparable(Blend, px + 6 * i, px + 6 * i + 3, expected);
      if ((blue[i] != expected[0] || green[i] != expected[1] || red[i] != expected[2]) && ++failures <= 5) {
        ADD_FAILURE() << "blend " << Blend << " s=(" << int(px[6 * i]) << "," << int(px[6 * i + 1]) << ","
                      << int(px[6 * i + 2]) << ") d=(" << int(px[6 * i + 3]) << "," << int(px[6 * i + 4])
                      << "," << int(px[6 * i + 5]) << ") gives " << blue[i] << "," << green[i] << ","
                      << red[i];
      }
    }
  }
  EXPECT_EQ(failures, 0);
}

TEST(LaneArithmetic, NonSeparableKernelsEqualTheScalarBlend) {
  KTW_NEED_VECTOR_UNIT();
  std::vector<uint8_t> pixels;
  const uint8_t levels[] = {0, 1, 2, 64, 127, 128, 129, 200, 254, 255};
  // Ten levels in four loops give 10000 pixels with s = (a, b, c) and d = (e, c, b); equal levels
  // make the greys.
  for (uint8_t a : levels)
    for (uint8_t b : levels)
      for (uint8_t c : levels)
        for (uint8_t e : levels) pixels.insert(pixels.end(), {a, b, c, e, c, b});
  std::mt19937 random(41);
  for (int32_t i = 0; i < 600000; ++i) pixels.push_back(uint8_t(random()));
  pixels.resize(pixels.size() / 24 * 24);
  CheckNonSeparable<kBlendHue>(pixels);
  CheckNonSeparable<kBlendSaturation>(pixels);
  CheckNonSeparable<kBlendColor>(pixels);
  CheckNonSeparable<kBlendLuminosity>(pixels);
}

}  // namespace
