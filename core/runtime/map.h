// The engine's associative containers. CQV_PtrMap maps pointer-sized keys to pointer-sized
// values in a chained hash table whose entries come from blocks on a CQV_BlockChain; the other
// maps are included here so that one include gives all of them. The maps never own what a
// value points to.
#pragma once

#include <cstdint>

#include "core/runtime/block_chain.h"
#include "core/runtime/byte_string_map.h"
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

class CQV_PtrMap {
 public:
  // blockSize entries are allocated at a time; the table has 16 buckets until told otherwise.
  explicit CQV_PtrMap(uint32_t blockSize = 10, IQV_MemoryAllocator* allocator = nullptr);
  ~CQV_PtrMap();

  CQV_PtrMap(const CQV_PtrMap&) = delete;
  CQV_PtrMap& operator=(const CQV_PtrMap&) = delete;

  // Drops the table (and with it every entry) and sets the bucket count; with allocateNow a
  // zeroed table is made at once. A count of 0 leaves the bucket count as it is.
  void SetBucketCount(uint32_t count, bool allocateNow = true);
  bool Find(void* key, void*& value) const;
  void* FindValue(void* key) const;
  // Address of the key's value, adding the key with a null value when absent; null only when
  // memory runs out.
  void** ValueSlot(void* key);
  bool Remove(void* key);
  void Clear();

  // Iteration: position = FirstPosition(); while (position) NextEntry(position, key, value);
  void* FirstPosition() const;
  void NextEntry(void*& position, void*& key, void*& value) const;

  uint32_t GetCount() const { return m_nCount; }
  uint32_t GetBucketCount() const { return m_nBucketCount; }
  bool HasTable() const { return m_pTable != nullptr; }

 private:
  CQV_PtrMapEntry* Lookup(void* key, uint32_t& bucket) const;
  void GrowTable();
  CQV_PtrMapEntry* NewEntry();
  void FreeEntry(CQV_PtrMapEntry* entry);
  CQV_PtrMapEntry* FirstInBucketFrom(uint32_t bucket) const;

  IQV_MemoryAllocator* m_pAllocator;
  CQV_PtrMapEntry** m_pTable;
  uint32_t m_nBucketCount;
  uint32_t m_nCount;
  CQV_PtrMapEntry* m_pFreeList;
  CQV_BlockChain m_Blocks;
  uint32_t m_nBlockSize;
};
