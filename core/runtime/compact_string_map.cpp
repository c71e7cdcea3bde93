#include "core/runtime/compact_string_map.h"

#include "core/runtime/map_hash.h"

namespace {

constexpr uint32_t kEntrySize = 24;
constexpr int32_t kShortKeyMax = 11;
constexpr uint8_t kLongKeyMark = 255;
constexpr size_t kHashAt = 0;
constexpr size_t kLengthAt = 4;
constexpr size_t kKeyAt = 5;
constexpr size_t kKeyPointerAt = 8;
constexpr size_t kValueAt = 16;

uint32_t EntryHash(const uint8_t* entry) {
  uint32_t hash;
  CoreMemCopy(&hash, entry + kHashAt, sizeof(hash));
  return hash;
}

int32_t EntryKeyLength(const uint8_t* entry) {
  if (entry[kLengthAt] != kLongKeyMark) return entry[kLengthAt];
  return entry[kKeyAt] * 256 + entry[kKeyAt + 1];
}

const uint8_t* EntryKey(const uint8_t* entry) {
  if (entry[kLengthAt] != kLongKeyMark) return entry + kKeyAt;
  const uint8_t* key;
  CoreMemCopy(&key, entry + kKeyPointerAt, sizeof(key));
  return key;
}

void* EntryValue(const uint8_t* entry) {
  void* value;
  CoreMemCopy(&value, entry + kValueAt, sizeof(value));
  return value;
}

void SetEntryValue(uint8_t* entry, void* value) {
  CoreMemCopy(entry + kValueAt, &value, sizeof(value));
}

bool ValidKey(const uint8_t* key, int32_t length) {
  return length >= 0 && length <= CQV_CompactStringMap::kMaxKeyLength && (key || length == 0);
}

int32_t FreeLongKey(void* allocator, void* element) {
  uint8_t* entry = static_cast<uint8_t*>(element);
  if (entry[kLengthAt] == kLongKeyMark) {
    CoreMemFreeWith(const_cast<uint8_t*>(EntryKey(entry)), static_cast<IQV_MemoryAllocator*>(allocator));
  }
  return 1;
}

}  // namespace

CQV_CompactStringMap::CQV_CompactStringMap(IQV_MemoryAllocator* allocator)
    : m_pAllocator(allocator), m_Entries(kEntrySize, 16, 4, allocator) {}

CQV_CompactStringMap::~CQV_CompactStringMap() {
  m_Entries.Iterate(FreeLongKey, m_pAllocator);
}

uint8_t* CQV_CompactStringMap::FindEntry(const uint8_t* key, int32_t length) const {
  const uint32_t hash = CompactKeyHash(key, length);
  for (int32_t i = 0; i < m_Entries.GetSize(); ++i) {
    uint8_t* entry = static_cast<uint8_t*>(m_Entries.GetAt(i));
    // Equal hashes are only a hint: different keys may share one.
    if (EntryHash(entry) != hash || EntryKeyLength(entry) != length) continue;
    if (length == 0 || CoreMemCompare(EntryKey(entry), key, static_cast<size_t>(length)) == 0) return entry;
  }
  return nullptr;
}

bool CQV_CompactStringMap::Set(const uint8_t* key, int32_t length, void* value) {
  if (!ValidKey(key, length)) return false;
  if (uint8_t* entry = FindEntry(key, length)) {
    SetEntryValue(entry, value);
    return true;
  }
  uint8_t* longKey = nullptr;
  if (length > kShortKeyMax) {
    longKey =
        static_cast<uint8_t*>(m_pAllocator ? m_pAllocator->Alloc(m_pAllocator, static_cast<size_t>(length))
                                           : CoreMemAllocArray(static_cast<uint64_t>(length), 1));
    if (!longKey) return false;
    CoreMemCopy(longKey, key, static_cast<size_t>(length));
  }
  uint8_t* entry = static_cast<uint8_t*>(m_Entries.Add());
  if (!entry) {
    CoreMemFreeWith(longKey, m_pAllocator);
    return false;
  }
  CoreMemSet(entry, 0, kEntrySize);
  const uint32_t hash = CompactKeyHash(key, length);
  CoreMemCopy(entry + kHashAt, &hash, sizeof(hash));
  if (longKey) {
    entry[kLengthAt] = kLongKeyMark;
    entry[kKeyAt] = static_cast<uint8_t>(length / 256);
    entry[kKeyAt + 1] = static_cast<uint8_t>(length % 256);
    CoreMemCopy(entry + kKeyPointerAt, &longKey, sizeof(longKey));
  } else {
    entry[kLengthAt] = static_cast<uint8_t>(length);
    if (length > 0) CoreMemCopy(entry + kKeyAt, key, static_cast<size_t>(length));
  }
  SetEntryValue(entry, value);
  return true;
}

bool CQV_CompactStringMap::Find(const uint8_t* key, int32_t length, void*& value) const {
  if (!ValidKey(key, length)) return false;
  const uint8_t* entry = FindEntry(key, length);
  if (!entry) return false;
  value = EntryValue(entry);
  return true;
}

void* CQV_CompactStringMap::NextEntry(int32_t& position) const {
  const uint8_t* entry = static_cast<const uint8_t*>(m_Entries.GetAt(position - 1));
  if (!entry) {
    position = 0;
    return nullptr;
  }
  position = position < m_Entries.GetSize() ? position + 1 : 0;
  return EntryValue(entry);
}
