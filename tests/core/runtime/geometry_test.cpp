/*
 * Pins down the results of rectangle and matrix arithmetic, including edge cases such as reversed
 * corners, saturation, ties and singular matrices. Most tests compare with hand-computed values
 * through two small rectangle helpers. The last one feeds the same pseudo-random inputs to the C++
 * code and to a Python script, then compares the results bit by bit. Exact equality is used on
 * purpose nearly everywhere, so reordering the arithmetic in the geometry code can make these
 * tests fail.
 */
#include "core/runtime/geometry.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <vector>

#include "tests/core/runtime/python_oracle.h"

namespace {

// Comparing bit patterns is stricter than comparing floats: 0 and -0 are equal as values but
// differ here. The memcpy reads the bits without breaking the aliasing rules.
uint32_t Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

void ExpectRect(const CQV_Rect& r, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  EXPECT_EQ(r.left, left);
  EXPECT_EQ(r.top, top);
  EXPECT_EQ(r.right, right);
  EXPECT_EQ(r.bottom, bottom);
}

// The arguments go left, right, bottom, top, as in the float rectangle's constructor, and not
// left, top, right, bottom as in ExpectRect.
void ExpectFloatRect(const CQV_FloatRect& r, float left, float right, float bottom, float top) {
  EXPECT_EQ(r.left, left);
  EXPECT_EQ(r.right, right);
  EXPECT_EQ(r.bottom, bottom);
  EXPECT_EQ(r.top, top);
}

}  // namespace

