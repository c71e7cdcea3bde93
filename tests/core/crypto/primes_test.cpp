/*
 * Tests the prime table, the primality tests, the search for primes in an arithmetic progression
 * and the seeded random source that feeds prime generation. Small cases use known numbers, while
 * larger ones are compared with the openssl command line tool. Repeatability is checked by running
 * two sources from one seed in step, which works only while both have drawn the same number of
 * bytes.
 */
#include "core/crypto/primes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/crypto/modular_arithmetic.h"
#include "core/crypto/sha.h"
#include "tests/core/crypto/big_integer_test_support.h"

namespace {

// Joins two 32-bit halves, since the constructor used here takes one word. For 5000000000 the low
// half is 705032704 and the high half is 1.
CQV_BigInteger Int(uint64_t value) {
  return CQV_BigInteger::Add(CQV_BigInteger(static_cast<uint32_t>(value)),
                             CQV_BigInteger(static_cast<uint32_t>(value >> 32)).ShiftedLeft(32));
}

// openssl's own primality test on a value, as the text it prints ("... is prime").
bool OpensslSaysPrime(const CQV_BigInteger& value) {
  // A missing tool is recorded as a failure, because the false returned here would otherwise look
  // like agreement on a composite number.
  if (access("/usr/bin/openssl", X_OK) != 0) {
    ADD_FAILURE() << "openssl is missing: install it (apt-get install -y openssl)";
    return false;
  }
  // Hex puts "0x" in front, which is cut off because the -hex option takes bare digits.
  const std::string command = "/usr/bin/openssl prime -hex " + Hex(value).substr(2);
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char chunk[512];
    size_t got;
    while ((got = fread(chunk, 1, sizeof(chunk), pipe)) > 0) output.append(chunk, got);
    pclose(pipe);
  }
  // If the command could not be started the output is empty, and the answer is false.
  return output.find("is prime") != std::string::npos && output.find("not prime") == std::string::npos;
}

TEST(Primes, TableHoldsThePrimesUpTo32719) {
  uint32_t count = 0;
  const uint32_t* table = GetPrimeTable(&count);
  ASSERT_EQ(count, 3511u);
  EXPECT_EQ(table[551], 4003u);
  EXPECT_EQ(table[3510], 32719u);
  // Strictly rising values rule out duplicates as well as disorder.
  for (uint32_t i = 1; i < count; ++i) ASSERT_LT(table[i - 1], table[i]);
}

