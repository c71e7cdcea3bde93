#include "core/codec/paeth_sse41.h"

// This file alone is compiled for SSE4.1 (core/codec/CMakeLists.txt); it holds nothing that
// other files share, so no SSE4.1 code can be picked for them.
#if defined(__SSE4_1__)
#include <smmintrin.h>

#include "core/codec/paeth_vector_loops.h"

namespace {

struct Sse41Lanes {
  static __m128i Abs(__m128i value) { return _mm_abs_epi16(value); }
  static __m128i Select(__m128i mask, __m128i ifSet, __m128i ifClear) {
    return _mm_blendv_epi8(ifClear, ifSet, mask);
  }
};

}  // namespace

bool PaethRowSse41(uint8_t* out, const uint8_t* raw, const uint8_t* above, uint32_t count,
                   uint32_t bytesPerPixel) {
  return PaethRowVector<Sse41Lanes>(out, raw, above, count, bytesPerPixel);
}

bool PaethRowPairSse41(uint8_t* out0, uint8_t* out1, const uint8_t* raw0, const uint8_t* raw1,
                       const uint8_t* above, uint32_t count, uint32_t bytesPerPixel) {
  return PaethRowPairVector<Sse41Lanes>(out0, out1, raw0, raw1, above, count, bytesPerPixel);
}
#else
bool PaethRowSse41(uint8_t*, const uint8_t*, const uint8_t*, uint32_t, uint32_t) {
  return false;
}

bool PaethRowPairSse41(uint8_t*, uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, uint32_t,
                       uint32_t) {
  return false;
}
#endif
