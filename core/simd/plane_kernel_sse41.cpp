// The plane kernels, 16 pixels a step in 16-bit lanes. A last step of fewer than 16 pixels goes
// through copies, so nothing past a caller's row is read or written.
#include <cstring>

#include "core/simd/colour_contexts.h"
#include "core/simd/plane_kernels.h"
#include "core/simd/simd_lanes.h"

namespace {

// Reads exactly n bytes when n is below 16 and leaves the lanes after them 0, so a short step
// never touches memory past the row. In a coverage plane those zero lanes count as uncovered
// pixels.
inline __m128i LoadBytes(const uint8_t* p, int32_t n) {
  if (n >= 16) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  alignas(16) uint8_t bytes[16] = {};
  std::memcpy(bytes, p, size_t(n));
  return _mm_load_si128(reinterpret_cast<const __m128i*>(bytes));
}

// Writes only the first n bytes; whatever the kernels computed in the lanes past n is dropped
// here.
void StoreBytes(uint8_t* p, __m128i v, int32_t n) {
  if (n >= 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    return;
  }
  alignas(16) uint8_t bytes[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(bytes), v);
  std::memcpy(p, bytes, size_t(n));
}

inline __attribute__((always_inline)) __m128i Coverage(const uint8_t* alpha, const uint8_t* clip, int32_t x,
                                                       int32_t n) {
  // Both planes may be null. Two planes are multiplied by ScaleBytes, one plane is used as it is,
  // and with neither each lane is 255, even those past n in a short step.
  if (alpha) {
    const __m128i a = LoadBytes(alpha + x, n);
    return clip ? ScaleBytes(a, LoadBytes(clip + x, n)) : a;
  }
  return clip ? LoadBytes(clip + x, n) : _mm_set1_epi8(-1);
}

// Blend types of the grey rows: the separable ones, and the non-separable ones that keep the
// backdrop (every other type takes the source grey as Normal does).
constexpr int32_t kGreyKeep = -2;

// The callers choose Normal with an ordinary conditional, not if constexpr, so this is
// instantiated for kBlendNormal too, although its result is not used there.
template <int32_t Blend>
__m128i GreyBlend(__m128i g, __m128i d) {
  if constexpr (Blend == kGreyKeep) return d;
  return SeparableBlendLanes<Blend>(g, d);
}

// Eight pixels in 16-bit lanes; alpha becomes the new destination alpha.
template <int32_t Blend, bool DestAlpha>
__m128i GreyLanes(__m128i g, __m128i d, __m128i a, __m128i* alpha) {
  if constexpr (!DestAlpha) {
    return Lerp255(d, Blend == kBlendNormal ? g : GreyBlend<Blend>(g, d), a);
  } else {
    const __m128i da = *alpha;
    // The backdrop moves toward the source by the source's share of the united alpha, not by its
    // plain coverage. For a = 128 and a union of 192 the share is 128 * 255 / 192 = 170. The old
    // alpha stays in da, since the blend below still needs it after *alpha is overwritten.
    const __m128i merged = AlphaUnion(da, a);
    *alpha = merged;
    // Where a and the backdrop alpha are both 0 the share is 0 over a union of 0.
    const __m128i ratio = DivideLanes(_mm_mullo_epi16(a, Lanes16(255)), _mm_max_epi16(merged, Lanes16(1)));
    // The blend counts only as far as there is a backdrop: with da = 0 the source grey is taken
    // unblended, with da = 255 the blended grey in full.
    const __m128i src = Blend == kBlendNormal ? g : Lerp255(g, GreyBlend<Blend>(g, d), da);
    return Lerp255(d, src, ratio);
  }
}

template <int32_t Blend, bool DestAlpha>
void GreyRow(const CQV_SimdGreyRow& row) {
  const __m128i constant = _mm_set1_epi8(int8_t(row.constantGrey));
  for (int32_t x = 0; x < row.width; x += 16) {
    const int32_t n = row.width - x < 16 ? row.width - x : 16;
    const __m128i a = Coverage(row.alpha, row.clip, x, n);
    // Uncovered steps leave both the grey row and its alpha unchanged, and the destination is not
    // even read. The zero padding of a short step does not get in the way of this test.
    if (AllBytes(a, 0)) continue;
    const __m128i g = row.grey ? LoadBytes(row.grey + x, n) : constant;
    // Full coverage in Normal mode is a plain copy. Rows with destination alpha can't take this
    // way out, because their alpha plane has to be updated as well. A short step with a coverage
    // plane has zero padding, so it misses the test and reaches its result through the general
    // path.
    if (Blend == kBlendNormal && !DestAlpha && AllBytes(a, -1)) {
      StoreBytes(row.dest + x, g, n);
      continue;
    }
    const __m128i d = LoadBytes(row.dest + x, n);
    // Without destination alpha these stay zero and GreyLanes ignores them; they only give it
    // something to point at.
    __m128i alphaLow = _mm_setzero_si128(), alphaHigh = alphaLow;
    if constexpr (DestAlpha) {
      const __m128i da = LoadBytes(row.destAlpha + x, n);
      alphaLow = Low16(da);
      alphaHigh = High16(da);
    }
    const __m128i low = GreyLanes<Blend, DestAlpha>(Low16(g), Low16(d), Low16(a), &alphaLow);
    const __m128i high = GreyLanes<Blend, DestAlpha>(High16(g), High16(d), High16(a), &alphaHigh);
    StoreBytes(row.dest + x, _mm_packus_epi16(low, high), n);
    if constexpr (DestAlpha) StoreBytes(row.destAlpha + x, _mm_packus_epi16(alphaLow, alphaHigh), n);
  }
}

template <int32_t Blend>
void GreyRowOf(const CQV_SimdGreyRow& row) {
  if (row.destAlpha) {
    GreyRow<Blend, true>(row);
  } else {
    GreyRow<Blend, false>(row);
  }
}

}  // namespace

