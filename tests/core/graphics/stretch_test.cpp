// Stretching into a new bitmap: copies at the same size, mirrored and clipped results, the
// weights of area averaging and interpolation, ImageMagick's box scaling as the reference for
// shrinking, and the quarter-turn clip.
#include "core/graphics/stretch_to_bitmap.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "core/graphics/bitmap_storer.h"
#include "core/graphics/dib.h"
#include "core/graphics/image_stretcher.h"
#include "core/graphics/stretch_engine.h"
#include "tests/core/graphics/graphics_test_tools.h"

namespace {

// Stretches small bitmaps with known bytes and compares the resulting rows, mostly through
// StretchToBitmap, whose result the caller owns and which answers null when there is nothing to
// produce. The weight table and the cubic kernel are also checked directly, since a rounding error
// there would be hard to place from pixels alone. Where pausing or refusal matters, the tests
// drive CQV_ImageStretcher themselves: Start with a storer, then Continue until it returns false,
// and only then read the storer's bitmap.
TEST(StretchTest, SameSizeIsAClippedCopy) {
  std::unique_ptr<CQV_DIBitmap> source(MakeBitmap(3, 1, kDib8bppMask, {1, 2, 3}));
  // The clip is in destination pixels and its right edge is exclusive: columns 1 and 2 of {1, 2,
  // 3} leave {2, 3}.
  const CQV_Rect clip(1, 0, 3, 1);
  std::unique_ptr<CQV_DIBitmap> copy(StretchToBitmap(source.get(), 3, 1, 0, &clip));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(RowBytesOf(copy.get()), Bytes({2, 3}));
  EXPECT_EQ(StretchToBitmap(source.get(), 0, 1, 0, nullptr), nullptr);
  // Column 5 exists in the 6 x 2 result but row 5 does not, so the clip and the result share no
  // pixel.
  const CQV_Rect outside(5, 5, 6, 6);
  EXPECT_EQ(StretchToBitmap(source.get(), 6, 2, 0, &outside), nullptr);
}

TEST(StretchTest, NegativeWidthMirrors) {
  std::unique_ptr<CQV_DIBitmap> source(MakeBitmap(4, 1, kDib8bppMask, {10, 20, 30, 40}));
  for (uint32_t flags : {0u, kStretchQuick}) {
    SCOPED_TRACE(flags);
    std::unique_ptr<CQV_DIBitmap> mirrored(StretchToBitmap(source.get(), -4, 1, flags, nullptr));
    ASSERT_NE(mirrored, nullptr);
    EXPECT_EQ(RowBytesOf(mirrored.get()), Bytes({40, 30, 20, 10}));
    // With a single row a vertical flip changes nothing; this checks that a negative height is
    // accepted and leaves the columns in order.
    std::unique_ptr<CQV_DIBitmap> flipped(StretchToBitmap(source.get(), 4, -1, flags, nullptr));
    ASSERT_NE(flipped, nullptr);
    EXPECT_EQ(RowBytesOf(flipped.get()), Bytes({10, 20, 30, 40}));
  }
}

// Guards against rounding each weight on its own. A thousandth of 65536 is 65.536: a thousand
// weights of 65 would sum to 65000 and turn 255 into about 253, and a thousand of 66 would sum to
// 66000 and exceed a byte.
TEST(StretchTest, WhiteShrunkAThousandToOneStaysWhite) {
  for (uint32_t format : {kDib8bppMask, kDibRgb, kDibArgb, kDib1bppMask}) {
    SCOPED_TRACE(format);
    std::unique_ptr<CQV_DIBitmap> white(MakeBitmap(1000, 3, format));
    white->Clear(0xFFFFFFFF);
    std::unique_ptr<CQV_DIBitmap> one(StretchToBitmap(white.get(), 1, 1, 0, nullptr));
    ASSERT_NE(one, nullptr);
    for (uint8_t v : RowBytesOf(one.get())) EXPECT_EQ(v, 255);
  }
}

TEST(StretchTest, AreaWeightsSumToOne) {
  CQV_WeightTable table;
  // One destination pixel covers all 1000 source pixels. The weights are fixed-point numbers in
  // which 65536 is one.
  ASSERT_TRUE(table.Calc(1, 0, 1, 1000, 0, 1000, 0));
  const CQV_PixelWeight* pixel = table.GetPixelWeight(0);
  // Both ends are inclusive, so 0 to 999 is a thousand weights.
  EXPECT_EQ(pixel->m_SrcStart, 0);
  EXPECT_EQ(pixel->m_SrcEnd, 999);
  int32_t sum = 0;
  for (int32_t j = 0; j <= 999; ++j) {
    EXPECT_NEAR(pixel->m_Weights[j], 66, 1);  // round(65.536), give or take the carried rounding
    sum += pixel->m_Weights[j];
  }
  EXPECT_EQ(sum, 65536);
  // Enlarging 3 pixels to 7 gives each destination pixel a different position between its
  // neighbours, and so a different set of weights to round.
  for (uint32_t flags : {kStretchBicubic | kStretchNoAreaAverage, kStretchBilinear | kStretchNoAreaAverage}) {
    ASSERT_TRUE(table.Calc(7, 0, 7, 3, 0, 3, flags));
    for (int32_t d = 0; d < 7; ++d) {
      const CQV_PixelWeight* w = table.GetPixelWeight(d);
      int32_t total = 0;
      // Weights are stored from the first contributing source pixel on, hence the index relative
      // to m_SrcStart. Cubic weights can be negative, so the total is checked and not the single
      // values.
      for (int32_t j = w->m_SrcStart; j <= w->m_SrcEnd; ++j) total += w->m_Weights[j - w->m_SrcStart];
      EXPECT_EQ(total, 65536) << flags << " pixel " << d;
    }
  }
  // A destination of zero length has no scale to compute, and Calc refuses it.
  EXPECT_FALSE(table.Calc(0, 0, 1, 10, 0, 10, 0));
}

// The index is the distance from the source pixel in 256ths of a pixel, and a value of 256 is a
// weight of one. The kernel falls to 0 at one pixel, is negative up to two and ends there. Halfway
// between pixels the four neighbours get 160, 160, -31 and -31.
TEST(StretchTest, CubicKernelValues) {
  const int32_t expected[][2] = {{0, 256},   {64, 228},  {128, 160}, {255, 1}, {256, 0},
                                 {320, -35}, {384, -31}, {511, 0},   {512, 0}};
  for (const auto& e : expected) EXPECT_EQ(CubicKernelTable[e[0]], e[1]) << e[0];
}

TEST(StretchTest, OneBitRunsOfSetBytesStayFullWithoutSumming) {
  std::unique_ptr<CQV_DIBitmap> bits(MakeBitmap(64, 2, kDib1bppMask));
  // Black with full alpha: a mask takes the alpha, so this sets every bit.
  bits->Clear(0xFF000000);
  // 64 / 5 is 12.8 source pixels for each result pixel, so the spans begin and end inside bytes as
  // well as covering whole ones.
  std::unique_ptr<CQV_DIBitmap> small(StretchToBitmap(bits.get(), 5, 1, 0, nullptr));
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->GetFormat(), kDib8bppMask);
  EXPECT_EQ(RowBytesOf(small.get()), Bytes(5, 255));
}

