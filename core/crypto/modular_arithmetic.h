// Number theory on CQV_BigInteger for RSA and the prime search: modular exponentiation
// (Montgomery arithmetic for odd moduli, square-and-multiply for even ones, a sliding-window
// bucket method), inverses, GCD/LCM, Chinese remaindering, square roots, Jacobi symbols and the
// Lucas V sequence.
#pragma once

#include <cstdint>

#include "core/crypto/big_integer.h"

// An odd modulus M zero-extended to N = RoundupSize words, with U = M^(-1) mod R, R = 2^(32N).
// Elements are kept as a R mod M. Built for one exponentiation or Lucas sequence.
class CQV_MontgomeryModulus {
 public:
  explicit CQV_MontgomeryModulus(const CQV_BigInteger& modulus);
  ~CQV_MontgomeryModulus();
  CQV_MontgomeryModulus(const CQV_MontgomeryModulus&) = delete;
  CQV_MontgomeryModulus& operator=(const CQV_MontgomeryModulus&) = delete;

  // False when the modulus is even or memory ran out; every operation then gives zero.
  bool IsValid() const { return m_Work != nullptr; }
  const CQV_BigInteger& Modulus() const { return m_Modulus; }
  const CQV_BigInteger& Inverse() const { return m_Inverse; }

  CQV_BigInteger ConvertIn(const CQV_BigInteger& a) const;
  CQV_BigInteger ConvertOut(const CQV_BigInteger& a) const;
  CQV_BigInteger Identity() const;
  CQV_BigInteger Multiply(const CQV_BigInteger& a, const CQV_BigInteger& b) const;
  CQV_BigInteger Square(const CQV_BigInteger& a) const { return Multiply(a, a); }
  void Accumulate(CQV_BigInteger& a, const CQV_BigInteger& b) const { MultiplyInto(a, a, b); }
  CQV_BigInteger AddMod(const CQV_BigInteger& a, const CQV_BigInteger& b) const;
  CQV_BigInteger SubtractMod(const CQV_BigInteger& a, const CQV_BigInteger& b) const;
  CQV_BigInteger NegateMod(const CQV_BigInteger& b) const;

 private:
  void MultiplyInto(CQV_BigInteger& out, const CQV_BigInteger& a, const CQV_BigInteger& b) const;

  CQV_BigInteger m_Modulus;
  CQV_BigInteger m_Inverse;
  uint32_t m_N = 0;
  uint32_t* m_Work = nullptr;  // 7N words: a product, the reduction's area, two padded operands
};

// Scans one exponent from its least significant bit upward, window by window; holds one
// accumulator per odd window value.
class CQV_ExponentWindow {
 public:
  CQV_ExponentWindow(const CQV_BigInteger& exponent, const CQV_BigInteger& identity);
  ~CQV_ExponentWindow();
  CQV_ExponentWindow(const CQV_ExponentWindow&) = delete;
  CQV_ExponentWindow& operator=(const CQV_ExponentWindow&) = delete;

  static uint32_t WindowSizeForBits(uint32_t bitCount);
  uint32_t BucketCount() const { return m_BucketCount; }

  CQV_BigInteger* m_Buckets = nullptr;
  uint32_t m_BucketCount = 0;
  const CQV_BigInteger* m_Exponent;
  uint32_t m_BitCount;
  uint32_t m_WindowSize;
  uint32_t m_WindowStart = 0;
  uint32_t m_NextStart = 0;
  uint32_t m_BucketIndex = 0;
};

bool FindNextWindow(CQV_ExponentWindow& window);

// base^|exponent| mod m; zero for m = 0.
CQV_BigInteger ModExp(const CQV_BigInteger& base, const CQV_BigInteger& exponent, const CQV_BigInteger& m);
// results[i] = g^exponents[i] in Montgomery form; squarings are shared. False when memory ran out.
bool Exponentiate(const CQV_MontgomeryModulus& modulus, const CQV_BigInteger& g,
                  const CQV_BigInteger* exponents, uint32_t count, CQV_BigInteger* results);

// a^(-1) mod m in [0, m), or 0 when there is none (or m <= 0).
CQV_BigInteger InverseMod(const CQV_BigInteger& a, const CQV_BigInteger& m);
// For odd m and 0 <= a < m: returns k with r = a^(-1) 2^k mod m; r = 0 when there is no inverse.
uint32_t AlmostInverse(CQV_BigInteger& r, const CQV_BigInteger& a, const CQV_BigInteger& m);
// r = a / 2^k mod m for odd m and 0 <= a < m.
void DivideByPower2Mod(CQV_BigInteger& r, const CQV_BigInteger& a, uint32_t k, const CQV_BigInteger& m);

CQV_BigInteger GCD(const CQV_BigInteger& a, const CQV_BigInteger& b);
CQV_BigInteger LCM(const CQV_BigInteger& a, const CQV_BigInteger& b);
// x1 + m1 ((u (x2 - x1)) mod m2): with u = m1^(-1) mod m2 the value that is x1 mod m1 and x2 mod m2.
CQV_BigInteger CRT(const CQV_BigInteger& x1, const CQV_BigInteger& m1, const CQV_BigInteger& x2,
                   const CQV_BigInteger& m2, const CQV_BigInteger& u);
// floor(sqrt(n)), 0 for n <= 0.
CQV_BigInteger SquareRoot(const CQV_BigInteger& n);
bool IsSquare(const CQV_BigInteger& n);
// (a / b) for odd positive b: 1, -1 or 0.
int32_t Jacobi(const CQV_BigInteger& a, const CQV_BigInteger& b);
// V_e(p, 1) mod n for odd n.
CQV_BigInteger LucasV(const CQV_BigInteger& e, const CQV_BigInteger& p, const CQV_BigInteger& n);
