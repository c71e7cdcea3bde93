/*
 * Pins down the signed integer with fixed edge cases first and then with a random sweep checked
 * against python3. The fixed cases cover storage lengths, byte and blob forms, signs, carries,
 * zero divisors and the shared constants. The sweep collects operands and result lines in step,
 * hands the operands to one python run, and compares the two lists by index, so field order and
 * line count must agree on both sides. Division throughout keeps the remainder non-negative.
 */
#include "core/crypto/big_integer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/core/crypto/big_integer_test_support.h"

namespace {

CQV_BigInteger Int(int64_t value) {
  // Negating in unsigned arithmetic keeps even the smallest int64_t defined: for -7 the
  // subtraction wraps to 7. The constructor takes 32 bits, so the halves are joined by a shift of
  // 32.
  const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  CQV_BigInteger result =
      CQV_BigInteger::Add(CQV_BigInteger(static_cast<uint32_t>(magnitude)),
                          CQV_BigInteger(static_cast<uint32_t>(magnitude >> 32)).ShiftedLeft(32));
  if (value < 0) result.Negate();
  return result;
}

TEST(BigInteger, BothZeroFormsAreEqualEvenAndEmpty) {
  const CQV_BigInteger none;
  const CQV_BigInteger word(0u);
  EXPECT_EQ(none, word);
  EXPECT_EQ(word, CQV_BigInteger::Zero());
  for (const CQV_BigInteger* zero : {&none, &word}) {
    EXPECT_TRUE(zero->IsEven());
    EXPECT_EQ(zero->BitCount(), 0u);
    EXPECT_EQ(zero->ByteCount(), 0u);
    EXPECT_EQ(zero->WordCount(), 0u);
  }
  EXPECT_EQ(word.Capacity(), 2);
}

TEST(BigInteger, ByteFormsFollowTheStorageRules) {
  uint8_t bytes[128];
  for (int i = 0; i < 128; ++i) bytes[i] = static_cast<uint8_t>(i + 1);
  CQV_BigInteger value;
  value.FromBytes(bytes, 20);
  // Length counts reserved words and WordCount the words in use: 20 bytes fill 5 words but reserve
  // 8, while 128 bytes fill exactly 32.
  EXPECT_EQ(value.Length(), 8u);
  EXPECT_EQ(value.WordCount(), 5u);
  value.FromBytes(bytes, 128);
  EXPECT_EQ(value.Length(), 32u);
  // A null source must leave the earlier storage as it was, hence still 32.
  value.FromBytes(nullptr, 3);
  EXPECT_EQ(value.Length(), 32u);

  const CQV_BigInteger x(0x102u);
  uint8_t out[4];
  x.ToBytes(out, 4);
  EXPECT_EQ(std::memcmp(out, "\x00\x00\x01\x02", 4), 0);
  // With less room than the value needs, the low-order bytes are kept: 0x102 into one byte gives
  // 2.
  x.ToBytes(out, 1);
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(CQV_BigInteger(0x100u).ByteCount(), 2u);
  EXPECT_EQ(CQV_BigInteger(0x100u).BitCount(), 9u);
  EXPECT_EQ(CQV_BigInteger(7u).GetByte(100), 0);

  const uint8_t padded[] = {0, 0, 1, 2};
  value.FromBytesTrimmed(padded, 4);
  EXPECT_EQ(value, x);
}

TEST(BigInteger, BlobRoundTripsAndRefusesLengthsPastTheData) {
  uint8_t out[16];
  // A blob is a four-byte big-endian byte count followed by the magnitude, so zero is the bare
  // prefix. The return value is the number of bytes written or consumed, and 0 means refused.
  EXPECT_EQ(CQV_BigInteger(0u).WriteBlob(out), 4u);
  EXPECT_EQ(std::memcmp(out, "\0\0\0\0", 4), 0);
  CQV_BigInteger zero;
  EXPECT_EQ(zero.ReadBlob(out, 4), 4u);
  EXPECT_TRUE(zero.IsZero());

  EXPECT_EQ(CQV_BigInteger(0x100u).WriteBlob(out), 6u);
  EXPECT_EQ(std::memcmp(out, "\x00\x00\x00\x02\x01\x00", 6), 0);
  CQV_BigInteger read;
  EXPECT_EQ(read.ReadBlob(out, 6), 6u);
  EXPECT_EQ(read, CQV_BigInteger(0x100u));
  EXPECT_EQ(read.Length(), 1u);

  CQV_BigInteger shortRead;
  EXPECT_EQ(shortRead.ReadBlob(out, 5), 0u);  // the prefix says 2 bytes, only 1 is there
  EXPECT_EQ(shortRead.ReadBlob(out, 3), 0u);  // not even a prefix
  // Adding the prefix size to this count in 32 bits would wrap to 3, which looks as if it fits in
  // 5 bytes, so the length check has to avoid that sum.
  const uint8_t huge[] = {0xFF, 0xFF, 0xFF, 0xFF, 1};
  EXPECT_EQ(shortRead.ReadBlob(huge, sizeof(huge)), 0u);
  EXPECT_TRUE(shortRead.IsZero());
}

TEST(BigInteger, SignedArithmeticEdgeCases) {
  // The starting 99s make a result that was not written show up.
  CQV_BigInteger q(99u), r(99u);
  // The quotient rounds down so that the remainder stays non-negative: -7 = 2 * -4 + 1, where
  // truncation would give -3 and -1.
  CQV_BigInteger::Divide(Int(-7), Int(2), q, r);
  EXPECT_EQ(q, Int(-4));
  EXPECT_EQ(r, Int(1));
  EXPECT_EQ(CQV_BigInteger::DivideByWord(Int(-7), 2, q), 1u);
  EXPECT_EQ(q, Int(-4));
  // An exact division must not be rounded down one step further.
  CQV_BigInteger::Divide(Int(-8), Int(2), q, r);
  EXPECT_EQ(q, Int(-4));
  EXPECT_EQ(r, Int(0));
  EXPECT_EQ(CQV_BigInteger::DivideByWord(Int(-8), 2, q), 0u);
  EXPECT_EQ(q, Int(-4));

  EXPECT_EQ(CQV_BigInteger::ModWord(Int(-1), 3), 2u);
  // 3 * 5 = 15 = 2 * 7 + 1, so the inverse is 5; 14 is a multiple of 7, has no inverse and yields
  // 0.
  EXPECT_EQ(CQV_BigInteger::InverseModWord(Int(3), 7), 5u);
  EXPECT_EQ(CQV_BigInteger::InverseModWord(Int(14), 7), 0u);

  // A zero result must drop any negative sign taken from its operands, or it would differ from
  // Zero().
  const CQV_BigInteger sum = CQV_BigInteger::Add(Int(5), Int(-5));
  const CQV_BigInteger product = CQV_BigInteger::Multiply(Int(0), Int(-5));
  EXPECT_TRUE(sum.NotNegative());
  EXPECT_TRUE(product.NotNegative());
  EXPECT_EQ(sum, CQV_BigInteger::Zero());
  EXPECT_EQ(product, CQV_BigInteger::Zero());
  EXPECT_EQ(CQV_BigInteger::Subtract(Int(-3), Int(-5)), Int(2));
  EXPECT_EQ(CQV_BigInteger::Subtract(Int(-5), Int(-3)), Int(-2));
  EXPECT_EQ(Int(-9).ToSignedWord(), -9);

  CQV_BigInteger shifted(5u);
  shifted.ShiftRight(40);
  EXPECT_TRUE(shifted.IsZero());
  CQV_BigInteger negative = Int(-5);
  negative.ShiftRight(40);
  EXPECT_TRUE(negative.NotNegative());
  EXPECT_EQ(CQV_BigInteger(1u).ShiftedLeft(33).BitCount(), 34u);

  // The carry out of a full word has to create a new one; below, 2^64 - 1 + 5 carries through two
  // words into a third.
  const CQV_BigInteger big = CQV_BigInteger::AddWord(CQV_BigInteger(0xFFFFFFFFu), 1);
  EXPECT_EQ(big.WordCount(), 2u);
  EXPECT_EQ(big, CQV_BigInteger::Power2(32));
  const CQV_BigInteger max64 = CQV_BigInteger::Subtract(CQV_BigInteger::Power2(64), CQV_BigInteger::One());
  const CQV_BigInteger above = CQV_BigInteger::AddWord(max64, 5);
  EXPECT_EQ(above.WordCount(), 3u);
  EXPECT_EQ(above, CQV_BigInteger::AddWord(CQV_BigInteger::Power2(64), 4));
}

TEST(BigInteger, DivisionByZeroWritesNothing) {
  // 11 and 12 are markers that must survive the refused division.
  CQV_BigInteger q(11u), r(12u);
  CQV_BigInteger::Divide(Int(100), CQV_BigInteger(), q, r);
  EXPECT_EQ(q, Int(11));
  EXPECT_EQ(r, Int(12));
  EXPECT_TRUE(CQV_BigInteger::Quotient(Int(100), Int(0)).IsZero());
  EXPECT_TRUE(CQV_BigInteger::Modulo(Int(100), Int(0)).IsZero());
  EXPECT_EQ(CQV_BigInteger::ModWord(Int(100), 0), 0u);
}

TEST(BigInteger, ConstantsAreRebuiltAfterRelease) {
  EXPECT_EQ(CQV_BigInteger::Three(), Int(3));
  CQV_BigInteger::ReleaseConstants();
  EXPECT_EQ(CQV_BigInteger::One(), Int(1));
  EXPECT_EQ(CQV_BigInteger::Two(), Int(2));
  EXPECT_TRUE(CQV_BigInteger::Zero().IsZero());
}

// Every operation on a few thousand random operands, compared with python3's integers. The
// divisor convention for negative divisors: a = q d + r with r in [0, |d|).
TEST(BigInteger, ArithmeticAgreesWithPython) {
  // The fixed seed makes a failing case repeatable.
  std::mt19937_64 random(20261231);
  std::vector<std::vector<std::string>> cases;
  std::vector<std::string> got;
  for (int i = 0; i < 3000; ++i) {
    const CQV_BigInteger a = RandomInteger(random, 24, true);
    CQV_BigInteger b = RandomInteger(random, i % 3 ? 12 : 2, true);
    // A zero divisor would leave q and r unwritten here and raise an error in python.
    if (b.IsZero()) b = CQV_BigInteger(7u);
    // Each fifth case uses a tiny word, 3 for i = 5 and 5 for i = 10. The product with 0 still
    // draws a number, so both branches advance the generator equally.
    const uint32_t w = static_cast<uint32_t>(i % 5 ? random() : (i % 10 ? 3 : 5) + 0 * random());
    const uint32_t word = w ? w : 1;
    const uint32_t shift = static_cast<uint32_t>(random() % 100);
    cases.push_back({Hex(a), Hex(b), Hex(CQV_BigInteger(word)), Hex(CQV_BigInteger(shift))});
    CQV_BigInteger q, r, wq;
    CQV_BigInteger::Divide(a, b, q, r);
    const uint32_t wr = CQV_BigInteger::DivideByWord(a, word, wq);
    // The fields follow the order of the script's print list. Shifts use the absolute value on
    // both sides, since python's right shift of a negative number rounds down.
    std::string line =
        Hex(CQV_BigInteger::Add(a, b)) + " " + Hex(CQV_BigInteger::Subtract(a, b)) + " " +
        Hex(CQV_BigInteger::Multiply(a, b)) + " " + Hex(q) + " " + Hex(r) + " " +
        Hex(CQV_BigInteger::Quotient(a, b)) + " " + Hex(CQV_BigInteger::Modulo(a, b)) + " " + Hex(wq) + " " +
        Hex(CQV_BigInteger(wr)) + " " + Hex(CQV_BigInteger(CQV_BigInteger::ModWord(a, word))) + " " +
        Hex(CQV_BigInteger::AddWord(a, word)) + " " + Hex(CQV_BigInteger::MultiplyWord(a, word)) + " " +
        Hex(a.AbsoluteValue().ShiftedLeft(shift)) + " " + Hex(a.AbsoluteValue().ShiftedRight(shift)) + " " +
        std::to_string(CQV_BigInteger::Compare(a, b) < 0 ? -1 : CQV_BigInteger::Compare(a, b) > 0);
    got.push_back(line);
  }
  // Python's divmod by |d| already gives r in [0, |d|), so only the quotient's sign is adjusted:
  // for a = -7, d = -2 it returns -4 and 1, and 4 * -2 + 1 = -7.
  const std::vector<std::string> expected = RunIntegerOracle(cases, R"(
def div(a, d):
    q, r = divmod(a, abs(d))
    return (q if d > 0 else -q), r
for a, b, w, s in lines:
    q, r = div(a, b)
    wq, wr = divmod(a, w)
    print(' '.join(hex(v) for v in [a + b, a - b, a * b, q, r, q, r, wq, wr, a % w, a + w, a * w,
                                    abs(a) << s, abs(a) >> s]) + ' ' + str((a > b) - (a < b)))
)");
  // A failed oracle run returns an empty list, so the sizes must match before the loop indexes
  // both.
  ASSERT_EQ(expected.size(), got.size());
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i], expected[i]) << "operands " << cases[i][0] << " " << cases[i][1] << " " << cases[i][2];
  }
}

}  // namespace
