/*
 * Exercises the hash maps, the sorted number map and the private data list, checking contents as
 * well as memory use. Fixed-seed random runs apply the same operations to a standard container and
 * compare the two at the end, so a failure can be repeated. A counting allocator shows when tables
 * and blocks are made or freed, and can refuse a chosen request. The hash maps hand out value
 * slots to write through, and iteration passes a position along until it becomes null or zero.
 */
#include "core/runtime/map.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "tests/core/runtime/counting_allocator.h"

namespace {

// Turns small integers into keys and values. These pointers are only compared or converted back,
// and must never be dereferenced.
void* P(uintptr_t value) {
  return reinterpret_cast<void*>(value);
}

// The shift drops the low bits, which repeat with short periods in a generator that wraps at a
// power of two.
uint32_t NextRandom(uint32_t& seed) {
  seed = seed * 1103515245u + 12345u;
  return seed >> 8;
}

// Adds zero to two zero bytes, so 4 gives "k4" plus one zero byte. Such keys go wrong wherever a
// length is taken from the terminator, which is why View passes the size.
std::string KeyText(uint32_t n) {
  return "k" + std::to_string(n) + std::string(n % 3, '\0');
}

CQV_ByteStringView View(const std::string& s) {
  return CQV_ByteStringView(s.data(), static_cast<int32_t>(s.size()));
}

}  // namespace

TEST(MapHash, KnownValues) {
  // These are powers of 1313: the key 1 gives 1313^3 = 2263571297, and 0x10000 gives 1313^2 =
  // 1723969.
  EXPECT_EQ(PointerHash(1), 2263571297u);
  EXPECT_EQ(PointerHash(0x10000), 1723969u);
  EXPECT_EQ(PointerHash(0), 0u);
  EXPECT_EQ(StringHash31(reinterpret_cast<const uint8_t*>("ab"), 2), 3105u);
  EXPECT_EQ(StringHash31(reinterpret_cast<const uint8_t*>("\xE9"), 1), 0xE9u);  // unsigned here
  EXPECT_EQ(CompactKeyHash(nullptr, 0), 0u);
  EXPECT_EQ(CompactKeyHash(reinterpret_cast<const uint8_t*>("a"), 0), 0u);
  uint32_t seed = 1;
  for (int i = 0; i < 2000; ++i) {
    uint8_t bytes[16];
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(NextRandom(seed));
    // The top bit must stay clear for every key length from 1 to 16.
    ASSERT_EQ(CompactKeyHash(bytes, 1 + i % 16) & 0x80000000u, 0u);
  }
}

TEST(PtrMap, TableDoublesWhenFullEvenOnFoundKey) {
  CQV_PtrMap map(10);
  // The 16th insertion finds only 15 entries, so the table is not yet full when it is checked and
  // stays at 16 buckets.
  for (uintptr_t k = 1; k <= 16; ++k) *map.ValueSlot(P(k)) = P(k * 2);
  EXPECT_EQ(map.GetBucketCount(), 16u);
  // ValueSlot checks for growth before it looks for the key, so even finding an existing one
  // doubles the full table. The returned slot must be valid after that move.
  void** slot = map.ValueSlot(P(3));
  EXPECT_EQ(*slot, P(6));
  EXPECT_EQ(map.GetBucketCount(), 32u);
  EXPECT_EQ(map.GetCount(), 16u);
  for (uintptr_t k = 1; k <= 16; ++k) EXPECT_EQ(map.FindValue(P(k)), P(k * 2));
}

TEST(PtrMap, GrowthStopsBeyondTenThousandBuckets) {
  CQV_PtrMap map(10);
  map.SetBucketCount(10, true);
  for (uintptr_t k = 0; k < 30000; ++k) *map.ValueSlot(P(k)) = P(k + 1);
  // Ten doublings lead from 10 to 10240, the first size above 10000. After that the 30000 entries
  // just make the chains longer.
  EXPECT_EQ(map.GetBucketCount(), 10240u);
  void* value = nullptr;
  ASSERT_TRUE(map.Find(P(29999), value));
  EXPECT_EQ(value, P(30000));
}

TEST(PtrMap, RemovingLastKeyFreesEverything) {
  CountingAllocator allocator;
  CQV_PtrMap map(4, allocator.get());
  // With four entries to a block, the fifth needs a second block.
  for (uintptr_t k = 1; k <= 5; ++k) *map.ValueSlot(P(k)) = P(k);
  EXPECT_EQ(allocator.live, 3);  // table and two blocks
  for (uintptr_t k = 1; k <= 5; ++k) EXPECT_TRUE(map.Remove(P(k)));
  EXPECT_FALSE(map.Remove(P(1)));
  EXPECT_EQ(allocator.live, 0);
  EXPECT_FALSE(map.HasTable());
  *map.ValueSlot(P(9)) = P(1);
  // The map remains usable after giving everything back: this insertion made a new table and one
  // block.
  EXPECT_EQ(allocator.live, 2);
  EXPECT_EQ(map.FindValue(P(9)), P(1));
}

