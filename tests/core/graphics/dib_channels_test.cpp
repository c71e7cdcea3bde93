// Channels: filling and loading single channels, with the conversions that make room for them.
#include <gtest/gtest.h>

#include <memory>

#include "core/graphics/dib.h"
#include "tests/core/graphics/graphics_test_tools.h"

namespace {

// A 24-bit pixel has no byte for alpha, so the fill must first convert the bitmap in place. Each
// pixel grows from three bytes to four, the colours stay as they were and the new fourth byte
// takes 128.
TEST(DibChannelsTest, FillAlphaOfRgbConvertsToArgb) {
  std::unique_ptr<CQV_DIBitmap> rgb(MakeBitmap(2, 1, kDibRgb, {1, 2, 3, 4, 5, 6}));
  ASSERT_TRUE(rgb->FillChannel(kDibChannelAlpha, 128));
  EXPECT_EQ(rgb->GetFormat(), kDibArgb);
  EXPECT_EQ(RowBytesOf(rgb.get()), Bytes({1, 2, 3, 128, 4, 5, 6, 128}));
}

// An index cannot hold a changed colour, so the pixels are first looked up in the palette. Index 1
// gives 0xFF112233, stored as 33 22 11, and clearing red leaves 33 22 00. Index 0 is black in the
// default palette.
TEST(DibChannelsTest, FillColourOfPaletteImageConvertsToRgb32) {
  std::unique_ptr<CQV_DIBitmap> indexed(MakeBitmap(2, 1, kDib8bppRgb, {1, 0}));
  indexed->SetPaletteEntry(1, 0xFF112233);
  ASSERT_TRUE(indexed->FillChannel(kDibChannelRed, 0));
  EXPECT_EQ(indexed->GetFormat(), kDibRgb32);
  const Bytes row = RowBytesOf(indexed.get());
  // Bytes 3 and 7 are left out of the comparison, so the test sets no rule for the fourth byte of
  // a kDibRgb32 pixel.
  EXPECT_EQ(Bytes(row.begin(), row.begin() + 3), Bytes({0x33, 0x22, 0x00}));
  EXPECT_EQ(Bytes(row.begin() + 4, row.begin() + 7), Bytes({0, 0, 0}));
}

// The single byte of a mask pixel is its alpha, so an alpha fill works in place while a colour
// fill has nowhere to go.
TEST(DibChannelsTest, FillRefusesColourOnMasks) {
  std::unique_ptr<CQV_DIBitmap> mask(MakeBitmap(2, 1, kDib8bppMask));
  EXPECT_FALSE(mask->FillChannel(kDibChannelRed, 1));
  ASSERT_TRUE(mask->FillChannel(kDibChannelAlpha, 7));
  EXPECT_EQ(RowBytesOf(mask.get()), Bytes({7, 7}));
}

TEST(DibChannelsTest, LoadChannelCopiesRedBytes) {
  std::unique_ptr<CQV_DIBitmap> dest(MakeBitmap(2, 1, kDibRgb, {1, 2, 3, 4, 5, 6}));
  // Red is the third byte of a pixel in both formats, but the source steps by four bytes and the
  // destination by three.
  std::unique_ptr<CQV_DIBitmap> source(MakeBitmap(2, 1, kDibRgb32, {0, 0, 90, 0, 0, 0, 91, 0}));
  ASSERT_TRUE(dest->LoadChannel(kDibChannelRed, source.get(), kDibChannelRed));
  EXPECT_EQ(RowBytesOf(dest.get()), Bytes({1, 2, 90, 4, 5, 91}));
}

TEST(DibChannelsTest, LoadChannelResamplesASourceOfAnotherSize) {
  std::unique_ptr<CQV_DIBitmap> dest(MakeBitmap(4, 4, kDibRgb));
  // The red value is the same in the four source pixels, so the expected 200 does not depend on
  // how the resampling weighs them.
  std::unique_ptr<CQV_DIBitmap> source(
      MakeBitmap(2, 2, kDibRgb, {0, 0, 200, 0, 0, 200, 0, 0, 200, 0, 0, 200}));
  ASSERT_TRUE(dest->LoadChannel(kDibChannelRed, source.get(), kDibChannelRed));
  const Bytes row = RowBytesOf(dest.get());
  for (size_t i = 0; i < row.size(); ++i) EXPECT_EQ(row[i], i % 3 == 2 ? 200 : 0) << i;
}

TEST(DibChannelsTest, LoadAlphaFromMaskIntoArgb) {
  std::unique_ptr<CQV_DIBitmap> argb(MakeBitmap(2, 1, kDibArgb, {1, 2, 3, 4, 5, 6, 7, 8}));
  std::unique_ptr<CQV_DIBitmap> mask(MakeBitmap(2, 1, kDib8bppMask, {100, 200}));
  ASSERT_TRUE(argb->LoadChannel(kDibChannelAlpha, mask.get(), kDibChannelAlpha));
  EXPECT_EQ(RowBytesOf(argb.get()), Bytes({1, 2, 3, 100, 5, 6, 7, 200}));
  // Into a bitmap with a separate alpha mask: the mask receives it.
  std::unique_ptr<CQV_DIBitmap> cmyka(MakeBitmap(2, 1, kDibCmyka));
  // The source alpha is now the fourth byte of argb, which the load above set to 100 and 200.
  ASSERT_TRUE(cmyka->LoadChannel(kDibChannelAlpha, argb.get(), kDibChannelAlpha));
  EXPECT_EQ(RowBytesOf(cmyka->m_pAlphaMask), Bytes({100, 200}));
}

TEST(DibChannelsTest, LoadRefusesColourFromMasksAndAlphaFromOpaqueSources) {
  std::unique_ptr<CQV_DIBitmap> dest(MakeBitmap(8, 1, kDibRgb));
  std::unique_ptr<CQV_DIBitmap> bits(MakeBitmap(8, 1, kDib1bppMask, {0xFF}));
  std::unique_ptr<CQV_DIBitmap> rgb(MakeBitmap(8, 1, kDibRgb));
  EXPECT_FALSE(dest->LoadChannel(kDibChannelRed, bits.get(), kDibChannelRed));
  EXPECT_FALSE(dest->LoadChannel(kDibChannelAlpha, rgb.get(), kDibChannelAlpha));
  EXPECT_FALSE(dest->LoadChannel(kDibChannelBlack, rgb.get(), kDibChannelBlack));  // no fourth byte
  // A set mask bit counts as alpha 255, and the opaque destination becomes ARGB to hold it.
  ASSERT_TRUE(dest->LoadChannel(kDibChannelAlpha, bits.get(), kDibChannelAlpha));
  EXPECT_EQ(dest->GetFormat(), kDibArgb);
  EXPECT_EQ(dest->GetScanline(0)[3], 255);
}

TEST(DibChannelsTest, CloneAlphaMaskTakesTheFourthBytes) {
  std::unique_ptr<CQV_DIBitmap> argb(MakeBitmap(3, 1, kDibArgb, {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3}));
  // The right edge is exclusive, so the clip covers pixels 1 and 2, whose alphas are 2 and 3.
  const CQV_Rect clip(1, 0, 3, 1);
  std::unique_ptr<CQV_DIBitmap> mask(argb->CloneAlphaMask(&clip));
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(mask->GetFormat(), kDib8bppMask);
  EXPECT_EQ(RowBytesOf(mask.get()), Bytes({2, 3}));
  const CQV_Rect outside(5, 0, 6, 1);
  EXPECT_EQ(argb->CloneAlphaMask(&outside), nullptr);
}

}  // namespace
