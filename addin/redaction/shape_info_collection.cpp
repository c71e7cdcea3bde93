/*
 * Keeps marks in a map ordered by shape id and then sheet id, with one built-in cursor for walking
 * them. Changing a collection parks the cursor at the end, so pruning first gathers the stale
 * marks in a second collection and then removes them from the first.
 */
#include "addin/redaction/shape_info_collection.h"

#include <cmath>

int32_t MakeShapeKey(int32_t id, int32_t nExID) {
  int digits = 1;
  for (int32_t v = nExID / 10; v != 0; v /= 10) ++digits;
  // Computed in double because the product can exceed 32 bits before the range check. A sheet id
  // of 0 counts as one digit, so (7, 0) gives 70.
  double key = static_cast<double>(id) * std::pow(10.0, digits) + nExID;
  // Outside the 32-bit range the legacy value means nothing; keep it defined.
  if (!(key < 2147483648.0) || !(key > -2147483649.0)) return 0;
  return static_cast<int32_t>(key);
}

void CShapeInfoCollection::Add(CShapeInfo* info, bool takeOwnership) {
  if (!info) return;
  Add(std::shared_ptr<CShapeInfo>(takeOwnership ? info : new CShapeInfo(*info)));
}

void CShapeInfoCollection::Add(const std::shared_ptr<CShapeInfo>& info) {
  if (!info) return;
  m_entries[info->Pair()] = info;
  // GetNext returns null from here until Reset is called again.
  m_cursor = m_entries.end();
}

bool CShapeInfoCollection::Reset() {
  m_cursor = m_entries.begin();
  return !m_entries.empty();
}

std::shared_ptr<CShapeInfo> CShapeInfoCollection::GetNext() {
  if (m_cursor == m_entries.end()) return nullptr;
  std::shared_ptr<CShapeInfo> entry = m_cursor->second;
  ++m_cursor;
  return entry;
}

void CShapeInfoCollection::Remove(const std::shared_ptr<CShapeInfo>& info) {
  if (info) m_entries.erase(info->Pair());
  m_cursor = m_entries.end();
}

void CShapeInfoCollection::RemoveMark(int32_t id, int32_t nExID) {
  m_entries.erase({id, nExID});
  m_cursor = m_entries.end();
}

void CShapeInfoCollection::Clear() {
  m_entries.clear();
  m_cursor = m_entries.end();
}

std::shared_ptr<CShapeInfoCollection> SubtractMarks(CShapeInfoCollection& a, CShapeInfoCollection* b) {
  auto result = std::make_shared<CShapeInfoCollection>();
  if (!b) return result;
  // This moves the cursor of `a`, ending any walk the caller had under way. The result shares the
  // records instead of copying them.
  a.Reset();
  while (std::shared_ptr<CShapeInfo> info = a.GetNext())
    if (!b->ContainsMark(info->id, info->nExID)) result->Add(info);
  return result;
}

void PruneDocMarks(DocMarks* entry, CShapeInfoCollection* current) {
  if (!entry || !entry->m_spMarks || !current) return;
  std::shared_ptr<CShapeInfoCollection> gone = SubtractMarks(*entry->m_spMarks, current);
  gone->Reset();
  while (std::shared_ptr<CShapeInfo> info = gone->GetNext()) entry->m_spMarks->Remove(info);
}
