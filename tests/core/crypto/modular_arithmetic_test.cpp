#include "core/crypto/modular_arithmetic.h"

#include <gtest/gtest.h>

#include "tests/core/crypto/big_integer_test_support.h"

namespace {

CQV_BigInteger Int(int32_t value) {
  CQV_BigInteger result(static_cast<uint32_t>(value < 0 ? -value : value));
  if (value < 0) result.Negate();
  return result;
}

TEST(ModularArithmetic, SmallCasesGiveTheKnownValues) {
  EXPECT_EQ(ModExp(Int(4), Int(13), Int(497)), Int(445));
  EXPECT_EQ(ModExp(Int(3), Int(5), Int(100)), Int(43));
  for (int32_t m : {2, 3, 100, 497}) EXPECT_EQ(ModExp(Int(12345), Int(0), Int(m)), Int(1)) << m;
  EXPECT_EQ(InverseMod(Int(3), Int(7)), Int(5));
  EXPECT_EQ(InverseMod(Int(3), Int(8)), Int(3));
  EXPECT_EQ(InverseMod(Int(2), Int(8)), Int(0));
  EXPECT_EQ(InverseMod(Int(-4), Int(7)), Int(5));
  EXPECT_EQ(InverseMod(Int(10), Int(7)), Int(5));
  EXPECT_EQ(GCD(Int(12), Int(18)), Int(6));
  EXPECT_EQ(GCD(Int(12), Int(0)), Int(12));
  EXPECT_EQ(GCD(Int(0), Int(0)), Int(0));
  EXPECT_EQ(LCM(Int(4), Int(6)), Int(12));
  EXPECT_EQ(CRT(Int(2), Int(3), Int(3), Int(5), Int(2)), Int(8));
  EXPECT_EQ(SquareRoot(Int(15)), Int(3));
  EXPECT_EQ(SquareRoot(Int(16)), Int(4));
  EXPECT_EQ(SquareRoot(Int(0)), Int(0));
  EXPECT_TRUE(IsSquare(Int(16)));
  EXPECT_FALSE(IsSquare(Int(15)));
  EXPECT_EQ(Jacobi(Int(2), Int(7)), 1);
  EXPECT_EQ(Jacobi(Int(3), Int(7)), -1);
  EXPECT_EQ(Jacobi(Int(7), Int(21)), 0);
  EXPECT_EQ(LucasV(Int(0), Int(5), Int(11)), Int(2));
  EXPECT_EQ(LucasV(Int(1), Int(15), Int(11)), Int(4));
  EXPECT_EQ(LucasV(Int(2), Int(5), Int(11)), Int(1));  // 25 - 2 = 23 = 1 mod 11
  EXPECT_TRUE(ModExp(Int(5), Int(3), Int(0)).IsZero());
}

TEST(ModularArithmetic, WindowWidthFollowsTheExponentLength) {
  const CQV_BigInteger identity(1u);
  const struct {
    uint32_t bits;
    uint32_t buckets;
  } cases[] = {{0, 1}, {17, 1}, {18, 2}, {24, 2}, {25, 4}, {197, 8}, {198, 16}, {1434, 32}, {1435, 64}};
  for (const auto& c : cases) {
    const CQV_BigInteger exponent = c.bits ? CQV_BigInteger::Power2(c.bits - 1) : CQV_BigInteger();
    CQV_ExponentWindow window(exponent, identity);
    EXPECT_EQ(window.BucketCount(), c.buckets) << c.bits;
  }
}

TEST(ModularArithmetic, MontgomeryAddAndSubtractWrapAroundTheModulus) {
  CQV_BigInteger m;
  m = CQV_BigInteger::AddWord(CQV_BigInteger::Power2(100), 277);
  const CQV_MontgomeryModulus modulus(m);
  ASSERT_TRUE(modulus.IsValid());
  const CQV_BigInteger mMinus1 = CQV_BigInteger::Subtract(m, CQV_BigInteger::One());
  EXPECT_EQ(modulus.SubtractMod(Int(1), Int(2)), mMinus1);
  EXPECT_TRUE(modulus.AddMod(mMinus1, Int(1)).IsZero());
  EXPECT_TRUE(modulus.NegateMod(Int(0)).IsZero());
  EXPECT_EQ(modulus.ConvertOut(modulus.Identity()), Int(1));
  EXPECT_FALSE(CQV_MontgomeryModulus(Int(10)).IsValid());
}

// Exponentiation, inverses, GCD, CRT, roots, Jacobi symbols and Lucas sequences on random
// operands, checked against python3.
TEST(ModularArithmetic, NumberTheoryAgreesWithPython) {
  std::mt19937_64 random(1231);
  std::vector<std::vector<std::string>> cases;
  std::vector<std::string> got;
  for (int i = 0; i < 1350; ++i) {
    const uint32_t size = i < 1250 ? 6 : 30;
    const CQV_BigInteger base = RandomInteger(random, size, i % 4 == 0);
    const CQV_BigInteger exponent = RandomInteger(random, i < 1250 ? 3 : 30, false);
    CQV_BigInteger m = RandomInteger(random, size, false);
    if (m.WordCount() == 0) m = CQV_BigInteger(97u);
    CQV_BigInteger odd(m);
    odd.Words()[0] |= 1;
    const CQV_BigInteger a = RandomInteger(random, size, i % 3 == 0);
    const CQV_BigInteger b = RandomInteger(random, size, false);
    std::string line = Hex(ModExp(base, exponent, m)) + " " + Hex(ModExp(base, exponent, odd)) + " " +
                       Hex(InverseMod(a, m)) + " " + Hex(InverseMod(a, odd)) + " " +
                       Hex(GCD(a.AbsoluteValue(), b)) + " " + Hex(LCM(a.AbsoluteValue(), b)) + " " +
                       Hex(SquareRoot(b)) + " " + std::to_string(Jacobi(a, odd)) + " " +
                       Hex(LucasV(exponent, a.AbsoluteValue(), odd));
    // The recombination of two residues modulo coprime moduli.
    const CQV_BigInteger u = InverseMod(m, odd);
    if (GCD(m, odd) == CQV_BigInteger::One() && m != odd && !m.IsZero()) {
      const CQV_BigInteger x1 = CQV_BigInteger::Modulo(a, m);
      const CQV_BigInteger x2 = CQV_BigInteger::Modulo(b, odd);
      line += " " + Hex(CRT(x1, m, x2, odd, u));
    } else {
      line += " -";
    }
    cases.push_back({Hex(base), Hex(exponent), Hex(m), Hex(odd), Hex(a), Hex(b)});
    got.push_back(line);
  }
  const std::vector<std::string> expected = RunIntegerOracle(cases, R"(
def inv(a, m):
    try:
        return pow(a, -1, m)
    except ValueError:
        return 0
def jacobi(a, n):
    a %= n
    t = 1
    while a:
        while a % 2 == 0:
            a //= 2
            if n % 8 in (3, 5): t = -t
        a, n = n, a
        if a % 4 == 3 and n % 4 == 3: t = -t
        a %= n
    return t if n == 1 else 0
def lucas(e, p, n):
    if e == 0: return 2
    v, w = p % n, (p * p - 2) % n
    for bit in bin(e)[3:]:
        if bit == '1': v, w = (v * w - p) % n, (w * w - 2) % n
        else: v, w = (v * v - 2) % n, (v * w - p) % n
    return v
for base, e, m, odd, a, b in lines:
    g = math.gcd(a, b)
    out = [pow(base, e, m), pow(base, e, odd), inv(a, m) if m > 1 else 0, inv(a, odd) if odd > 1 else 0,
           g, (abs(a) // g) * b if g else 0, math.isqrt(b)]
    text = ' '.join(hex(v) for v in out) + ' ' + str(jacobi(a, odd)) + ' ' + hex(lucas(e, abs(a), odd))
    if math.gcd(m, odd) == 1 and m != odd and m != 0:
        x1, x2 = a % m, b % odd
        text += ' ' + hex(x1 + m * ((inv(m, odd) * (x2 - x1)) % odd))
    else:
        text += ' -'
    print(text)
)");
  ASSERT_EQ(expected.size(), got.size());
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i], expected[i]) << "case " << i << ": " << cases[i][0] << " " << cases[i][1] << " "
                                   << cases[i][2] << " " << cases[i][4];
  }
}

}  // namespace
