/*
 * Pins down the edge behaviour of the raw memory calls: zero and overflowing sizes, failed
 * reallocation, null pointers, signed comparison, unaligned filling and overlapping moves.
 * Requests that overflow pass the quiet flag, and a block that a test obtains goes back through
 * CoreMemFree or CoreMemFreeWith.
 */
#include "core/runtime/memory_manager.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(MemoryManager, ZeroCountOrUnitYieldsNullWithoutHandler) {
  EXPECT_EQ(CoreMemAllocArray(0, 16), nullptr);
  EXPECT_EQ(CoreMemAllocArray(16, 0), nullptr);
  EXPECT_FALSE(CheckedProduct(0, 1, 0));
}

TEST(MemoryManager, OverflowingProductIsRefusedBeforeTheHeap) {
  // The product is 2^63, which still fits an unsigned 64-bit value but is one past the accepted
  // maximum of 2^63 - 1 checked below.
  EXPECT_EQ(CoreMemAllocArray(uint64_t{1} << 62, 2, kCoreMemQuietFailure), nullptr);
  EXPECT_FALSE(CheckedProduct(UINT64_MAX, UINT64_MAX, kCoreMemQuietFailure));
  EXPECT_TRUE(CheckedProduct(uint64_t{1} << 62, 1, 0));
  EXPECT_TRUE(CheckedProduct(UINT64_C(0x7FFFFFFFFFFFFFFF), 1, 0));
  EXPECT_FALSE(CheckedProduct(UINT64_C(0x8000000000000000), 1, kCoreMemQuietFailure));
}

TEST(MemoryManager, FailedArrayReallocLeavesOldBlockIntact) {
  auto* block = static_cast<char*>(CoreMemAllocArray(8, 1));
  ASSERT_NE(block, nullptr);
  std::memcpy(block, "abcdefg", 8);
  // 2^62 * 4 is 2^64, which wraps to 0 in 64 bits, so the check must come before the multiplied
  // size is used. The caller still owns block after the null result.
  EXPECT_EQ(CoreMemReallocArray(block, uint64_t{1} << 62, 4, kCoreMemQuietFailure), nullptr);
  EXPECT_STREQ(block, "abcdefg");
  CoreMemFree(block);
}

TEST(MemoryManager, ReallocOfNullAllocatesAndFreeOfNullIsNoOp) {
  void* p = CoreMemRealloc(nullptr, 32);
  ASSERT_NE(p, nullptr);
  CoreMemFree(p);
  CoreMemFree(nullptr);
  CoreMemFreeWith(nullptr, nullptr);
}

TEST(MemoryManager, EmbeddedAllocatorForwardsToTheManager) {
  IQV_MemoryAllocator* allocator = &CoreMemGetManager()->allocator;
  EXPECT_EQ(allocator->manager, CoreMemGetManager());
  void* p = allocator->Alloc(allocator, 10);
  ASSERT_NE(p, nullptr);
  p = allocator->Realloc(allocator, p, 100);
  ASSERT_NE(p, nullptr);
  CoreMemFreeWith(p, allocator);
}

TEST(MemoryManager, CompareUsesSignedBytes) {
  const unsigned char a[] = {0x61}, b[] = {0xE1};
  // As signed bytes 0x61 is 97 and 0xE1 is -31, so the difference is 128. Unsigned bytes would
  // give 97 - 225 = -128, the opposite order.
  EXPECT_EQ(CoreMemCompare(a, b, 1), 128);
  EXPECT_EQ(CoreMemCompare(b, a, 1), -128);
  EXPECT_EQ(CoreMemCompare(a, b, 0), 0);
  alignas(4) const char x[] = "abcdefgh1", y[] = "abcdefgh2";
  EXPECT_EQ(CoreMemCompare(x, y, 8), 0);
  EXPECT_LT(CoreMemCompare(x, y, 9), 0);
}

TEST(MemoryManager, FillWritesPatternOverUnalignedEdges) {
  alignas(4) unsigned char buffer[12] = {};
  // Covers bytes 1 to 9: three up to the aligned offset 4, one whole word, then two more. Bytes 0
  // and 10 must stay untouched.
  CoreMemFill32(buffer + 1, 0xFFFFFFFFu, 9);
  EXPECT_EQ(buffer[0], 0);
  for (int i = 1; i < 10; ++i) EXPECT_EQ(buffer[i], 0xFF) << i;
  EXPECT_EQ(buffer[10], 0);
  CoreMemSet(buffer, 0x5A, 12);
  for (unsigned char c : buffer) EXPECT_EQ(c, 0x5A);
}

TEST(MemoryManager, MoveHandlesOverlapInBothDirections) {
  char up[] = "0123456789";
  // The destination lies above the source, so copying forward byte by byte would reread moved
  // bytes and give "0101010189".
  CoreMemMove(up + 2, up, 6);
  EXPECT_STREQ(up, "0101234589");
  char down[] = "0123456789";
  CoreMemMove(down, down + 1, 8);
  EXPECT_STREQ(down, "1234567889");
}
