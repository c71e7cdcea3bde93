/*
 * Exercises a memory stream in its two storage forms, one consecutive buffer or a chain of equal
 * blocks, through positioned and sequential reads and writes. Writes and successful reads move one
 * shared position, and WriteBlock appends at the end of the data. Other tests cover who owns a
 * buffer when it is borrowed, taken over, attached or detached, and what remains after a refused
 * allocation. The last tests append from several threads and compare random traffic with a plain
 * vector. Each stream is given up with Release, after which only buffers the stream did not own
 * may still be used.
 */
#include "core/runtime/memory_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "tests/core/runtime/stream_test_support.h"

namespace {

using namespace stream_test;

TEST(MemoryStream, ConsecutiveStreamGrowsInGrowSteps) {
  CQV_MemoryStream* stream = CreateMemoryStream(1);
  ASSERT_NE(stream, nullptr);
  EXPECT_TRUE(stream->IsConsecutive());
  EXPECT_EQ(stream->GetBuffer(), nullptr);
  ASSERT_TRUE(stream->WriteBlockAt("0123456789", 0, 10));
  // Capacity rises in whole grow steps, so ten bytes already take the default step of 65536.
  EXPECT_EQ(stream->GetCapacity(), 65536u);
  EXPECT_EQ(stream->GetSize(), 10);
  EXPECT_EQ(stream->GetPosition(), 10);
  ASSERT_NE(stream->GetBuffer(), nullptr);
  EXPECT_EQ(0, std::memcmp(stream->GetBuffer(), "0123456789", 10));
  stream->Release();
}

TEST(MemoryStream, ChunkedReadsSpanBlocks) {
  CQV_MemoryStream* stream = CreateMemoryStream(0);
  const std::vector<uint8_t> bytes = PatternBytes(70000);
  ASSERT_TRUE(stream->WriteBlockAt(bytes.data(), 0, bytes.size()));
  EXPECT_FALSE(stream->IsConsecutive());
  // 70000 bytes exceed one block of 65536, so a second is added and capacity becomes 2 * 65536 =
  // 131072.
  EXPECT_EQ(stream->GetBlockCount(), 2);
  EXPECT_EQ(stream->GetCapacity(), 131072u);
  uint8_t buffer[20];
  // Takes the last 6 bytes of the first block (65530 to 65535) and the first 14 of the second.
  ASSERT_TRUE(stream->ReadBlockAt(buffer, 65530, 20));
  EXPECT_EQ(0, std::memcmp(buffer, bytes.data() + 65530, 20));
  stream->Release();
}

TEST(MemoryStream, GapBeforeAWriteReadsAsZero) {
  for (int consecutive = 0; consecutive < 2; ++consecutive) {
    SCOPED_TRACE(consecutive ? "consecutive" : "chunked");
    CQV_MemoryStream* stream = CreateMemoryStream(consecutive);
    ASSERT_TRUE(stream->WriteBlockAt("abc", 100, 3));
    EXPECT_EQ(stream->GetSize(), 103);
    // The 0xEE prefill proves that the zeros checked below were delivered by the stream and were
    // not simply left in the buffer.
    std::vector<uint8_t> buffer(103, 0xEE);
    ASSERT_TRUE(stream->ReadBlockAt(buffer.data(), 0, 103));
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 100), std::vector<uint8_t>(100, 0));
    EXPECT_EQ(0, std::memcmp(buffer.data() + 100, "abc", 3));
    stream->Release();
  }
}

TEST(MemoryStream, PositionedReadMustFitTheData) {
  CQV_MemoryStream* stream = CreateMemoryStream(1);
  stream->WriteBlock("0123456789", 10);
  uint8_t buffer[4] = {};
  // 9 + 2 = 11 passes the 10 bytes held. A positioned read is all or nothing, unlike ReadBlock,
  // which returns a shorter count.
  EXPECT_FALSE(stream->ReadBlockAt(buffer, 9, 2));
  EXPECT_FALSE(stream->ReadBlockAt(buffer, -1, 2));
  // Offset plus count leaves the signed 64-bit range here, so the bounds test must not be fooled
  // by a wrapped sum.
  EXPECT_FALSE(stream->ReadBlockAt(buffer, 0x7FFFFFFFFFFFFFFF, 2));
  EXPECT_FALSE(stream->ReadBlockAt(nullptr, 0, 2));
  ASSERT_TRUE(stream->ReadBlockAt(buffer, 8, 2));
  EXPECT_EQ(0, std::memcmp(buffer, "89", 2));
  EXPECT_TRUE(stream->IsEOF());
  stream->Release();
}

