#include "core/runtime/small_byte_string_map.h"

#include <new>

#include "core/runtime/memory_manager.h"
#include "core/runtime/record_pool.h"

namespace {

// Entries the dictionary's own map allocated at a time before it moved here; the large form
// keeps it.
constexpr uint32_t kLargeBlockSize = 4;

uint32_t BucketOf(const CQV_ByteStringView& key) {
  return CQV_ByteStringMapTraits::Hash(key) % CQV_SmallByteStringMap::kSmallLimit;
}

void* PositionOf(int32_t index) {
  return reinterpret_cast<void*>(static_cast<uintptr_t>(index) + 1);
}

}  // namespace

CQV_SmallByteStringMap::~CQV_SmallByteStringMap() {
  Clear();
  if (m_bLarge) {
    Large()->~CQV_ByteStringMap();
    CoreMemFree(m_pData);
  }
}

// Keys are compared directly: with at most 16 of them that is cheaper than hashing each.
int32_t CQV_SmallByteStringMap::IndexOf(const CQV_ByteStringView& key) const {
  const Entry* entries = Entries();
  for (int32_t i = 0; i < m_nCount; ++i)
    if (entries[i].key.Equal(key)) return i;
  return -1;
}

// A new entry goes before the others of its bucket: the newest comes first.
int32_t CQV_SmallByteStringMap::InsertionPoint(const CQV_ByteStringView& key) const {
  const uint32_t bucket = BucketOf(key);
  const Entry* entries = Entries();
  for (int32_t i = 0; i < m_nCount; ++i)
    if (BucketOf(entries[i].key.AsView()) >= bucket) return i;
  return m_nCount;
}

bool CQV_SmallByteStringMap::Find(const CQV_ByteStringView& key, void*& value) const {
  if (m_bLarge) return Large()->Find(key, value);
  const int32_t index = IndexOf(key);
  if (index < 0) return false;
  value = Entries()[index].value;
  return true;
}

void* CQV_SmallByteStringMap::FirstPosition() const {
  if (m_bLarge) return Large()->FirstPosition();
  return m_nCount > 0 ? PositionOf(0) : nullptr;
}

void CQV_SmallByteStringMap::NextEntry(void*& position, CQV_ByteString& key, void*& value) const {
  if (m_bLarge) {
    Large()->NextEntry(position, key, value);
    return;
  }
  const uintptr_t index = reinterpret_cast<uintptr_t>(position) - 1;
  if (!position || index >= m_nCount) {
    position = nullptr;
    key.Empty();
    value = nullptr;
    return;
  }
  key = Entries()[index].key;
  value = Entries()[index].value;
  position = index + 1 < m_nCount ? PositionOf(static_cast<int32_t>(index + 1)) : nullptr;
}

void* CQV_SmallByteStringMap::NextValue(void*& position) const {
  if (m_bLarge) return Large()->NextValue(position);
  const uintptr_t index = reinterpret_cast<uintptr_t>(position) - 1;
  if (!position || index >= m_nCount) {
    position = nullptr;
    return nullptr;
  }
  position = index + 1 < m_nCount ? PositionOf(static_cast<int32_t>(index + 1)) : nullptr;
  return Entries()[index].value;
}

// The block comes from the engine's record pools: a dictionary's block is as small as its
// object records, and as many.
bool CQV_SmallByteStringMap::Reserve(uint32_t capacity) {
  void* block = CoreMemReallocRecord(m_pData, sizeof(Entry) * m_nCapacity, sizeof(Entry) * capacity);
  if (!block) {
    ReportOutOfMemory(CoreMemGetManager());
    return false;
  }
  m_pData = block;
  m_nCapacity = static_cast<uint8_t>(capacity);
  return true;
}

void CQV_SmallByteStringMap::TrimStorage() {
  if (m_bLarge || m_nCapacity == m_nCount || m_nCount == 0) return;
  // A refused shrink leaves the block as it is.
  if (void* smaller = CoreMemReallocRecord(m_pData, sizeof(Entry) * m_nCapacity, sizeof(Entry) * m_nCount)) {
    m_pData = smaller;
    m_nCapacity = m_nCount;
  }
}

bool CQV_SmallByteStringMap::MoveToLarge() {
  void* memory = CoreMemAlloc(sizeof(CQV_ByteStringMap));
  if (!memory) return false;
  CQV_ByteStringMap* large = new (memory) CQV_ByteStringMap(kLargeBlockSize);
  // Oldest first within each bucket: each chain then holds its entries newest first, as it
  // would had the map been large from the start.
  Entry* entries = Entries();
  for (int32_t i = m_nCount - 1; i >= 0; --i) {
    void** slot = large->ValueSlotSharingKey(entries[i].key);
    if (!slot) {
      large->~CQV_ByteStringMap();
      CoreMemFree(memory);
      return false;
    }
    *slot = entries[i].value;
  }
  for (int32_t i = 0; i < m_nCount; ++i) entries[i].key.~CQV_ByteString();
  CoreMemFreeRecord(m_pData, sizeof(Entry) * m_nCapacity);
  m_pData = large;
  m_nCount = 0;
  m_nCapacity = 0;
  m_bLarge = true;
  return true;
}

void** CQV_SmallByteStringMap::Slot(const CQV_ByteStringView& key, const CQV_ByteString* shared) {
  // A full table of kSmallLimit buckets doubles on the next request, found key or not.
  if (!m_bLarge && m_nCount >= kSmallLimit && !MoveToLarge()) return nullptr;
  if (m_bLarge) return shared ? Large()->ValueSlotSharingKey(*shared) : Large()->ValueSlot(key);
  const int32_t found = IndexOf(key);
  if (found >= 0) return &Entries()[found].value;
  CQV_ByteString stored;
  if (shared) {
    stored = *shared;
  } else {
    stored = key;
    // A copy of the key that could not be made must never be stored as a shorter key.
    if (stored.GetLength() != (key.GetLength() > 0 ? key.GetLength() : 0)) return nullptr;
  }
  if (m_nCount == m_nCapacity && !Reserve(m_nCapacity == 0 ? 4u : m_nCapacity * 2u)) return nullptr;
  const int32_t insertAt = InsertionPoint(key);
  Entry* entries = Entries();
  CoreMemMove(&entries[insertAt + 1], &entries[insertAt], sizeof(Entry) * (m_nCount - insertAt));
  Entry* entry = new (&entries[insertAt]) Entry{static_cast<CQV_ByteString&&>(stored), nullptr};
  ++m_nCount;
  return &entry->value;
}

bool CQV_SmallByteStringMap::Remove(const CQV_ByteStringView& key) {
  if (m_bLarge) return Large()->Remove(key);
  const int32_t index = IndexOf(key);
  if (index < 0) return false;
  Entry* entries = Entries();
  entries[index].key.~CQV_ByteString();
  CoreMemMove(&entries[index], &entries[index + 1], sizeof(Entry) * (m_nCount - index - 1));
  if (--m_nCount == 0) Clear();
  return true;
}

void CQV_SmallByteStringMap::Clear() {
  if (m_bLarge) {
    Large()->Clear();
    return;
  }
  Entry* entries = Entries();
  for (int32_t i = 0; i < m_nCount; ++i) entries[i].key.~CQV_ByteString();
  if (m_pData) CoreMemFreeRecord(m_pData, sizeof(Entry) * m_nCapacity);
  m_pData = nullptr;
  m_nCount = 0;
  m_nCapacity = 0;
}
