// The blend arithmetic and composite rows at the points where their rules change.
#include <gtest/gtest.h>

#include <vector>

#include "core/graphics/blend.h"
#include "core/graphics/raster/composite_rows.h"

using Bytes = std::vector<uint8_t>;

TEST(CompositeRows, BlendChannelAtBranchPoints) {
  // Multiply gives 100 * 200 / 255 = 78, screen 100 + 200 - 78 = 222, and overlay, with a backdrop
  // in the dark half, 2 * 100 * 200 / 255 = 156. The dodge and burn pairs differ only at their
  // extremes, where a division by zero has to be decided. Mode 17 hands back the source.
  struct Case {
    int32_t mode, backdrop, source, result;
  } cases[] = {
      {kBlendMultiply, 100, 200, 78},   {kBlendScreen, 100, 200, 222},  {kBlendOverlay, 100, 200, 156},
      {kBlendColorDodge, 0, 255, 255},  {kBlendColorDodge2, 0, 255, 0}, {kBlendColorBurn2, 255, 0, 255},
      {kBlendColorBurn2, 0, 100, 0},    {kBlendColorBurn, 255, 0, 0},   {kBlendSoftLight, 255, 0, 255},
      {kBlendDifference, 10, 250, 240}, {kBlendExclusion, 255, 255, 0}, {17, 10, 99, 99},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.result, BlendChannel(c.mode, c.backdrop, c.source))
        << c.mode << " " << c.backdrop << " " << c.source;
  // A plain square root would give 64 at 16, so 53 pins the gentler curve for dark values; at 49
  // the root also rounds to 112.
  EXPECT_EQ(53, kSoftLightTable[16]);
  EXPECT_EQ(112, kSoftLightTable[49]);
}

TEST(CompositeRows, LuminosityOfRedOverGreyTakesRedsLuminosity) {
  // Bytes run blue, green, red. Read the other way round, this pixel would be blue and its
  // luminosity far below 76, which is about 0.3 * 255.
  const uint8_t red[3] = {0, 0, 255}, grey[3] = {128, 128, 128};
  int32_t out[3];
  BlendNonSeparable(kBlendLuminosity, red, grey, out);
  EXPECT_EQ(76, out[0]);
  EXPECT_EQ(76, out[1]);
  EXPECT_EQ(76, out[2]);
}

TEST(CompositeRows, TranslucentSourceOverTransparentBackdropIsCopiedInEveryMode) {
  for (int32_t mode : {0, 1, 9, 13, 21, 24}) {
    // With alpha 0 the backdrop's 9s must not leak into the result, whatever the blend mode.
    Bytes dest = {9, 9, 9, 0};
    const Bytes src = {10, 20, 30, 128};
    CompositeRow_Argb2Argb(dest.data(), src.data(), 1, mode, nullptr, nullptr, nullptr);
    EXPECT_EQ(Bytes({10, 20, 30, 128}), dest) << mode;
  }
}

TEST(CompositeRows, ZeroClipAndEmptyWidthLeaveTheRow) {
  const Bytes src = {1, 2, 3, 255, 4, 5, 6, 255};
  const Bytes before = {50, 60, 70, 80, 90, 100};
  Bytes dest = before;
  const uint8_t zero[2] = {0, 0};
  CompositeRow_Argb2Rgb_Blend(dest.data(), src.data(), 2, kBlendMultiply, 3, zero, nullptr);
  CompositeRow_Rgb2Rgb_NoBlend_Clip(dest.data(), src.data(), 2, 3, 4, zero);
  CompositeRow_Rgb2Rgb_Blend_NoClip(dest.data(), src.data(), 0, kBlendScreen, 3, 4);
  // A negative width has to count as empty; converted to an unsigned byte count it would run far
  // past the six bytes.
  CompositeRow_Rgb2Rgb_NoBlend_NoClip(dest.data(), src.data(), -1, 4, 3);
  EXPECT_EQ(before, dest);
}

TEST(CompositeRows, GreyDestinationKeepsItsGreyUnderHueAndTakesTheSourceUnderLuminosity) {
  const Bytes red = {0, 0, 255};
  Bytes hue = {200}, lum = {200};
  CompositeRow_Rgb2Gray(hue.data(), red.data(), 3, 1, kBlendHue, nullptr, nullptr);
  CompositeRow_Rgb2Gray(lum.data(), red.data(), 3, 1, kBlendLuminosity, nullptr, nullptr);
  // Grey has no saturation to carry red's hue, so only the backdrop's luminosity, 200, is left.
  EXPECT_EQ(Bytes({200}), hue);
  EXPECT_EQ(Bytes({76}), lum);
}

TEST(CompositeRows, MaskRowsTakeTheUnionOfCoverage) {
  Bytes full = {0, 10, 200};
  // A source without alpha counts as fully opaque, so its pixels are not needed and the pointer
  // may be null.
  CompositeRow_Rgb2Mask(full.data(), nullptr, 3, nullptr);
  EXPECT_EQ(Bytes({255, 255, 255}), full);
  Bytes mask = {0, 100, 100};
  const Bytes argb = {0, 0, 0, 128, 0, 0, 0, 0, 0, 0, 0, 255};
  const uint8_t clip[3] = {255, 255, 128};
  CompositeRow_Argb2Mask(mask.data(), argb.data(), 3, clip);
  // Clip 128 cuts the last pixel's alpha from 255 to 128, and the union with 100 is 100 + 128 - 50
  // = 178. The middle pixel has alpha 0 and keeps its 100.
  EXPECT_EQ(Bytes({128, 100, 100 + 128 - 100 * 128 / 255}), mask);
}

TEST(CompositeRows, ByteOrderRowsWriteRedFirstAndOpaque) {
  const Bytes src = {0x99, 0x66, 0x33, 0x00};  // a 4-byte source without alpha
  Bytes dest(4, 0);
  CompositeRow_Rgb2Argb_NoBlend_NoClip_RgbByteOrder(dest.data(), src.data(), 1, 4);
  // The source's fourth byte, 0, is padding and must not end up as the alpha.
  EXPECT_EQ(Bytes({0x33, 0x66, 0x99, 0xFF}), dest);
  Bytes rgb(3, 0);
  CompositeRow_Rgb2Rgb_NoBlend_NoClip_RgbByteOrder(rgb.data(), src.data(), 1, 4, 3);
  EXPECT_EQ(Bytes({0x33, 0x66, 0x99}), rgb);
}
