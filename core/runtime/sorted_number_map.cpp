/*
 * Keeps pairs as eight-byte records in the inherited buffer and finds them by binary search. Set
 * and Find both go through LowerBound, which relies on the records staying in ascending key order.
 * Set keeps that order by appending a key above the last one and inserting other new keys at their
 * place.
 */
#include "core/runtime/sorted_number_map.h"

#include "core/runtime/memory_manager.h"

uint32_t CQV_SortedNumberMap::KeyAt(int32_t index) const {
  uint32_t key;
  CoreMemCopy(&key, m_pBuffer + static_cast<size_t>(index) * 8, 4);
  return key;
}

uint32_t CQV_SortedNumberMap::ValueAt(int32_t index) const {
  uint32_t value;
  CoreMemCopy(&value, m_pBuffer + static_cast<size_t>(index) * 8 + 4, 4);
  return value;
}

// With keys 10, 20, 30 and key 20, the range [0, 3) narrows to [0, 1), then to [1, 1), giving 1.
int32_t CQV_SortedNumberMap::LowerBound(uint32_t key) const {
  int32_t low = 0;
  int32_t high = GetCount();
  while (low < high) {
    const int32_t middle = low + (high - low) / 2;
    if (KeyAt(middle) < key)
      low = middle + 1;
    else
      high = middle;
  }
  return low;
}

bool CQV_SortedNumberMap::Find(uint32_t key, uint32_t& value) const {
  const int32_t index = LowerBound(key);
  if (index >= GetCount() || KeyAt(index) != key) return false;
  value = ValueAt(index);
  return true;
}

bool CQV_SortedNumberMap::Set(uint32_t key, uint32_t value) {
  const uint32_t pair[2] = {key, value};
  const int32_t count = GetCount();
  if (count == 0 || key > KeyAt(count - 1)) return AppendBlock(pair, 8);
  const int32_t index = LowerBound(key);
  // The append test above leaves key no greater than the last one, so index is below count here.
  if (KeyAt(index) == key) {
    CoreMemCopy(m_pBuffer + static_cast<size_t>(index) * 8 + 4, &value, 4);
    return true;
  }
  return InsertBlock(index * 8, pair, 8);
}

void CQV_SortedNumberMap::NextEntry(int32_t& position, uint32_t& key, uint32_t& value) const {
  const int32_t count = GetCount();
  // Positions are one-based so that 0 can mean the end: two pairs give 1, 2, 0.
  if (position < 1 || position > count) {
    position = 0;
    return;
  }
  key = KeyAt(position - 1);
  value = ValueAt(position - 1);
  position = position < count ? position + 1 : 0;
}

void CQV_SortedNumberMap::Reserve(int32_t pairCount, int32_t growthPairs) {
  // Byte counts are 32-bit; a request beyond them is cut to the largest whole number of pairs.
  constexpr int32_t kMaxPairs = INT32_MAX / 8;
  if (pairCount < 0) pairCount = 0;
  if (pairCount > kMaxPairs) pairCount = kMaxPairs;
  if (growthPairs < 0) growthPairs = 0;
  if (growthPairs > kMaxPairs) growthPairs = kMaxPairs;
  EstimateSize(pairCount * 8, static_cast<uint32_t>(growthPairs) * 8u);
}
