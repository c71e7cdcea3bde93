/*
 * Exercises the growable byte buffer, the two text buffers built on it and the bit reader. The
 * buffer tests follow capacity and contents through appends, inserts, refused requests and changes
 * of owner. CountingAllocator stands in for the heap where a test has to force a failure or
 * balance allocations against frees. Text copied out of a buffer is a separate block, which is
 * released through the allocator that made it.
 */
#include "core/runtime/binary_buffer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/runtime/memory_manager.h"

namespace {

// An allocator that refuses once its budget of calls is spent, counting what it hands out.
struct CountingAllocator {
  // Must stay the first member: the callbacks get a pointer to it and cast that to the whole
  // CountingAllocator.
  IQV_MemoryAllocator iface;
  // Shared by Alloc and Realloc; once it is used up, further requests return null.
  int callsLeft;
  int allocations = 0;
  int frees = 0;

  explicit CountingAllocator(int budget) : callsLeft(budget) {
    iface.AllocDebug = nullptr;
    iface.ReallocDebug = nullptr;
    // Only a lambda without captures converts to a function pointer, so the state is reached
    // through self.
    iface.Alloc = [](IQV_MemoryAllocator* self, size_t size) -> void* {
      auto* me = reinterpret_cast<CountingAllocator*>(self);
      // The old value is tested, so a budget of 1 lets exactly one call through.
      if (me->callsLeft-- <= 0) return nullptr;
      ++me->allocations;
      return std::malloc(size);
    };
    iface.Realloc = [](IQV_MemoryAllocator* self, void* pointer, size_t size) -> void* {
      auto* me = reinterpret_cast<CountingAllocator*>(self);
      if (me->callsLeft-- <= 0) return nullptr;
      // Not added to allocations: a resized block is still one block, and one Free balances it.
      return std::realloc(pointer, size);
    };
    iface.Free = [](IQV_MemoryAllocator* self, void* pointer) {
      auto* me = reinterpret_cast<CountingAllocator*>(self);
      // Null pointers are not counted, so frees compares directly with allocations.
      if (pointer) ++me->frees;
      std::free(pointer);
    };
    iface.manager = nullptr;
  }
};

std::string Bytes(const CQV_BinaryBuffer& buffer) {
  CQV_ByteStringView view = buffer.GetByteView();
  return std::string(view.GetChars(), static_cast<size_t>(view.GetLength()));
}

}  // namespace

TEST(BinaryBufferTest, GrowsByQuarterOrAtLeast128OrByStep) {
  CQV_BinaryBuffer buffer;
  // Only reserves room: the capacity rises to the minimum of 128 while the size stays 0.
  ASSERT_TRUE(buffer.ExpandBuffer(100));
  EXPECT_EQ(buffer.GetAllocSize(), 128);
  EXPECT_EQ(buffer.GetSize(), 0);

  CQV_BinaryBuffer grown;
  grown.EstimateSize(1000, 1000);
  ASSERT_EQ(grown.GetAllocSize(), 1000);
  grown.EstimateSize(1000, 0);  // automatic step again
  // Fills the block exactly, so the single byte after it forces growth by a quarter: 1000 + 250 =
  // 1250.
  ASSERT_TRUE(grown.AppendFill(0, 1000));
  ASSERT_TRUE(grown.AppendFill(0, 1));
  EXPECT_EQ(grown.GetAllocSize(), 1250);

  CQV_BinaryBuffer stepped;
  stepped.EstimateSize(0, 1000);
  // One byte is enough to bring in a whole step of 1000.
  ASSERT_TRUE(stepped.AppendBlock("x", 1));
  EXPECT_EQ(stepped.GetAllocSize(), 1000);
}

