// The redaction marks of a workbook as the add-in keeps them: one record per marking rectangle,
// filed by the pair (shape id, sheet id), with a cursor for walking them in key order.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

// The legacy numeric key of a mark: id times ten to the number of decimal digits of the sheet id,
// plus the sheet id ((5, 12) gives 512, (4, -1) gives 39). Several pairs share one value
// ((12, 3) and (1, 23) both give 123), so it is kept in the record for what reads it but never
// files a mark: collections are keyed by the pair itself.
int32_t MakeShapeKey(int32_t id, int32_t nExID);

struct CShapeInfo {
  std::u16string name;  // the shape's Name when the record was made
  int32_t id = 0;       // the shape's ID, unique within its worksheet
  int32_t nExID = 0;    // the sheet id of the shape's worksheet
  int32_t key = 0;      // MakeShapeKey(id, nExID)

  CShapeInfo() = default;
  CShapeInfo(std::u16string n, int32_t shapeId, int32_t sheetId)
      : name(std::move(n)), id(shapeId), nExID(sheetId), key(MakeShapeKey(shapeId, sheetId)) {}
  std::pair<int32_t, int32_t> Pair() const { return {id, nExID}; }
};

class CShapeInfoCollection {
 public:
  using Key = std::pair<int32_t, int32_t>;  // (shape id, sheet id)

  CShapeInfoCollection() = default;
  CShapeInfoCollection(const CShapeInfoCollection&) = delete;
  CShapeInfoCollection& operator=(const CShapeInfoCollection&) = delete;

  // With `takeOwnership` the record itself is filed (it must come from new), otherwise a copy;
  // a record of the same pair is replaced. Ends any walk.
  void Add(CShapeInfo* info, bool takeOwnership);
  void Add(const std::shared_ptr<CShapeInfo>& info);
  // Starts a walk at the first record; false when the collection is empty.
  bool Reset();
  // The record at the cursor, then the cursor moves on; empty at the end of a walk.
  std::shared_ptr<CShapeInfo> GetNext();
  // Removes the record filed under that record's pair. Ends any walk.
  void Remove(const std::shared_ptr<CShapeInfo>& info);
  void RemoveMark(int32_t id, int32_t nExID);
  bool ContainsMark(int32_t id, int32_t nExID) const { return m_entries.count({id, nExID}) != 0; }
  void Clear();
  size_t Count() const { return m_entries.size(); }
  bool Empty() const { return m_entries.empty(); }

 private:
  std::map<Key, std::shared_ptr<CShapeInfo>> m_entries;
  std::map<Key, std::shared_ptr<CShapeInfo>>::iterator m_cursor = m_entries.end();
};

// One workbook's marks in the mark registry.
struct DocMarks {
  std::shared_ptr<CShapeInfoCollection> m_spMarks = std::make_shared<CShapeInfoCollection>();
};

// The records of `a` whose pairs `b` lacks (none when b is missing).
std::shared_ptr<CShapeInfoCollection> SubtractMarks(CShapeInfoCollection& a, CShapeInfoCollection* b);
// Drops from the entry every mark without a rectangle of the same pair in `current`.
void PruneDocMarks(DocMarks* entry, CShapeInfoCollection* current);
