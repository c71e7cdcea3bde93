/*
 * Pins down how the untyped and typed arrays size, move and clear their storage. Most tests build
 * an array with SetSize or Add, change it once or twice, and compare size, capacity and contents.
 * Two kinds of failure are kept apart: a request over the size limit empties the array, while a
 * refused allocation leaves the old elements in place. The death tests at the end cover bad
 * indexes and the texts of the error reporter.
 */
#include "core/runtime/array.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "tests/core/runtime/counting_allocator.h"

namespace {

// Checks the half-open range from..to byte by byte, so it works for whatever unit size the array
// has.
bool AllZero(const CQV_UntypedArray& array, int32_t from, int32_t to) {
  for (int32_t i = from; i < to; ++i) {
    const uint8_t* p = static_cast<const uint8_t*>(array.GetDataPtr(i));
    for (int32_t k = 0; k < array.GetUnitSize(); ++k)
      if (p[k] != 0) return false;
  }
  return true;
}

}  // namespace

TEST(UntypedArray, AutomaticGrowthAddsAnEighthBetweenFourAndTwoPowTen) {
  struct Case {
    int32_t size, expectedMax;
  };
  // An eighth of 40 is 5, giving 45. An eighth of 16 is 2, raised to 4, giving 20. An eighth of
  // 16000 is 2000, cut to 1024, giving 17024. An empty array gets just what was asked for.
  for (const Case& c : {Case{40, 45}, Case{16, 20}, Case{16000, 17024}, Case{0, 1}}) {
    CQV_UntypedArray array(4);
    if (c.size) {
      ASSERT_TRUE(array.SetSize(c.size));
    }
    ASSERT_TRUE(array.SetSize(c.size + 1));
    EXPECT_EQ(array.GetMaxSize(), c.expectedMax) << "from " << c.size;
    EXPECT_EQ(array.GetSize(), c.size + 1);
  }
  CQV_UntypedArray stepped(1);
  ASSERT_TRUE(stepped.SetSize(10, 100));
  ASSERT_TRUE(stepped.SetSize(11));
  // The step of 100 given with the first SetSize stays in force for the second, which passes none:
  // 10 + 100 = 110.
  EXPECT_EQ(stepped.GetMaxSize(), 110);
}

TEST(UntypedArray, SizeLimitIsTwoPow28BytesAndOversizeEmpties) {
  CQV_UntypedArray array(4);
  // 67108864 units of 4 bytes are exactly 2^28 bytes, the largest size accepted; one unit more
  // must fail.
  ASSERT_TRUE(array.SetSize(67108864));
  EXPECT_TRUE(AllZero(array, 67108860, 67108864));
  // Gives the array contents again, so that the emptying by the failed call below can be seen.
  ASSERT_TRUE(array.SetSize(3));
  EXPECT_FALSE(array.SetSize(67108865));
  EXPECT_EQ(array.GetSize(), 0);
  EXPECT_EQ(array.GetMaxSize(), 0);
  EXPECT_EQ(array.GetDataPtr(0), nullptr);
  EXPECT_FALSE(array.SetSize(-1));
  EXPECT_FALSE(array.SetSize(INT32_MAX));
}

TEST(UntypedArray, OversizedUnitBecomesFourAndZeroUnitStaysEmpty) {
  // Units above 2^28 or below zero are replaced by 4, while 2^28 itself is kept. With a unit of
  // zero the only size that succeeds is 0.
  EXPECT_EQ(CQV_UntypedArray(0x10000001).GetUnitSize(), 4);
  EXPECT_EQ(CQV_UntypedArray(-8).GetUnitSize(), 4);
  EXPECT_EQ(CQV_UntypedArray(0x10000000).GetUnitSize(), 0x10000000);
  CQV_UntypedArray zero(0);
  EXPECT_FALSE(zero.SetSize(5));
  EXPECT_TRUE(zero.SetSize(0));
}

