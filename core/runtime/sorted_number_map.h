// A map of unsigned 32-bit keys to unsigned 32-bit values kept as (key, value) pairs in one
// buffer, ordered by key, keys unique. Appending in key order costs no search.
#pragma once

#include <cstdint>

#include "core/runtime/binary_buffer.h"

class CQV_SortedNumberMap : public CQV_BinaryBuffer {
 public:
  explicit CQV_SortedNumberMap(IQV_MemoryAllocator* allocator = nullptr) : CQV_BinaryBuffer(allocator) {}

  bool Find(uint32_t key, uint32_t& value) const;
  // Replaces the value of key or inserts the pair in order; false when memory runs out.
  bool Set(uint32_t key, uint32_t value);

  // Iteration: position = FirstPosition(); while (position) NextEntry(position, key, value);
  int32_t FirstPosition() const { return GetCount() > 0 ? 1 : 0; }
  void NextEntry(int32_t& position, uint32_t& key, uint32_t& value) const;

  // Reserves room for pairCount pairs and grows by growthPairs pairs at a time.
  void Reserve(int32_t pairCount, int32_t growthPairs);

  int32_t GetCount() const { return GetSize() / 8; }

 private:
  // Index of the first pair whose key is not below key (GetCount() when none).
  int32_t LowerBound(uint32_t key) const;
  uint32_t KeyAt(int32_t index) const;
  uint32_t ValueAt(int32_t index) const;
};