TEST(Geometry, RoundToIntRoundsHalfAwayAndSaturates) {
  struct Case {
    float value;
    int32_t expected;
  };
  // Converting an out-of-range float to an integer is undefined in C++, so the limits need
  // explicit handling. 2147483648 is one past INT32_MAX and saturates, while -2147483648 is
  // exactly INT32_MIN. NaN is given the minimum.
  const Case cases[] = {
      {2.5f, 3},
      {-2.5f, -3},
      {-0.4f, 0},
      {0.4f, 0},
      {3e9f, INT32_MAX},
      {-3e9f, INT32_MIN},
      {2147483648.0f, INT32_MAX},
      {-2147483648.0f, INT32_MIN},
      {std::numeric_limits<float>::quiet_NaN(), INT32_MIN},
      {std::numeric_limits<float>::infinity(), INT32_MAX},
      // The half is added in single precision: 0.49999997 + 0.5 rounds to 1.
      {0.49999997f, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(RoundToInt(c.value), c.expected) << c.value;
}

TEST(Geometry, IntRectIntersectNormalisesAndEmptiesDisjoint) {
  CQV_Rect r(10, 10, 0, 0);
  // The reversed rectangle is first put in order as (0, 0, 10, 10), which makes the overlap with
  // (5, 5, 20, 20) run from 5 to 10.
  r.Intersect(CQV_Rect(5, 5, 20, 20));
  ExpectRect(r, 5, 5, 10, 10);
  CQV_Rect touching(0, 0, 10, 10);
  // Rectangles that share an edge leave a zero-width result that keeps its place at x = 10. Only a
  // real gap, as in the next case, resets all four sides to 0.
  touching.Intersect(CQV_Rect(10, 0, 20, 10));
  ExpectRect(touching, 10, 0, 10, 10);
  CQV_Rect apart(0, 0, 10, 10);
  apart.Intersect(CQV_Rect(11, 0, 20, 10));
  ExpectRect(apart, 0, 0, 0, 0);
}

TEST(Geometry, FloatRectSetOperations) {
  CQV_FloatRect r(0, 10, 0, 10);
  r.Intersect(CQV_FloatRect(20, 30, 20, 30));
  ExpectFloatRect(r, 0, 0, 0, 0);
  r = CQV_FloatRect(0, 10, 0, 10);
  r.Intersect(CQV_FloatRect(10, 20, 0, 10));
  ExpectFloatRect(r, 10, 10, 0, 10);
  r = CQV_FloatRect(10, 0, 10, 0);
  r.Union(CQV_FloatRect(5, 6, 5, 6));
  ExpectFloatRect(r, 0, 10, 0, 10);

  const CQV_FloatRect box(10, 0, 5, -5);  // not normalised
  EXPECT_TRUE(box.Contains(0, -5));
  EXPECT_TRUE(box.Contains(10, 5));
  EXPECT_FALSE(box.Contains(10.001f, 0));
  EXPECT_TRUE(box.Contains(CQV_FloatRect(0, 10, -5, 5)));
  EXPECT_FALSE(box.Contains(CQV_FloatRect(0, 10, -5, 5.5f)));

  CQV_FloatRect grown(0, 1, 0, 1);
  grown.Extend(-2, 3);
  ExpectFloatRect(grown, -2, 1, 0, 3);
  // The smaller y goes to the float rectangle's bottom: integer top 2 becomes bottom 2, and
  // integer bottom 4 becomes top 4.
  ExpectFloatRect(CQV_FloatRect::FromRect(CQV_Rect(1, 2, 3, 4)), 1, 3, 2, 4);
}

TEST(Geometry, FloatRectToIntRects) {
  const CQV_FloatRect r(0.5f, 2.5f, 1.2f, 3.7f);
  // The outer rectangle takes the floor of the low sides and the ceiling of the high ones, so 0.5
  // to 2.5 becomes 0 to 3. The inner one does the reverse and gives 1 to 2.
  ExpectRect(r.OuterIntRect(), 0, 1, 3, 4);
  ExpectRect(r.InnerIntRect(), 1, 2, 2, 3);
  // (0.4, 2.6): length 3 from 0 errs by 0.8, from 1 by 2.0.
  ExpectRect(CQV_FloatRect(0.4f, 2.6f, 0.4f, 2.6f).NearestIntRect(), 0, 0, 3, 3);
  int32_t start = 0, end = 0;
  AlignSpan(0.9f, 1.8f, start, end);  // length 1: from 0 errs 1.7, from 1 errs 0.3
  EXPECT_EQ(start, 1);
  EXPECT_EQ(end, 2);
  // Starting at 0 errs by 0.5 + 0.5 = 1, and starting at 1 errs by the same amount.
  AlignSpan(0.5f, 1.5f, start, end);  // a tie keeps the floor
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 1);
  // Coordinates beyond 32 bits saturate instead of breaking the conversion.
  ExpectRect(CQV_FloatRect(-1e30f, 1e30f, -1e30f, 1e30f).OuterIntRect(), INT32_MIN, INT32_MIN, INT32_MAX,
             INT32_MAX);
}

TEST(Geometry, MatrixConcatOrderAndInverse) {
  const CQV_Matrix translate(1, 0, 0, 1, 5, 0), scale(2, 0, 0, 2, 0, 0);
  CQV_Matrix m = translate;
  // By default the argument is applied after the matrix: (1 + 5) * 2 = 12. With the flag set it is
  // applied first, giving 1 * 2 + 5 = 7.
  m.Concat(scale);
  float x = 1, y = 1;
  m.TransformPoint(x, y);
  EXPECT_EQ(x, 12);
  EXPECT_EQ(y, 2);
  m = translate;
  m.Concat(scale, true);
  x = 1, y = 1;
  m.TransformPoint(x, y);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 2);

  CQV_Matrix self(1, 2, 3, 4, 5, 6);
  CQV_Matrix expected = self;
  expected.Concat(CQV_Matrix(1, 2, 3, 4, 5, 6));
  // The argument is the matrix being changed, so fields already written must not feed the later
  // products.
  self.Concat(self);
  EXPECT_EQ(std::memcmp(&self, &expected, sizeof(self)), 0);

  CQV_Matrix inverse;
  // The scales become 1/2 and 1/4 and the offsets -6/2 and -8/4. Comparing by value also accepts a
  // zero with a negative sign.
  inverse.SetInverse(CQV_Matrix(2, 0, 0, 4, 6, 8));
  EXPECT_EQ(inverse.a, 0.5f);
  EXPECT_EQ(inverse.b, 0);
  EXPECT_EQ(inverse.c, 0);
  EXPECT_EQ(inverse.d, 0.25f);
  EXPECT_EQ(inverse.e, -3);
  EXPECT_EQ(inverse.f, -2);
  // The determinant is 1 * 4 - 2 * 2 = 0, so no inverse exists. SetInverse and ConcatInverse must
  // then leave their target as it was rather than divide by zero.
  CQV_Matrix singular(1, 2, 2, 4, 0, 0);
  singular.SetInverse(singular);
  const CQV_Matrix unchanged(1, 2, 2, 4, 0, 0);
  EXPECT_EQ(std::memcmp(&singular, &unchanged, sizeof(unchanged)), 0);
  CQV_Matrix withSingular(2, 0, 0, 2, 1, 1);
  withSingular.ConcatInverse(CQV_Matrix(1, 2, 2, 4, 0, 0));
  const CQV_Matrix same(2, 0, 0, 2, 1, 1);
  EXPECT_EQ(std::memcmp(&withSingular, &same, sizeof(same)), 0);
}

