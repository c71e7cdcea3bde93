/*
 * Checks the multiply-by-31 string hash against known values, covering lowercasing, signed bytes,
 * explicit lengths and null input.
 */
#include "core/runtime/hash.h"

#include <gtest/gtest.h>

TEST(HashString, BytesCountAsSignedAndWrapAt32Bits) {
  struct Case {
    const char* bytes;
    int32_t length;
    bool lower;
    uint32_t expected;
  };
  // Length -1 stops at the first zero byte, so "a\0b" hashes as "a"; with length 3 the zero takes
  // part.
  const Case cases[] = {
      {"", 0, false, 0},
      {"A", 1, false, 65},
      {"A", 1, true, 97},
      {"\xE9", 1, false, 0xFFFFFFE9u},
      {"\xE9", 1, true, 0xFFFFFFE9u},
      {"AB", 2, false, 2081},
      {"AB", -1, true, 97u * 31 + 98},
      {"a\0b", 3, false, (97u * 31) * 31 + 98},
      {"a\0b", -1, false, 97},
      // Values from python3: h = (h * 31 + b) & 0xFFFFFFFF, b signed.
      {"zzzzzzzz", 8, false, 0x8E275D00u},
      {"\xE9\xE9", 2, false, 0xFFFFFD20u},
  };
  for (const Case& c : cases) EXPECT_EQ(HashString(c.bytes, c.length, c.lower), c.expected) << c.bytes;
  EXPECT_EQ(HashString(nullptr, 5, false), 0u);
}