// The values sit at the edges of the method: 32719 ends the table and 32749 is the next prime
// after it, while 32719 * 32717 has both factors at the table's end. 561 = 3 * 11 * 17 is a
// Carmichael number, and 18769 is the square of a prime.
TEST(Primes, PrimalityOfKnownValues) {
  const struct {
    uint64_t n;
    bool prime;
  } cases[] = {
      {0, false},
      {1, false},
      {2, true},
      {3, true},
      {32719, true},
      {32749, true},
      {2047, false},
      {32719ull * 32717, false},
      {561, false},
      {1000003, true},
      {4294967291, true},
      {3215031751, false},  // a strong pseudoprime to bases 2, 3, 5, 7
      {18446744073709551557ull, true},
      {18769, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsPrime(Int(c.n)), c.prime) << c.n;
  // 2047 = 23 * 89 is composite yet passes for base 2, so a single strong test does not prove
  // primality.
  EXPECT_TRUE(IsStrongProbablePrime(Int(2047), Int(2)));
  EXPECT_TRUE(IsStrongProbablePrime(Int(3215031751), Int(3)));
  // The Lucas test refuses the number that just passed for base 3, which is why the two kinds of
  // test complement each other.
  EXPECT_FALSE(IsStrongLucasProbablePrime(Int(3215031751)));
  EXPECT_FALSE(IsStrongLucasProbablePrime(Int(9)));
  EXPECT_FALSE(IsStrongLucasProbablePrime(Int(18769)));  // 137 squared: ended by the square check
  EXPECT_TRUE(IsStrongLucasProbablePrime(Int(32749)));
  // The two helpers answer in opposite senses: TrialDivision returns true when it finds a divisor,
  // SmallDivisorsTest returns false when there is one.
  EXPECT_TRUE(TrialDivision(Int(32719ull * 32717), 32719));
  EXPECT_FALSE(SmallDivisorsTest(Int(32719ull * 32717)));
}

// The arguments are the start, which also receives the result, then the upper limit, the residue
// and the modulus. From 14 with residue 1 modulo 4 the search reaches 17.
TEST(Primes, FirstPrimeOfAProgression) {
  CQV_BigInteger p = Int(14);
  EXPECT_TRUE(FirstPrime(p, Int(100), Int(1), Int(4)));
  EXPECT_EQ(p, Int(17));
  p = Int(90);
  // The only candidate from 90 to 96 is 93 = 3 * 31; the next one, 97, is past the limit.
  EXPECT_FALSE(FirstPrime(p, Int(96), Int(1), Int(4)));
  p = Int(2);
  EXPECT_TRUE(FirstPrime(p, Int(50), Int(6), Int(9)));
  EXPECT_EQ(p, Int(3));
  p = Int(4);
  EXPECT_FALSE(FirstPrime(p, Int(50), Int(6), Int(9)));
  p = Int(5);
  EXPECT_FALSE(FirstPrime(p, Int(50), Int(1), Int(0)));  // no progression
  // Above the table: the sieve path, checked against a direct search.
  const CQV_BigInteger start = Int(4000000000ull);
  p = start;
  ASSERT_TRUE(FirstPrime(p, Int(5000000000ull), Int(3), Int(10)));
  // 4000000003 is the first number from the start that leaves 3 modulo 10, and steps of 10 stay in
  // that class.
  CQV_BigInteger expected = Int(4000000003ull);
  while (!IsPrime(expected)) expected = CQV_BigInteger::AddWord(expected, 10);
  EXPECT_EQ(p, expected);
}

TEST(Primes, SeededBytesRepeatAndReuseTheDigestAfter20) {
  const uint8_t seed[] = "device 00-11-22-33-44-55";
  // The terminating zero of the literal is not part of the seed.
  CQV_SeededRandom first(seed, sizeof(seed) - 1);
  CQV_SeededRandom second(seed, sizeof(seed) - 1);
  ASSERT_TRUE(first.IsValid());
  uint8_t a[64], b[64];
  first.GenerateBlock(a, 64);
  second.GenerateBlock(b, 64);
  EXPECT_EQ(std::memcmp(a, b, 64), 0);
  // Byte i is digest[i mod 20] XOR the low byte of the generator's i-th output.
  uint8_t digest[20];
  SHA1_Digest(seed, sizeof(seed) - 1, digest);
  // The generator is seeded with the digest read as five little-endian words and added modulo
  // 2^32. The top byte is widened to unsigned before its shift, because shifting a promoted int by
  // 24 could run into the sign bit.
  uint32_t sum = 0;
  for (int i = 0; i < 5; ++i)
    sum +=
        digest[4 * i] | digest[4 * i + 1] << 8 | digest[4 * i + 2] << 16 | uint32_t(digest[4 * i + 3]) << 24;
  CQV_RandomState* generator = RandomCreate(sum);
  // 64 bytes go through the 20-byte digest more than three times, so byte 20 uses digest[0] again,
  // with a fresh generator output.
  for (int i = 0; i < 64; ++i) EXPECT_EQ(a[i], digest[i % 20] ^ (RandomNext(generator) & 0xFF)) << i;
  RandomDestroy(generator);

  const uint8_t other[] = "device 00-11-22-33-44-56";
  CQV_SeededRandom third(other, sizeof(other) - 1);
  third.GenerateBlock(b, 64);
  EXPECT_NE(std::memcmp(a, b, 64), 0);
}

TEST(Primes, RandomBitsDrawWholeBytesAndMaskTheFirst) {
  const uint8_t seed[] = "bits";
  CQV_SeededRandom source(seed, 4);
  // Follows source byte for byte to predict its values. It is no longer used once the range calls
  // begin, as they may draw a number of bytes it does not track.
  CQV_SeededRandom mirror(seed, 4);
  CQV_BigInteger value;
  ASSERT_TRUE(RandomBits(value, source, 8));
  EXPECT_EQ(value, Int(mirror.NextByte()));
  ASSERT_TRUE(RandomBits(value, source, 9));
  // Nine bits take two bytes: the first keeps one bit and becomes the high byte, giving 0 to 511.
  // Reading it in its own statement fixes the order of the two draws.
  const uint8_t high = mirror.NextByte() & 1;
  EXPECT_EQ(value, Int(high * 256u + mirror.NextByte()));
  ASSERT_TRUE(RandomInRange(value, source, Int(77), Int(77)));
  EXPECT_EQ(value, Int(77));
  CQV_BigInteger untouched(5u);
  // A reversed range is refused and leaves the destination as it was.
  EXPECT_FALSE(RandomInRange(untouched, source, Int(9), Int(8)));
  EXPECT_EQ(untouched, Int(5));
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(RandomInRange(value, source, Int(1000), Int(1010)));
    ASSERT_TRUE(value >= Int(1000) && value <= Int(1010));
  }
  // Any integer of a residue class.
  for (int i = 0; i < 50; ++i) {
    // With kRandomAny the number arrives in value while the call returns false, so the checks look
    // at value.
    EXPECT_FALSE(GenerateRandom(value, source, Int(100), Int(10000), kRandomAny, Int(3), Int(7)));
    EXPECT_EQ(CQV_BigInteger::ModWord(value, 7), 3u);
    EXPECT_TRUE(value >= Int(100) && value <= Int(10000));
  }
}