TEST(MemoryStream, RangeLimitsSequentialReads) {
  CQV_MemoryStream* stream = CreateMemoryStream(0);
  const std::vector<uint8_t> bytes = PatternBytes(100);
  stream->WriteBlock(bytes.data(), bytes.size());
  // The range would end at 110, past the 100 bytes written, so it is refused.
  EXPECT_FALSE(stream->SetRange(90, 20));
  // From here size and position are relative to the range: position 0 is byte 10 of the data, and
  // the size is 20.
  ASSERT_TRUE(stream->SetRange(10, 20));
  EXPECT_EQ(stream->GetSize(), 20);
  EXPECT_EQ(stream->GetPosition(), 0);
  uint8_t buffer[100];
  EXPECT_EQ(stream->ReadBlock(buffer, 100), 20u);
  EXPECT_EQ(0, std::memcmp(buffer, bytes.data() + 10, 20));
  EXPECT_TRUE(stream->IsEOF());
  // A write past the range's end moves the position beyond it: still nothing to read.
  ASSERT_TRUE(stream->WriteBlockAt("zz", 25, 2));
  // What is left in the range would be negative at this point. It has to count as zero, not wrap
  // to a huge unsigned length.
  EXPECT_EQ(stream->ReadBlock(buffer, 100), 0u);
  stream->ClearRange();
  // The write inside the range stayed within the 100 existing bytes, so the full size is
  // unchanged.
  EXPECT_EQ(stream->GetSize(), 100);
  stream->Release();
}

TEST(MemoryStream, DetachHandsTheBufferToTheCaller) {
  CQV_MemoryStream* stream = CreateMemoryStream(1);
  stream->WriteBlock("keep", 4);
  // Fetch the pointer before detaching, because GetBuffer returns null afterwards and the caller
  // would have no way left to free the block.
  uint8_t* buffer = stream->GetBuffer();
  stream->DetachBuffer();
  EXPECT_FALSE(stream->IsConsecutive());
  EXPECT_EQ(stream->GetSize(), 0);
  EXPECT_EQ(stream->GetBuffer(), nullptr);
  EXPECT_TRUE(stream->WriteBlock("more", 4)) << "the stream goes on as a chunked stream";
  stream->Release();
  EXPECT_EQ(0, std::memcmp(buffer, "keep", 4));
  CoreMemFree(buffer);
}

