// The chained hash table behind CQV_PtrMap and CQV_ByteStringMap: a bucket array of entry
// lists, entries recycled through a free list and taken from a CQV_BlockChain in blocks, the
// table doubling (up to 10240 buckets) once it holds as many entries as buckets.
//
// Traits supplies, for its Entry type (which has a `next` link, a `key` and a `value`):
//   static uint32_t Hash(Key key);
//   static bool Matches(const Entry& entry, Key key);
//   static uint32_t HashOf(const Entry& entry);          // the hash of a stored entry's key
//   static uint32_t BucketOf(const Entry& entry, uint32_t bucketCount);  // where it is now
//   static void Construct(Entry& entry); static void Destroy(Entry& entry);
//   static void Rebucket(Entry& entry, uint32_t bucket);  // the table grew
//   static bool StoreKey(Entry& entry, Key key, uint32_t bucket);  // false: the key could not be copied
#pragma once

#include <cstdint>

#include "core/runtime/block_chain.h"
#include "core/runtime/memory_manager.h"

template <typename Entry, typename Traits, typename Key>
class CQV_ChainedHashTable {
 public:
  CQV_ChainedHashTable(uint32_t blockSize, IQV_MemoryAllocator* allocator)
      : m_pAllocator(allocator), m_nBlockSize(blockSize) {}
  ~CQV_ChainedHashTable() { Clear(); }

  CQV_ChainedHashTable(const CQV_ChainedHashTable&) = delete;
  CQV_ChainedHashTable& operator=(const CQV_ChainedHashTable&) = delete;

  void SetBucketCount(uint32_t count, bool allocateNow) {
    if (count == 0) return;
    // Entries hang off the table; dropping it must release them (and their keys) too.
    if (m_pTable) Clear();
    m_nBucketCount = count;
    if (allocateNow) m_pTable = AllocTable(count);
  }

  Entry* Lookup(Key key, uint32_t& bucket) const {
    bucket = Traits::Hash(key) % m_nBucketCount;
    if (!m_pTable) return nullptr;
    for (Entry* entry = m_pTable[bucket]; entry; entry = entry->next)
      if (Traits::Matches(*entry, key)) return entry;
    return nullptr;
  }

  Entry* Find(Key key) const {
    uint32_t bucket;
    return Lookup(key, bucket);
  }

  // Address of the key's value, adding the key with a null value when absent; null only when
  // memory runs out.
  void** ValueSlot(Key key) { return ValueSlotStoring(key, key); }

  // As ValueSlot; a new entry takes stored (a form of key the traits can keep, such as a shared
  // record) as its key.
  template <typename Stored>
  void** ValueSlotStoring(Key key, const Stored& stored) {
    GrowTable();
    uint32_t bucket;
    Entry* entry = Lookup(key, bucket);
    if (entry) return &entry->value;
    if (!m_pTable) {
      SetBucketCount(m_nBucketCount, true);
      if (!m_pTable) return nullptr;
    }
    entry = NewEntry();
    if (!entry) return nullptr;
    if (!Traits::StoreKey(*entry, stored, bucket)) {
      FreeEntry(entry);
      return nullptr;
    }
    entry->next = m_pTable[bucket];
    m_pTable[bucket] = entry;
    return &entry->value;
  }

  bool Remove(Key key) {
    if (!m_pTable) return false;
    const uint32_t bucket = Traits::Hash(key) % m_nBucketCount;
    for (Entry** link = &m_pTable[bucket]; *link; link = &(*link)->next) {
      Entry* entry = *link;
      if (Traits::Matches(*entry, key)) {
        *link = entry->next;
        FreeEntry(entry);
        return true;
      }
    }
    return false;
  }

  void Clear() {
    if (m_pTable) {
      for (uint32_t i = 0; i < m_nBucketCount; ++i)
        for (Entry* entry = m_pTable[i]; entry; entry = entry->next) Traits::Destroy(*entry);
      CoreMemFreeWith(m_pTable, m_pAllocator);
    }
    m_pTable = nullptr;
    m_nCount = 0;
    m_pFreeList = nullptr;
    m_Blocks.FreeAll(m_pAllocator);
  }

