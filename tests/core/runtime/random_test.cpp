/*
 * Compares the seeded generator word for word with a Python version of the same algorithm, then
 * checks when its state is regenerated. The remaining tests cover filling buffers from the system
 * generator and the provider calls of the Windows crypto interface, including their refusals. The
 * Python comparison needs a working python3 and fails without it.
 */
#include "core/runtime/random.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <vector>

#include "platform/win32/crypt_random.h"
#include "tests/core/runtime/python_oracle.h"

namespace {

// An independent implementation of the 848-word twister, written from its definition.
const char kTwisterScript[] = R"(
N, M = 848, 456
def seed(s):
    mt = [s]
    for i in range(1, N):
        mt.append((1812433253 * (mt[-1] ^ (mt[-1] >> 30)) + i) & 0xFFFFFFFF)
    return mt
def twist(mt):
    for i in range(N):
        y = (mt[i] & 0x80000000) | (mt[(i + 1) % N] & 0x7FFFFFFF)
        mt[i] = mt[(i + M) % N] ^ (y >> 1) ^ (0x9908B0DF if y & 1 else 0)
def temper(y):
    y ^= y >> 11
    y ^= (y << 7) & 0x9D2C5680
    y ^= (y << 15) & 0xEFC60000
    y ^= y >> 18
    return y & 0xFFFFFFFF
for s in (5489, 0, 0xFFFFFFFF):
    mt = seed(s)
    out = []
    for n in range(2000):
        if n % N == 0:
            twist(mt)
        out.append(temper(mt[n % N]))
    print(' '.join(str(v) for v in out))
)";

}  // namespace

TEST(Random, SequenceMatchesIndependentTwister) {
  std::string output;
  ASSERT_TRUE(RunPythonOracle(kTwisterScript, output));
  std::istringstream lines(output);
  // The seeds must stand in the same order as in the script, since each pass consumes the next
  // line of its output.
  for (uint32_t seed : {5489u, 0u, 0xFFFFFFFFu}) {
    CQV_RandomState* state = RandomCreate(seed);
    ASSERT_NE(state, nullptr);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    std::istringstream words(line);
    // 2000 words take three regenerations, before words 0, 848 and 1696, so the step from one full
    // state to the next is compared as well.
    for (int n = 0; n < 2000; ++n) {
      uint32_t expected = 0;
      words >> expected;
      ASSERT_EQ(RandomNext(state), expected) << "seed " << seed << " word " << n;
    }
    RandomDestroy(state);
  }
}

TEST(Random, RegeneratesOncePer848WordsAndRepeatsPerSeed) {
  CQV_RandomState* a = RandomCreate(5489);
  CQV_RandomState* b = RandomCreate(5489);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->seeded, 1u);
  // An index of 848 means that no word is left. The first RandomNext therefore regenerates the
  // state, hands out word 0 and leaves the index at 1.
  EXPECT_EQ(a->index, 848u);
  RandomNext(a);
  EXPECT_EQ(a->index, 1u);
  const uint32_t first = a->state[0];
  // Together with the call above this makes 848 words, which uses up the state without
  // regenerating it again.
  for (int i = 1; i < 848; ++i) RandomNext(a);
  EXPECT_EQ(a->index, 848u);
  EXPECT_EQ(a->state[0], first);  // no second regeneration yet
  RandomNext(a);
  EXPECT_EQ(a->index, 1u);
  // Generator a has made 1 + 847 + 1 = 849 calls by now. The same number brings b to an identical
  // state, index included.
  for (int i = 0; i < 849; ++i) RandomNext(b);
  EXPECT_EQ(std::memcmp(a, b, sizeof(CQV_RandomState)), 0);
  RandomDestroy(a);
  RandomDestroy(b);
}

TEST(RandomFillSystem, FillsFromThePlatformGenerator) {
  EXPECT_EQ(RandomFillSystem(nullptr, 0), 1);
  std::vector<uint32_t> one(64, 0), two(64, 0);
  ASSERT_EQ(RandomFillSystem(one.data(), 64), 1);
  ASSERT_EQ(RandomFillSystem(two.data(), 64), 1);
  // Two independent fills of 256 bytes are practically never equal, so a match would mean that the
  // generator repeats itself.
  EXPECT_NE(one, two);
  EXPECT_NE(one, std::vector<uint32_t>(64, 0));
  // A null buffer is accepted only when the count is 0, as in the first call of this test.
  EXPECT_EQ(RandomFillSystem(nullptr, 4), 0);
  // 0x40000000 words of 4 bytes are 2^32 bytes, one more than a 32-bit byte count can hold. The
  // request must be refused before the 64-word vector is written.
  EXPECT_EQ(RandomFillSystem(one.data(), 0x40000000u), 0);  // more bytes than the call can count
}

TEST(CryptRandom, ProviderHandlesAreCheckedAndReleased) {
  HCRYPTPROV provider = 0;
  EXPECT_FALSE(CryptAcquireContextA(&provider, nullptr, nullptr, 999, 0));
  EXPECT_EQ(provider, 0u);
  EXPECT_FALSE(CryptAcquireContextA(nullptr, nullptr, nullptr, PROV_RSA_FULL, 0));
  ASSERT_TRUE(CryptAcquireContextA(&provider, "OSTRELPDFID", nullptr, PROV_RSA_FULL, 0));
  uint8_t bytes[33] = {};
  EXPECT_TRUE(CryptGenRandom(provider, sizeof(bytes), bytes));
  EXPECT_TRUE(CryptGenRandom(provider, 0, nullptr));
  EXPECT_FALSE(CryptGenRandom(provider, 4, nullptr));
  EXPECT_FALSE(CryptGenRandom(0, sizeof(bytes), bytes));
  EXPECT_TRUE(CryptReleaseContext(provider, 0));
  // Starts at 1 so that the zero expected below must have been written by the call. Deleting a key
  // set yields no handle, so there is nothing to release.
  HCRYPTPROV deleted = 1;
  EXPECT_TRUE(CryptAcquireContextA(&deleted, "OSTRELPDFID", nullptr, PROV_RSA_FULL, CRYPT_DELETEKEYSET));
  EXPECT_EQ(deleted, 0u);
}