// A step from 0 to 200: interpolation makes values in between, nearest-neighbour does not.
bool HasValuesBetween(const CQV_DIBitmap* bitmap) {
  // Meaningful only for an image whose source holds nothing but 0 and 200.
  for (uint8_t v : RowBytesOf(bitmap))
    if (v != 0 && v != 200) return true;
  return false;
}

TEST(StretchTest, ModerateEnlargementsAreInterpolated) {
  std::unique_ptr<CQV_DIBitmap> step(MakeBitmap(100, 100, kDib8bppMask));
  for (int32_t y = 0; y < 100; ++y)
    for (int32_t x = 50; x < 100; ++x) step->GetWritableScanline(y)[x] = 200;
  // With no flags the stretcher chooses the method from the sizes. The width is compared with
  // eight times the source area divided by the new height: 400 for the doubled image, about 266
  // for the tripled one.
  std::unique_ptr<CQV_DIBitmap> doubled(StretchToBitmap(step.get(), 200, 200, 0, nullptr));
  std::unique_ptr<CQV_DIBitmap> tripled(StretchToBitmap(step.get(), 300, 300, 0, nullptr));
  ASSERT_NE(doubled, nullptr);
  ASSERT_NE(tripled, nullptr);
  EXPECT_TRUE(HasValuesBetween(doubled.get()));   // 200 < 8 x 10000 / 200
  EXPECT_FALSE(HasValuesBetween(tripled.get()));  // 300 is not below 8 x 10000 / 300
}

