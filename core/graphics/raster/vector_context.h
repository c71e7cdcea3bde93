// The compositor's view of vectorised compositing: the processor probe and the factory of
// vector contexts. No context classes exist yet, so the factory answers null and every row takes
// the scalar routines, which remain the reference the vector forms must reproduce byte for byte.
#pragma once

#include <cstdint>

struct CCodec_IccTransform;

// Base of the vectorised context classes; the compositor only passes and releases them.
class CQVHAL_SIMDContext_Base {
 public:
  virtual ~CQVHAL_SIMDContext_Base() = default;
};

// Processor level 0, 1, 2, 4, ... 256 for none, MMX, SSE, SSE2, SSE3, SSSE3, SSE4.1, SSE4.2, AES,
// AVX (the highest feature present) compared with level; level 0 whatever the processor when the
// environment has KTW_FORCE_SCALAR=1.
bool ProcessorLevelAtLeast(uint32_t level);
// The kind of context for the compositor's transparency index, or null when there is none.
CQVHAL_SIMDContext_Base* CreateVectorContext(int32_t kind, int32_t blendType, int32_t width, int32_t bpp,
                                             int32_t srcBpp, CCodec_IccTransform* transform);
