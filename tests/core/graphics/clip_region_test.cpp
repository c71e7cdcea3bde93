// Clip regions: rectangle narrowing, masks cropped and multiplied, and shared masks.
#include "core/graphics/clip_region.h"

#include <gtest/gtest.h>

#include "tests/core/graphics/graphics_test_tools.h"

namespace {

// Checks how a clip region shrinks as rectangles and masks are intersected with it. Each mask
// pixel holds a running number, so one pixel read back after a crop tells which source pixel
// landed there. Mask addresses are compared as well, to tell a shared mask from a newly made one.
CQV_CountRef<CQV_DIBitmap> MaskOf(int32_t width, int32_t height, uint8_t value) {
  CQV_CountRef<CQV_DIBitmap> mask;
  CQV_DIBitmap* bitmap = mask.New();
  EXPECT_TRUE(bitmap->Create(width, height, kDib8bppMask));
  // The sum wraps at 256: in a 20-wide mask starting at 0, pixel (16, 12) is 0 again, so only
  // smaller sums identify a pixel.
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) bitmap->GetWritableScanline(y)[x] = uint8_t(value + y * width + x);
  return mask;
}

void ExpectBox(const CQV_ClipRegion& region, int32_t l, int32_t t, int32_t r, int32_t b) {
  EXPECT_EQ(region.GetBox().left, l);
  EXPECT_EQ(region.GetBox().top, t);
  EXPECT_EQ(region.GetBox().right, r);
  EXPECT_EQ(region.GetBox().bottom, b);
}

TEST(ClipRegionTest, RectanglesNarrowTheBox) {
  CQV_ClipRegion region(100, 100);
  region.IntersectRect(CQV_Rect(10, 10, 50, 50));
  EXPECT_EQ(region.GetType(), CQV_ClipRegion::kRectI);
  ExpectBox(region, 10, 10, 50, 50);
  // Disjoint from the box, so the result must be all zeros, not a crossed box such as left 200,
  // right 50.
  region.IntersectRect(CQV_Rect(200, 200, 300, 300));
  ExpectBox(region, 0, 0, 0, 0);
}

TEST(ClipRegionTest, AMaskAtTheCornerIsCroppedToTheBox) {
  CQV_ClipRegion region(100, 100);
  CQV_CountRef<CQV_DIBitmap> mask = MaskOf(20, 20, 0);
  region.IntersectMask(90, 90, mask);
  EXPECT_FALSE(mask);  // taken over
  EXPECT_EQ(region.GetType(), CQV_ClipRegion::kMaskI);
  ExpectBox(region, 90, 90, 100, 100);
  const CQV_DIBitmap* cropped = region.GetMask().Get();
  ASSERT_NE(cropped, nullptr);
  EXPECT_EQ(cropped->m_Width, 10);
  EXPECT_EQ(cropped->m_Height, 10);
  // Numbering the cropped 10-wide rows afresh would give 12 here.
  EXPECT_EQ(cropped->GetScanline(1)[2], 22);  // mask pixel (2, 1) of the 20-wide mask
}

TEST(ClipRegionTest, ARectangleEqualToTheBoxKeepsTheSameMask) {
  CQV_ClipRegion region(100, 100);
  CQV_CountRef<CQV_DIBitmap> mask = MaskOf(20, 20, 0);
  // Taken before the call because IntersectMask empties the handle; the pointer is only compared,
  // never dereferenced.
  const CQV_DIBitmap* original = mask.Get();
  region.IntersectMask(10, 10, mask);
  EXPECT_EQ(region.GetMask().Get(), original);
  region.IntersectRect(CQV_Rect(10, 10, 30, 30));
  EXPECT_EQ(region.GetMask().Get(), original);
  // A copy shares it; narrowing the copy makes a new mask and leaves the original's alone.
  CQV_ClipRegion saved(region);
  EXPECT_EQ(saved.GetMask().Get(), original);
  saved.IntersectRect(CQV_Rect(15, 15, 30, 30));
  EXPECT_NE(saved.GetMask().Get(), original);
  // The crop starts 15 - 10 = 5 pixels into the mask on both axes, giving 105.
  EXPECT_EQ(saved.GetMask()->GetScanline(0)[0], 5 * 20 + 5);
  EXPECT_EQ(region.GetMask().Get(), original);
}

TEST(ClipRegionTest, MasksMultiply) {
  // First mask, second mask, expected product over 255: 128 * 128 / 255 is 64. Dividing by 256
  // instead would turn the first row's 128 into 127.
  const uint8_t values[][3] = {{128, 255, 128}, {128, 128, 64}, {0, 255, 0}};
  for (const auto& v : values) {
    CQV_ClipRegion region(4, 4);
    CQV_CountRef<CQV_DIBitmap> first = MaskOf(1, 1, v[0]);
    CQV_CountRef<CQV_DIBitmap> second = MaskOf(1, 1, v[1]);
    region.IntersectMask(2, 2, first);
    region.IntersectMask(2, 2, second);
    EXPECT_EQ(region.GetMask()->GetScanline(0)[0], v[2]);
  }
}

TEST(ClipRegionTest, ANonOverlappingMaskEmptiesAMaskRegion) {
  CQV_ClipRegion region(100, 100);
  CQV_CountRef<CQV_DIBitmap> first = MaskOf(10, 10, 0);
  CQV_CountRef<CQV_DIBitmap> second = MaskOf(10, 10, 0);
  region.IntersectMask(0, 0, first);
  // Covers 50 to 60 against the first mask's 0 to 10, so no pixel is shared.
  region.IntersectMask(50, 50, second);
  EXPECT_EQ(region.GetType(), CQV_ClipRegion::kRectI);
  EXPECT_FALSE(region.GetMask());
  ExpectBox(region, 0, 0, 0, 0);
}

}  // namespace