TEST(MemoryStream, BorrowedBufferIsNeverGrownOrFreed) {
  uint8_t borrowed[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
  // The final 0 marks the array as borrowed. With 1, as in the next test, the stream takes
  // ownership and may reallocate and free it.
  CQV_MemoryStream* stream = CreateMemoryStream(borrowed, sizeof borrowed, 0);
  EXPECT_EQ(stream->GetSize(), 8);
  EXPECT_EQ(stream->GetBuffer(), borrowed);
  EXPECT_TRUE(stream->WriteBlockAt("XY", 6, 2));
  // 6 + 3 = 9 exceeds the fixed 8 bytes. The write is refused whole, so the "XY" stored before it
  // survives.
  EXPECT_FALSE(stream->WriteBlockAt("XYZ", 6, 3));
  EXPECT_FALSE(stream->WriteBlock("!", 1));
  EXPECT_EQ(stream->GetSize(), 8);
  EXPECT_EQ(stream->GetBuffer(), borrowed);
  EXPECT_EQ(0, std::memcmp(borrowed, "abcdefXY", 8));
  stream->Release();  // must not free the array on the stack
}

TEST(MemoryStream, TakenOverBufferIsFreedThroughTheAllocator) {
  CountingAllocator allocator;
  // The buffer comes from the same allocator that the stream is given, since the stream will grow
  // and free it through that allocator.
  auto* buffer = static_cast<uint8_t*>(allocator.get()->Alloc(allocator.get(), 16));
  std::memset(buffer, 'q', 16);
  CQV_MemoryStream* stream = CreateMemoryStream(buffer, 16, 1, allocator.get());
  ASSERT_TRUE(stream->WriteBlock("grow", 4)) << "an owned buffer may be reallocated";
  // WriteBlock appends after the 16 bytes taken over instead of overwriting them from the start,
  // hence 16 + 4 = 20.
  EXPECT_EQ(stream->GetSize(), 20);
  stream->Release();
  EXPECT_EQ(allocator.live(), 0);
}

TEST(MemoryStream, AttachReplacesTheBlockWithoutFreeingIt) {
  CQV_MemoryStream* stream = CreateMemoryStream(1);
  stream->WriteBlock("old", 3);
  uint8_t* old = stream->GetBuffer();
  uint8_t fresh[5] = {'f', 'r', 'e', 's', 'h'};
  // The stream drops its pointer to the old block without freeing it, so the block saved in old
  // becomes the caller's to free. The 0 keeps the stream from freeing the stack array.
  stream->AttachBuffer(fresh, 5, 0);
  EXPECT_EQ(stream->GetBuffer(), fresh);
  EXPECT_EQ(stream->GetSize(), 5);
  EXPECT_EQ(stream->GetPosition(), 0);
  stream->Release();
  EXPECT_EQ(0, std::memcmp(old, "old", 3));
  CoreMemFree(old);

  CQV_MemoryStream* chunked = CreateMemoryStream(0);
  chunked->AttachBuffer(fresh, 5, 0);
  EXPECT_EQ(chunked->GetBuffer(), nullptr) << "chunked streams ignore attach";
  chunked->Release();
}

TEST(MemoryStream, EstimateSizePreparesStorage) {
  CQV_MemoryStream* consecutive = CreateMemoryStream(1);
  consecutive->EstimateSize(100, 10);
  EXPECT_NE(consecutive->GetBuffer(), nullptr);
  // The estimate provides a buffer, yet capacity is still reported as 0 until the first write. The
  // requested step of 10 is raised to 4096.
  EXPECT_EQ(consecutive->GetCapacity(), 0u);
  EXPECT_EQ(consecutive->GetGrowSize(), 4096u);
  ASSERT_TRUE(consecutive->WriteBlock("x", 1));
  EXPECT_EQ(consecutive->GetCapacity(), 4096u);
  consecutive->Release();

  CQV_MemoryStream* chunked = CreateMemoryStream(0);
  chunked->EstimateSize(0, 10000);
  EXPECT_EQ(chunked->GetGrowSize(), 10000u);
  chunked->WriteBlock("x", 1);
  chunked->EstimateSize(0, 50000);
  EXPECT_EQ(chunked->GetGrowSize(), 10000u) << "the block size is fixed once a block exists";
  chunked->Release();
}

TEST(MemoryStream, AbsurdOffsetFailsWithoutAllocating) {
  for (int consecutive = 0; consecutive < 2; ++consecutive) {
    SCOPED_TRACE(consecutive ? "consecutive" : "chunked");
    CountingAllocator allocator;
    allocator.limit = size_t{1} << 30;  // a heap that refuses what it cannot have
    CQV_MemoryStream* stream = CreateMemoryStream(consecutive, allocator.get());
    // Counted after creation, so that allocations made for the stream object itself do not hide
    // one made by the writes.
    const int before = allocator.allocations;
    EXPECT_FALSE(stream->WriteBlockAt("x", int64_t{1} << 50, 1));
    // Adding even one byte to this offset overflows a signed 64-bit end position. The offset of
    // 2^50 above does not overflow but is far beyond the heap limit.
    EXPECT_FALSE(stream->WriteBlockAt("x", 0x7FFFFFFFFFFFFFFF, 1));
    EXPECT_EQ(allocator.allocations, before);
    EXPECT_EQ(stream->GetSize(), 0);
    stream->Release();
  }
}

TEST(MemoryStream, FailedGrowthLeavesTheStreamUsable) {
  for (int consecutive = 0; consecutive < 2; ++consecutive) {
    SCOPED_TRACE(consecutive ? "consecutive" : "chunked");
    CountingAllocator allocator;
    CQV_MemoryStream* stream = CreateMemoryStream(consecutive, allocator.get());
    ASSERT_TRUE(stream->WriteBlock("data", 4));
    // The first block of 65536 bytes already exists by now. The 200000-byte write would need four
    // blocks, or one much larger buffer, and any such request is above this limit.
    allocator.limit = 65535;  // below one chunk and below the grown block
    const std::vector<uint8_t> big(200000, 1);
    EXPECT_FALSE(stream->WriteBlockAt(big.data(), 0, big.size()));
    EXPECT_EQ(stream->GetSize(), 4);
    uint8_t buffer[4];
    // The failed write started at offset 0, over the stored data. Reading "data" back shows that
    // nothing was copied before the storage was secured.
    ASSERT_TRUE(stream->ReadBlockAt(buffer, 0, 4));
    EXPECT_EQ(0, std::memcmp(buffer, "data", 4));
    // These four bytes fit in the storage already held, so the write succeeds although the limit
    // is still in force.
    EXPECT_TRUE(stream->WriteBlock("more", 4));
    EXPECT_EQ(stream->GetSize(), 8);
    stream->Release();
    EXPECT_EQ(allocator.live(), 0);
  }
}

TEST(MemoryStream, ThreadsAppendWholeRecords) {
  CQV_MemoryStream* stream = CreateMemoryStream(0);
  // 4096 is not a multiple of 12: 341 records fill 4092 bytes and the next one straddles two
  // blocks. Appends that were not atomic could therefore tear records there.
  stream->EstimateSize(0, 4096);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The reference is taken before the thread starts and released by the thread itself. The main
    // thread keeps its own for the checks after the join.
    stream->Retain();
    threads.emplace_back([stream, t] {
      const uint8_t record[12] = {static_cast<uint8_t>(t), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
      for (int i = 0; i < 1000; ++i) stream->WriteBlock(record, sizeof record);
      stream->Release();
    });
  }
  for (auto& thread : threads) thread.join();
  ASSERT_EQ(stream->GetSize(), 4 * 1000 * 12);
  uint8_t record[12];
  int perThread[4] = {};
  for (int i = 0; i < 4000; ++i) {
    ASSERT_TRUE(stream->ReadBlockAt(record, i * 12, 12));
    ASSERT_LT(record[0], 4);
    ++perThread[record[0]];
    // Bytes 1 to 11 are the same in every record, so a mismatch means that two appends were
    // interleaved.
    for (int k = 1; k < 12; ++k) ASSERT_EQ(record[k], k);
  }
  EXPECT_EQ(perThread[0] + perThread[1] + perThread[2] + perThread[3], 4000);
  EXPECT_EQ(perThread[3], 1000);
  stream->Release();
}

// Random positioned and sequential traffic checked against a plain byte vector, with a small
// block size so that chunked streams cross blocks often.
TEST(MemoryStream, MatchesAPlainBufferUnderRandomTraffic) {
  // The vector model and position mirror what the stream should hold. Each step applies one random
  // operation to both, then compares size and position, so a divergence is reported at the step
  // that caused it.
  for (int consecutive = 0; consecutive < 2; ++consecutive) {
    SCOPED_TRACE(consecutive ? "consecutive" : "chunked");
    CQV_MemoryStream* stream = CreateMemoryStream(consecutive);
    // With blocks of 4096 and counts up to 8999, a single transfer can touch several blocks.
    stream->EstimateSize(0, 4096);
    std::vector<uint8_t> model;
    uint64_t position = 0;
    // A fixed seed for each storage form makes a failing step repeatable.
    std::mt19937 random(1234 + consecutive);
    for (int step = 0; step < 2000; ++step) {
      const uint64_t offset = random() % 20000;
      const uint64_t count = random() % 9000;
      const std::vector<uint8_t> bytes = PatternBytes(count, step);
      // The extra element keeps got.data() a real pointer when count is 0, so a refusal then comes
      // from the count and not from a null buffer.
      std::vector<uint8_t> got(count + 1, 0xEE);
      switch (random() % 4) {
        case 0: {
          const bool ok = stream->WriteBlockAt(bytes.data(), offset, count);
          ASSERT_EQ(ok, count > 0);
          // Leaves only the switch. The size and position checks below still run, proving that a
          // refused operation moved nothing.
          if (!ok) break;
          if (model.size() < offset + count) model.resize(offset + count, 0);
          std::copy(bytes.begin(), bytes.end(), model.begin() + offset);
          position = offset + count;
          break;
        }
        case 1: {
          const bool fits = count > 0 && offset + count <= model.size();
          ASSERT_EQ(stream->ReadBlockAt(got.data(), offset, count) != 0, fits);
          if (!fits) break;
          ASSERT_TRUE(std::equal(model.begin() + offset, model.begin() + offset + count, got.begin()));
          position = offset + count;
          break;
        }
        case 2: {
          // The comparison comes first because the unsigned subtraction would wrap if position
          // were past the end.
          const uint64_t expected = position >= model.size() ? 0 : std::min(count, model.size() - position);
          ASSERT_EQ(stream->ReadBlock(got.data(), count), expected);
          ASSERT_TRUE(std::equal(model.begin() + position, model.begin() + position + expected, got.begin()));
          position += expected;
          break;
        }
        case 3:
          // Appends at the end wherever the position stands, and then leaves the position at the
          // new end.
          ASSERT_TRUE(stream->WriteBlock(bytes.data(), count) || count == 0);
          if (count == 0) break;
          model.insert(model.end(), bytes.begin(), bytes.end());
          position = model.size();
          break;
      }
      ASSERT_EQ(stream->GetSize(), static_cast<int64_t>(model.size()));
      ASSERT_EQ(stream->GetPosition(), static_cast<int64_t>(position));
    }
    stream->Release();
  }
}

}  // namespace
