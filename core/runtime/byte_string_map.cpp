/*
 * Supplies what the chained table needs to work with byte-string keys: hashing, building an entry
 * in raw memory and storing its key. The map's own methods turn the entries the table finds into
 * values.
 */
#include "core/runtime/byte_string_map.h"

#include <new>

#include "core/runtime/map_hash.h"

uint32_t CQV_ByteStringMapTraits::Hash(const CQV_ByteStringView& key) {
  return key.GetLength() > 0 ? StringHash31(key.GetPtr(), key.GetLength()) : 0;
}

void CQV_ByteStringMapTraits::Construct(CQV_ByteStringMapEntry& entry) {
  entry.bucket = 0;
  // Blocks hand out raw memory and recycled entries had their key destroyed, so the key is
  // constructed in place before StoreKey assigns to it.
  new (&entry.key) CQV_ByteString();
  entry.value = nullptr;
}

bool CQV_ByteStringMapTraits::StoreKey(CQV_ByteStringMapEntry& entry, const CQV_ByteStringView& key,
                                       uint32_t bucket) {
  entry.key = key;
  // A copy of the key that could not be made must never be stored as a shorter key.
  if (entry.key.GetLength() != (key.GetLength() > 0 ? key.GetLength() : 0)) return false;
  entry.bucket = bucket;
  return true;
}

bool CQV_ByteStringMapTraits::StoreKey(CQV_ByteStringMapEntry& entry, const CQV_ByteString& key,
                                       uint32_t bucket) {
  entry.key = key;
  entry.bucket = bucket;
  return true;
}

bool CQV_ByteStringMap::Find(const CQV_ByteStringView& key, void*& value) const {
  CQV_ByteStringMapEntry* entry = m_Table.Find(key);
  if (!entry) return false;
  value = entry->value;
  return true;
}

void CQV_ByteStringMap::NextEntry(void*& position, CQV_ByteString& key, void*& value) const {
  CQV_ByteStringMapEntry* entry = m_Table.Next(position);
  // The end of the walk also clears the outputs, so no earlier pair lingers.
  if (!entry) {
    key.Empty();
    value = nullptr;
    return;
  }
  key = entry->key;
  value = entry->value;
}
