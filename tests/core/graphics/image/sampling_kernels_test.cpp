// Sampling matrices and interpolation kernels of the image transformer.
#include <gtest/gtest.h>

#include "core/graphics/image/interpolation.h"
#include "core/graphics/image/sampling_matrix.h"

// The matrix has no rotation or scale, so pixel (0, 0) lands on the coordinate itself, held as
// 256ths. For -1.5 that is -384, which splits into index -1 and residue -128; the fixed matrix
// keeps the sign and the bilinear one gives the magnitude 128. 3.999 scales to 1023.7 and is cut
// to 1023, hence index 3 and residue 255 rather than a step up to 4.
TEST(SamplingMatrix, TruncatesTowardZeroAndSignsResiduesByVariant) {
  struct Case {
    float coordinate;
    int32_t index, fixedResidue, bilinearResidue;
  } cases[] = {{-0.25f, 0, -64, 64},
               {3.999f, 3, 255, 255},
               {4.0f, 4, 0, 0},
               {-1.5f, -1, -128, 128},
               {2.5f, 2, 128, 128}};
  for (const Case& c : cases) {
    const RIRE_FixedMatrix fixed(1, 0, 0, 1, c.coordinate, c.coordinate, 256);
    const CQV_BilinearMatrix bilinear(1, 0, 0, 1, c.coordinate, c.coordinate, 256);
    int32_t sx, sy, rx, ry;
    fixed.MapPoint(0, 0, sx, sy);
    EXPECT_EQ(sx, c.index) << c.coordinate;
    fixed.MapPixel(0, 0, sx, sy, rx, ry);
    EXPECT_EQ(rx, c.fixedResidue) << c.coordinate;
    EXPECT_EQ(ry, c.fixedResidue) << c.coordinate;
    bilinear.MapPixel(0, 0, sx, sy, rx, ry);
    EXPECT_EQ(sx, c.index) << c.coordinate;
    EXPECT_EQ(rx, c.bilinearResidue) << c.coordinate;
  }
  int32_t sx, sy;
  RIRE_FixedMatrix(2, 0.5f, -1, 3, 10, 20, 256).MapPoint(3, 2, sx, sy);
  EXPECT_EQ(sx, 14);  // 2 * 3 - 1 * 2 + 10
  EXPECT_EQ(sy, 27);  // 0.5 * 3 + 3 * 2 + 20 = 27.5
}

// Weights that fail to add up to a whole would shift flat colours: a sum of 255 instead of 256
// turns 200 into 199 after truncation. Running the second axis at 255 - r pairs small residues
// with large ones.
TEST(InterpolationKernels, UniformAreaKeepsItsValueForEveryResidue) {
  for (int32_t value : {0, 10, 128, 200, 255}) {
    for (int32_t r = 0; r < 256; ++r) {
      ASSERT_EQ(BilinearChannel(value, value, value, value, r, 255 - r), value) << value << " " << r;
      int32_t u[4], v[4];
      BicubicWeights(r, u);
      BicubicWeights(255 - r, v);
      ASSERT_EQ(u[0] + u[1] + u[2] + u[3], 256) << r;
      const uint8_t row[4] = {uint8_t(value), uint8_t(value), uint8_t(value), uint8_t(value)};
      const uint8_t* rows[4] = {row, row, row, row};
      const int32_t offsets[4] = {0, 1, 2, 3};
      ASSERT_EQ(BicubicChannel(rows, offsets, u, v), value) << value << " " << r;
    }
  }
}

TEST(InterpolationKernels, BicubicClampsOvershootAndNegativeResiduesStayInsideTheTable) {
  // A step edge overshoots on both sides; the result is clamped.
  const uint8_t low[4] = {0, 0, 255, 255};
  // All four rows are the same, so the vertical weights, which add up to 256, cannot hide or cause
  // an overshoot; only the horizontal weights matter.
  const uint8_t* rows[4] = {low, low, low, low};
  const int32_t offsets[4] = {0, 1, 2, 3};
  int32_t u[4], v[4];
  BicubicWeights(0, v);
  for (int32_t r : {32, 64, 200}) {
    BicubicWeights(r, u);
    const int32_t value = BicubicChannel(rows, offsets, u, v);
    EXPECT_GE(value, 0);
    EXPECT_LE(value, 255);
  }
  // Quick sampling can give residues down to -255: they count by their magnitude.
  int32_t negative[4], positive[4];
  BicubicWeights(-64, negative);
  BicubicWeights(64, positive);
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(negative[i], positive[i]);
  BicubicWeights(-255, negative);
  BicubicWeights(255, positive);
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(negative[i], positive[i]);
  int32_t columns[4], rowIndex[4];
  // Column 0 of 5 and row 9 of 10 sit on opposite borders. The four taps run from one before to
  // two after, so columns -1 to 2 start clamped at 0 and rows 8 to 11 end clamped at 9.
  BicubicSetup(0, 9, 0, 0, 5, 10, columns, rowIndex, u, v);
  EXPECT_EQ(columns[0], 0);
  EXPECT_EQ(columns[3], 2);
  EXPECT_EQ(rowIndex[0], 8);
  EXPECT_EQ(rowIndex[3], 9);
}