// -1 is accepted and ends in the default case of ComposeSimdGreyRow, which is Normal. Numbers
// below -1 are refused, so the internal kGreyKeep can't arrive as a caller's blend type.
bool SimdGreyKernelFor(int32_t blendType) {
  return blendType >= -1 && blendType != kBlendColorDodge2 && blendType != kBlendColorBurn2;
}

// Tells whether the source grey is used unblended. This has to stay in step with the switch below,
// where -1, Normal and Luminosity share the default case.
bool SimdGreyTakesSource(int32_t blendType) {
  return blendType == -1 || blendType == kBlendNormal ||
         (blendType > kBlendColorBurn2 && blendType < kBlendHue) || blendType == kBlendLuminosity;
}

void ComposeSimdGreyRow(const CQV_SimdGreyRow& row) {
  switch (row.blendType) {
    case kBlendMultiply:
      return GreyRowOf<kBlendMultiply>(row);
    case kBlendScreen:
      return GreyRowOf<kBlendScreen>(row);
    case kBlendOverlay:
      return GreyRowOf<kBlendOverlay>(row);
    case kBlendDarken:
      return GreyRowOf<kBlendDarken>(row);
    case kBlendLighten:
      return GreyRowOf<kBlendLighten>(row);
    case kBlendColorDodge:
      return GreyRowOf<kBlendColorDodge>(row);
    case kBlendColorBurn:
      return GreyRowOf<kBlendColorBurn>(row);
    case kBlendHardLight:
      return GreyRowOf<kBlendHardLight>(row);
    case kBlendSoftLight:
      return GreyRowOf<kBlendSoftLight>(row);
    case kBlendDifference:
      return GreyRowOf<kBlendDifference>(row);
    case kBlendExclusion:
      return GreyRowOf<kBlendExclusion>(row);
    // These three take their luminosity from the backdrop, and a grey pixel is nothing but
    // luminosity, so the backdrop grey stays. The row still has to run: with destination alpha the
    // alphas are united, and a transparent backdrop takes the source grey.
    case kBlendHue:
    case kBlendSaturation:
    case kBlendColor:
      return GreyRowOf<kGreyKeep>(row);
    case kBlendColorDodge2:
    case kBlendColorBurn2:
      return;  // no kernel: the context refuses these at creation
    default:
      return GreyRowOf<kBlendNormal>(row);
  }
}

