// The OS/2 code-page-range bits that belong to a Unicode code point, by Unicode block.
#pragma once

#include <cstdint>

// The ulCodePageRange1 bits of the block holding the code point; its ulCodePageRange2 bits go to
// *range2. A code point beyond the last block (above U+FFEF) gives 1 (Latin 1) and 0.
uint32_t CodePageRangeOfUnicode(uint32_t codePoint, uint32_t* range2);
