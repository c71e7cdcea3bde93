// Primes for RSA key generation: the small-prime table, primality tests, a sieve over an
// arithmetic progression, the first prime of a progression, and random integers and primes drawn
// from a seeded source. The same seed bytes always give the same integers and primes.
#pragma once

#include <cstdint>

#include "core/crypto/big_integer.h"
#include "core/runtime/random.h"

constexpr uint32_t kPrimeTableSize = 3511;
constexpr uint32_t kLargestTablePrime = 32719;

// Extends the table to all 3511 primes up to 32719, once per process; safe from any thread.
void BuildPrimeTable();
// The table after building; count receives 3511.
const uint32_t* GetPrimeTable(uint32_t* count);

bool IsSmallPrime(const CQV_BigInteger& n);
// True when a table prime p <= bound divides n.
bool TrialDivision(const CQV_BigInteger& n, uint32_t bound);
// True when no table prime divides n.
bool SmallDivisorsTest(const CQV_BigInteger& n);
bool IsStrongProbablePrime(const CQV_BigInteger& n, const CQV_BigInteger& b);
bool IsStrongLucasProbablePrime(const CQV_BigInteger& n);
bool IsPrime(const CQV_BigInteger& n);

// Candidates first, first + step, ... up to last, with the multiples of the table primes struck
// out, sieved in windows of up to 32768 flags.
class CQV_PrimeSieve {
 public:
  CQV_PrimeSieve(const CQV_BigInteger& first, const CQV_BigInteger& last, const CQV_BigInteger& step);
  ~CQV_PrimeSieve();
  CQV_PrimeSieve(const CQV_PrimeSieve&) = delete;
  CQV_PrimeSieve& operator=(const CQV_PrimeSieve&) = delete;

  // The next value not struck out; false when the values pass last.
  bool NextCandidate(CQV_BigInteger& c);

 private:
  void Sieve();

  int32_t m_Next = 0;
  CQV_BigInteger m_First;
  CQV_BigInteger m_Last;
  CQV_BigInteger m_Step;
  uint32_t* m_Flags = nullptr;
  int32_t m_Size = 0;
};

// On true, p is the smallest prime >= p (as given) and <= max with p mod mod = equiv.
bool FirstPrime(CQV_BigInteger& p, const CQV_BigInteger& max, const CQV_BigInteger& equiv,
                const CQV_BigInteger& mod);

// Random bytes: the seed's SHA-1 digest mixed with a generator seeded from that digest.
class CQV_SeededRandom {
 public:
  CQV_SeededRandom(const uint8_t* seed, uint32_t length);
  ~CQV_SeededRandom();
  CQV_SeededRandom(const CQV_SeededRandom&) = delete;
  CQV_SeededRandom& operator=(const CQV_SeededRandom&) = delete;

  // False when the generator could not be created; no bytes should be drawn then.
  bool IsValid() const { return m_Generator != nullptr; }
  uint8_t NextByte();
  void GenerateBlock(uint8_t* output, uint32_t count);

 private:
  CQV_RandomState* m_Generator;
  uint8_t m_Digest[20];
  uint32_t m_Index = 0;
};

enum : uint32_t { kRandomAny = 0, kRandomPrime = 1 };

// A random integer below 2^nbits. False when memory ran out.
bool RandomBits(CQV_BigInteger& out, CQV_SeededRandom& source, uint32_t nbits);
// A random integer in [min, max]; false (out untouched) when max < min.
bool RandomInRange(CQV_BigInteger& out, CQV_SeededRandom& source, const CQV_BigInteger& min,
                   const CQV_BigInteger& max);
// A random integer (kind 0) or prime (kind 1) in [min, max] congruent to equiv modulo mod.
// Returns whether a prime was found (always false for kind 0).
bool GenerateRandom(CQV_BigInteger& out, CQV_SeededRandom& source, const CQV_BigInteger& min,
                    const CQV_BigInteger& max, uint32_t kind, const CQV_BigInteger& equiv,
                    const CQV_BigInteger& mod);
