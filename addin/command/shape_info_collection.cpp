#include "addin/command/shape_info_collection.h"

void CShapeInfoCollection::Add(CShapeInfo* info, bool takeOwnership) {
  if (!info) return;
  std::shared_ptr<CShapeInfo> entry(takeOwnership ? info : new CShapeInfo(*info));
  m_entries[entry->m_nShapeId] = entry;
  m_cursor = m_entries.begin();
}

std::shared_ptr<CShapeInfo> CShapeInfoCollection::Next() {
  if (m_cursor == m_entries.end()) return nullptr;
  std::shared_ptr<CShapeInfo> entry = m_cursor->second;
  ++m_cursor;
  return entry;
}

void CShapeInfoCollection::Remove(std::shared_ptr<CShapeInfo>& info) {
  if (info) m_entries.erase(info->m_nShapeId);
  m_cursor = m_entries.begin();
  info.reset();
}

void CShapeInfoCollection::Clear() {
  m_entries.clear();
  m_cursor = m_entries.begin();
}

DocMarks* CreateDocMarks() {
  auto* marks = new DocMarks;
  marks->m_spMarks = std::make_shared<CShapeInfoCollection>();
  return marks;
}
