/*
 * Looks up and iterates pointer entries through the hash table.
 */
#include "core/runtime/map.h"

bool CQV_PtrMap::Find(void* key, void*& value) const {
  CQV_PtrMapEntry* entry = m_Table.Find(key);
  if (!entry) return false;
  value = entry->value;
  return true;
}

// A null result may be an absent key or a stored null; Find tells them apart.
void* CQV_PtrMap::FindValue(void* key) const {
  CQV_PtrMapEntry* entry = m_Table.Find(key);
  return entry ? entry->value : nullptr;
}

void CQV_PtrMap::NextEntry(void*& position, void*& key, void*& value) const {
  CQV_PtrMapEntry* entry = m_Table.Next(position);
  key = entry ? entry->key : nullptr;
  value = entry ? entry->value : nullptr;
}