TEST(StretchTest, PaletteAndAlphaSources) {
  // A 1-bit palette image becomes 8-bit indices into a ramp between its two colours.
  std::unique_ptr<CQV_DIBitmap> bits(MakeBitmap(8, 1, kDib1bppRgb, {0x0F}));
  const uint32_t palette[2] = {0xFF000000, 0xFFFF0000};
  bits->SetPalette(palette, 2);
  // 0x0F is four clear pixels followed by four set ones. Halving averages pairs of equal pixels,
  // so only the two ends of the ramp appear, 0 and 255.
  std::unique_ptr<CQV_DIBitmap> grey(StretchToBitmap(bits.get(), 4, 1, 0, nullptr));
  ASSERT_NE(grey, nullptr);
  EXPECT_EQ(grey->GetFormat(), kDib8bppRgb);
  EXPECT_EQ(RowBytesOf(grey.get()), Bytes({0, 0, 255, 255}));
  EXPECT_EQ(grey->GetPaletteEntry(255), 0xFFFF0000u);
  EXPECT_EQ(grey->GetPaletteEntry(128), 0xFF800000u);

  // Transparent pixels do not darken their opaque neighbours.
  std::unique_ptr<CQV_DIBitmap> argb(MakeBitmap(2, 1, kDibArgb, {0, 0, 0, 0, 10, 20, 30, 255}));
  // Colours are weighted by alpha: blue is (0 x 0 + 10 x 255) / 255 = 10, where a plain average
  // would give 5. Alpha itself is averaged plainly, 255 / 2.
  std::unique_ptr<CQV_DIBitmap> half(StretchToBitmap(argb.get(), 1, 1, 0, nullptr));
  ASSERT_NE(half, nullptr);
  const Bytes pixel = RowBytesOf(half.get());
  EXPECT_NEAR(pixel[0], 10, 1);
  EXPECT_NEAR(pixel[1], 20, 1);
  EXPECT_NEAR(pixel[2], 30, 1);
  EXPECT_NEAR(pixel[3], 128, 1);
}

TEST(StretchTest, HugeIntermediateRowsAreRefused) {
  // The row length follows from the clip's width of 0x10000, not from the full width of 0x40000.
  // The product with 0x8000 rows is 0x80000000, which does not fit a signed 32-bit integer either,
  // so the limit has to hold without wrapping.
  std::unique_ptr<CQV_DIBitmap> tall(MakeBitmap(1, 0x8000, kDib8bppMask));
  CQV_BitmapStorer storer;
  CQV_ImageStretcher stretcher;
  // 0x8000 source rows of a 0x10000-byte intermediate row exceed 0x20000000 bytes.
  EXPECT_FALSE(stretcher.Start(&storer, tall.get(), 0x40000, 2, CQV_Rect(0, 0, 0x10000, 2), 0));
}