TEST(PtrMap, RefusedMemoryGivesNullSlotAndKeepsEntries) {
  CountingAllocator allocator;
  CQV_PtrMap map(2, allocator.get());
  // The refused request is counted from zero, so 0 refuses the very first one. Setting requests +
  // 1 further down lets one more through and refuses the one after it.
  allocator.failAt = 0;
  EXPECT_EQ(map.ValueSlot(P(1)), nullptr);  // no table
  allocator.failAt = allocator.requests + 1;
  EXPECT_EQ(map.ValueSlot(P(1)), nullptr);  // table made, block refused
  *map.ValueSlot(P(1)) = P(10);
  *map.ValueSlot(P(2)) = P(20);
  // Two entries fill the block of two, so the third key must ask for another block. Its refusal
  // must not disturb the entries already stored.
  allocator.failAt = allocator.requests;
  EXPECT_EQ(map.ValueSlot(P(3)), nullptr);
  EXPECT_EQ(map.GetCount(), 2u);
  EXPECT_EQ(map.FindValue(P(2)), P(20));
}

TEST(PtrMap, SameBucketIsVisitedNewestFirst) {
  CQV_PtrMap map(10);
  // PointerHash(17) - PointerHash(1) = 16 * 1313^3: both land in one of 16 buckets.
  *map.ValueSlot(P(1)) = P(100);
  *map.ValueSlot(P(17)) = P(1700);
  void* position = map.FirstPosition();
  std::vector<void*> keys;
  // NextEntry moves the position on by itself and sets it to null after the last entry.
  while (position) {
    void *key, *value;
    map.NextEntry(position, key, value);
    keys.push_back(key);
  }
  EXPECT_EQ(keys, (std::vector<void*>{P(17), P(1)}));
  CQV_PtrMap empty;
  EXPECT_EQ(empty.FirstPosition(), nullptr);
}

TEST(PtrMap, AgreesWithStandardMapUnderRandomWork) {
  CQV_PtrMap map(7);
  std::unordered_map<uintptr_t, uintptr_t> oracle;
  uint32_t seed = 99;
  for (int step = 0; step < 20000; ++step) {
    // Drawing from only 3000 keys makes overwrites and successful removals frequent over 20000
    // steps.
    const uintptr_t key = NextRandom(seed) % 3000;
    if (NextRandom(seed) % 3 == 0) {
      EXPECT_EQ(map.Remove(P(key)), oracle.erase(key) == 1);
    } else {
      *map.ValueSlot(P(key)) = P(step);
      oracle[key] = step;
    }
  }
  ASSERT_EQ(map.GetCount(), oracle.size());
  std::unordered_map<uintptr_t, uintptr_t> seen;
  for (void* position = map.FirstPosition(); position;) {
    void *key, *value;
    map.NextEntry(position, key, value);
    // The emplace fails if the iteration visits a key twice, which comparing the final contents
    // alone would not show.
    EXPECT_TRUE(seen.emplace(reinterpret_cast<uintptr_t>(key), reinterpret_cast<uintptr_t>(value)).second);
  }
  EXPECT_EQ(seen, oracle);
}

TEST(ByteStringMap, KeysAreCopiedComparedByBytesAndIterated) {
  CQV_ByteStringMap map(10);
  std::map<std::string, uintptr_t> oracle;
  uint32_t seed = 7;
  for (int step = 0; step < 5000; ++step) {
    std::string key = KeyText(NextRandom(seed) % 700);
    if (NextRandom(seed) % 4 == 0) {
      EXPECT_EQ(map.Remove(View(key)), oracle.erase(key) == 1);
    } else {
      void** slot = map.ValueSlot(View(key));
      ASSERT_NE(slot, nullptr);
      *slot = P(step);
      oracle[key] = step;
    }
    // Overwrites the caller's characters after the insertion; a map that kept only a pointer would
    // lose the key.
    key.assign(key.size(), 'x');  // the map holds its own copy
  }
  *map.ValueSlot(CQV_ByteStringView()) = P(4242);  // the empty key is a key too
  oracle[""] = 4242;
  *map.ValueSlot(View(std::string("z\0", 2))) = P(1);  // zero bytes belong to the key
  oracle[std::string("z\0", 2)] = 1;
  // "z" was never added. Removing it must not touch "z" followed by a zero byte.
  map.Remove(CQV_ByteStringView("z"));
  oracle.erase("z");
  ASSERT_EQ(map.GetCount(), oracle.size());
  std::map<std::string, uintptr_t> seen;
  for (void* position = map.FirstPosition(); position;) {
    CQV_ByteString key;
    void* value;
    map.NextEntry(position, key, value);
    EXPECT_TRUE(
        seen.emplace(std::string(key.c_str(), key.GetLength()), reinterpret_cast<uintptr_t>(value)).second);
  }
  EXPECT_EQ(seen, oracle);
  void* value = nullptr;
  EXPECT_TRUE(map.Find(View(std::string("z\0", 2)), value));
  EXPECT_FALSE(map.Find(CQV_ByteStringView("z"), value));
  map.Clear();
  EXPECT_EQ(map.GetCount(), 0u);
  EXPECT_FALSE(map.Find(CQV_ByteStringView(), value));
}

