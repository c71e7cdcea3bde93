// CompositeRect on every depth: opaque fills, translucent merges, and the calls that draw nothing.
#include <gtest/gtest.h>

#include <vector>

#include "core/graphics/dib.h"
#include "core/graphics/raster/composite_rect.h"

using Bytes = std::vector<uint8_t>;

namespace {

struct Fill {
  uint32_t format;
  Bytes before;  // one pixel (and its alpha-row byte for 0x218)
  uint32_t color, alphaFlag;
  bool ok;
  Bytes after;
};

// Bits are rounded up to whole bytes, so a 24-bit pixel yields 3 bytes and a 1-bit pixel would
// still yield one.
Bytes FirstPixel(CQV_DIBitmap& bitmap) {
  const uint8_t* row = bitmap.GetScanline(0);
  return Bytes(row, row + (bitmap.m_bpp + 7) / 8);
}

}  // namespace

TEST(CompositeRect, FillsOnePixelOfEachFormatAsItsRulesSay) {
  // A mask keeps only the colour's alpha, so 0x80123456 stores 128. Red at 0x80 over opaque black
  // gives 255 * 128 / 255 = 128 and the alpha stays 255, while over a fully transparent pixel the
  // red goes in undiluted with alpha 0x80.
  const Fill fills[] = {
      {kDib8bppMask, {0}, 0xFF123456, 0, true, {255}},
      {kDib8bppMask, {0}, 0x80123456, 0, true, {128}},
      {kDibRgb, {0, 0, 0}, 0xFF336699, 0, true, {0x99, 0x66, 0x33}},
      {kDibArgb, {0, 0, 0, 255}, 0x80FF0000, 0, true, {0, 0, 128, 255}},
      {kDibArgb, {0, 0, 0, 0}, 0x80FF0000, 0, true, {0, 0, 0xFF, 0x80}},
      {kDibCmyk, {0, 0, 0, 0}, 0xFFFFFFFF, 0x180, true, {128, 128, 128, 128}},
      {kDibCmyk, {0, 0, 0, 0}, 0xFF000000, 0, false, {0, 0, 0, 0}},
      {kDibRgb, {5, 6, 7}, 0x00FFFFFF, 0, true, {5, 6, 7}},
      {kDib8bppRgb, {0}, 0xFF808080, 0, true, {128}},
  };
  for (const Fill& f : fills) {
    CQV_DIBitmap bitmap;
    ASSERT_TRUE(bitmap.Create(1, 1, f.format));
    std::copy(f.before.begin(), f.before.end(), bitmap.GetWritableScanline(0));
    EXPECT_EQ(f.ok, CompositeRect(&bitmap, 0, 0, 1, 1, f.color, f.alphaFlag, nullptr))
        << std::hex << f.format;
    // Checked for refused calls too: the CMYK row with flag 0 must return false and leave its
    // pixel as it was.
    EXPECT_EQ(f.after, FirstPixel(bitmap)) << std::hex << f.format << " " << f.color;
  }
}

TEST(CompositeRect, OneBitRowsSetAndClearExactlyTheRectangle) {
  CQV_DIBitmap bitmap;
  ASSERT_TRUE(bitmap.Create(20, 1, kDib1bppRgb));
  EXPECT_TRUE(CompositeRect(&bitmap, 3, 0, 14, 1, 0x10FFFFFF, 0, nullptr));  // white, any alpha
  const uint8_t* row = bitmap.GetScanline(0);
  // The leftmost pixel is the top bit. Columns 3 to 16 are set: five low bits of byte 0 (0x1F),
  // all of byte 1, and the top bit of byte 2.
  EXPECT_EQ(Bytes({0x1F, 0xFF, 0x80}), Bytes(row, row + 3));
  EXPECT_TRUE(CompositeRect(&bitmap, 8, 0, 4, 1, 0xFF000000, 0, nullptr));
  EXPECT_EQ(Bytes({0x1F, 0x0F, 0x80}), Bytes(row, row + 3));
}

TEST(CompositeRect, RectanglesOutsideOrHugeStayInsideTheBitmap) {
  CQV_DIBitmap bitmap;
  ASSERT_TRUE(bitmap.Create(4, 2, kDibRgba));
  ASSERT_TRUE(bitmap.BuildAlphaMask());
  EXPECT_TRUE(CompositeRect(&bitmap, 10, 10, 5, 5, 0xFF0000FF, 0, nullptr));
  EXPECT_EQ(Bytes({0, 0, 0}), FirstPixel(bitmap));
  EXPECT_TRUE(CompositeRect(&bitmap, -0x7FFFFFFF, -5, 0x7FFFFFFF, 0x7FFFFFFF, 0x800000FF, 0, nullptr));
  EXPECT_EQ(Bytes({0, 0, 0}), FirstPixel(bitmap));  // width ends at x = 0
  // Here 1 + 0x7FFFFFFF does not fit in int32_t, so the right edge must be clamped to the bitmap's
  // width, not wrapped to a negative one that would draw nothing.
  EXPECT_TRUE(CompositeRect(&bitmap, 1, -5, 0x7FFFFFFF, 0x7FFFFFFF, 0x800000FF, 0, nullptr));
  // The last row shows that the fill reaches the bottom; its first three bytes are column 0, left
  // of the rectangle.
  const uint8_t* row = bitmap.GetScanline(1);
  // A new alpha mask is opaque: blue at alpha 128 goes halfway over black.
  EXPECT_EQ(Bytes({0, 0, 0, 0x80, 0, 0}), Bytes(row, row + 6));
  EXPECT_EQ(255, bitmap.m_pAlphaMask->GetScanline(1)[3]);
  // A bitmap that was never created is an error, unlike a rectangle that misses a valid one, which
  // returns true.
  CQV_DIBitmap empty;
  EXPECT_FALSE(CompositeRect(&empty, 0, 0, 1, 1, 0xFF000000, 0, nullptr));
}
