// The engine's associative containers. CQV_PtrMap maps pointer-sized keys to pointer-sized
// values in a chained hash table whose entries come from blocks on a CQV_BlockChain; the other
// maps are included here so that one include gives all of them. The maps never own what a
// value points to.
#pragma once

#include <cstdint>

#include "core/runtime/block_chain.h"
#include "core/runtime/byte_string_map.h"
#include "core/runtime/chained_hash_table.h"
#include "core/runtime/compact_string_map.h"
#include "core/runtime/map_hash.h"
#include "core/runtime/memory_manager.h"
#include "core/runtime/private_data_list.h"
#include "core/runtime/sorted_number_map.h"

struct CQV_PtrMapEntry {
  CQV_PtrMapEntry* next;
  void* key;
  void* value;
};

struct CQV_PtrMapTraits {
  static uint32_t Hash(void* key) { return PointerHash(reinterpret_cast<uintptr_t>(key)); }
  static bool Matches(const CQV_PtrMapEntry& entry, void* key) { return entry.key == key; }
  static uint32_t HashOf(const CQV_PtrMapEntry& entry) { return Hash(entry.key); }
  static uint32_t BucketOf(const CQV_PtrMapEntry& entry, uint32_t count) { return Hash(entry.key) % count; }
  static void Construct(CQV_PtrMapEntry& entry) {
    entry.key = nullptr;
    entry.value = nullptr;
  }
  static void Destroy(CQV_PtrMapEntry&) {}
  static void Rebucket(CQV_PtrMapEntry&, uint32_t) {}
  static bool StoreKey(CQV_PtrMapEntry& entry, void* key, uint32_t) {
    entry.key = key;
    return true;
  }
};

class CQV_PtrMap {
 public:
  // blockSize entries are allocated at a time; the table has 16 buckets until told otherwise.
  explicit CQV_PtrMap(uint32_t blockSize = 10, IQV_MemoryAllocator* allocator = nullptr)
      : m_Table(blockSize, allocator) {}

  CQV_PtrMap(const CQV_PtrMap&) = delete;
  CQV_PtrMap& operator=(const CQV_PtrMap&) = delete;

  // Drops the table (and with it every entry) and sets the bucket count; with allocateNow a
  // zeroed table is made at once. A count of 0 leaves the bucket count as it is.
  void SetBucketCount(uint32_t count, bool allocateNow = true) { m_Table.SetBucketCount(count, allocateNow); }
  bool Find(void* key, void*& value) const;
  void* FindValue(void* key) const;
  // Address of the key's value, adding the key with a null value when absent; null only when
  // memory runs out.
  void** ValueSlot(void* key) { return m_Table.ValueSlot(key); }
  bool Remove(void* key) { return m_Table.Remove(key); }
  void Clear() { m_Table.Clear(); }

  // Iteration: position = FirstPosition(); while (position) NextEntry(position, key, value);
  void* FirstPosition() const { return m_Table.FirstPosition(); }
  void NextEntry(void*& position, void*& key, void*& value) const;

  uint32_t GetCount() const { return m_Table.GetCount(); }
  uint32_t GetBucketCount() const { return m_Table.GetBucketCount(); }
  bool HasTable() const { return m_Table.HasTable(); }
  // Lets the table keep doubling past its usual size, for a map that may hold millions of keys.
  void SetGrowthLimit(uint32_t buckets) { m_Table.SetGrowthLimit(buckets); }

 private:
  CQV_ChainedHashTable<CQV_PtrMapEntry, CQV_PtrMapTraits, void*> m_Table;
};
