/*
 * Finds the block that holds a code point by binary search in a fixed table and returns the
 * code-page bits stored with it. The rows must stay in ascending order without overlaps, because
 * each step drops half of the remaining rows on one comparison. Nothing is kept between calls.
 */
#include "core/graphics/font/code_page_range.h"

namespace {

// first and last both belong to the block, so the search leaves a row only on a strict less-than
// or greater-than.
struct BlockRange {
  uint16_t first;
  uint16_t last;
  uint32_t range1;
  uint32_t range2;
};

// Only the blocks that carry bits: every other block from U+0000 to U+FFEF carries none, so a
// code point inside that span and outside these rows answers 0.
// clang-format off
constexpr BlockRange kBlocks[] = {
    {0x0000, 0x007F, 1, 0},       {0x0080, 0x00FF, 1, 0},       {0x0100, 0x017F, 2, 0},
    {0x0180, 0x024F, 2, 0},       {0x0370, 0x03FF, 8, 0},       {0x0400, 0x04FF, 4, 0},
    {0x0590, 0x05FF, 32, 0},      {0x0600, 0x06FF, 64, 0},      {0x0E00, 0x0E7F, 0x10000, 0},
    {0x2160, 0x216B, 0x40000, 0}, {0x2170, 0x2179, 0x40000, 0}, {0x2190, 0x2199, 0x80000, 0},
    {0x2460, 0x2473, 0x20000, 0}, {0x2474, 0x249B, 0x40000, 0}, {0x249C, 0x24E9, 0x80000, 0},
    {0x2500, 0x2573, 0x40000, 0}, {0x2581, 0x258F, 0x40000, 0}, {0x3040, 0x309F, 0x20000, 0},
    {0x30A0, 0x30FF, 0x20000, 0}, {0x3100, 0x3129, 0x40000, 0}, {0x3130, 0x318F, 0x80000, 0},
    {0x3200, 0x321C, 0x80000, 0}, {0x3260, 0x327F, 0x80000, 0}, {0x3388, 0x33D0, 0x80000, 0},
    {0x4E00, 0x9FA5, 0x40000, 0}, {0xAC00, 0xD7AF, 0x80000, 0}, {0xE815, 0xE864, 0x40000, 0},
    {0xF900, 0xFA0B, 0x80000, 0}, {0xFA0C, 0xFA0D, 0x40000, 0}, {0xFA0E, 0xFA2D, 0x20000, 0},
    {0xFB50, 0xFDFF, 64, 0},      {0xFE70, 0xFEFF, 64, 0},      {0xFF00, 0xFF5F, 0x40000, 0},
    {0xFF60, 0xFF9F, 0x20000, 0},
};
// clang-format on
constexpr uint32_t kLastBlockEnd = 0xFFEF;

}  // namespace

uint32_t CodePageRangeOfUnicode(uint32_t codePoint, uint32_t* range2) {
  *range2 = 0;
  if (codePoint > kLastBlockEnd) return 1;
  // U+0416 probes rows 16, 7, 3 and 5 and stops in 0x0400-0x04FF with 4. U+0250 falls in the gap
  // after 0x024F, so low passes high and the answer is 0.
  int low = 0;
  int high = static_cast<int>(sizeof(kBlocks) / sizeof(kBlocks[0])) - 1;
  while (low <= high) {
    const int middle = (low + high) / 2;
    if (codePoint < kBlocks[middle].first) {
      high = middle - 1;
    } else if (codePoint > kBlocks[middle].last) {
      low = middle + 1;
    } else {
      *range2 = kBlocks[middle].range2;
      return kBlocks[middle].range1;
    }
  }
  return 0;
}