TEST(Primes, GeneratedPrimesPassOpensslAndRepeatForTheSameSeed) {
  const uint8_t seed[] = "prime seed";
  CQV_SeededRandom source(seed, sizeof(seed) - 1);
  CQV_SeededRandom again(seed, sizeof(seed) - 1);
  const CQV_BigInteger one(1u);
  const CQV_BigInteger zero(0u);
  // The second 512 continues further along the same random stream, so it also shows that both
  // sources stay in step after several primes.
  for (uint32_t bits : {64u, 128u, 256u, 512u, 512u}) {
    // Starting at 2^(bits-1) forces the top bit, which is what makes the exact BitCount check
    // below hold.
    const CQV_BigInteger min = CQV_BigInteger::Power2(bits - 1);
    const CQV_BigInteger max = CQV_BigInteger::Subtract(CQV_BigInteger::Power2(bits), one);
    CQV_BigInteger p, q;
    // Residue 0 modulo 1 admits every integer, so only the range and primality restrict the
    // result.
    ASSERT_TRUE(GenerateRandom(p, source, min, max, kRandomPrime, zero, one));
    ASSERT_TRUE(GenerateRandom(q, again, min, max, kRandomPrime, zero, one));
    EXPECT_EQ(p, q);
    EXPECT_EQ(p.BitCount(), bits);
    EXPECT_TRUE(OpensslSaysPrime(p)) << Hex(p);
  }
  // A range without a prime is reported, not papered over.
  CQV_BigInteger none;
  // 23 and 29 are the neighbouring primes, so 24 to 28 contains none.
  EXPECT_FALSE(
      GenerateRandom(none, source, CQV_BigInteger(24u), CQV_BigInteger(28u), kRandomPrime, zero, one));
  // Primes in a residue class: p = 3 mod 4.
  const CQV_BigInteger min = CQV_BigInteger::Power2(200);
  const CQV_BigInteger max = CQV_BigInteger::Power2(201);
  CQV_BigInteger p;
  ASSERT_TRUE(GenerateRandom(p, source, min, max, kRandomPrime, CQV_BigInteger(3u), CQV_BigInteger(4u)));
  EXPECT_EQ(CQV_BigInteger::ModWord(p, 4), 3u);
  EXPECT_TRUE(OpensslSaysPrime(p));
}

TEST(Primes, IsPrimeAgreesWithOpensslOnOddNumbers) {
  // The fixed seed gives the same numbers on every run, so a failure can be repeated.
  std::mt19937_64 random(99);
  for (int i = 0; i < 60; ++i) {
    CQV_BigInteger n = RandomInteger(random, 1 + i % 5, false);
    // Zero has no words, so there would be no lowest word to make odd.
    if (n.WordCount() == 0) continue;
    n.Words()[0] |= 1;
    // Every third one is made a product of two primes, which must be refused.
    if (i % 3 == 0) {
      // Dropping 34 bits leaves starting values below 2^30, and FirstPrime then moves each up to a
      // prime. The product has no small factor in most cases, so it tests more than trial
      // division.
      CQV_BigInteger a = Int(random() >> 34), b = Int(random() >> 34);
      FirstPrime(a, Int(~0ull), Int(0), Int(1));
      FirstPrime(b, Int(~0ull), Int(0), Int(1));
      n = CQV_BigInteger::Multiply(a, b);
    }
    EXPECT_EQ(IsPrime(n), OpensslSaysPrime(n)) << Hex(n);
  }
}

}  // namespace
