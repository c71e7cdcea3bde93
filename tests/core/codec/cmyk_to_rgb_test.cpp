/*
 * Checks the CMYK conversion against fixed RGB values, then its float form against the byte form,
 * and last its behaviour under two threads. Convert wraps the byte form for all three tests, so
 * they share its check that the return value equals the blue output.
 */
#include "core/codec/cmyk_to_rgb.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

namespace {

std::array<int, 3> Convert(int c, int m, int y, int k) {
  uint8_t r, g, b;
  EXPECT_EQ(CmykToRgb(uint8_t(c), uint8_t(m), uint8_t(y), uint8_t(k), &r, &g, &b), b);
  return {r, g, b};
}

TEST(CmykToRgb, InkCornersAndInterpolatedValues) {
  struct Case {
    int c, m, y, k;
    std::array<int, 3> rgb;
  } cases[] = {
      {0, 0, 0, 0, {255, 255, 255}}, {255, 255, 255, 255, {0, 0, 0}}, {0, 0, 0, 255, {36, 32, 33}},
      {255, 0, 0, 0, {0, 173, 238}}, {0, 0, 0, 0, {255, 255, 255}},   {128, 128, 128, 128, {83, 74, 72}},
      {0, 255, 0, 0, {236, 0, 141}}, {0, 0, 255, 0, {255, 241, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Convert(c.c, c.m, c.y, c.k), c.rgb) << c.c << " " << c.m << " " << c.y << " " << c.k;
}

TEST(CmykToRgb, FloatsClampAndMatchTheByteForm) {
  float r, g, b;
  // An ink of 1.0 corresponds to byte 255, and the results are the byte results over 255: 173
  // becomes about 0.678.
  CmykToRgbFloats(1.0f, 0, 0, 0, &r, &g, &b);
  std::array<int, 3> bytes = Convert(255, 0, 0, 0);
  EXPECT_FLOAT_EQ(r, bytes[0] * 0.003921569f);
  EXPECT_FLOAT_EQ(g, bytes[1] * 0.003921569f);
  EXPECT_FLOAT_EQ(b, bytes[2] * 0.003921569f);
  float r2, g2, b2;
  // 1.2 clamps to 1 and -0.5 to 0, so this repeats the first call and must match it exactly.
  CmykToRgbFloats(1.2f, -0.5f, 0, 0, &r2, &g2, &b2);
  EXPECT_EQ(r2, r);
  EXPECT_EQ(g2, g);
  EXPECT_EQ(b2, b);
}

// Two threads converting different colours in turn must each get their own answers.
TEST(CmykToRgb, ConcurrentCallersGetTheirOwnResults) {
  const std::array<int, 3> cyan = Convert(255, 0, 0, 0);
  const std::array<int, 3> black = Convert(0, 0, 0, 255);
  // One counter per thread, so no lock is needed; they are read after both joins.
  std::vector<int> wrong(2, 0);
  auto run = [&](int index, uint8_t c, uint8_t k, std::array<int, 3> expected) {
    for (int i = 0; i < 200000; ++i) {
      uint8_t r, g, b;
      // Alternate with white so that every call changes the memo.
      CmykToRgb(0, 0, 0, 0, &r, &g, &b);
      CmykToRgb(c, 0, 0, k, &r, &g, &b);
      if (r != expected[0] || g != expected[1] || b != expected[2]) wrong[index]++;
    }
  };
  std::thread first(run, 0, 255, 0, cyan);
  std::thread second(run, 1, 0, 255, black);
  first.join();
  second.join();
  EXPECT_EQ(wrong[0], 0);
  EXPECT_EQ(wrong[1], 0);
}

}  // namespace