TEST(StretchTest, ShrinkingAgreesWithImageMagickBoxScaling) {
  const std::string convert = RequireImageMagick();
  ASSERT_FALSE(convert.empty());
  const int32_t width = 64, height = 48;
  // A fixed seed gives the same pixels in each run, so a failure can be repeated.
  std::mt19937 random(5);
  Bytes pixels(size_t(width) * height * 3);
  for (uint8_t& v : pixels) v = uint8_t(random());
  std::unique_ptr<CQV_DIBitmap> source(MakeBitmap(width, height, kDibRgb, pixels));
  // At exactly a quarter of the size each result pixel is the mean of a 4 x 4 block, the same
  // thing box scaling computes; only rounding may differ, hence the tolerance of one.
  std::unique_ptr<CQV_DIBitmap> quarter(StretchToBitmap(source.get(), width / 4, height / 4, 0, nullptr));
  ASSERT_NE(quarter, nullptr);
  TestTempDir dir;
  // Raw pixels without a header, so the command has to state size and depth. The bgr order matches
  // the bitmap's bytes.
  WriteFileBytes(dir.File("in.bgr"), pixels);
  const std::string command = convert + " -size " + std::to_string(width) + "x" + std::to_string(height) +
                              " -depth 8 bgr:" + dir.File("in.bgr") +
                              " -scale 25% -depth 8 bgr:" + dir.File("out.bgr");
  ASSERT_EQ(RunCommand(command), 0) << command;
  const Bytes theirs = ReadFileBytes(dir.File("out.bgr"));
  const Bytes ours = RowBytesOf(quarter.get());
  // Has to come before the loop, which indexes both arrays by the length of ours.
  ASSERT_EQ(theirs.size(), ours.size());
  for (size_t i = 0; i < ours.size(); ++i) ASSERT_NEAR(ours[i], theirs[i], 1) << "byte " << i;
}

// Asks for a pause at every opportunity, so the stretch is cut into as many pieces as it allows,
// and counts how often it was asked.
class AlwaysPause : public IQV_PauseMonitor {
 public:
  int32_t ShouldPauseNow() override {
    ++m_Asked;
    return 1;
  }
  int32_t m_Asked = 0;
};

TEST(StretchTest, PausedStretchOfALargeSourceGivesTheSameRows) {
  // Just above the size from which a stretch can be paused.
  const int32_t width = 8000, height = 7900;
  std::unique_ptr<CQV_DIBitmap> source(MakeBitmap(width, height, kDib8bppMask));
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = source->GetWritableScanline(y);
    // Changes along both axes, so a row skipped or repeated when work resumes would alter the
    // averages.
    for (int32_t x = 0; x < width; ++x) row[x] = uint8_t(x / 31 + y / 17);
  }
  std::unique_ptr<CQV_DIBitmap> whole(StretchToBitmap(source.get(), 97, 300, 0, nullptr));
  ASSERT_NE(whole, nullptr);
  for (uint32_t flags : {0u, kStretchQuick}) {
    SCOPED_TRACE(flags);
    CQV_BitmapStorer storer;
    CQV_ImageStretcher stretcher;
    ASSERT_TRUE(stretcher.Start(&storer, source.get(), 97, 300, CQV_Rect(0, 0, 97, 300), flags));
    AlwaysPause pause;
    // Starts at 1 to count the last Continue, the one that returns false and ends the loop.
    int32_t calls = 1;
    while (stretcher.Continue(&pause)) ++calls;
    EXPECT_FALSE(stretcher.Failed());
    EXPECT_GT(calls, 1);
    // Each call that paused asked exactly once, and the finishing call did not ask: three pauses
    // mean four calls and three questions.
    EXPECT_EQ(pause.m_Asked, calls - 1);
    // The reference was made without flags, so the quick stretch is checked for completion but not
    // compared with it.
    if (flags == 0) {
      EXPECT_EQ(RowBytesOf(storer.GetBitmap()), RowBytesOf(whole.get()));
    }
  }
}

// A quarter turn swaps the axes: the clip's y range 20..60 becomes left and right, its x range
// 10..30 top and bottom. Mirroring measures from the far side of the 100: with mirrorX the top is
// 100 - 30 = 70 and the bottom 100 - 10 = 90; with mirrorY the left is 100 - 60 = 40 and the right
// 100 - 20 = 80.
TEST(StretchTest, RotatedClip) {
  const CQV_Rect clip(10, 20, 30, 60);
  struct Case {
    bool mirrorX, mirrorY;
    CQV_Rect expected;
  } cases[] = {
      {false, false, {20, 10, 60, 30}},
      {true, false, {20, 70, 60, 90}},
      {false, true, {40, 10, 80, 30}},
      {true, true, {40, 70, 80, 90}},
  };
  for (const Case& c : cases) {
    const CQV_Rect r = RotatedClip(clip, 100, 100, c.mirrorX, c.mirrorY);
    EXPECT_EQ(r.left, c.expected.left);
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.right, c.expected.right);
    EXPECT_EQ(r.bottom, c.expected.bottom);
  }
}

}  // namespace
