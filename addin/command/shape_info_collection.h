// The redaction marks of a workbook as the command base keeps them: one record per marking
// shape, filed by the shape's id, with a read cursor for walking them in id order.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

struct CShapeInfo {
  std::u16string m_sName;
  int32_t m_nValue1 = 0;
  int32_t m_nValue2 = 0;
  int32_t m_nShapeId = 0;
};

class CShapeInfoCollection {
 public:
  CShapeInfoCollection() = default;
  CShapeInfoCollection(const CShapeInfoCollection&) = delete;
  CShapeInfoCollection& operator=(const CShapeInfoCollection&) = delete;

  // With `takeOwnership` the record itself is filed (it must come from new), otherwise a copy;
  // a record with the same shape id is replaced. The cursor goes back to the first entry.
  void Add(CShapeInfo* info, bool takeOwnership);
  // The entry at the cursor, then the cursor moves on; empty at the end.
  std::shared_ptr<CShapeInfo> Next();
  // Erases the entry with the record's shape id and releases the caller's pointer.
  void Remove(std::shared_ptr<CShapeInfo>& info);
  void Clear();
  size_t Count() const { return m_entries.size(); }

 private:
  std::map<int32_t, std::shared_ptr<CShapeInfo>> m_entries;
  std::map<int32_t, std::shared_ptr<CShapeInfo>>::iterator m_cursor = m_entries.begin();
};

// One workbook's marks in the mark registry.
struct DocMarks {
  std::shared_ptr<CShapeInfoCollection> m_spMarks;
  bool m_bModified = false;
};

// A new empty collection in a new record (modified = false); the caller owns the record.
DocMarks* CreateDocMarks();