TEST(BinaryBufferTest, AppendInsertAndFillKeepBytesInOrder) {
  CQV_BinaryBuffer buffer;
  ASSERT_TRUE(buffer.AppendBlock("held", 4));
  ASSERT_TRUE(buffer.InsertBlock(0, "ab", 2));
  // Position 6 equals the size, so this insert appends. The text goes from "abheld" to "abheld!",
  // then "abh--eld!", and the fill adds "zzz".
  ASSERT_TRUE(buffer.InsertBlock(6, "!", 1));
  ASSERT_TRUE(buffer.InsertBlock(3, "--", 2));
  ASSERT_TRUE(buffer.AppendFill('z', 3));
  EXPECT_EQ(Bytes(buffer), "abh--eld!zzz");
  // Enough inserts to force reallocations while the tail moves.
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(buffer.InsertBlock(2, "0123456789", 10));
  // 200 inserts of 10 bytes on top of the 12 already there. They all go in at position 2, so the
  // old tail ends up at 2002.
  EXPECT_EQ(buffer.GetSize(), 2012);
  EXPECT_EQ(Bytes(buffer).substr(0, 12), "ab0123456789");
  EXPECT_EQ(Bytes(buffer).substr(2002), "h--eld!zzz");

  buffer.Clear();
  EXPECT_EQ(buffer.GetSize(), 0);
  // Clear drops the contents but keeps the block for reuse.
  EXPECT_GT(buffer.GetAllocSize(), 0);
}

TEST(BinaryBufferTest, RefusesBadSizesAndPositionsWithoutChange) {
  CQV_BinaryBuffer buffer;
  ASSERT_TRUE(buffer.AppendBlock("abc", 3));
  int32_t alloc = buffer.GetAllocSize();
  EXPECT_FALSE(buffer.AppendBlock("x", -1));
  EXPECT_FALSE(buffer.ExpandBuffer(INT32_MAX));  // size + extra beyond 32 bits
  EXPECT_FALSE(buffer.AppendFill('x', INT32_MAX - 1));
  // With 3 bytes held, position 3 would still be valid as an append; 4 is the first one refused.
  EXPECT_FALSE(buffer.InsertBlock(4, "x", 1));
  EXPECT_FALSE(buffer.InsertBlock(-1, "x", 1));
  EXPECT_EQ(Bytes(buffer), "abc");
  EXPECT_EQ(buffer.GetAllocSize(), alloc);
}

TEST(BinaryBufferTest, FailedAllocationLeavesBufferAsItWas) {
  // The single permitted call is spent on the first append, so the growth for 500 more bytes and
  // the text buffer's first block are both refused.
  CountingAllocator allocator(1);
  {
    CQV_BinaryBuffer buffer(&allocator.iface);
    ASSERT_TRUE(buffer.AppendBlock("abc", 3));
    EXPECT_FALSE(buffer.AppendFill('x', 500));
    EXPECT_EQ(Bytes(buffer), "abc");
    EXPECT_EQ(buffer.GetAllocSize(), 128);

    CQV_ByteTextBuffer text(&allocator.iface);
    text << "never";  // the append ignores the failure
    EXPECT_EQ(text.GetSize(), 0);
  }
  EXPECT_EQ(allocator.allocations, 1);
  EXPECT_EQ(allocator.frees, 1);
}

TEST(BinaryBufferTest, DetachAttachAndTakeOverMoveOwnership) {
  CQV_BinaryBuffer source;
  ASSERT_TRUE(source.AppendBlock("payload", 7));
  CQV_BinaryBuffer target;
  ASSERT_TRUE(target.AppendBlock("old", 3));
  target.TakeOver(source);
  EXPECT_EQ(Bytes(target), "payload");
  // The capacity taken over is the 7 bytes in use, not the larger block size that growth would
  // have given.
  EXPECT_EQ(target.GetAllocSize(), 7);
  EXPECT_EQ(source.GetBuffer(), nullptr);
  EXPECT_EQ(source.GetSize(), 0);

  // The pointer has to be fetched before DetachBuffer, after which the buffer no longer holds it
  // and the caller is the owner.
  uint8_t* taken = target.GetBuffer();
  target.DetachBuffer();
  EXPECT_EQ(target.GetSize(), 0);
  EXPECT_EQ(target.GetAllocSize(), 0);
  // Attaching with length 4 makes only the first four of the seven bytes count as contents.
  target.AttachData(taken, 4);
  EXPECT_EQ(Bytes(target), "payl");
  ASSERT_TRUE(target.AppendBlock("!", 1));  // the attached block is grown, not leaked
  EXPECT_EQ(Bytes(target), "payl!");
}

