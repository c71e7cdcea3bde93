/*
 * Produces repeatable pseudo-random words from a seed and, separately, fills buffers from the
 * platform's generator. RandomCreate expands the seed into the state; RandomNext hands out one
 * scrambled word per call and renews the whole state when it runs out. A state has no lock, so
 * threads must not share one unguarded.
 */
#include "core/runtime/random.h"

#include "core/runtime/memory_manager.h"
#include "platform/win32/crypt_random.h"

namespace {

constexpr uint32_t kStateWords = 848;
constexpr uint32_t kShift = 456;
constexpr uint32_t kMatrix = 0x9908B0DFu;
constexpr uint32_t kUpperMask = 0x80000000u;
constexpr uint32_t kLowerMask = 0x7FFFFFFFu;

inline uint32_t Twist(uint32_t upper, uint32_t lower, uint32_t far) {
  const uint32_t y = (upper & kUpperMask) | (lower & kLowerMask);
  return far ^ (y >> 1) ^ ((y & 1u) ? kMatrix : 0u);
}

// Works in place, so the order matters: the first loop (i below 392) reads old words ahead, while
// the second wraps round to words already renewed, mt[392] using the new mt[0].
void Regenerate(uint32_t* mt) {
  uint32_t i = 0;
  for (; i < kStateWords - kShift; ++i) mt[i] = Twist(mt[i], mt[i + 1], mt[i + kShift]);
  for (; i < kStateWords - 1; ++i) mt[i] = Twist(mt[i], mt[i + 1], mt[i + kShift - kStateWords]);
  mt[kStateWords - 1] = Twist(mt[kStateWords - 1], mt[0], mt[kShift - 1]);
}

}  // namespace

CQV_RandomState* RandomCreate(uint32_t seed) {
  CQV_RandomState* state = static_cast<CQV_RandomState*>(CoreMemAllocArray(1, sizeof(CQV_RandomState)));
  if (!state) return nullptr;
  uint32_t* mt = state->state;
  mt[0] = seed;
  for (uint32_t i = 1; i < kStateWords; ++i) mt[i] = 1812433253u * (mt[i - 1] ^ (mt[i - 1] >> 30)) + i;
  // Marks the words as used up, so the first RandomNext regenerates before it returns anything.
  state->index = kStateWords;
  state->seeded = 1;
  return state;
}

uint32_t RandomNext(CQV_RandomState* state) {
  if (state->index >= kStateWords) {
    Regenerate(state->state);
    state->index = 0;
  }
  uint32_t y = state->state[state->index++];
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  return y;
}

void RandomDestroy(CQV_RandomState* state) {
  CoreMemFree(state);
}

int32_t RandomFillSystem(void* buffer, uint32_t wordCount) {
  // The platform call counts bytes in 32 bits.
  if (wordCount > 0x3FFFFFFFu || (wordCount > 0 && !buffer)) return 0;
  HCRYPTPROV provider = 0;
  if (!CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_FULL, 0)) return 0;
  const BOOL filled = CryptGenRandom(provider, wordCount * 4u, static_cast<BYTE*>(buffer));
  CryptReleaseContext(provider, 0);
  return filled ? 1 : 0;
}
