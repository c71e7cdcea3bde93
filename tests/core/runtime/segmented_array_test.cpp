#include "core/runtime/segmented_array.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/core/runtime/counting_allocator.h"

namespace {

int32_t Add(CQV_SegmentedArray& array, uint32_t value, std::vector<void*>* addresses = nullptr) {
  void* p = array.Add();
  if (!p) return 0;
  std::memcpy(p, &value, sizeof(value));
  if (addresses) addresses->push_back(p);
  return 1;
}

uint32_t ValueAt(const CQV_SegmentedArray& array, int32_t index) {
  uint32_t value;
  std::memcpy(&value, array.GetAt(index), sizeof(value));
  return value;
}

}  // namespace

TEST(SegmentedArray, IndexTreeGrowsAtSegmentAndNodeBoundaries) {
  CQV_SegmentedArray array(24, 16, 4);
  std::vector<void*> addresses;
  for (uint32_t i = 0; i < 16; ++i) ASSERT_TRUE(Add(array, i, &addresses));
  EXPECT_EQ(array.GetLevels(), 0);
  ASSERT_TRUE(Add(array, 16, &addresses));
  EXPECT_EQ(array.GetLevels(), 1);
  for (uint32_t i = 17; i < 64; ++i) ASSERT_TRUE(Add(array, i, &addresses));
  EXPECT_EQ(array.GetLevels(), 1);
  ASSERT_TRUE(Add(array, 64, &addresses));
  EXPECT_EQ(array.GetLevels(), 2);
  EXPECT_EQ(array.GetAt(64), addresses[64]);
  for (uint32_t i = 65; i < 5000; ++i) ASSERT_TRUE(Add(array, i, &addresses));
  EXPECT_EQ(array.GetLevels(), 5);  // 16 * 4^5 = 16384 elements fit
  for (int32_t i = 0; i < 5000; ++i) {
    ASSERT_EQ(array.GetAt(i), addresses[i]) << i;
    ASSERT_EQ(ValueAt(array, i), static_cast<uint32_t>(i));
    // Elements lie in segments of 16: each one sits at its offset from the first of its segment
    // (where the next segment starts is the allocator's choice, so only offsets are checked).
    ASSERT_EQ(static_cast<uint8_t*>(addresses[i - i % 16]) + (i % 16) * 24, addresses[i]) << i;
  }
  EXPECT_EQ(array.GetAt(5000), nullptr);
  EXPECT_EQ(array.GetAt(-1), nullptr);
  array.RemoveAll();
  EXPECT_EQ(array.GetSize(), 0);
  EXPECT_EQ(array.GetLevels(), 0);
  EXPECT_EQ(array.GetAt(0), nullptr);
}

TEST(SegmentedArray, IterateStopsAtFirstRefusedElement) {
  CQV_SegmentedArray array(4, 3, 2);
  EXPECT_EQ(array.Iterate([](void*, void*) -> int32_t { return 1; }, nullptr), nullptr);
  for (uint32_t i = 0; i < 20; ++i) ASSERT_TRUE(Add(array, i * 10));
  EXPECT_EQ(array.Iterate([](void*, void*) -> int32_t { return 1; }, nullptr), nullptr);
  uint32_t wanted = 130;
  void* found = array.Iterate(
      [](void* value, void* element) -> int32_t { return std::memcmp(value, element, 4) != 0; }, &wanted);
  EXPECT_EQ(found, array.GetAt(13));
}

TEST(SegmentedArray, FailedNodeAllocationKeepsElements) {
  CountingAllocator allocator;
  {
    CQV_SegmentedArray array(24, 16, 4, allocator.get());
    for (uint32_t i = 0; i < 64; ++i) ASSERT_TRUE(Add(array, i));
    // The 65th element needs a segment, a new top node and a child node: refuse the child.
    allocator.failAt = allocator.requests + 2;
    const int liveBefore = allocator.live;
    EXPECT_EQ(array.Add(), nullptr);
    EXPECT_EQ(array.GetSize(), 64);
    EXPECT_EQ(allocator.live, liveBefore + 1);  // the new empty top node stays in the tree
    for (int32_t i = 0; i < 64; ++i) ASSERT_EQ(ValueAt(array, i), static_cast<uint32_t>(i));
    ASSERT_TRUE(Add(array, 64));
    EXPECT_EQ(ValueAt(array, 64), 64u);
    // A refused segment changes nothing either.
    for (uint32_t i = 65; i < 80; ++i) ASSERT_TRUE(Add(array, i));
    allocator.failAt = allocator.requests;
    EXPECT_EQ(array.Add(), nullptr);
    EXPECT_EQ(array.GetSize(), 80);
  }
  EXPECT_EQ(allocator.live, 0);
}

TEST(SegmentedArray, UnusableShapesRefuseToAdd) {
  CQV_SegmentedArray oneWide(4, 16, 1);
  EXPECT_EQ(oneWide.Add(), nullptr);  // a node of one pointer could never hold two segments
  CQV_SegmentedArray noUnits(4, 0, 4);
  EXPECT_EQ(noUnits.Add(), nullptr);
  CQV_SegmentedArray noBytes(0, 16, 4);
  EXPECT_EQ(noBytes.Add(), nullptr);
}
