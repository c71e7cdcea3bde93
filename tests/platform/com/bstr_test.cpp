/*
 * Checks the BSTR functions for the length prefix, the terminator, null and oversized requests,
 * and reallocation from a string's own text.
 */
#include "platform/com/bstr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

// The prefix is the 32-bit byte count just before the text.
uint32_t PrefixOf(BSTR s) {
  uint32_t prefix;
  std::memcpy(&prefix, reinterpret_cast<const char*>(s) - 4, sizeof(prefix));
  return prefix;
}

TEST(BstrTest, PrefixHoldsByteLengthAndTextIsTerminated) {
  BSTR s = SysAllocString(u"Abc\u00e9");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(PrefixOf(s), 8u);
  EXPECT_EQ(SysStringLen(s), 4u);
  EXPECT_EQ(SysStringByteLen(s), 8u);
  EXPECT_EQ(s[4], 0);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(s) % 8, 0u);
  SysFreeString(s);
}

TEST(BstrTest, EmbeddedZerosAndOddByteLengthsKeepTheirLength) {
  const char16_t text[] = {u'a', 0, u'b'};
  BSTR s = SysAllocStringLen(text, 3);
  EXPECT_EQ(SysStringLen(s), 3u);
  EXPECT_EQ(s[2], u'b');
  SysFreeString(s);

  BSTR bytes = SysAllocStringByteLen("xyz", 3);
  EXPECT_EQ(PrefixOf(bytes), 3u);
  EXPECT_EQ(SysStringByteLen(bytes), 3u);
  // Three bytes hold one whole character: 3 / 2 = 1.
  EXPECT_EQ(SysStringLen(bytes), 1u);
  EXPECT_EQ(std::memcmp(bytes, "xyz\0\0", 5), 0);
  SysFreeString(bytes);

  BSTR zeroed = SysAllocStringLen(nullptr, 5);
  EXPECT_EQ(SysStringLen(zeroed), 5u);
  // Index 5 is the terminator, beyond the counted length.
  for (int i = 0; i <= 5; ++i) EXPECT_EQ(zeroed[i], 0);
  SysFreeString(zeroed);
}

TEST(BstrTest, NullTextsAreEmptyAndOversizedRequestsFail) {
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  SysFreeString(nullptr);
  // 0x80000000 characters need 2^32 bytes, one more than a 32-bit prefix can state.
  EXPECT_EQ(SysAllocStringLen(nullptr, 0x80000000u), nullptr);
  EXPECT_EQ(SysAllocStringByteLen(nullptr, 0xFFFFFFFFu), nullptr);
}

TEST(BstrTest, ReAllocFromItsOwnTextWorks) {
  BSTR s = SysAllocString(u"hello world");
  // The new text lies inside the string being replaced, so it must be copied before the old block
  // is freed.
  ASSERT_TRUE(SysReAllocString(&s, s + 6));
  EXPECT_EQ(std::u16string(s), u"world");
  EXPECT_EQ(SysStringLen(s), 5u);
  ASSERT_TRUE(SysReAllocStringLen(&s, s, 3));
  EXPECT_EQ(std::u16string(s), u"wor");
  SysFreeString(s);
}

}  // namespace
