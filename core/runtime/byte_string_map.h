// Chained hash map from byte-string keys (stored as copies) to pointer-sized values, with the
// same table and entry management as CQV_PtrMap.
#pragma once

#include <cstdint>

#include "core/runtime/block_chain.h"
#include "core/runtime/byte_string.h"
#include "core/runtime/memory_manager.h"

struct CQV_ByteStringMapEntry {
  CQV_ByteStringMapEntry* next;
  uint32_t bucket;
  CQV_ByteString key;
  void* value;
};

class CQV_ByteStringMap {
 public:
  explicit CQV_ByteStringMap(uint32_t blockSize = 10, IQV_MemoryAllocator* allocator = nullptr);
  ~CQV_ByteStringMap();

  CQV_ByteStringMap(const CQV_ByteStringMap&) = delete;
  CQV_ByteStringMap& operator=(const CQV_ByteStringMap&) = delete;

  // Drops the table (and with it every entry) and sets the bucket count; with allocateNow a
  // zeroed table is made at once. A count of 0 leaves the bucket count as it is.
  void SetBucketCount(uint32_t count, bool allocateNow = true);
  bool Find(const CQV_ByteStringView& key, void*& value) const;
  // Address of the key's value, adding a copy of the key with a null value when absent; null
  // only when memory runs out.
  void** ValueSlot(const CQV_ByteStringView& key);
  bool Remove(const CQV_ByteStringView& key);
  void Clear();

  // Iteration: position = FirstPosition(); while (position) NextEntry(position, key, value);
  void* FirstPosition() const;
  void NextEntry(void*& position, CQV_ByteString& key, void*& value) const;

  uint32_t GetCount() const { return m_nCount; }
  uint32_t GetBucketCount() const { return m_nBucketCount; }
  bool HasTable() const { return m_pTable != nullptr; }

 private:
  CQV_ByteStringMapEntry* Lookup(const CQV_ByteStringView& key, uint32_t& bucket) const;
  void GrowTable();
  CQV_ByteStringMapEntry* NewEntry();
  void FreeEntry(CQV_ByteStringMapEntry* entry);
  CQV_ByteStringMapEntry* FirstInBucketFrom(uint32_t bucket) const;

  IQV_MemoryAllocator* m_pAllocator;
  CQV_ByteStringMapEntry** m_pTable;
  uint32_t m_nBucketCount;
  uint32_t m_nCount;
  CQV_ByteStringMapEntry* m_pFreeList;
  CQV_BlockChain m_Blocks;
  uint32_t m_nBlockSize;
};