TEST(ByteTextBufferTest, AppendsViewsNumbersAndBuffers) {
  CQV_ByteTextBuffer text;
  // 0.1f must print as "0.1" and not with the extra digits of its binary value; the empty view
  // adds nothing.
  text << "w=" << -42 << " f=" << 1.5f << " g=" << 0.1f << " " << CQV_ByteStringView("", 0);
  CQV_ByteTextBuffer other;
  other << "tail";
  text << other;
  // Source and target share one block, which may move while growing, so the 22 characters have to
  // be copied from its new place.
  text << text;  // appending itself doubles the text
  EXPECT_EQ(Bytes(text), "w=-42 f=1.5 g=0.1 tailw=-42 f=1.5 g=0.1 tail");

  CountingAllocator allocator(10);
  CQV_ByteTextBuffer owned(&allocator.iface);
  owned << "abc";
  CQV_OwnedByteText copy;
  owned.GetOwnedText(copy);
  ASSERT_NE(copy.m_pText, nullptr);
  EXPECT_EQ(copy.m_Length, 3);
  // A terminating zero follows the copied text but is not included in m_Length.
  EXPECT_STREQ(reinterpret_cast<char*>(copy.m_pText), "abc");
  EXPECT_EQ(allocator.allocations, 2);  // the buffer and the copy
  // The copy came from the buffer's allocator and has to go back to the same one.
  copy.Empty(&allocator.iface);
}

TEST(WideTextBufferTest, CountsBytesButViewsUnits) {
  CQV_WideTextBuffer text;
  ASSERT_TRUE(text.AppendChar(u'A'));
  text << CQV_WideString(u"bc") << CQV_WideString() << CQV_WideStringView(u"\u00e9");
  // Four UTF-16 units of two bytes each; the empty string in the chain adds none.
  EXPECT_EQ(text.GetSize(), 8);
  CQV_WideStringView view = text.GetWideView();
  ASSERT_EQ(view.GetLength(), 4);
  EXPECT_EQ(std::u16string(view.GetPtr(), 4), u"Abc\u00e9");

  CQV_OwnedWideText copy;
  text.GetOwnedText(copy);
  ASSERT_EQ(copy.m_Length, 4);
  EXPECT_EQ(copy.m_pText[4], 0);
  copy.Empty(nullptr);

  CQV_WideTextBuffer empty;
  EXPECT_EQ(empty.GetWideView().GetLength(), 0);
}

TEST(BitReaderTest, ReadsMostSignificantBitFirstAndRefusesOverrun) {
  const uint8_t a0[] = {0xA0};
  CQV_BitReader reader;
  reader.Init(a0, 1);
  // 0xA0 is 1010 0000 in binary: the first three bits read 101, which is 5, and the other five are
  // zero.
  EXPECT_EQ(reader.GetBits(3), 5u);
  EXPECT_EQ(reader.GetBits(5), 0u);

  reader.Init(a0, 1);
  // A refused read returns 0, just as zero bits would; only the unchanged position tells the two
  // apart.
  EXPECT_EQ(reader.GetBits(9), 0u);
  EXPECT_EQ(reader.GetPosition(), 0u);

  const uint8_t data[] = {0x12, 0x34, 0x56, 0x78, 0x9A};
  reader.Init(data, 5);
  EXPECT_EQ(reader.GetBits(4), 0x1u);
  EXPECT_EQ(reader.GetBits(12), 0x234u);
  reader.Init(data, 5);
  EXPECT_EQ(reader.GetBits(1), 0u);
  // Moves from bit 1 to the next byte boundary, bit 8. The 32 bits read from there end exactly at
  // bit 40, the end of the data.
  reader.ByteAlign();
  EXPECT_EQ(reader.GetPosition(), 8u);
  EXPECT_EQ(reader.GetBits(32), 0x3456789Au);
  EXPECT_EQ(reader.GetBits(1), 0u);
  EXPECT_EQ(reader.GetPosition(), 40u);

  reader.Init(data, 5);
  EXPECT_EQ(reader.GetBits(33), 0u);  // wider than the result
  EXPECT_EQ(reader.GetPosition(), 0u);
}