void SimdLookUpBytes(uint8_t* out, const uint8_t* src, const uint8_t* table, int32_t width, bool wide) {
  // The wide form does whole groups of 32 and returns how many bytes it did; the loop below
  // finishes the rest. For a width of 70 it does 64 and leaves 6.
  if (wide) {
    const int32_t done = SimdLookUpBytesWide(out, src, table, width);
    out += done, src += done, width -= done;
  }
  __m128i chunks[16];
  for (int32_t k = 0; k < 16; ++k)
    chunks[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * k));
  const __m128i low = _mm_set1_epi8(0x0F);
  for (int32_t x = 0; x < width; x += 16) {
    const int32_t n = width - x < 16 ? width - x : 16;
    const __m128i index = LoadBytes(src + x, n);
    const __m128i at = _mm_and_si128(index, low);
    // Each chunk looked up by the low four bits, then the high four bits pick among the 16
    // results, one bit a round; a byte's bit b moves to its top bit for the blend.
    __m128i pick[16];
    for (int32_t k = 0; k < 16; ++k) pick[k] = _mm_shuffle_epi8(chunks[k], at);
    // Index 0xB7 reads entry 7 of each chunk. Bits 4 to 7 are then 1, 1, 0, 1, which narrows the
    // choice to the odd chunks, then 3, 7, 11 and 15, then 3 and 11, and last chunk 11: table
    // entry 11 * 16 + 7 = 183. Writing pick[k] in place works because later turns read only higher
    // indices.
    for (int32_t bit = 4, count = 8; bit < 8; ++bit, count /= 2) {
      // The shift is on 16-bit lanes, so bits of the lower byte spill into the upper one. They
      // land below its top bit, the only bit the blend looks at.
      const __m128i select = _mm_slli_epi16(index, 7 - bit);
      for (int32_t k = 0; k < count; ++k) pick[k] = _mm_blendv_epi8(pick[2 * k], pick[2 * k + 1], select);
    }
    StoreBytes(out + x, pick[0], n);
  }
}

// Adds coverage to a mask in place as a union of alphas. With both planes null the coverage is 255
// throughout.
void UniteSimdMaskRow(uint8_t* dest, const uint8_t* alpha, const uint8_t* clip, int32_t width) {
  for (int32_t x = 0; x < width; x += 16) {
    const int32_t n = width - x < 16 ? width - x : 16;
    const __m128i a = Coverage(alpha, clip, x, n);
    if (AllBytes(a, 0)) continue;
    const __m128i d = LoadBytes(dest + x, n);
    const __m128i low = AlphaUnion(Low16(d), Low16(a)), high = AlphaUnion(High16(d), High16(a));
    StoreBytes(dest + x, _mm_packus_epi16(low, high), n);
  }
}

// A negative srcLeft means a mask of one byte a pixel; otherwise the mask has one bit a pixel and
// srcLeft is the bit of the first pixel. Whole groups of 16 bytes are written, so out needs room
// for width rounded up to 16.
void SimdMaskCoverage(uint8_t* out, const uint8_t* mask, int32_t srcLeft, int32_t maskAlpha,
                      const uint8_t* clip, int32_t width) {
  const __m128i alpha = _mm_set1_epi8(int8_t(maskAlpha));
  // Pixel i of a step takes bit 7 - (i mod 8) of its byte: the high byte of the step's 16 bits
  // serves pixels 0-7.
  const __m128i spread = _mm_setr_epi8(1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m128i bits = _mm_setr_epi8(-128, 64, 32, 16, 8, 4, 2, 1, -128, 64, 32, 16, 8, 4, 2, 1);
  // The last mask byte that holds a pixel of the row, in 64 bits so that the sum can't overflow.
  // With srcLeft = 5 and width = 20 it is 24 >> 3 = 3.
  const int64_t lastByte = srcLeft >= 0 ? (int64_t(srcLeft) + width - 1) >> 3 : 0;
  for (int32_t x = 0; x < width; x += 16) {
    const int32_t n = width - x < 16 ? width - x : 16;
    __m128i base;
    if (srcLeft < 0) {
      base = ScaleBytes(LoadBytes(mask + x, n), alpha);
    } else {
      const int64_t first = int64_t(srcLeft) + x;
      const int64_t at = first >> 3;
      uint32_t word = 0;
      // Sixteen bits that start up to 7 bits into a byte span as many as three bytes. With srcLeft
      // = 5, width = 20 and x = 16, the first bit is 21: byte 2, shift 5. Bytes 2 and 3 are read,
      // and byte 4 is left alone because it lies past lastByte.
      for (int64_t b = 0; b < 3 && at + b <= lastByte; ++b) word |= uint32_t(mask[at + b]) << (24 - 8 * b);
      const uint32_t step = ((word << (first & 7)) >> 16) & 0xFFFF;
      const __m128i set =
          _mm_cmpeq_epi8(_mm_and_si128(_mm_shuffle_epi8(_mm_set1_epi16(int16_t(step)), spread), bits), bits);
      // Each lane of set is 0 or 255, so a plain AND gives 0 or maskAlpha without a
      // multiplication.
      base = _mm_and_si128(set, alpha);
    }
    if (clip) base = ScaleBytes(base, LoadBytes(clip + x, n));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), base);
  }
}

