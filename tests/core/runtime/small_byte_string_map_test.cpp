/*
 * Runs the same random operations on the small map and on the chained map and requires equal
 * results, counts and visiting order after each step. WalkOf turns either map into a list of key
 * and value pairs, so that order can be compared directly. A second test checks that walking the
 * values alone follows the same order as walking whole entries.
 */
#include "core/runtime/small_byte_string_map.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/runtime/byte_string_map.h"

namespace {

using Walk = std::vector<std::pair<std::string, void*>>;

// Works on both map types because they share the same walking calls. NextEntry fills key and value
// and moves position on, and a null position ends the walk, so an empty map gives an empty list.
template <typename Map>
Walk WalkOf(const Map& map) {
  Walk walk;
  void* position = map.FirstPosition();
  while (position) {
    CQV_ByteString key;
    void* value = nullptr;
    map.NextEntry(position, key, value);
    walk.emplace_back(std::string(key.AsView().GetChars(), key.GetLength()), value);
  }
  return walk;
}

uint32_t NextRandom(uint32_t& seed) {
  seed = seed * 1103515245u + 12345u;
  // The low bits of such a generator repeat after short periods, so they are dropped before
  // callers take a remainder.
  return seed >> 8;
}

}  // namespace

// The writer emits a dictionary's keys in its map's order, so the small map must visit, find and
// drop entries exactly as the dictionaries' former map (16 buckets) did, through growth past 16
// entries, removals, re-insertions and clearing.
TEST(SmallByteStringMap, BehavesAsTheChainedMapItReplaces) {
  uint32_t seed = 7;
  for (int round = 0; round < 200; ++round) {
    CQV_SmallByteStringMap small;
    // Ten keys never fill 16 entries, while forty can push the small map past that size.
    CQV_ByteStringMap chained(4);
    // Few distinct keys for some rounds (many replacements), many for others (growth).
    const uint32_t keys = round % 2 ? 10 : 40;
    for (int step = 0; step < 120; ++step) {
      const std::string key = "K" + std::to_string(NextRandom(seed) % keys);
      const CQV_ByteStringView view(key.data(), static_cast<int32_t>(key.size()));
      const uint32_t action = NextRandom(seed) % 10;
      // Actions 0 to 5 insert or replace, 6 to 8 remove, and 9 clears both maps, but only on every
      // seventh step, so that they have time to fill.
      if (action < 6) {
        void* value = reinterpret_cast<void*>(static_cast<uintptr_t>(step + 1));
        // Odd actions go through the variant that takes a CQV_ByteString, so both ways of
        // inserting are mixed within one map.
        void** a = action % 2 ? small.ValueSlotSharingKey(CQV_ByteString(view)) : small.ValueSlot(view);
        void** b = chained.ValueSlot(view);
        ASSERT_TRUE(a && b);
        *a = value;
        *b = value;
      } else if (action < 9) {
        ASSERT_EQ(small.Remove(view), chained.Remove(view));
      } else if (step % 7 == 0) {
        small.Clear();
        chained.Clear();
      }
      void* found = nullptr;
      void* expected = nullptr;
      ASSERT_EQ(small.Find(view, found), chained.Find(view, expected));
      ASSERT_EQ(found, expected);
      ASSERT_EQ(small.GetCount(), chained.GetCount());
      // Trimming between operations must change neither the contents nor the order, which the walk
      // below verifies.
      if (step % 5 == 0) small.TrimStorage();
      ASSERT_EQ(WalkOf(small), WalkOf(chained)) << "round " << round << " step " << step;
    }
  }
}

TEST(SmallByteStringMap, ValuesAloneFollowTheSameOrder) {
  CQV_SmallByteStringMap map;
  // Counting from 1 keeps every stored value non-null and distinct, so a swapped pair would show
  // in the comparison.
  for (uintptr_t i = 1; i <= 9; ++i)
    *map.ValueSlot(CQV_ByteStringView(std::to_string(i * 37).c_str())) = reinterpret_cast<void*>(i);
  std::vector<void*> values;
  for (void* position = map.FirstPosition(); position;) values.push_back(map.NextValue(position));
  Walk walk = WalkOf(map);
  ASSERT_EQ(values.size(), walk.size());
  for (size_t i = 0; i < walk.size(); ++i) EXPECT_EQ(values[i], walk[i].second);
}
