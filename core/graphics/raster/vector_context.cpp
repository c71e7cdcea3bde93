/*
 * Answers processor level queries from a single CPUID probe, and supplies the context factory,
 * which returns null for every request.
 */
#include "core/graphics/raster/vector_context.h"

#include <cpuid.h>

#include "core/runtime/vector_switch.h"

namespace {

// Index of the highest feature present, 9 (AVX) down to 1 (MMX), 0 for none.
uint32_t ProcessorFeatureIndex() {
  uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return 0;
  const bool features[] = {
      (ecx & bit_AVX) != 0,    (ecx & bit_AES) != 0,   (ecx & bit_SSE4_2) != 0,
      (ecx & bit_SSE4_1) != 0, (ecx & bit_SSSE3) != 0, (ecx & bit_SSE3) != 0,
      (edx & bit_SSE2) != 0,   (edx & bit_SSE) != 0,   (edx & bit_MMX) != 0,
  };
  // The flags run from the highest feature down, so the first hit wins: SSE4.2 at i = 2 gives
  // index 7.
  for (uint32_t i = 0; i < 9; ++i)
    if (features[i]) return 9 - i;
  return 0;
}

}  // namespace

bool ProcessorLevelAtLeast(uint32_t level) {
  static const uint32_t kLevels[10] = {0, 1, 2, 4, 8, 16, 32, 64, 128, 256};
  // Probed once, on the first call, while the scalar switch is asked on every call. Index 7 maps
  // to level 64.
  static const uint32_t feature = ProcessorFeatureIndex();
  return kLevels[CoreScalarForced() ? 0 : feature] >= level;
}

CQVHAL_SIMDContext_Base* CreateVectorContext(int32_t, int32_t, int32_t, int32_t, int32_t,
                                             CCodec_IccTransform*) {
  return nullptr;
}