TEST(Geometry, MatrixTranslateRotateAndLengths) {
  CQV_Matrix m(2, 0, 0, 3, 1, 1);
  m.Translate(1, 1);
  EXPECT_EQ(m.e, 2);
  EXPECT_EQ(m.f, 2);
  // Applied first, the move passes through the scale: e = 2 + 1 * 2 = 4 and f = 2 + 1 * 3 = 5.
  m.Translate(1, 1, true);
  EXPECT_EQ(m.e, 4);
  EXPECT_EQ(m.f, 5);

  CQV_Matrix r;
  r.Rotate(static_cast<float>(M_PI / 2));
  float x = 1, y = 0;
  r.TransformPoint(x, y);
  EXPECT_NEAR(x, 0, 1e-6);
  EXPECT_NEAR(y, 1, 1e-6);

  // A slight skew is tolerated: 1000 * 0.001 = 1 stays below |a| = 2.
  EXPECT_TRUE(CQV_Matrix(2, 0.001f, 0, 3, 0, 0).IsScaleOnly());
  EXPECT_FALSE(CQV_Matrix(2, 0.002f, 0, 3, 0, 0).IsScaleOnly());  // |a| = |1000 b| is not enough
  EXPECT_FALSE(CQV_Matrix(0, 0, 0, 3, 0, 0).IsScaleOnly());
  EXPECT_EQ(CQV_Matrix(-3, 0, 0, 1, 0, 0).XUnitLength(), 3);
  EXPECT_EQ(CQV_Matrix(0, -4, 0, 1, 0, 0).XUnitLength(), 4);
  EXPECT_EQ(CQV_Matrix(3, 4, 0, 1, 0, 0).XUnitLength(), 5);
  EXPECT_EQ(CQV_Matrix(1, 0, 6, 8, 0, 0).YUnitLength(), 10);
  EXPECT_EQ(CQV_Matrix(1, 0, -2, 0, 0, 0).YUnitLength(), 2);
}

TEST(Geometry, TransformRectGivesBoundingBox) {
  const CQV_Matrix quarter(0, 1, -1, 0, 0, 0);
  CQV_FloatRect r(0, 2, 0, 1);
  // The quarter turn maps (x, y) to (-y, x), so x from 0 to 2 becomes the vertical span and y from
  // 0 to 1 becomes -1 to 0.
  quarter.TransformRect(r);
  ExpectFloatRect(r, -1, 0, 0, 2);
  // The negative scale sends y = 0 to 1 and y = 1 to -2, so the bounds must be sorted again.
  ExpectFloatRect(CQV_Matrix(2, 0, 0, -3, 1, 1).UnitSquareBounds(), 1, 3, -2, 1);
}

