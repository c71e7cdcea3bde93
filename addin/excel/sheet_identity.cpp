/*
 * Gives the worksheets of each workbook numeric ids and collects rectangles labelled with them. A
 * workbook key selects the entry in m_table; BuildSheetIdMap brings that entry up to date, and
 * GetSheetId calls it when a sheet is not found. SerializeSheetIDMap saves the ids under the sheet
 * names and restores them. Restoring works only while the workbook has no entry, so it must come
 * before the first id lookup.
 */
#include "addin/excel/sheet_identity.h"

#include "addin/redaction/late_bound.h"
#include "core/runtime/xml_element.h"

namespace {

// The workbook keys of the whole module, whichever add-in object hands them out.
uint32_t g_nextWorkbookKey = 0;

// Null for a null object or a sheet of another kind, such as a chart; other failures raise.
_WorksheetPtr AsWorksheet(IDispatch* sheet) {
  if (!sheet) return nullptr;
  _Worksheet* worksheet = nullptr;
  HRESULT hr = sheet->QueryInterface(KtwUuidOf<_Worksheet>(), reinterpret_cast<void**>(&worksheet));
  if (hr == E_NOINTERFACE) return nullptr;
  if (FAILED(hr)) _com_issue_error(hr);
  return _WorksheetPtr(worksheet, false);
}

// A null string and an empty one count as equal. Otherwise the comparison is exact, including
// case.
bool SameText(const _bstr_t& a, const _bstr_t& b) {
  const OLECHAR* x = static_cast<const OLECHAR*>(a);
  const OLECHAR* y = static_cast<const OLECHAR*>(b);
  return std::u16string(x ? x : u"") == std::u16string(y ? y : u"");
}

_variant_t Index(LONG i) {
  _variant_t v;
  v.vt = VT_I4;
  v.lVal = i;
  return v;
}

}  // namespace

_bstr_t GetWorksheetName(IDispatch* sheet) {
  _WorksheetPtr worksheet = AsWorksheet(sheet);
  if (!worksheet) return _bstr_t(u"");
  return worksheet->GetName();
}

void AddRectangleShapeInfos(Shapes* shapes, CShapeInfoCollection& target, int32_t sheetId) {
  if (!shapes) return;
  LONG count = LateBound::GetLong(shapes, DISPID_Shapes_Count);
  for (LONG i = 1; i <= count; ++i) {
    _variant_t index;
    index.vt = VT_I4;
    index.lVal = i;
    IDispatchPtr shape = LateBound::GetObject(shapes, DISPID_Shapes_Item, {index});
    if (!shape) continue;
    if (LateBound::GetLong(shape, DISPID_Shape_AutoShapeType) != msoShapeRectangle) continue;
    LONG id = LateBound::GetLong(shape, DISPID_Shape_ID);
    _bstr_t name = LateBound::GetText(shape, DISPID_Shape_Name);
    const OLECHAR* text = static_cast<const OLECHAR*>(name);
    target.Add(new CShapeInfo(text ? text : u"", id, sheetId), true);
  }
}

uint32_t CSheetIdentity::GetWorkbookKey(_Application* app) {
  if (!app) _com_issue_error(E_POINTER);
  _WorkbookPtr book = app->GetActiveWorkbook();
  if (!book) return kNoWorkbook;
  // Keyed by the interface pointer and not by the name, so a workbook saved under another name
  // keeps its key while the pointer stays the same.
  auto it = m_keys.find(book.GetInterfacePtr());
  if (it != m_keys.end()) return it->second;
  uint32_t key = g_nextWorkbookKey++;
  m_keys[book.GetInterfacePtr()] = key;
  return key;
}

void CSheetIdentity::BuildSheetIdMap(_Application* app, _Workbook* workbook) {
  if (!workbook) return;
  SheetsPtr sheets = workbook->GetSheets();
  if (!sheets) return;
  try {
    uint32_t key = GetWorkbookKey(app);
    Entry& entry = m_table[key];
    // Sheets already known move over with their ids, and new ones take the next number. With A as
    // 1, B as 2 and nextId 3, deleting B and adding C gives A 1 and C 3; the number of B is not
    // handed out again.
    std::map<_Worksheet*, int32_t> fresh;
    LONG count = sheets->GetCount();
    for (LONG i = 1; i <= count; ++i) {
      _WorksheetPtr worksheet = AsWorksheet(sheets->GetItem(Index(i)));
      if (!worksheet) continue;
      auto known = entry.ids->find(worksheet.GetInterfacePtr());
      if (known != entry.ids->end()) {
        fresh[worksheet.GetInterfacePtr()] = known->second;
        entry.ids->erase(known);
      } else {
        fresh[worksheet.GetInterfacePtr()] = entry.nextId++;
      }
    }
    // Known sheets were erased from the old map above, so what is left are sheets that no longer
    // exist. The number must be taken before the new map replaces the old one.
    size_t stale = entry.ids->size();
    for (const auto& gone : *entry.ids) entry.held.erase(gone.first);
    *entry.ids = std::move(fresh);
    // Called after the entry is updated, so a handler that looks up ids meets the new state.
    if (stale != 0 && m_onStaleSheets) m_onStaleSheets(key);
  } catch (const _com_error& error) {
    (void)error.Description();
  }
}

