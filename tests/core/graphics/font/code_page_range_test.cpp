// Code-page-range bits by Unicode block, at block edges and outside every block.
#include <gtest/gtest.h>

#include "core/graphics/font/scanned_face.h"

TEST(CodePageRangeTest, BlocksGiveTheirBitsAndCodesPastTheLastBlockGiveLatin1) {
  struct Case {
    uint32_t code;
    uint32_t range1;
  };
  // The neighbours 0x9FA5 and 0x9FA6 mark a block's end: 0x40000, then 0. A gap between blocks
  // gives 0, but past the last block the answer is 1.
  for (const Case& c : {Case{0x00E9, 1}, Case{0x4E2D, 0x40000}, Case{0x4E00, 0x40000}, Case{0x9FA5, 0x40000},
                        Case{0x9FA6, 0}, Case{0x2000, 0}, Case{0xAC00, 0x80000}, Case{0x0E7F, 0x10000},
                        Case{0xFF9F, 0x20000}, Case{0xFFEF, 0}, Case{0xFFF5, 1}, Case{0x1F600, 1}}) {
    // Starts at 7, so the 0 found below must have been written.
    uint32_t range2 = 7;
    EXPECT_EQ(CodePageRangeOfUnicode(c.code, &range2), c.range1) << std::hex << c.code;
    EXPECT_EQ(range2, 0u) << std::hex << c.code;
  }
}
