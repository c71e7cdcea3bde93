// Identities that outlive renaming and moving sheets while the add-in is loaded: a key per
// workbook (in the order workbooks are first seen) and an id per worksheet of a workbook (in the
// order worksheets are first seen, never reused), plus the records of a sheet's rectangles.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "addin/redaction/shape_info_collection.h"
#include "platform/office/excel_interfaces.h"

class CXML_Element;

// The sheet's Name; "" for a null sheet or one that is no worksheet.
_bstr_t GetWorksheetName(IDispatch* sheet);
// One record per rectangle (AutoShapeType 1) of the shapes, filed under the sheet id.
void AddRectangleShapeInfos(Shapes* shapes, CShapeInfoCollection& target, int32_t sheetId);

class CSheetIdentity {
 public:
  static constexpr uint32_t kNoWorkbook = 0xFFFFFFFFu;

  // Called with the workbook key when a rebuild found worksheets that are gone.
  std::function<void(uint32_t key)> m_onStaleSheets;

  // The active workbook's key; kNoWorkbook without one. A null application raises E_POINTER.
  uint32_t GetWorkbookKey(_Application* app);
  // Keeps the ids of worksheets still there and numbers new ones after the highest id given.
  void BuildSheetIdMap(_Application* app, _Workbook* workbook);
  // The id of a worksheet of the workbook, -1 for none.
  int32_t GetSheetId(_Application* app, _Workbook* workbook, IDispatch* sheet);
  // Writes a "SheetIDMap" child into `parent`, or (load) reads it into a fresh entry of the active
  // workbook; false when there is nothing to write or the entry exists already.
  bool SerializeSheetIDMap(_Application* app, CXML_Element* parent, bool load);
  // Every rectangle of every worksheet of the active workbook, under its sheet id.
  std::shared_ptr<CShapeInfoCollection> CollectRectangles(_Application* app);

 private:
  struct Entry {
    // Keyed by the worksheet interface as the workbook hands it out; loaded maps hold a
    // reference so that the key cannot be reused by another object.
    std::shared_ptr<std::map<_Worksheet*, int32_t>> ids = std::make_shared<std::map<_Worksheet*, int32_t>>();
    std::map<_Worksheet*, _WorksheetPtr> held;
    int32_t nextId = 1;
  };
  std::map<_Workbook*, uint32_t> m_keys;
  std::map<uint32_t, Entry> m_table;
};