  // Iteration: the position is a before-first marker, then the next entry to visit.
  void* FirstPosition() const { return m_nCount > 0 ? BeforeFirst() : nullptr; }
  // The entry at position (null at the end) and the position after it.
  Entry* Next(void*& position) const {
    Entry* entry = position == BeforeFirst() ? FirstInBucketFrom(0) : static_cast<Entry*>(position);
    if (!entry) {
      position = nullptr;
      return nullptr;
    }
    Entry* next = entry->next;
    if (!next) next = FirstInBucketFrom(Traits::BucketOf(*entry, m_nBucketCount) + 1);
    position = next;
    return entry;
  }

  uint32_t GetCount() const { return m_nCount; }
  uint32_t GetBucketCount() const { return m_nBucketCount; }
  bool HasTable() const { return m_pTable != nullptr; }
  // Once it has more buckets than this, the table no longer doubles (10000 unless set).
  void SetGrowthLimit(uint32_t buckets) { m_nGrowthLimit = buckets; }

 private:
  // Its address is never an entry's.
  static void* BeforeFirst() {
    static char marker;
    return &marker;
  }

  Entry** AllocTable(uint32_t count) const {
    const uint64_t bytes = static_cast<uint64_t>(count) * sizeof(Entry*);
    Entry** table =
        static_cast<Entry**>(m_pAllocator ? m_pAllocator->Alloc(m_pAllocator, static_cast<size_t>(bytes))
                                          : CoreMemAllocArray(count, sizeof(Entry*)));
    if (table) CoreMemSet(table, 0, bytes);
    return table;
  }

  void GrowTable() {
    if (!m_pTable || m_nBucketCount > m_nGrowthLimit || m_nCount < m_nBucketCount) return;
    const uint32_t newCount = m_nBucketCount * 2;
    Entry** table = AllocTable(newCount);
    if (!table) return;
    for (uint32_t i = 0; i < m_nBucketCount; ++i) {
      Entry* entry = m_pTable[i];
      while (entry) {
        Entry* next = entry->next;
        const uint32_t bucket = Traits::HashOf(*entry) % newCount;
        Traits::Rebucket(*entry, bucket);
        entry->next = table[bucket];
        table[bucket] = entry;
        entry = next;
      }
    }
    CoreMemFreeWith(m_pTable, m_pAllocator);
    m_pTable = table;
    m_nBucketCount = newCount;
  }

  Entry* NewEntry() {
    if (!m_pFreeList) {
      Entry* block = static_cast<Entry*>(m_Blocks.AddBlock(m_nBlockSize, sizeof(Entry), m_pAllocator));
      if (!block) return nullptr;
      for (uint32_t i = m_nBlockSize; i-- > 0;) {
        block[i].next = m_pFreeList;
        m_pFreeList = &block[i];
      }
    }
    Entry* entry = m_pFreeList;
    m_pFreeList = entry->next;
    ++m_nCount;
    entry->next = nullptr;
    Traits::Construct(*entry);
    return entry;
  }

  void FreeEntry(Entry* entry) {
    Traits::Destroy(*entry);
    entry->next = m_pFreeList;
    m_pFreeList = entry;
    --m_nCount;
    if (m_nCount == 0) Clear();
  }

  Entry* FirstInBucketFrom(uint32_t bucket) const {
    if (!m_pTable) return nullptr;
    for (; bucket < m_nBucketCount; ++bucket)
      if (m_pTable[bucket]) return m_pTable[bucket];
    return nullptr;
  }

  IQV_MemoryAllocator* m_pAllocator;
  Entry** m_pTable = nullptr;
  uint32_t m_nBucketCount = 16;
  uint32_t m_nCount = 0;
  Entry* m_pFreeList = nullptr;
  CQV_BlockChain m_Blocks;
  uint32_t m_nBlockSize;
  uint32_t m_nGrowthLimit = 10000;
};