TEST(UntypedArray, RegrownElementsAreZero) {
  CQV_UntypedArray array(3);
  ASSERT_TRUE(array.SetSize(10));
  // Fills all 10 elements of 3 bytes with ones. Shrinking may leave those bytes in the block, so
  // growing again has to clear elements 2 and up, both in place and after a move.
  std::memset(array.GetDataPtr(0), 0xFF, 30);
  ASSERT_TRUE(array.SetSize(2));
  ASSERT_TRUE(array.SetSize(10));
  EXPECT_TRUE(AllZero(array, 2, 10));
  ASSERT_TRUE(array.SetSize(2));
  ASSERT_TRUE(array.SetSize(100));  // through reallocation
  EXPECT_TRUE(AllZero(array, 2, 100));
}

TEST(UntypedArray, InsertSpaceBeyondEndExtendsWithZeros) {
  CQV_TypedArray<int32_t> array;
  for (int32_t v : {7, 8, 9}) ASSERT_TRUE(array.Add(v));
  // The position is 3 past the end: with size 3 it is index 6, and the two new elements make the
  // size 8. Elements 3 to 5 fill the gap, and the returned pointer is that of element 6.
  void* at = array.InsertSpaceAt(array.GetSize() + 3, 2);
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(array.GetSize(), 8);
  EXPECT_EQ(at, array.GetDataPtr(6));
  EXPECT_EQ(array[2], 9);
  EXPECT_TRUE(AllZero(array, 3, 8));
}

TEST(UntypedArray, InsertSpaceInsideMovesTailAndZerosGap) {
  CQV_TypedArray<int32_t> array;
  for (int32_t v : {1, 2, 3, 4}) ASSERT_TRUE(array.Add(v));
  ASSERT_NE(array.InsertSpaceAt(1, 2), nullptr);
  const int32_t expected[] = {1, 0, 0, 2, 3, 4};
  ASSERT_EQ(array.GetSize(), 6);
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(array[i], expected[i]);
  // Inserting at the size itself appends, so 5 lands at index 6; the two elements then put in
  // front move it to index 8.
  ASSERT_TRUE(array.InsertAt(6, 5));
  ASSERT_TRUE(array.InsertAt(0, -1, 2));
  EXPECT_EQ(array[0], -1);
  EXPECT_EQ(array[1], -1);
  EXPECT_EQ(array[8], 5);
}

TEST(UntypedArray, BadInsertAndRemoveArgumentsChangeNothing) {
  CQV_TypedArray<int32_t> array;
  for (int32_t v : {1, 2, 3, 4}) ASSERT_TRUE(array.Add(v));
  EXPECT_FALSE(array.RemoveAt(1, 5));
  EXPECT_FALSE(array.RemoveAt(-1, 1));
  EXPECT_FALSE(array.RemoveAt(1, 0));
  // 3 + INT32_MAX does not fit in 32 bits; a wrapped, negative sum would slip past a plain
  // comparison with the size.
  EXPECT_FALSE(array.RemoveAt(3, INT32_MAX));
  EXPECT_EQ(array.InsertSpaceAt(-1, 1), nullptr);
  EXPECT_EQ(array.InsertSpaceAt(0, 0), nullptr);
  EXPECT_EQ(array.GetSize(), 4);
  EXPECT_EQ(array[3], 4);
  // Sizes that overflow 32 bits are refused like any oversized request.
  EXPECT_EQ(array.InsertSpaceAt(INT32_MAX, INT32_MAX), nullptr);
  // Unlike the refusals above, an oversized request does empty the array.
  EXPECT_EQ(array.GetSize(), 0);
}

TEST(UntypedArray, RemoveAtClosesGapAndKeepsCapacity) {
  CQV_TypedArray<int32_t> array;
  for (int32_t v : {1, 2, 3, 4, 5}) ASSERT_TRUE(array.Add(v));
  const int32_t capacity = array.GetMaxSize();
  ASSERT_TRUE(array.RemoveAt(1, 3));
  ASSERT_EQ(array.GetSize(), 2);
  EXPECT_EQ(array[0], 1);
  EXPECT_EQ(array[1], 5);
  EXPECT_EQ(array.GetMaxSize(), capacity);
}

