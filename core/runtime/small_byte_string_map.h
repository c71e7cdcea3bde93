// A byte-string map for the many small maps of a document (a PDF file holds hundreds of
// thousands of dictionaries, most with a handful of keys). Up to 16 entries live in one block of
// keys and values, kept in the order a CQV_ByteStringMap with 16 buckets visits them (by bucket,
// the newest first within one), so nothing written from a map depends on which form holds it; a
// map that grows past that moves into a CQV_ByteStringMap.
#pragma once

#include <cstdint>

#include "core/runtime/byte_string.h"
#include "core/runtime/byte_string_map.h"

class CQV_SmallByteStringMap {
 public:
  CQV_SmallByteStringMap() = default;
  ~CQV_SmallByteStringMap();

  CQV_SmallByteStringMap(const CQV_SmallByteStringMap&) = delete;
  CQV_SmallByteStringMap& operator=(const CQV_SmallByteStringMap&) = delete;

  bool Find(const CQV_ByteStringView& key, void*& value) const;
  // Address of the key's value, adding a copy of the key with a null value when absent; null
  // only when memory runs out. The address holds until the map is next changed.
  void** ValueSlot(const CQV_ByteStringView& key) { return Slot(key, nullptr); }
  // The same, a new entry sharing key's record.
  void** ValueSlotSharingKey(const CQV_ByteString& key) { return Slot(CQV_ByteStringView(key), &key); }
  bool Remove(const CQV_ByteStringView& key);
  void Clear();
  // Gives back the room of entries not in use, for a map that is now complete.
  void TrimStorage();

  // Iteration: position = FirstPosition(); while (position) NextEntry(position, key, value);
  void* FirstPosition() const;
  void NextEntry(void*& position, CQV_ByteString& key, void*& value) const;
  void* NextValue(void*& position) const;

  uint32_t GetCount() const { return m_bLarge ? Large()->GetCount() : m_nCount; }

  // The most entries the small form holds; also the bucket count whose order it keeps.
  static constexpr uint32_t kSmallLimit = 16;

 private:
  struct Entry {
    CQV_ByteString key;
    void* value;
  };

  CQV_ByteStringMap* Large() const { return static_cast<CQV_ByteStringMap*>(m_pData); }
  Entry* Entries() const { return static_cast<Entry*>(m_pData); }
  // Index of the key's entry, or -1.
  int32_t IndexOf(const CQV_ByteStringView& key) const;
  // Where a new entry for the key goes.
  int32_t InsertionPoint(const CQV_ByteStringView& key) const;
  bool Reserve(uint32_t capacity);
  bool MoveToLarge();
  void** Slot(const CQV_ByteStringView& key, const CQV_ByteString* shared);

  // The small form's block, or the CQV_ByteStringMap once large.
  void* m_pData = nullptr;
  uint8_t m_nCount = 0;
  uint8_t m_nCapacity = 0;
  bool m_bLarge = false;
};