TEST(ByteStringMap, BucketCountAndFreeingFollowThePointerMap) {
  CountingAllocator allocator;
  {
    CQV_ByteStringMap map(10, allocator.get());
    map.SetBucketCount(10, true);
    EXPECT_EQ(allocator.live, 1);
    // The eleventh insertion finds 10 entries in 10 buckets and doubles the table to 20. Writing
    // key0 again sees 11 in 20 and changes nothing.
    for (int i = 0; i < 11; ++i) *map.ValueSlot(View("key" + std::to_string(i))) = P(i);
    *map.ValueSlot(View("key0")) = P(100);
    EXPECT_EQ(map.GetBucketCount(), 20u);
    // Dropping the table of a filled map drops its entries with it.
    map.SetBucketCount(40, false);
    EXPECT_EQ(map.GetCount(), 0u);
    // With false, the new size is only remembered. The next ValueSlot creates the table with 40
    // buckets.
    EXPECT_EQ(allocator.live, 0);
    *map.ValueSlot(CQV_ByteStringView("again")) = P(1);
    EXPECT_EQ(map.GetBucketCount(), 40u);
    EXPECT_TRUE(map.Remove(CQV_ByteStringView("again")));
    EXPECT_EQ(allocator.live, 0);
    *map.ValueSlot(CQV_ByteStringView("left for the destructor")) = P(1);
  }
  EXPECT_EQ(allocator.live, 0);
}

TEST(CompactStringMap, CollidingKeysStayDistinct) {
  // Find two different keys with one CompactKeyHash (31 bits: a birthday search suffices).
  std::unordered_map<uint32_t, std::string> seen;
  std::string first, second;
  // With 2^31 evenly spread hashes a collision is expected after roughly 58000 keys. The stored
  // key is never empty, so the loop ends once a pair is found.
  for (uint32_t n = 0; first.empty(); ++n) {
    std::string key = "name" + std::to_string(n);
    const uint32_t hash =
        CompactKeyHash(reinterpret_cast<const uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
    auto [it, added] = seen.emplace(hash, key);
    if (!added) {
      first = it->second;
      second = key;
    }
  }
  ASSERT_NE(first, second);
  CQV_CompactStringMap map;
  auto bytes = [](const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); };
  const int32_t l1 = static_cast<int32_t>(first.size()), l2 = static_cast<int32_t>(second.size());
  void* value = nullptr;
  ASSERT_TRUE(map.Set(bytes(first), l1, P(1)));
  // Only the first key is stored, yet the second has the same hash. The lookup must compare the
  // key bytes to tell them apart.
  EXPECT_FALSE(map.Find(bytes(second), l2, value));
  ASSERT_TRUE(map.Set(bytes(second), l2, P(2)));
  EXPECT_EQ(map.GetCount(), 2);
  ASSERT_TRUE(map.Find(bytes(first), l1, value));
  EXPECT_EQ(value, P(1));
  ASSERT_TRUE(map.Find(bytes(second), l2, value));
  EXPECT_EQ(value, P(2));
  // Setting a key again replaces its value, so the count stays at 2.
  ASSERT_TRUE(map.Set(bytes(first), l1, P(3)));
  EXPECT_EQ(map.GetCount(), 2);
  ASSERT_TRUE(map.Find(bytes(first), l1, value));
  EXPECT_EQ(value, P(3));
}

