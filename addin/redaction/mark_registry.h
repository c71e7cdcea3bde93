// The add-in's redaction marks of every workbook it has loaded marks for, filed by workbook key,
// and the reader of the workbook part that stores them (root "Redacted" or "RedactedVADU", one
// child element with a "name", "id" and "nExID" per mark, and an "ExtraData" child holding the
// sheet id map).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "addin/redaction/shape_info_collection.h"
#include "platform/office/office_interfaces.h"

class CXML_Element;

// What the registry needs of its host (the command base): the active workbook's key (may raise
// _com_error), the sheet id map reader and writer, the pruning against the sheets' rectangles,
// and the ribbon invalidation of one control (a missing ribbon raises E_POINTER).
struct CMarkRegistryHost {
  std::function<uint32_t()> workbookKey;
  std::function<bool(CXML_Element* parent, bool load)> serializeSheetIdMap;
  std::function<void(DocMarks* entry)> syncMarksWithShapes;
  std::function<HRESULT(const std::u16string& controlId)> invalidateControl;
};

// Adds every mark of one stored part (UTF-8 XML) to `into`; answers the root when it is a marks
// part (the caller frees it), null for a part that does not parse or has another root.
CXML_Element* ReadMarksPart(const std::string& utf8, CShapeInfoCollection& into);

class CMarkRegistry {
 public:
  // Reads the marks of the active workbook's parts into a fresh entry; without `reload` an entry
  // already there is kept as it is. False only for null parts.
  bool LoadDocMarks(_CustomXMLParts* parts, bool reload, const CMarkRegistryHost& host);
  DocMarks* FindDocMarks(uint32_t key) const;
  // The active workbook's marks, or empty.
  std::shared_ptr<CShapeInfoCollection> GetDocMarks(const CMarkRegistryHost& host) const;
  // Both file into (or remove from) the active workbook's entry and then invalidate the two
  // redaction controls; the answer is the second invalidation's.
  HRESULT AddMarks(CShapeInfoCollection& marks, const CMarkRegistryHost& host);
  HRESULT RemoveMarks(CShapeInfoCollection& marks, const CMarkRegistryHost& host);
  // Whether the active workbook has at least one mark; a COM failure answers false.
  bool HasMarkedAreas(const CMarkRegistryHost& host) const;
  void Clear() { m_entries.clear(); }

 private:
  HRESULT InvalidateRedactionControls(const CMarkRegistryHost& host);
  std::map<uint32_t, std::unique_ptr<DocMarks>> m_entries;
};
