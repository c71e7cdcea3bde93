// The line block cache and the storer that keeps stretched rows in it.
#include "core/graphics/line_block_cache.h"

#include <gtest/gtest.h>

#include "core/graphics/scanline_cache_storer.h"

// Blocks hold ten rows each, so asking for row 25 with creation on adds 10-19 and 20-29 after the
// first block, making three. Trimming to two drops rows 0-9 and must leave the contents of the
// others alone, which the 7 written to row 25 checks.
TEST(LineBlockCache, AddsBlocksForwardTrimsTheOldestAndKeepsItsLimit) {
  CQV_LineBlockCache cache(10, false, -1, true);
  ASSERT_TRUE(cache.AddBlock(0, 16, 0));
  uint8_t* row25 = cache.GetLine(25, true);
  ASSERT_NE(row25, nullptr);
  EXPECT_EQ(cache.BlockCount(), 3);
  row25[0] = 7;
  cache.Trim(2);
  EXPECT_EQ(cache.BlockCount(), 2);
  EXPECT_EQ(cache.GetLine(5, false), nullptr);
  EXPECT_EQ(cache.GetLine(5, true), nullptr);  // behind the oldest block: never added
  EXPECT_EQ(cache.GetLine(25, false)[0], 7);
  EXPECT_NE(cache.GetLine(10, false), nullptr);
  EXPECT_EQ(cache.GetLine(30, false), nullptr);

  // This cache grows toward lower rows and holds at most two blocks, so here the oldest block is
  // the one with the highest rows.
  CQV_LineBlockCache descending(10, true, 2, false);
  ASSERT_TRUE(descending.AddBlock(100, 8, 4));
  ASSERT_NE(descending.GetLine(95, true), nullptr);  // adds 90-99 before 100-109
  EXPECT_NE(descending.GetAlphaLine(109, false), nullptr);
  ASSERT_NE(descending.GetLine(85, true), nullptr);  // a third block evicts 100-109
  EXPECT_EQ(descending.BlockCount(), 2);
  EXPECT_EQ(descending.GetLine(105, false), nullptr);
  EXPECT_NE(descending.GetAlphaLine(80, false), nullptr);

  CQV_LineBlockCache refused(10, false, -1, true);
  EXPECT_FALSE(refused.AddBlock(0, 0, 0));
  // The block would need 2,684,354,560 bytes, more than a signed 32-bit size can hold. After a
  // refusal the cache stays empty, and GetLine cannot create a first block by itself.
  EXPECT_FALSE(refused.AddBlock(0, 0x10000000, 0));  // 10 rows of 256 MiB
  EXPECT_EQ(refused.GetLine(0, true), nullptr);
}

TEST(ScanlineCacheStorer, FormatsPalettesAndOneBlockForTheWholeClip) {
  // The clip is 5 wide and 25 high. Five 24-bit pixels take 15 bytes, padded to a pitch of 16, and
  // five alpha bytes are padded to 8.
  CQV_ScanlineCacheStorer storer(CQV_Rect(0, 5, 5, 30));
  ASSERT_TRUE(storer.SetInfo(5, 25, 0x018, nullptr));
  EXPECT_EQ(storer.GetPitch(), 16u);
  EXPECT_EQ(storer.GetAlphaPitch(), 8u);
  EXPECT_EQ(storer.GetPalette()[0x80], 0xFF808080u);
  ASSERT_TRUE(storer.SetInfo(5, 25, 0x408, nullptr));
  // With the 0x400 flag the default grey ramp is inverted: entry 0x80 becomes 255 - 128 = 0x7F.
  EXPECT_EQ(storer.GetPalette()[0x80], 0x7Fu);
  EXPECT_EQ(storer.GetScanline(0, true), nullptr);  // no cache yet
  ASSERT_TRUE(storer.CreateCache(false));
  for (int32_t line = 0; line < 25; ++line) EXPECT_NE(storer.GetScanline(line, false), nullptr) << line;
  EXPECT_EQ(storer.GetScanline(25, false), nullptr);
  ASSERT_TRUE(storer.SetInfo(2, 25, 0x218, nullptr));
  ASSERT_TRUE(storer.CreateCache(true));
  const uint8_t row[8] = {1, 2, 3, 4, 5, 6};
  const uint8_t alpha[4] = {9, 8};
  storer.ComposeScanline(13, row, alpha);
  EXPECT_EQ(storer.GetScanline(13, false)[5], 6);
  EXPECT_EQ(storer.GetAlphaScanline(13, false)[1], 8);
  // Rows 3 and 13 belong to different blocks, so keeping a single block leaves only the newer row
  // readable.
  storer.TrimCache(1);
  EXPECT_EQ(storer.GetScanline(3, false), nullptr);
  EXPECT_NE(storer.GetScanline(13, false), nullptr);
}
