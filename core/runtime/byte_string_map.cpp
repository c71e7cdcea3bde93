#include "core/runtime/byte_string_map.h"

#include <new>

#include "core/runtime/map_hash.h"

namespace {

// Before-first position of an iteration; its address is never an entry's.
char g_BeforeFirst;

CQV_ByteStringMapEntry** AllocTable(uint32_t count, IQV_MemoryAllocator* allocator) {
  if (count == 0) return nullptr;
  const uint64_t bytes = static_cast<uint64_t>(count) * sizeof(CQV_ByteStringMapEntry*);
  CQV_ByteStringMapEntry** table = static_cast<CQV_ByteStringMapEntry**>(
      allocator ? allocator->Alloc(allocator, static_cast<size_t>(bytes))
                : CoreMemAllocArray(count, sizeof(CQV_ByteStringMapEntry*)));
  if (table) CoreMemSet(table, 0, bytes);
  return table;
}

inline uint32_t KeyHash(const CQV_ByteStringView& key) {
  return key.GetLength() > 0 ? StringHash31(key.GetPtr(), key.GetLength()) : 0;
}

}  // namespace

CQV_ByteStringMap::CQV_ByteStringMap(uint32_t blockSize, IQV_MemoryAllocator* allocator)
    : m_pAllocator(allocator),
      m_pTable(nullptr),
      m_nBucketCount(16),
      m_nCount(0),
      m_pFreeList(nullptr),
      m_nBlockSize(blockSize) {}

CQV_ByteStringMap::~CQV_ByteStringMap() {
  Clear();
}

void CQV_ByteStringMap::SetBucketCount(uint32_t count, bool allocateNow) {
  if (count == 0) return;
  // Entries hang off the table; dropping it must release their keys and blocks too.
  if (m_pTable) Clear();
  m_nBucketCount = count;
  if (allocateNow) m_pTable = AllocTable(count, m_pAllocator);
}

CQV_ByteStringMapEntry* CQV_ByteStringMap::Lookup(const CQV_ByteStringView& key, uint32_t& bucket) const {
  bucket = KeyHash(key) % m_nBucketCount;
  if (!m_pTable) return nullptr;
  for (CQV_ByteStringMapEntry* entry = m_pTable[bucket]; entry; entry = entry->next)
    if (entry->key.Equal(key)) return entry;
  return nullptr;
}

bool CQV_ByteStringMap::Find(const CQV_ByteStringView& key, void*& value) const {
  uint32_t bucket;
  CQV_ByteStringMapEntry* entry = Lookup(key, bucket);
  if (!entry) return false;
  value = entry->value;
  return true;
}

void CQV_ByteStringMap::GrowTable() {
  if (!m_pTable || m_nBucketCount > 10000 || m_nCount < m_nBucketCount) return;
  const uint32_t newCount = m_nBucketCount * 2;
  CQV_ByteStringMapEntry** table = AllocTable(newCount, m_pAllocator);
  if (!table) return;
  for (uint32_t i = 0; i < m_nBucketCount; ++i) {
    CQV_ByteStringMapEntry* entry = m_pTable[i];
    while (entry) {
      CQV_ByteStringMapEntry* next = entry->next;
      const uint32_t bucket = KeyHash(entry->key.AsView()) % newCount;
      entry->bucket = bucket;
      entry->next = table[bucket];
      table[bucket] = entry;
      entry = next;
    }
  }
  CoreMemFreeWith(m_pTable, m_pAllocator);
  m_pTable = table;
  m_nBucketCount = newCount;
}

CQV_ByteStringMapEntry* CQV_ByteStringMap::NewEntry() {
  if (!m_pFreeList) {
    CQV_ByteStringMapEntry* block = static_cast<CQV_ByteStringMapEntry*>(
        m_Blocks.AddBlock(m_nBlockSize, sizeof(CQV_ByteStringMapEntry), m_pAllocator));
    if (!block) return nullptr;
    for (uint32_t i = m_nBlockSize; i-- > 0;) {
      block[i].next = m_pFreeList;
      m_pFreeList = &block[i];
    }
  }
  CQV_ByteStringMapEntry* entry = m_pFreeList;
  m_pFreeList = entry->next;
  ++m_nCount;
  entry->next = nullptr;
  entry->bucket = 0;
  new (&entry->key) CQV_ByteString();
  entry->value = nullptr;
  return entry;
}

void CQV_ByteStringMap::FreeEntry(CQV_ByteStringMapEntry* entry) {
  entry->key.~CQV_ByteString();
  entry->next = m_pFreeList;
  m_pFreeList = entry;
  --m_nCount;
  if (m_nCount == 0) Clear();
}

void** CQV_ByteStringMap::ValueSlot(const CQV_ByteStringView& key) {
  GrowTable();
  uint32_t bucket;
  CQV_ByteStringMapEntry* entry = Lookup(key, bucket);
  if (entry) return &entry->value;
  if (!m_pTable) {
    SetBucketCount(m_nBucketCount, true);
    if (!m_pTable) return nullptr;
  }
  entry = NewEntry();
  if (!entry) return nullptr;
  entry->key = key;
  if (entry->key.GetLength() != (key.GetLength() > 0 ? key.GetLength() : 0)) {
    // The copy of the key could not be made: a key must never be stored wrong.
    FreeEntry(entry);
    return nullptr;
  }
  entry->bucket = bucket;
  entry->next = m_pTable[bucket];
  m_pTable[bucket] = entry;
  return &entry->value;
}

bool CQV_ByteStringMap::Remove(const CQV_ByteStringView& key) {
  if (!m_pTable) return false;
  const uint32_t bucket = KeyHash(key) % m_nBucketCount;
  for (CQV_ByteStringMapEntry** link = &m_pTable[bucket]; *link; link = &(*link)->next) {
    CQV_ByteStringMapEntry* entry = *link;
    if (entry->key.Equal(key)) {
      *link = entry->next;
      FreeEntry(entry);
      return true;
    }
  }
  return false;
}

void CQV_ByteStringMap::Clear() {
  if (m_pTable) {
    for (uint32_t i = 0; i < m_nBucketCount; ++i)
      for (CQV_ByteStringMapEntry* entry = m_pTable[i]; entry; entry = entry->next)
        entry->key.~CQV_ByteString();
    CoreMemFreeWith(m_pTable, m_pAllocator);
  }
  m_pTable = nullptr;
  m_nCount = 0;
  m_pFreeList = nullptr;
  m_Blocks.FreeAll(m_pAllocator);
}

void* CQV_ByteStringMap::FirstPosition() const {
  return m_nCount > 0 ? &g_BeforeFirst : nullptr;
}

CQV_ByteStringMapEntry* CQV_ByteStringMap::FirstInBucketFrom(uint32_t bucket) const {
  if (!m_pTable) return nullptr;
  for (; bucket < m_nBucketCount; ++bucket)
    if (m_pTable[bucket]) return m_pTable[bucket];
  return nullptr;
}

void CQV_ByteStringMap::NextEntry(void*& position, CQV_ByteString& key, void*& value) const {
  CQV_ByteStringMapEntry* entry =
      position == &g_BeforeFirst ? FirstInBucketFrom(0) : static_cast<CQV_ByteStringMapEntry*>(position);
  if (!entry) {
    position = nullptr;
    key.Empty();
    value = nullptr;
    return;
  }
  key = entry->key;
  value = entry->value;
  CQV_ByteStringMapEntry* next = entry->next;
  if (!next) next = FirstInBucketFrom(entry->bucket + 1);
  position = next;
}
