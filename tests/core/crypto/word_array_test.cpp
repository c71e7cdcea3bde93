/*
 * Tests the word-level arithmetic beneath the big integers, on arrays that hold the least
 * significant word first. Hand-worked cases cover carries, shifts and sizes at their edges, and a
 * large random batch is compared with python3. Callers supply the result and scratch arrays, so
 * the vector sizes here also show how much room each routine is given.
 */
#include "core/crypto/word_array.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/core/crypto/big_integer_test_support.h"

namespace {

using Words = std::vector<uint32_t>;

// Going through a big integer gives the same text form as other numbers, which is later compared
// with python's hex output.
std::string HexWords(const Words& words) {
  CQV_BigInteger value;
  value.Resize(static_cast<uint32_t>(words.size()));
  for (size_t i = 0; i < words.size(); ++i) value.Words()[i] = words[i];
  return Hex(value);
}

Words RandomWords(std::mt19937_64& random, size_t n) {
  Words words(n);
  for (auto& w : words) {
    // One word in six is zero and one in six is all ones. Such words set off long carries and
    // borrows that evenly random words would hardly ever cause.
    const uint64_t kind = random() % 6;
    w = kind == 0 ? 0 : kind == 1 ? 0xFFFFFFFFu : static_cast<uint32_t>(random());
  }
  return words;
}

TEST(WordArray, CarriesBorrowsAndShiftsAtTheEdges) {
  // 2^128 - 1 plus 1 gives four zero words and a carry of 1; the subtraction below is the reverse,
  // with a borrow.
  Words a(4, 0xFFFFFFFFu), one = {1, 0, 0, 0}, r(4);
  EXPECT_EQ(AddWords(r.data(), a.data(), one.data(), 4), 1u);
  EXPECT_EQ(r, Words(4, 0));
  const Words zero(4, 0);
  EXPECT_EQ(SubtractWords(r.data(), zero.data(), one.data(), 4), 1u);
  EXPECT_EQ(r, Words(4, 0xFFFFFFFFu));
  // A null array gives 0, while an array of no words hands the whole amount back as carry.
  EXPECT_EQ(Increment(nullptr, 4, 5), 0u);
  EXPECT_EQ(Increment(r.data(), 0, 5), 5u);
  EXPECT_EQ(Decrement(nullptr, 4, 5), 0u);
  Words s = {1, 2, 3};
  // A shift by more words than exist clears the array instead of reaching outside it.
  ShiftWordsDown(s.data(), 3, 7);
  EXPECT_EQ(s, Words(3, 0));
  s = {1, 2, 3};
  ShiftWordsUp(s.data(), 3, 1);
  EXPECT_EQ(s, (Words{0, 1, 2}));
  s = {0x80000001u, 0};
  EXPECT_EQ(ShiftBitsLeft(s.data(), 2, 0), 0u);
  // 0x80000001 becomes 2 and its top bit comes out as 1; the shift back gives 1 and pushes out
  // nothing.
  EXPECT_EQ(ShiftBitsLeft(s.data(), 1, 1), 1u);
  EXPECT_EQ(ShiftBitsRight(s.data(), 1, 1), 0u);
  EXPECT_EQ(CompareWords(one.data(), zero.data(), 4), 1);
  EXPECT_EQ(CompareWords(zero.data(), one.data(), 4), -1);
  EXPECT_EQ(BitPrecision(0), 0u);
  EXPECT_EQ(BitPrecision(1), 1u);
  EXPECT_EQ(BitPrecision(0x80000000u), 32u);
  const struct {
    uint32_t n, size;
  } sizes[] = {{0, 2}, {1, 2},  {2, 2},   {3, 4},   {4, 4},   {5, 8},
               {8, 8}, {9, 16}, {17, 32}, {33, 64}, {65, 128}};
  // The result is the next power of two, but at least 2: 5 gives 8 and 0 gives 2.
  for (const auto& c : sizes) EXPECT_EQ(RoundupSize(c.n), c.size) << c.n;
  const Words sparse = {1, 0, 0, 0, 0, 0};
  // One word is in use, and the count is rounded up to an even number.
  EXPECT_EQ(EvenWordCount(sparse.data(), 6), 2u);
}

TEST(WordArray, ShortOperandProductsAreZeroOrACopy) {
  const Words a = {5, 6, 7};
  // Filled with 99 so that a result word the routine fails to write is noticed.
  Words r(5, 99);
  const Words zero = {0, 0};
  MultiplyWords(a.data(), 3, zero.data(), 2, r.data());
  EXPECT_EQ(r, Words(5, 0));
  const Words one = {1, 0};
  MultiplyWords(a.data(), 3, one.data(), 2, r.data());
  EXPECT_EQ(r, (Words{5, 6, 7, 0, 0}));
}

TEST(WordArray, InverseModPower2OfSmallValues) {
  Words r(2), a = {1, 0};
  ASSERT_TRUE(InverseModPower2(r.data(), a.data(), 2));
  EXPECT_EQ(r, (Words{1, 0}));
  a = {3, 0};
  ASSERT_TRUE(InverseModPower2(r.data(), a.data(), 2));
  // 3 * 0xAAAAAAAAAAAAAAAB is 2 * 2^64 + 1, which leaves 1 modulo 2^64.
  EXPECT_EQ(r, (Words{0xAAAAAAABu, 0xAAAAAAAAu}));
}

TEST(WordArray, MontgomeryReduceOfRGivesOne) {
  std::mt19937_64 random(7);
  for (int N : {2, 4, 8, 16}) {
    Words m = RandomWords(random, N);
    // Only an odd number has an inverse modulo a power of two, so the lowest bit is forced.
    m[0] |= 1;
    m[N - 1] |= 1;
    Words u(N), x(2 * N, 0), work(3 * N), r(N);
    ASSERT_TRUE(InverseModPower2(u.data(), m.data(), N));
    // This sets x to R = 2^(32N). Reduction multiplies by the inverse of R modulo m, so the answer
    // is 1.
    x[N] = 1;
    MontgomeryReduce(x.data(), m.data(), u.data(), N, work.data(), r.data());
    Words expected(N, 0);
    expected[0] = 1;
    EXPECT_EQ(r, expected) << N;
  }
}

// Long division (including divisors padded with a zero top word), bottom and top halves of
// products, inverses modulo 2^(32N) and Montgomery reduction, against python3.
TEST(WordArray, ProductsDivisionAndReductionAgreeWithPython) {
  std::mt19937_64 random(42);
  std::vector<std::vector<std::string>> cases;
  std::vector<std::string> got;
  for (int i = 0; i < 1500; ++i) {
    // Both lengths are even, with NB from 2 to 16 words and NA up to 14 words longer.
    const int NB = 2 * static_cast<int>(1 + random() % 8);
    const int NA = NB + 2 * static_cast<int>(random() % 8);
    Words a = RandomWords(random, NA), b = RandomWords(random, NB);
    if (i % 4 == 0) b[NB - 1] = 0;  // an odd word count raised to even
    // Keeps the divisor from being zero in its top two words, which for NB = 2 would mean dividing
    // by zero.
    if (b[NB - 1] == 0 && b[NB - 2] == 0) b[NB - 2] = 1 + static_cast<uint32_t>(random() % 1000);
    // Every fifth dividend gets a tiny top, so the quotient's upper words come out small or zero.
    if (i % 5 == 0) {
      a[NA - 1] = 0;
      a[NA - 2] = static_cast<uint32_t>(random() % 2);
    }
    Words q(NA - NB + 2), r(NB), work(NA + 2 * NB + 4);
    DivideWords(r.data(), q.data(), work.data(), a.data(), NA, b.data(), NB);

    // N is 2, 4, 8 or 16.
    const int N = 1 << (1 + random() % 4);
    Words x = RandomWords(random, N), y = RandomWords(random, N), m = RandomWords(random, N);
    m[0] |= 1;
    if (m[N - 1] == 0) m[N - 1] = 1;
    Words bottom(N), top(N), low(N), full(2 * N), inverse(N), scratch(3 * N), reduced(N);
    MultiplyBottom(x.data(), y.data(), N, scratch.data(), bottom.data());
    MultiplyWords(x.data(), N, y.data(), N, full.data());
    // MultiplyTop takes the low half of the product as an input, so it is cut from the full
    // product first.
    CopyWords(low.data(), full.data(), N);
    MultiplyTop(low.data(), x.data(), y.data(), N, scratch.data(), top.data());
    ASSERT_TRUE(InverseModPower2(inverse.data(), m.data(), N));
    // The reduction needs its input below m * 2^(32N): reduce both factors first.
    Words xm(N), ym(N), dq(N + 2), dwork(3 * N + 4), product(2 * N);
    DivideWords(xm.data(), dq.data(), dwork.data(), x.data(), N, m.data(), N);
    DivideWords(ym.data(), dq.data(), dwork.data(), y.data(), N, m.data(), N);
    // Both factors are below m, so the product is below m * m and therefore below the limit.
    MultiplyWords(xm.data(), N, ym.data(), N, product.data());
    MontgomeryReduce(product.data(), m.data(), inverse.data(), N, scratch.data(), reduced.data());
    // All cases go to python in one batch after the loop, which avoids starting a process for each
    // of the 1500.
    cases.push_back(
        {HexWords(a), HexWords(b), HexWords(x), HexWords(y), HexWords(m), HexWords(Words{uint32_t(N)})});
    // The six values must stay in the order in which the script prints them, since whole lines are
    // compared as text.
    got.push_back(HexWords(q) + " " + HexWords(r) + " " + HexWords(bottom) + " " + HexWords(top) + " " +
                  HexWords(inverse) + " " + HexWords(reduced));
  }
  const std::vector<std::string> expected = RunIntegerOracle(cases, R"(
for a, b, x, y, m, n in lines:
    R = 1 << (32 * n)
    q, r = divmod(a, b)
    xm, ym = x % m, y % m
    print(' '.join(hex(v) for v in [q, r, (x * y) % R, (x * y) >> (32 * n), pow(m, -1, R),
                                    (xm * ym * pow(R, -1, m)) % m]))
)");
  // A script that stopped early would return fewer lines, and the loop below would read past the
  // end of expected.
  ASSERT_EQ(expected.size(), got.size());
  for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expected[i]) << "case " << i;
}

}  // namespace