TEST(CompactStringMap, ShortLongAndRefusedKeys) {
  CountingAllocator allocator;
  {
    CQV_CompactStringMap map(allocator.get());
    const std::string lengths[] = {std::string(), std::string(11, 'a'), std::string(12, 'a'),
                                   std::string(300, 'b'), std::string(65535, 'c')};
    for (size_t i = 0; i < 5; ++i)
      ASSERT_TRUE(map.Set(reinterpret_cast<const uint8_t*>(lengths[i].data()),
                          static_cast<int32_t>(lengths[i].size()), P(i + 1)));
    for (size_t i = 0; i < 5; ++i) {
      void* value = nullptr;
      ASSERT_TRUE(map.Find(reinterpret_cast<const uint8_t*>(lengths[i].data()),
                           static_cast<int32_t>(lengths[i].size()), value));
      EXPECT_EQ(value, P(i + 1));
    }
    // 65535 is the longest key accepted, and one byte more is refused. Null data with a length and
    // a negative length are refused as well, and none of them changes the count.
    const std::string tooLong(65536, 'd');
    EXPECT_FALSE(map.Set(reinterpret_cast<const uint8_t*>(tooLong.data()), 65536, P(9)));
    EXPECT_FALSE(map.Set(nullptr, 3, P(9)));
    EXPECT_FALSE(map.Set(reinterpret_cast<const uint8_t*>("x"), -1, P(9)));
    EXPECT_EQ(map.GetCount(), 5);
    std::vector<void*> order;
    for (int32_t position = map.FirstPosition(); position;) order.push_back(map.NextEntry(position));
    EXPECT_EQ(order, (std::vector<void*>{P(1), P(2), P(3), P(4), P(5)}));
  }
  EXPECT_EQ(allocator.live, 0);  // long keys freed with the map
}

TEST(SortedNumberMap, KeepsUnsignedKeyOrder) {
  CQV_SortedNumberMap map;
  // Position 0 means there is no entry, so real entries need nonzero positions, even the one with
  // key 0.
  EXPECT_EQ(map.FirstPosition(), 0);
  ASSERT_TRUE(map.Set(5, 50));
  ASSERT_TRUE(map.Set(9, 90));
  ASSERT_TRUE(map.Set(7, 70));
  ASSERT_TRUE(map.Set(9, 99));
  // As a signed number this key would be negative and sort before 0; it has to come last.
  ASSERT_TRUE(map.Set(0x80000000u, 1));
  ASSERT_TRUE(map.Set(0, 2));
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
  for (int32_t position = map.FirstPosition(); position;) {
    uint32_t key, value;
    map.NextEntry(position, key, value);
    pairs.emplace_back(key, value);
  }
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {
      {0, 2}, {5, 50}, {7, 70}, {9, 99}, {0x80000000u, 1}};
  EXPECT_EQ(pairs, expected);
  uint32_t value = 0;
  EXPECT_TRUE(map.Find(0x80000000u, value));
  EXPECT_EQ(value, 1u);
  EXPECT_FALSE(map.Find(6, value));
}

TEST(SortedNumberMap, AgreesWithStandardMapUnderRandomWork) {
  CQV_SortedNumberMap map;
  map.Reserve(100, 50);
  std::map<uint32_t, uint32_t> oracle;
  uint32_t seed = 3;
  for (uint32_t step = 0; step < 3000; ++step) {
    // Multiplying by an odd constant modulo 2^32 spreads the 24-bit numbers over the whole key
    // range without merging any two of them.
    const uint32_t key = NextRandom(seed) * 2654435761u;
    ASSERT_TRUE(map.Set(key, step));
    oracle[key] = step;
    uint32_t value = 0;
    ASSERT_TRUE(map.Find(key, value));
  }
  ASSERT_EQ(static_cast<size_t>(map.GetCount()), oracle.size());
  auto it = oracle.begin();
  // The standard map iterates in ascending order, so walking both side by side checks the order
  // along with the contents.
  for (int32_t position = map.FirstPosition(); position; ++it) {
    uint32_t key, value;
    map.NextEntry(position, key, value);
    ASSERT_EQ(key, it->first);
    ASSERT_EQ(value, it->second);
  }
}

namespace {

int g_destroyed = 0;
// Counts destructions, which shows that the list deletes the object through its base class.
struct Tracked : CQV_SelfDestroyingData {
  ~Tracked() override { ++g_destroyed; }
};
void CountRelease(void* data) {
  ++*static_cast<int*>(data);
}

}  // namespace

TEST(PrivateDataList, ReleasesEachEntryByItsRule) {
  int released = 0;
  g_destroyed = 0;
  {
    CQV_PrivateDataList list;
    // Four release rules in turn: the flag 1 makes the list delete the object, a callback is
    // called with its data, null data skips the callback (CountRelease would dereference it), and
    // data without a callback is left alone. Clear therefore destroys one object and adds one to
    // the counter.
    ASSERT_TRUE(list.Add({P(1), new Tracked, nullptr, 1}));
    ASSERT_TRUE(list.Add({P(2), &released, CountRelease, 0}));
    ASSERT_TRUE(list.Add({P(3), nullptr, CountRelease, 0}));
    ASSERT_TRUE(list.Add({P(4), &released, nullptr, 0}));
    list.Clear();
    EXPECT_EQ(list.GetSize(), 0);
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_EQ(released, 1);
    // Left in the list on purpose so that the destructor has to release it. The counter is
    // declared outside the block because it must outlive the list.
    ASSERT_TRUE(list.Add({P(5), &released, CountRelease, 0}));
  }
  EXPECT_EQ(released, 2);
}
