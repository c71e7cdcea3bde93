/*
 * Runs the Excel steps around a conversion, from spotting Protected View and changing the marks'
 * fill to working out the page of each mark. A mark is a shape whose id, together with its sheet's
 * id, is in the collection passed in. PageTagsOfActiveWorkbook makes the tags that
 * GetPageAndTagesInfo later takes apart, and the running page total there turns positions within a
 * sheet into pages of the whole output. Collections are walked from 1, as Excel numbers them.
 */
#include "addin/excel/conversion_operations.h"

#include "addin/redaction/late_bound.h"
#include "addin/redaction/page_placement.h"
#include "core/runtime/wide_string.h"
#include "platform/win32/special_folders.h"

namespace ExcelQueries {

namespace {

void Check(HRESULT hr) {
  if (FAILED(hr)) _com_issue_error(hr);
}

_variant_t Int(LONG i) {
  _variant_t v;
  v.vt = VT_I4;
  v.lVal = i;
  return v;
}

// A null object and an object without the interface both give a null pointer, so callers need one
// test. Other failures raise. The reference from QueryInterface is taken over, not added to.
template <class T>
_com_ptr_t<T> As(IDispatch* object) {
  T* queried = nullptr;
  HRESULT hr =
      object ? object->QueryInterface(KtwUuidOf<T>(), reinterpret_cast<void**>(&queried)) : E_NOINTERFACE;
  if (hr == E_NOINTERFACE) return _com_ptr_t<T>();
  Check(hr);
  return _com_ptr_t<T>(queried, false);
}

// The active workbook and its sheets when Excel has a workbook open; null otherwise.
SheetsPtr OpenSheets(_Application* app, _WorkbookPtr& book) {
  if (!app) return SheetsPtr();
  WorkbooksPtr books = app->GetWorkbooks();
  if (!books || books->GetCount() <= 0) return SheetsPtr();
  // The workbook goes back through the parameter because callers need it for the sheet id lookup.
  book = app->GetActiveWorkbook();
  return book ? book->GetSheets() : SheetsPtr();
}

LONG PrintedPages(IDispatch* sheet) {
  IDispatchPtr setup = LateBound::GetObject(sheet, DISPID_Worksheet_PageSetup);
  if (!setup) _com_issue_error(E_POINTER);
  IDispatchPtr pages = LateBound::GetObject(setup, DISPID_PageSetup_Pages);
  if (!pages) _com_issue_error(E_POINTER);
  return LateBound::GetLong(pages, DISPID_Pages_Count);
}

// Puts into `areas` the name of every mark of the sheet under the page the locator gives it.
bool CollectMarkNamesByPage(Shapes* shapes, const ShapePageLocator& locator, int32_t sheetId,
                            const std::shared_ptr<CShapeInfoCollection>& marks, MarkedAreaMap& areas) {
  if (!marks) return false;
  LONG count = LateBound::GetLong(shapes, DISPID_Shapes_Count);
  for (int32_t index = 1; index <= count; ++index) {
    IDispatchPtr shape = LateBound::GetObject(shapes, DISPID_Shapes_Item, {Int(index)});
    if (!shape || !marks->ContainsMark(LateBound::GetLong(shape, DISPID_Shape_ID), sheetId)) continue;
    CQV_ByteString name = CQV_WideString(reinterpret_cast<const WCHAR*>(static_cast<const OLECHAR*>(
                                             LateBound::GetText(shape, DISPID_Shape_Name))))
                              .UTF8Encode();
    // The locator gets a copy, so the loop counter cannot be changed through it.
    int32_t at = index;
    int32_t page = locator(at);
    areas[static_cast<uint32_t>(page)].insert(name);
  }
  return true;
}

}  // namespace

// The ribbon is tested before the application, so without a ribbon even a null application gives
// false and does not raise. The active window is asked for only when the count shows that one is
// open.
bool IsProtectedViewWindow(_Application* app, bool ribbonLoaded) {
  if (!ribbonLoaded) return false;
  if (!app) _com_issue_error(E_POINTER);
  ProtectedViewWindows* raw = nullptr;
  Check(app->get_ProtectedViewWindows(&raw));
  ProtectedViewWindowsPtr windows(raw, false);
  if (!windows) return false;
  LONG count = 0;
  Check(windows->get_Count(&count));
  if (count <= 0) return false;
  IDispatch* active = nullptr;
  Check(app->get_ActiveProtectedViewWindow(&active));
  IDispatchPtr held(active, false);
  return held != nullptr;
}

bool PrepareTransientRun(_Application* app, int show, int hostVersion, const SheetIdOf& sheetId,
                         const std::shared_ptr<CShapeInfoCollection>& marks) {
  _WorkbookPtr book;
  SheetsPtr sheets = OpenSheets(app, book);
  if (!sheets) return false;
  // Shown again, a mark gets back the look it was drawn with: half transparent after Excel 2007.
  float value = show == 0 ? 1.0f : (hostVersion > 12 ? 0.5f : 0.0f);
  LONG count = sheets->GetCount();
  for (LONG index = 1; index <= count; ++index) {
    IDispatchPtr item = sheets->GetItem(_variant_t(index));
    _WorksheetPtr sheet = As<_Worksheet>(item);
    if (!sheet) continue;
    LONG visible = 0;
    Check(sheet->get_Visible(0, &visible));
    // Hidden worksheets keep the fill they have.
    if (visible != xlSheetVisible) continue;
    Shapes* rawShapes = nullptr;
    Check(sheet->get_Shapes(&rawShapes));
    ShapesPtr shapes(rawShapes, false);
    if (!shapes) continue;
    // Without a lookup function the sheet id is -1, and marks are then matched against that id.
    int32_t id = sheetId ? sheetId(book, item) : -1;
    LONG shapeCount = LateBound::GetLong(shapes, DISPID_Shapes_Count);
    for (LONG i = 1; i <= shapeCount; ++i) {
      IDispatchPtr shape = LateBound::GetObject(shapes, DISPID_Shapes_Item, {Int(i)});
      // With no mark collection no shape is touched, yet the run still counts as done and returns
      // true.
      if (!shape || !marks || !marks->ContainsMark(LateBound::GetLong(shape, DISPID_Shape_ID), id)) continue;
      if (IDispatchPtr fill = LateBound::GetObject(shape, DISPID_Shape_Fill)) {
        _variant_t transparency;
        // Transparency is a single-precision value: 1.0 makes the fill invisible. With show set,
        // version 12 gives 0.0 and version 14 gives 0.5.
        transparency.vt = VT_R4;
        transparency.fltVal = value;
        LateBound::Put(fill, DISPID_FillFormat_Transparency, transparency);
      }
    }
  }
  return true;
}

bool GetTempPdfPaths(_Application* app, std::u16string& first, std::u16string& second) {
  if (!app) return false;
  WorkbooksPtr books = app->GetWorkbooks();
  if (!books || books->GetCount() < 1) return false;
  _WorkbookPtr book = app->GetActiveWorkbook();
  if (!book) return false;
  WCHAR folder[261] = {};
  DWORD length = GetTempPathW(261, folder);
  // GetTempPathW returns the length without the terminator, or the size needed when the buffer is
  // too small, so a result above 260 means no usable path. The names then stand without a folder.
  // A path it does return ends in a backslash, so none is added.
  std::u16string temp = length > 0 && length <= 260 ? std::u16string(folder, length) : std::u16string();
  _bstr_t name = book->GetName();
  std::u16string base =
      temp + std::u16string(name.length() ? static_cast<const OLECHAR*>(name) : u"", name.length());
  // The workbook's extension stays in the name: Book1.xlsx gives Book1.xlsxw.pdf and
  // Book1.xlsx_temp.pdf.
  first = base + u"w.pdf";
  second = base + u"_temp.pdf";
  return true;
}

std::vector<std::u16string> PageTagsOfActiveWorkbook(_Application* app) {
  std::vector<std::u16string> tags;
  _WorkbookPtr book;
  SheetsPtr sheets = OpenSheets(app, book);
  if (!sheets) return tags;
  LONG count = sheets->GetCount();
  for (LONG index = 1; index <= count; ++index) {
    IDispatchPtr item = sheets->GetItem(_variant_t(index));
    if (!item) continue;
    // Hidden sheets are not printed, so they take no pages.
    LONG visible = xlSheetVisible;
    if (_WorksheetPtr worksheet = As<_Worksheet>(item)) {
      Check(worksheet->get_Visible(0, &visible));
    } else {
      // Sheets of other kinds are asked late-bound. If that fails, the sheet keeps the starting
      // value and counts as visible.
      _variant_t value;
      DISPPARAMS none = {nullptr, nullptr, 0, 0};
      _variant_t number;
      if (SUCCEEDED(item->Invoke(DISPID_Worksheet_Visible, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value,
                                 nullptr, nullptr)) &&
          SUCCEEDED(VariantChangeType(&number, &value, 0, VT_I4)))
        visible = number.lVal;
    }
    if (visible != xlSheetVisible) continue;
    _bstr_t name = LateBound::GetText(item, DISPID_Worksheet_Name);
    std::u16string text(name.length() ? static_cast<const OLECHAR*>(name) : u"", name.length());
    // The number is the position among all sheets, hidden ones included, because it is used later
    // to fetch the sheet. With the second of three sheets hidden, the tags end in 1 and 3.
    std::string digits = std::to_string(index);
    tags.push_back(text + u"\n" + std::u16string(digits.begin(), digits.end()));
  }
  return tags;
}

bool GetPageAndTagesInfo(_Application* app, const std::vector<std::u16string>& tags, const SheetIdOf& sheetId,
                         const std::shared_ptr<CShapeInfoCollection>& marks, MarkedAreaMap& areas) {
  _WorkbookPtr book;
  SheetsPtr sheets = OpenSheets(app, book);
  if (!sheets) return false;
  // Cleared only after the sheets are reached, so a false return leaves the caller's map alone.
  areas.clear();
  // Pages printed by the tagged sheets handled so far. If the first sheet prints 3 pages, the
  // locator of the second starts from 3.
  uint32_t pageBase = 0;
  for (const std::u16string& tag : tags) {
    std::vector<std::u16string> fields;
    size_t start = 0;
    // Splits the tag at line feeds and drops empty fields, so "Data\n2" becomes "Data" and "2".
    // The name is not compared with the sheet; only the second field chooses it.
    while (start <= tag.size()) {
      size_t end = tag.find(u'\n', start);
      std::u16string field =
          tag.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
      if (!field.empty()) fields.push_back(field);
      if (end == std::u16string::npos) break;
      start = end + 1;
    }
    if (fields.size() < 2) continue;
    LONG index = 0;
    for (char16_t c : fields[1]) {
      // The limit is tested before the multiplication, so the index never passes 1000009 and
      // cannot overflow. A character other than a digit resets it to 0, which the range test below
      // rejects.
      if (c < u'0' || c > u'9' || index > 100000) {
        index = 0;
        break;
      }
      index = index * 10 + (c - u'0');
    }
    if (index < 1 || index > sheets->GetCount()) continue;
    IDispatchPtr item = sheets->GetItem(_variant_t(index));
    if (_WorksheetPtr worksheet = As<_Worksheet>(item)) {
      Shapes* rawShapes = nullptr;
      Check(worksheet->get_Shapes(&rawShapes));
      ShapesPtr shapes(rawShapes, false);
      if (shapes) {
        int32_t id = sheetId ? sheetId(book, item) : -1;
        _Worksheet* sheetRef = worksheet;
        Shapes* shapesRef = shapes;
        // Built before this sheet's own pages are added, since the base must cover only the sheets
        // before it.
        ShapePageLocator locator(app, sheetRef, shapesRef, pageBase, areas);
        CollectMarkNamesByPage(shapes, locator, id, marks, areas);
      }
      IDispatchPtr hBreaks = LateBound::GetObject(worksheet, DISPID_Worksheet_HPageBreaks);
      IDispatchPtr vBreaks = LateBound::GetObject(worksheet, DISPID_Worksheet_VPageBreaks);
      if (!hBreaks || !vBreaks) continue;
      (void)LateBound::GetLong(hBreaks, 0x76);
      (void)LateBound::GetLong(vBreaks, 0x76);
      pageBase += static_cast<uint32_t>(PrintedPages(worksheet));
    } else if (As<_Chart>(item) || As<_DialogSheet>(item)) {
      // Chart and dialog sheets carry no marks here, but their pages still shift those of the
      // sheets after them.
      pageBase += static_cast<uint32_t>(PrintedPages(item));
    }
  }
  return true;
}

_CommandBarsPtr GetCommandBars(_Application* app) {
  if (!app) _com_issue_error(E_POINTER);
  return app->GetCommandBars();
}

}  // namespace ExcelQueries