int32_t CSheetIdentity::GetSheetId(_Application* app, _Workbook* workbook, IDispatch* sheet) {
  _WorksheetPtr worksheet = AsWorksheet(sheet);
  if (!workbook) _com_issue_error(E_POINTER);
  SheetsPtr sheets = workbook->GetSheets();
  if (!worksheet || !sheets) return -1;
  // The key belongs to the active workbook, so the workbook passed in has to be the active one.
  uint32_t key = GetWorkbookKey(app);
  if (!m_table.count(key)) BuildSheetIdMap(app, workbook);
  _bstr_t name = GetWorksheetName(sheet);

  // The sheet is found again by name in the workbook's own collection, because the pointers
  // obtained from there are the keys of the id map.
  _WorksheetPtr match;
  LONG count = sheets->GetCount();
  for (LONG i = 1; i <= count && !match; ++i) {
    _WorksheetPtr candidate = AsWorksheet(sheets->GetItem(Index(i)));
    if (candidate && SameText(candidate->GetName(), name)) match = candidate;
  }
  if (!match) return -1;
  // The first pass uses the map as it stands. A miss, for instance a sheet added since the last
  // build, rebuilds it and the second pass looks again; after that the answer is -1.
  for (int pass = 0; pass < 2; ++pass) {
    auto entry = m_table.find(key);
    if (entry != m_table.end()) {
      auto found = entry->second.ids->find(match.GetInterfacePtr());
      if (found != entry->second.ids->end()) return found->second;
    }
    if (pass == 0) BuildSheetIdMap(app, workbook);
  }
  return -1;
}

bool CSheetIdentity::SerializeSheetIDMap(_Application* app, CXML_Element* parent, bool load) {
  if (!parent) return false;
  uint32_t key = GetWorkbookKey(app);
  auto existing = m_table.find(key);
  if (!load) {
    if (existing == m_table.end()) return false;
    auto* map = new CXML_Element("SheetIDMap");
    parent->AppendChildElement(map);
    for (const auto& pair : *existing->second.ids) {
      _WorksheetPtr worksheet = AsWorksheet(pair.first);
      if (!worksheet) continue;
      auto* item = new CXML_Element("SheetID");
      _bstr_t name = worksheet->GetName();
      const OLECHAR* text = static_cast<const OLECHAR*>(name);
      item->SetAttribute("name", CQV_WideString(text ? text : u"").AsView());
      item->SetAttribute("id", static_cast<int32_t>(pair.second));
      map->AppendChildElement(item);
    }
    return true;
  }
  // Ids already handed out in this session are not replaced by saved ones.
  if (existing != m_table.end()) return false;

  Entry entry;
  // Becomes the next free id: saved ids 3 and 7 give 8, and a map without usable entries gives 2.
  // Without a SheetIDMap element it stays 1.
  int32_t highest = 1;
  if (CXML_Element* map = parent->FindNamedChild("", "SheetIDMap", 0)) {
    _WorkbookPtr book = app->GetActiveWorkbook();
    SheetsPtr sheets = book ? book->GetSheets() : nullptr;
    for (int32_t c = 0; c < map->ChildCount(); ++c) {
      if (map->GetChildKind(c) != CXML_Element::Element) continue;
      CXML_Element* item = map->GetChildElement(c);
      CQV_WideString name;
      item->GetAttribute("name", name);
      int32_t id = 0;
      if (!item->GetAttributeInt("id", id)) id = 0;
      if (!sheets) continue;
      LONG count = sheets->GetCount();
      for (LONG i = 1; i <= count; ++i) {
        _WorksheetPtr worksheet = AsWorksheet(sheets->GetItem(Index(i)));
        if (!worksheet) continue;
        _bstr_t sheetName = worksheet->GetName();
        const OLECHAR* text = static_cast<const OLECHAR*>(sheetName);
        if (std::u16string(text ? text : u"") != std::u16string(name.c_str(), name.GetLength())) continue;
        // If two saved items name the same sheet, the first one wins and the later id does not
        // raise the highest.
        if (entry.ids->emplace(worksheet.GetInterfacePtr(), id).second) {
          entry.held[worksheet.GetInterfacePtr()] = worksheet;
          if (id > highest) highest = id;
        }
        break;
      }
    }
    ++highest;
  }
  entry.nextId = highest;
  m_table[key] = std::move(entry);
  // Sheets without a saved item, such as those added or renamed since, get their ids here,
  // starting from nextId.
  BuildSheetIdMap(app, app->GetActiveWorkbook());
  return true;
}

std::shared_ptr<CShapeInfoCollection> CSheetIdentity::CollectRectangles(_Application* app) {
  if (!app) _com_issue_error(E_POINTER);
  _WorkbookPtr book = app->GetActiveWorkbook();
  if (!book) return nullptr;
  Sheets* worksheets = nullptr;
  HRESULT hr = book->get_Worksheets(&worksheets);
  if (FAILED(hr)) _com_issue_error(hr);
  SheetsPtr list(worksheets, false);
  if (!list) return nullptr;
  // From here the result is never null: a workbook without rectangles gives an empty collection,
  // while null means that no workbook or worksheet list was available.
  auto current = std::make_shared<CShapeInfoCollection>();
  LONG count = list->GetCount();
  for (LONG i = 1; i <= count; ++i) {
    IDispatchPtr item = list->GetItem(Index(i));
    _WorksheetPtr worksheet = AsWorksheet(item);
    if (!worksheet) continue;
    Shapes* shapes = nullptr;
    hr = worksheet->get_Shapes(&shapes);
    if (FAILED(hr)) _com_issue_error(hr);
    ShapesPtr held(shapes, false);
    if (!held) continue;
    AddRectangleShapeInfos(held, *current, GetSheetId(app, book, item));
  }
  return current;
}
