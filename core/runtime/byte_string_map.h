// Chained hash map from byte-string keys (stored as copies) to pointer-sized values, on the
// same table as CQV_PtrMap. Entries keep their bucket so iteration needs no rehashing.
#pragma once

#include <cstdint>

#include "core/runtime/byte_string.h"
#include "core/runtime/chained_hash_table.h"
#include "core/runtime/memory_manager.h"

struct CQV_ByteStringMapEntry {
  CQV_ByteStringMapEntry* next;
  uint32_t bucket;
  CQV_ByteString key;
  void* value;
};

struct CQV_ByteStringMapTraits {
  static uint32_t Hash(const CQV_ByteStringView& key);
  static bool Matches(const CQV_ByteStringMapEntry& entry, const CQV_ByteStringView& key) {
    return entry.key.Equal(key);
  }
  static uint32_t HashOf(const CQV_ByteStringMapEntry& entry) { return Hash(entry.key.AsView()); }
  static uint32_t BucketOf(const CQV_ByteStringMapEntry& entry, uint32_t) { return entry.bucket; }
  static void Construct(CQV_ByteStringMapEntry& entry);
  static void Destroy(CQV_ByteStringMapEntry& entry) { entry.key.~CQV_ByteString(); }
  static void Rebucket(CQV_ByteStringMapEntry& entry, uint32_t bucket) { entry.bucket = bucket; }
  static bool StoreKey(CQV_ByteStringMapEntry& entry, const CQV_ByteStringView& key, uint32_t bucket);
  // Shares the key's record instead of copying its bytes.
  static bool StoreKey(CQV_ByteStringMapEntry& entry, const CQV_ByteString& key, uint32_t bucket);
};

class CQV_ByteStringMap {
 public:
  explicit CQV_ByteStringMap(uint32_t blockSize = 10, IQV_MemoryAllocator* allocator = nullptr)
      : m_Table(blockSize, allocator) {}

  CQV_ByteStringMap(const CQV_ByteStringMap&) = delete;
  CQV_ByteStringMap& operator=(const CQV_ByteStringMap&) = delete;

  // Drops the table (and with it every entry) and sets the bucket count; with allocateNow a
  // zeroed table is made at once. A count of 0 leaves the bucket count as it is.
  void SetBucketCount(uint32_t count, bool allocateNow = true) { m_Table.SetBucketCount(count, allocateNow); }
  bool Find(const CQV_ByteStringView& key, void*& value) const;
  // Address of the key's value, adding a copy of the key with a null value when absent; null
  // only when memory runs out.
  void** ValueSlot(const CQV_ByteStringView& key) { return m_Table.ValueSlot(key); }
  // The same, a new entry sharing key's record: many maps with the same keys then hold the
  // bytes of each key once.
  void** ValueSlotSharingKey(const CQV_ByteString& key) {
    return m_Table.ValueSlotStoring(CQV_ByteStringView(key), key);
  }
  bool Remove(const CQV_ByteStringView& key) { return m_Table.Remove(key); }
  void Clear() { m_Table.Clear(); }

  // Iteration: position = FirstPosition(); while (position) NextEntry(position, key, value);
  void* FirstPosition() const { return m_Table.FirstPosition(); }
  void NextEntry(void*& position, CQV_ByteString& key, void*& value) const;
  // The same without the key, for walks that need only the values.
  void* NextValue(void*& position) const {
    CQV_ByteStringMapEntry* entry = m_Table.Next(position);
    return entry ? entry->value : nullptr;
  }

  uint32_t GetCount() const { return m_Table.GetCount(); }
  uint32_t GetBucketCount() const { return m_Table.GetBucketCount(); }
  bool HasTable() const { return m_Table.HasTable(); }

 private:
  CQV_ChainedHashTable<CQV_ByteStringMapEntry, CQV_ByteStringMapTraits, const CQV_ByteStringView&> m_Table;
};