// Every product, sum and quotient must be the single-precision one, in the written order; an
// independent computation in python3 (double arithmetic rounded to float after each step,
// which is exact for these operations) must agree bit for bit.
TEST(Geometry, MatrixArithmeticIsExactSinglePrecision) {
  std::vector<float> values;
  uint32_t seed = 12345;
  // Each of the 40 cases uses 14 values: two matrices of six and a point of two.
  for (int i = 0; i < 40 * 14; ++i) {
    seed = seed * 1103515245u + 12345u;
    // After the shift the number is below 2^24, so the cast cannot turn negative. The values run
    // from -128.3 to about 129.1.
    values.push_back(static_cast<float>(static_cast<int32_t>(seed >> 8) % 200000) / 777.0f - 128.3f);
  }
  std::ostringstream script;
  script << "import struct\n"
            "def f(x): return struct.unpack('<f', struct.pack('<f', x))[0]\n"
            "def b(x): return struct.unpack('<I', struct.pack('<f', x))[0]\n"
            "def h(s): return struct.unpack('<f', struct.pack('<I', s))[0]\n"
            "data = [h(v) for v in [";
  // The inputs travel as integer bit patterns, so no decimal rounding can make the two sides start
  // from different floats.
  for (float v : values) script << Bits(v) << ",";
  // Each case prints one line of 14 numbers: the product, the inverse, then the point. The array
  // of C++ results must keep this order.
  script
      << "]]\n"
         "for k in range(0, len(data), 14):\n"
         "    a1,b1,c1,d1,e1,f1,a2,b2,c2,d2,e2,f2,x,y = data[k:k+14]\n"
         "    p = [f(f(a1*a2)+f(b1*c2)), f(f(a1*b2)+f(b1*d2)), f(f(c1*a2)+f(d1*c2)), f(f(c1*b2)+f(d1*d2)),\n"
         "         f(f(f(e1*a2)+f(f1*c2))+e2), f(f(f(e1*b2)+f(f1*d2))+f2)]\n"
         "    det = f(f(a1*d1)-f(b1*c1))\n"
         "    i = [f(d1/det), f(-b1/det), f(-c1/det), f(a1/det), f(f(f(c1*f1)-f(d1*e1))/det), "
         "f(f(f(b1*e1)-f(a1*f1))/det)]\n"
         "    t = [f(f(f(a1*x)+f(c1*y))+e1), f(f(f(b1*x)+f(d1*y))+f1)]\n"
         "    print(' '.join(str(b(v)) for v in p + i + t))\n";
  std::string output;
  ASSERT_TRUE(RunPythonOracle(script.str(), output));
  std::istringstream lines(output);
  for (size_t k = 0; k < values.size(); k += 14) {
    const float* v = &values[k];
    CQV_Matrix m1(v[0], v[1], v[2], v[3], v[4], v[5]);
    // Concat changes its object, so it works on a copy; the inverse and the point still need the
    // original m1.
    CQV_Matrix product = m1;
    product.Concat(CQV_Matrix(v[6], v[7], v[8], v[9], v[10], v[11]));
    CQV_Matrix inverse;
    inverse.SetInverse(m1);
    float x = v[12], y = v[13];
    m1.TransformPoint(x, y);
    const float got[] = {product.a, product.b, product.c, product.d, product.e, product.f, inverse.a,
                         inverse.b, inverse.c, inverse.d, inverse.e, inverse.f, x,         y};
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    std::istringstream words(line);
    for (int j = 0; j < 14; ++j) {
      uint32_t expected = 0;
      words >> expected;
      EXPECT_EQ(Bits(got[j]), expected) << "case " << k / 14 << " value " << j;
    }
  }
}