// Fills alpha only for 4-byte pixels; with 3-byte pixels that plane is left untouched. Both
// outputs are written in groups of 16 and need their widths rounded up.
void SimdGreyOfPixels(uint8_t* out, uint8_t* alpha, const uint8_t* src, int32_t bpp, int32_t width) {
  // The weights for B, G and R add up to 100, so white gives 25,500 / 100 = 255. The fourth byte
  // has weight 0 and does not affect the grey.
  const __m128i weights = _mm_setr_epi8(11, 59, 30, 0, 11, 59, 30, 0, 11, 59, 30, 0, 11, 59, 30, 0);
  for (int32_t x = 0; x < width; x += 16) {
    const int32_t n = width - x < 16 ? width - x : 16;
    const uint8_t* at = src + size_t(x) * bpp;
    alignas(16) uint8_t tail[64];
    if (n < 16) {
      std::memset(tail, 0, sizeof tail);
      std::memcpy(tail, at, size_t(n) * bpp);
      at = tail;
    }
    __m128i p[4];
    if (bpp == 4) {
      for (int32_t k = 0; k < 4; ++k) p[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * k));
      if (alpha) _mm_storeu_si128(reinterpret_cast<__m128i*>(alpha + x), FourthBytes(p));
    } else {
      Widen3(at, false, p);
    }
    // 11 B + 59 G and 30 R per pixel, then their sums: at most 25,500.
    const __m128i low = _mm_hadd_epi16(_mm_maddubs_epi16(p[0], weights), _mm_maddubs_epi16(p[1], weights));
    const __m128i high = _mm_hadd_epi16(_mm_maddubs_epi16(p[2], weights), _mm_maddubs_epi16(p[3], weights));
    // x / 100 = (x * 5243) >> 19, exact for x below 43,699.
    const __m128i scale = Lanes16(5243);
    // The high half of the product is the shift by 16, and 3 more bits make 19. B, G, R = 10, 20,
    // 30 sum to 110 + 1180 + 900 = 2190, which gives 21.
    const __m128i grey = _mm_packus_epi16(_mm_srli_epi16(_mm_mulhi_epu16(low, scale), 3),
                                          _mm_srli_epi16(_mm_mulhi_epu16(high, scale), 3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), grey);
  }
}

void SimdFourthBytes(uint8_t* out, const uint8_t* src, int32_t width) {
  for (int32_t x = 0; x < width; x += 16) {
    const int32_t n = width - x < 16 ? width - x : 16;
    const uint8_t* at = src + size_t(x) * 4;
    // Room for 16 pixels of 4 bytes, so a short step can load four whole vectors without reading
    // past the source. The output still gets 16 bytes.
    alignas(16) uint8_t tail[64];
    if (n < 16) {
      std::memset(tail, 0, sizeof tail);
      std::memcpy(tail, at, size_t(n) * 4);
      at = tail;
    }
    __m128i p[4];
    for (int32_t k = 0; k < 4; ++k) p[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * k));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), FourthBytes(p));
  }
}

void SimdSetFourthBytes(uint8_t* dest, int32_t width) {
  const __m128i fourth = _mm_set1_epi32(int32_t(0xFF000000));
  int32_t x = 0;
  for (; x + 4 <= width; x += 4) {
    __m128i* p = reinterpret_cast<__m128i*>(dest + size_t(x) * 4);
    _mm_storeu_si128(p, _mm_or_si128(_mm_loadu_si128(p), fourth));
  }
  // The last one to three pixels are set byte by byte, so nothing past the row is written.
  for (; x < width; ++x) dest[size_t(x) * 4 + 3] = 255;
}

namespace {

// 16 bytes moved toward a pattern by per-byte weights: (d (255 - w) + p w) / 255, with p w and
// 255 - w made once.
struct CQV_FillLanes {
  // The sum of both products is at most 255 * 255 = 65,025, which fits an unsigned 16-bit lane.
  // For d = 100, p = 200 and w = 128 it is 12,700 + 25,600 = 38,300, and the result is 150.
  __m128i inverseLow, inverseHigh, productLow, productHigh;
};

CQV_FillLanes FillLanes(const uint8_t pattern[16], const uint8_t weight[16]) {
  const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern));
  const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weight));
  CQV_FillLanes lanes;
  lanes.inverseLow = _mm_sub_epi16(Lanes16(255), Low16(w));
  lanes.inverseHigh = _mm_sub_epi16(Lanes16(255), High16(w));
  lanes.productLow = _mm_mullo_epi16(Low16(p), Low16(w));
  lanes.productHigh = _mm_mullo_epi16(High16(p), High16(w));
  return lanes;
}

__m128i Fill(__m128i d, const CQV_FillLanes& lanes) {
  const __m128i low =
      DivideBy255(_mm_add_epi16(_mm_mullo_epi16(Low16(d), lanes.inverseLow), lanes.productLow));
  const __m128i high =
      DivideBy255(_mm_add_epi16(_mm_mullo_epi16(High16(d), lanes.inverseHigh), lanes.productHigh));
  return _mm_packus_epi16(low, high);
}

