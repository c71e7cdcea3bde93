#include "core/runtime/record_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

// Records of one size come back to the pool, and a pool whose records are all freed keeps at most
// one slab, which it gives back on request; records freed in any order are handed out again.
TEST(RecordPool, ReusesRecordsAndReturnsEmptySlabs) {
  CQV_RecordPool pool(24);
  std::vector<void*> records;
  const int count = 3 * CQV_RecordPool::kSlabBytes / 24;
  for (int i = 0; i < count; ++i) {
    void* record = pool.Alloc();
    ASSERT_NE(record, nullptr);
    std::memset(record, i & 0xFF, 24);
    records.push_back(record);
  }
  EXPECT_GE(pool.GetSlabCount(), 3u);
  for (int i = 0; i < count; ++i)
    ASSERT_EQ(static_cast<uint8_t*>(records[i])[23], i & 0xFF) << "records overlap at " << i;
  // Every other record first, then the rest: every slab empties only at the end.
  for (int i = 0; i < count; i += 2) pool.Free(records[i]);
  void* again = pool.Alloc();
  bool reused = false;
  for (int i = 0; i < count; i += 2) reused = reused || records[i] == again;
  EXPECT_TRUE(reused);
  pool.Free(again);
  for (int i = 1; i < count; i += 2) pool.Free(records[i]);
  EXPECT_EQ(pool.GetSlabCount(), 1u);
  int local = 0;
  pool.Free(&local);  // not the pool's: ignored
  EXPECT_EQ(pool.GetSlabCount(), 1u);
  pool.ReleaseIdleSlab();
  EXPECT_EQ(pool.GetSlabCount(), 0u);
}

// Documents live on several threads: records taken and given back from four threads at once are
// never handed out twice.
TEST(RecordPool, ThreadsShareAPoolWithoutSharingRecords) {
  CQV_RecordPool pool(40);
  std::vector<std::thread> threads;
  std::atomic<int> faults{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&pool, &faults, t] {
      std::vector<uint8_t*> records;
      for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < 2000; ++i) {
          auto* record = static_cast<uint8_t*>(pool.Alloc());
          if (!record) {
            ++faults;
            return;
          }
          std::memset(record, t + 1, 40);
          records.push_back(record);
        }
        for (uint8_t* record : records) {
          if (record[0] != t + 1 || record[39] != t + 1) ++faults;
          pool.Free(record);
        }
        records.clear();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(faults.load(), 0);
  pool.ReleaseIdleSlab();
  EXPECT_EQ(pool.GetSlabCount(), 0u);
}
