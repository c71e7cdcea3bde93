#include "core/runtime/map.h"

namespace {

// Before-first position of an iteration; its address is never an entry's.
char g_BeforeFirst;

template <typename Entry>
Entry** AllocTable(uint32_t count, IQV_MemoryAllocator* allocator) {
  if (count == 0) return nullptr;
  const uint64_t bytes = static_cast<uint64_t>(count) * sizeof(Entry*);
  Entry** table = static_cast<Entry**>(allocator ? allocator->Alloc(allocator, static_cast<size_t>(bytes))
                                                 : CoreMemAllocArray(count, sizeof(Entry*)));
  if (table) CoreMemSet(table, 0, bytes);
  return table;
}

inline uint32_t KeyHash(void* key) {
  return PointerHash(reinterpret_cast<uintptr_t>(key));
}

}  // namespace

CQV_PtrMap::CQV_PtrMap(uint32_t blockSize, IQV_MemoryAllocator* allocator)
    : m_pAllocator(allocator),
      m_pTable(nullptr),
      m_nBucketCount(16),
      m_nCount(0),
      m_pFreeList(nullptr),
      m_nBlockSize(blockSize) {}

CQV_PtrMap::~CQV_PtrMap() {
  Clear();
}

void CQV_PtrMap::SetBucketCount(uint32_t count, bool allocateNow) {
  if (count == 0) return;
  // Entries hang off the table; dropping it drops them all, blocks included.
  if (m_pTable) Clear();
  m_nBucketCount = count;
  if (allocateNow) m_pTable = AllocTable<CQV_PtrMapEntry>(count, m_pAllocator);
}

CQV_PtrMapEntry* CQV_PtrMap::Lookup(void* key, uint32_t& bucket) const {
  bucket = KeyHash(key) % m_nBucketCount;
  if (!m_pTable) return nullptr;
  for (CQV_PtrMapEntry* entry = m_pTable[bucket]; entry; entry = entry->next)
    if (entry->key == key) return entry;
  return nullptr;
}

bool CQV_PtrMap::Find(void* key, void*& value) const {
  uint32_t bucket;
  CQV_PtrMapEntry* entry = Lookup(key, bucket);
  if (!entry) return false;
  value = entry->value;
  return true;
}

void* CQV_PtrMap::FindValue(void* key) const {
  uint32_t bucket;
  CQV_PtrMapEntry* entry = Lookup(key, bucket);
  return entry ? entry->value : nullptr;
}

void CQV_PtrMap::GrowTable() {
  if (!m_pTable || m_nBucketCount > 10000 || m_nCount < m_nBucketCount) return;
  const uint32_t newCount = m_nBucketCount * 2;
  CQV_PtrMapEntry** table = AllocTable<CQV_PtrMapEntry>(newCount, m_pAllocator);
  if (!table) return;
  for (uint32_t i = 0; i < m_nBucketCount; ++i) {
    CQV_PtrMapEntry* entry = m_pTable[i];
    while (entry) {
      CQV_PtrMapEntry* next = entry->next;
      const uint32_t bucket = KeyHash(entry->key) % newCount;
      entry->next = table[bucket];
      table[bucket] = entry;
      entry = next;
    }
  }
  CoreMemFreeWith(m_pTable, m_pAllocator);
  m_pTable = table;
  m_nBucketCount = newCount;
}

CQV_PtrMapEntry* CQV_PtrMap::NewEntry() {
  if (!m_pFreeList) {
    CQV_PtrMapEntry* block =
        static_cast<CQV_PtrMapEntry*>(m_Blocks.AddBlock(m_nBlockSize, sizeof(CQV_PtrMapEntry), m_pAllocator));
    if (!block) return nullptr;
    for (uint32_t i = m_nBlockSize; i-- > 0;) {
      block[i].next = m_pFreeList;
      m_pFreeList = &block[i];
    }
  }
  CQV_PtrMapEntry* entry = m_pFreeList;
  m_pFreeList = entry->next;
  ++m_nCount;
  entry->next = nullptr;
  entry->key = nullptr;
  entry->value = nullptr;
  return entry;
}

void CQV_PtrMap::FreeEntry(CQV_PtrMapEntry* entry) {
  entry->next = m_pFreeList;
  m_pFreeList = entry;
  --m_nCount;
  if (m_nCount == 0) Clear();
}

void** CQV_PtrMap::ValueSlot(void* key) {
  GrowTable();
  uint32_t bucket;
  CQV_PtrMapEntry* entry = Lookup(key, bucket);
  if (entry) return &entry->value;
  if (!m_pTable) {
    SetBucketCount(m_nBucketCount, true);
    if (!m_pTable) return nullptr;
  }
  entry = NewEntry();
  if (!entry) return nullptr;
  entry->key = key;
  entry->next = m_pTable[bucket];
  m_pTable[bucket] = entry;
  return &entry->value;
}

bool CQV_PtrMap::Remove(void* key) {
  if (!m_pTable) return false;
  const uint32_t bucket = KeyHash(key) % m_nBucketCount;
  for (CQV_PtrMapEntry** link = &m_pTable[bucket]; *link; link = &(*link)->next) {
    CQV_PtrMapEntry* entry = *link;
    if (entry->key == key) {
      *link = entry->next;
      FreeEntry(entry);
      return true;
    }
  }
  return false;
}

void CQV_PtrMap::Clear() {
  if (m_pTable) CoreMemFreeWith(m_pTable, m_pAllocator);
  m_pTable = nullptr;
  m_nCount = 0;
  m_pFreeList = nullptr;
  m_Blocks.FreeAll(m_pAllocator);
}

void* CQV_PtrMap::FirstPosition() const {
  return m_nCount > 0 ? &g_BeforeFirst : nullptr;
}

CQV_PtrMapEntry* CQV_PtrMap::FirstInBucketFrom(uint32_t bucket) const {
  if (!m_pTable) return nullptr;
  for (; bucket < m_nBucketCount; ++bucket)
    if (m_pTable[bucket]) return m_pTable[bucket];
  return nullptr;
}

void CQV_PtrMap::NextEntry(void*& position, void*& key, void*& value) const {
  CQV_PtrMapEntry* entry =
      position == &g_BeforeFirst ? FirstInBucketFrom(0) : static_cast<CQV_PtrMapEntry*>(position);
  if (!entry) {
    position = nullptr;
    key = nullptr;
    value = nullptr;
    return;
  }
  key = entry->key;
  value = entry->value;
  CQV_PtrMapEntry* next = entry->next;
  if (!next) next = FirstInBucketFrom(KeyHash(entry->key) % m_nBucketCount + 1);
  position = next;
}