// Expects one entry of lanes for each of the Bpp vectors in a 16-pixel step, and starts at pixel
// first. The row's src and clip must hold the fill's colours and coverage, because the colour step
// and the tail copies read them.
template <int32_t Bpp, bool PixelAlpha>
void FillRow(const CQV_SimdColourRow& row, const CQV_FillLanes* lanes, int32_t first) {
  const int32_t width = row.width;
  const __m128i fourth = _mm_set1_epi32(int32_t(0xFF000000));
  int32_t x = first;
  for (; x + 16 <= width; x += 16) {
    uint8_t* at = row.dest + size_t(x) * Bpp;
    __m128i d[Bpp];
    for (int32_t k = 0; k < Bpp; ++k) d[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * k));
    if constexpr (PixelAlpha) {
      const __m128i all = _mm_and_si128(_mm_and_si128(d[0], d[1]), _mm_and_si128(d[2], d[3]));
      // The prepared lanes set the fourth byte to 255, which is right only over opaque pixels. A
      // single pixel with less alpha sends all 16 to the colour kernel.
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(all, fourth), fourth)) != 0xFFFF) {
        ComposeSimdColourStepNormal(row, x);
        continue;
      }
    }
    for (int32_t k = 0; k < Bpp; ++k)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 16 * k), Fill(d[k], lanes[k]));
  }
  const int32_t n = width - x;
  // Also ends the recursion below: a step of width 16 leaves no remainder.
  if (n == 0) return;
  // The last pixels as one step on copies.
  alignas(16) uint8_t tail[64] = {};
  alignas(16) uint8_t tailColour[64] = {};
  alignas(16) uint8_t tailCoverage[16] = {};
  std::memcpy(tail, row.dest + size_t(x) * Bpp, size_t(n) * Bpp);
  std::memcpy(tailColour, row.src + size_t(x) * 4, size_t(n) * 4);
  std::memcpy(tailCoverage, row.clip + x, size_t(n));
  // The copy keeps the other fields of the row. When the pixels carry alpha, the zero padding in
  // tail fails the opacity test, so a short end goes through the colour kernel, with zero coverage
  // on the padding.
  CQV_SimdColourRow step = row;
  step.src = tailColour, step.clip = tailCoverage, step.dest = tail, step.width = 16;
  FillRow<Bpp, PixelAlpha>(step, lanes, 0);
  std::memcpy(row.dest + size_t(x) * Bpp, tail, size_t(n) * Bpp);
}

}  // namespace

// Neither fill loop updates a separate alpha plane, so such rows have to be kept away from
// ComposeSimdFillRow.
bool SimdFillRowFits(const CQV_SimdColourRow& row) {
  return row.destAlphaAt != kSimdAlphaInPlane;
}

void ComposeSimdFillRow(const CQV_SimdColourRow& row, const uint8_t colour[3], int32_t alpha) {
  const int32_t bpp = row.destBpp;
  // 16 pixels are 48 or 64 bytes: three or four vectors, each with the colour bytes where its
  // bytes fall. A fourth byte becomes 255: the alpha of an opaque backdrop stays, and a
  // destination without alpha ends with 255 there, as the scalar fill leaves it.
  CQV_FillLanes lanes[4];
  for (int32_t k = 0; k < bpp; ++k) {
    uint8_t pattern[16], weight[16];
    for (int32_t i = 0; i < 16; ++i) {
      // With 3-byte pixels the vectors begin on different channels, 16 % 3 = 1 for the second and
      // 32 % 3 = 2 for the third, so each needs its own pattern. With 4-byte pixels they are all
      // alike.
      const int32_t channel = (16 * k + i) % bpp;
      pattern[i] = channel == 3 ? 255 : colour[channel];
      weight[i] = channel == 3 ? 255 : uint8_t(alpha);
    }
    lanes[k] = FillLanes(pattern, weight);
  }
  if (bpp == 3) {
    FillRow<3, false>(row, lanes, 0);
    return;
  }
  // The wide kernel returns the number of pixels done, a multiple of 16, and FillRow goes on from
  // there with the same row. It handles only 4-byte pixels, so the 3-byte case has returned before
  // this.
  const int32_t first = row.wide ? ComposeSimdFillRowWide(row, colour, alpha) : 0;
  if (row.destAlphaAt == kSimdAlphaInPixel) {
    FillRow<4, true>(row, lanes, first);
  } else {
    FillRow<4, false>(row, lanes, first);
  }
}
