// Seeded pseudo-random words (a Mersenne Twister with an 848-word state, so its sequences are
// its own) and a fill from the platform's cryptographic random source for key material.
#pragma once

#include <cstdint>

// One heap block of 850 words: the next index, the seeded flag, then the state.
struct CQV_RandomState {
  uint32_t index;
  uint32_t seeded;
  uint32_t state[848];
};
static_assert(sizeof(CQV_RandomState) == 3400, "the state is one block of 850 words");

// Null when memory runs out.
CQV_RandomState* RandomCreate(uint32_t seed);
uint32_t RandomNext(CQV_RandomState* state);
void RandomDestroy(CQV_RandomState* state);

// Fills wordCount 32-bit words from the platform's cryptographic generator; 1 on success, 0 when
// no provider could be acquired or the generator failed.
int32_t RandomFillSystem(void* buffer, uint32_t wordCount);