TEST(UntypedArray, CopyAppendAndCopyConstructKeepElements) {
  CQV_TypedArray<int16_t> a;
  for (int16_t v : {1, 2, 3}) ASSERT_TRUE(a.Add(v));
  // Source and target are the same array, so if growing moves the block, the elements must be read
  // from the new one.
  ASSERT_TRUE(a.Append(a));
  ASSERT_EQ(a.GetSize(), 6);
  EXPECT_EQ(a[5], 3);
  CQV_TypedArray<int16_t> b;
  ASSERT_TRUE(b.Copy(a));
  EXPECT_EQ(std::memcmp(a.GetData(), b.GetData(), 12), 0);
  CQV_TypedArray<int16_t> c(a);
  EXPECT_EQ(c.GetSize(), 6);
  // Adding an element of the array itself survives the move of the block.
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(a.Add(a[0]));
  // The value is passed from inside the array while 50 places open in front of it, so it must be
  // saved before the elements move.
  ASSERT_TRUE(a.InsertAt(0, a[a.GetSize() - 1], 50));
  EXPECT_EQ(a[0], 1);
  EXPECT_EQ(a[a.GetSize() - 1], 1);
  CQV_TypedArray<int16_t> empty;
  // Copying from an empty array succeeds and empties the target.
  ASSERT_TRUE(c.Copy(empty));
  EXPECT_EQ(c.GetSize(), 0);
  // Elements of another size are not copied.
  CQV_UntypedArray wide(8);
  EXPECT_FALSE(wide.Copy(a));
  EXPECT_FALSE(wide.Append(a));
}

TEST(UntypedArray, UsesGivenAllocatorAndKeepsContentsWhenGrowthFails) {
  CountingAllocator allocator;
  {
    CQV_TypedArray<int32_t> array(allocator.get());
    for (int32_t i = 0; i < 4; ++i) ASSERT_TRUE(array.Add(i));
    EXPECT_EQ(allocator.live, 1);
    // Makes the very next request fail. Later ones succeed again, which the copy below depends on.
    allocator.failAt = allocator.requests;
    EXPECT_FALSE(array.SetSize(1000));
    ASSERT_EQ(array.GetSize(), 4);
    EXPECT_EQ(array[3], 3);
    CQV_TypedArray<int32_t> copy(array, allocator.get());
    EXPECT_EQ(copy.GetSize(), 4);
    EXPECT_EQ(allocator.live, 2);
  }
  EXPECT_EQ(allocator.live, 0);
  // A first block that cannot be had leaves an empty array.
  CQV_TypedArray<int32_t> array(allocator.get());
  allocator.failAt = allocator.requests;
  EXPECT_FALSE(array.Add(1));
  EXPECT_EQ(array.GetSize(), 0);
}

TEST(TypedArrayDeathTest, IndexOutsideTheArrayEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  CQV_TypedArray<int32_t> array;
  ASSERT_TRUE(array.Add(1));
  // The texts are matched against what the process writes to stderr; the leading ^ demands that
  // the message come first.
  EXPECT_DEATH(array.GetAt(1), "^Invalid index:\n1\n");
  EXPECT_DEATH(array[-7], "^Invalid index:\n-7\n");
}

TEST(TypedArrayDeathTest, ReporterWritesTheReasonText) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The second argument picks the text, and the third is printed only for an index error: here the
  // $ right after the line end shows that the 5 is left out.
  EXPECT_DEATH(ReportArrayError(nullptr, 0, 5), "^Invalid array size\n$");
  EXPECT_DEATH(ReportArrayError(nullptr, 1, 5), "^Memory allocation error\n$");
  EXPECT_DEATH(ReportArrayError(nullptr, 2, INT32_MIN), "^Invalid index:\n-2147483648\n");
}
