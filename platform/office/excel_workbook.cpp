/*
 * Serves the object model of a workbook on top of a package held in memory. Loading fills
 * m_package, and BuildObjects then makes one COM object for each sheet; names and sheet order are
 * edited in the package at once, while shapes and custom XML parts are collected when WriteTo
 * saves. The package's sheets, m_sheets (counted references) and m_sheetBases (plain pointers) run
 * in parallel, so position i must mean the same sheet in all three. A sheet finds its data through
 * a back pointer and an index, which is why Reindex must follow insertions and removals.
 */
#include "platform/office/excel_workbook.h"

#include <algorithm>
#include <filesystem>

#include "platform/office/excel_application.h"
#include "platform/office/excel_range.h"
#include "platform/office/office_com_util.h"
#include "platform/office/workbook_file.h"
#include "platform/win32/utf16.h"

// ---- page setup ----

HRESULT CExcelPages::get_Count(LONG* RHS) {
  if (!RHS) return E_POINTER;
  *RHS = m_count;
  return S_OK;
}

HRESULT CExcelPageSetup::get_Pages(IDispatch** RHS) {
  if (!RHS) return E_POINTER;
  *RHS = nullptr;
  // A new object for each call; its count is fixed at this moment and does not follow later
  // changes.
  ATL::CComPtr<CExcelPages> pages;
  HRESULT hr = KtwCreateObject(pages);
  if (FAILED(hr)) return hr;
  pages->m_count = m_pages;
  return KtwReturnInterface<IDispatch>(static_cast<IDispatch*>(pages.p), RHS);
}

HRESULT CExcelPageSetup::get_Order(LONG* RHS) {
  if (!RHS) return E_POINTER;
  *RHS = m_order;
  return S_OK;
}

// The caller works out the page count and order beforehand, so the object needs no link to its
// sheet and stays usable after the sheet is gone.
HRESULT CExcelPageSetup::Create(LONG pages, IDispatch** RHS, LONG order) {
  if (!RHS) return E_POINTER;
  *RHS = nullptr;
  ATL::CComPtr<CExcelPageSetup> setup;
  HRESULT hr = KtwCreateObject(setup);
  if (FAILED(hr)) return hr;
  setup->m_pages = pages;
  setup->m_order = order;
  return KtwReturnInterface<IDispatch>(static_cast<IDispatch*>(setup.p), RHS);
}

// ---- sheets ----

const CXlsxSheet* CExcelSheetBase::Data() const {
  // The sheet methods rely on this test: null means that the workbook is gone, the sheet was
  // deleted or the index is out of range, and they answer CO_E_OBJNOTCONNECTED.
  if (!m_book || m_index >= m_book->m_package.sheets.size()) return nullptr;
  // Points into a vector, so the result must not be kept across adding or deleting a sheet.
  return &m_book->m_package.sheets[m_index];
}

HRESULT CExcelSheetBase::NameOf(BSTR* RHS) const {
  const CXlsxSheet* sheet = Data();
  if (!sheet) return CO_E_OBJNOTCONNECTED;
  return KtwReturnText(sheet->name, RHS);
}

HRESULT CExcelSheetBase::PageSetupOf(IDispatch** RHS) const {
  const CXlsxSheet* sheet = Data();
  if (!sheet) return CO_E_OBJNOTCONNECTED;
  // Charts always print; a worksheet prints a page once any cell holds a value.
  // Each manual break adds a row (or column) of pages.
  LONG pages = (sheet->kind != EXlsxSheetKind::kWorksheet || sheet->hasValues) ? 1 : 0;
  // Two row breaks and one column break give (2 + 1) * (1 + 1) = 6 pages. A worksheet without
  // values stays at 0 whatever its breaks, and other kinds of sheet stay at 1.
  if (sheet->kind == EXlsxSheetKind::kWorksheet)
    pages *= static_cast<LONG>((sheet->rowBreaks.size() + 1) * (sheet->colBreaks.size() + 1));
  return CExcelPageSetup::Create(pages, RHS, sheet->pageOrder);
}

HRESULT CExcelSheetBase::VisibleOf(LONG* RHS) const {
  if (!RHS) return E_POINTER;
  const CXlsxSheet* sheet = Data();
  if (!sheet) return CO_E_OBJNOTCONNECTED;
  *RHS = sheet->visibility;
  return S_OK;
}

STDMETHODIMP CExcelWorksheet::get_Name(BSTR* RHS) {
  return NameOf(RHS);
}

STDMETHODIMP CExcelWorksheet::put_Name(BSTR RHS) {
  if (!Data()) return CO_E_OBJNOTCONNECTED;
  std::string name = KtwTextOf(RHS);
  // Passing the sheet's own index leaves it out of the duplicate test, so "Sales" can be renamed
  // to "SALES".
  HRESULT hr = m_book->CheckSheetName(m_index, name);
  if (FAILED(hr)) return hr;
  // This comparison is exact, unlike the duplicate test: a change of case counts as a change,
  // while putting the same name again does not mark the workbook as unsaved.
  if (m_book->m_package.sheets[m_index].name != name) {
    m_book->m_package.sheets[m_index].name = name;
    m_book->m_saved = false;
  }
  return S_OK;
}

STDMETHODIMP CExcelWorksheet::get_Index(LCID, LONG* RHS) {
  if (!RHS) return E_POINTER;
  if (!Data()) return CO_E_OBJNOTCONNECTED;
  *RHS = static_cast<LONG>(m_index + 1);
  return S_OK;
}

STDMETHODIMP CExcelWorksheet::get_Visible(LCID, LONG* RHS) {
  if (!RHS) return E_POINTER;
  const CXlsxSheet* sheet = Data();
  if (!sheet) return CO_E_OBJNOTCONNECTED;
  *RHS = sheet->visibility;
  return S_OK;
}

STDMETHODIMP CExcelWorksheet::get_HPageBreaks(IDispatch** RHS) {
  const CXlsxSheet* sheet = Data();
  if (!sheet) return CO_E_OBJNOTCONNECTED;
  return CreatePageBreaks(sheet->rowBreaks, true, RHS);
}

STDMETHODIMP CExcelWorksheet::get_VPageBreaks(IDispatch** RHS) {
  const CXlsxSheet* sheet = Data();
  if (!sheet) return CO_E_OBJNOTCONNECTED;
  return CreatePageBreaks(sheet->colBreaks, false, RHS);
}

// Data returns a const pointer; after its checks have passed, the same element is reached again
// for writing.
CXlsxSheet* CExcelWorksheet::MutableData() {
  return Data() ? &m_book->m_package.sheets[m_index] : nullptr;
}

STDMETHODIMP CExcelWorksheet::get_Shapes(Shapes** RHS) {
  if (!RHS) return E_POINTER;
  *RHS = nullptr;
  if (!Data()) return CO_E_OBJNOTCONNECTED;
  // The shapes are built from the package on first request. From then on this collection holds the
  // current state, and the package's records lag behind until StoreInto runs.
  if (!m_shapes) {
    ATL::CComPtr<CExcelShapes> shapes;
    HRESULT hr = KtwCreateObject(shapes);
    if (SUCCEEDED(hr)) hr = shapes->Load(Data()->shapes);
    if (FAILED(hr)) return hr;
    // Kept only after loading has succeeded, so a failed attempt leaves no half-filled collection
    // and the next call starts afresh.
    m_shapes = shapes;
  }
  return KtwReturnInterface<Shapes>(m_shapes.p, RHS);
}

void CExcelWorksheet::StoreInto(CXlsxSheet& sheet) const {
  // If nobody asked for the shapes, the records in the package are still the current ones and stay
  // untouched.
  if (m_shapes) sheet.shapes = m_shapes->Snapshot();
}

STDMETHODIMP CExcelWorksheet::get_PageSetup(IDispatch** RHS) {
  return PageSetupOf(RHS);
}

STDMETHODIMP CExcelWorksheet::Delete(LCID) {
  if (!Data()) return CO_E_OBJNOTCONNECTED;
  return m_book->DeleteSheet(m_index);
}

STDMETHODIMP CExcelWorksheet::ChartObjects(VARIANT Index, LCID, IDispatch** RHS) {
  if (!RHS) return E_POINTER;
  *RHS = nullptr;
  if (!Data()) return CO_E_OBJNOTCONNECTED;
  if (!m_charts) {
    HRESULT hr = KtwCreateObject(m_charts);
    if (FAILED(hr)) return hr;
  }
  // An omitted optional argument arrives as VT_ERROR; in that case, or for an empty variant, the
  // caller gets the whole collection instead of one chart.
  if (Index.vt == VT_ERROR || Index.vt == VT_EMPTY)
    return KtwReturnInterface<IDispatch>(static_cast<IDispatch*>(m_charts.p), RHS);
  return m_charts->get_Item(Index, RHS);
}

HRESULT CExcelWorksheet::AddChartObject(const std::string& name, CExcelChartObject** RHS) {
  if (!RHS) return E_POINTER;
  *RHS = nullptr;
  IDispatch* collection = nullptr;
  VARIANT none;
  // Calls ChartObjects as if the index had been omitted, which makes sure that m_charts exists
  // before it is used below.
  none.vt = VT_ERROR;
  HRESULT hr = ChartObjects(none, 0, &collection);
  if (FAILED(hr)) return hr;
  // Only the side effect was wanted; m_charts keeps its own reference.
  collection->Release();
  Shapes* raw = nullptr;
  if (FAILED(hr = get_Shapes(&raw))) return hr;
  // The false takes over the reference that get_Shapes returned instead of adding another, which
  // would never be released.
  ShapesPtr shapes(raw, false);
  Shape* frame = nullptr;
  // The chart also gets a frame among the sheet's shapes, under the same name, so it shows up in
  // Shapes as well as in ChartObjects.
  if (FAILED(hr = shapes->AddShape(138, 0, 0, 240, 160, &frame))) return hr;  // msoShapeNotPrimitive
  ShapePtr held(frame, false);
  // The cast holds because AddShape creates nothing but CExcelShape objects. The name replaces the
  // numbered one AddShape gave.
  static_cast<CExcelShape*>(frame)->m_name = name;
  ATL::CComPtr<CExcelChartObject> chart;
  if (FAILED(hr = KtwCreateObject(chart)) || FAILED(hr = KtwCreateObject(chart->m_chart))) return hr;
  chart->m_name = name;
  // On "Sheet1" a chart called "Chart 1" gets the name "Sheet1 Chart 1". It is put together once
  // and does not follow a later renaming of the sheet.
  chart->m_chart->m_name = Data()->name + " " + name;
  // The list takes a reference of its own; the local one is then handed to the caller by Detach.
  m_charts->m_items.push_back(chart);
  *RHS = chart.Detach();
  return S_OK;
}

STDMETHODIMP CExcelWorksheet::Activate(LCID) {
  if (!Data()) return CO_E_OBJNOTCONNECTED;
  return m_book->ActivateSheet(m_index);
}

STDMETHODIMP CExcelChartSheet::get_Name(BSTR* RHS) {
  return NameOf(RHS);
}

STDMETHODIMP CExcelChartSheet::get_PageSetup(IDispatch** RHS) {
  return PageSetupOf(RHS);
}

// Built anew on each call, so a collection object held by a caller follows added and deleted
// sheets. For a worksheet, a chart and another worksheet, the worksheets-only list has two items,
// and its item 2 is the third sheet.
std::vector<IDispatchPtr> CExcelSheets::Items() const {
  std::vector<IDispatchPtr> items;
  if (!m_book) return items;
  const auto& all = m_book->SheetObjects();
  for (size_t i = 0; i < all.size() && i < m_book->m_package.sheets.size(); ++i)
    if (!m_worksheetsOnly || m_book->m_package.sheets[i].kind == EXlsxSheetKind::kWorksheet)
      items.push_back(all[i]);
  return items;
}

STDMETHODIMP CExcelSheets::get_Count(LONG* RHS) {
  if (!RHS) return E_POINTER;
  *RHS = static_cast<LONG>(Items().size());
  return S_OK;
}

STDMETHODIMP CExcelSheets::get_Item(VARIANT Index, IDispatch** RHS) {
  if (!RHS) return E_POINTER;
  *RHS = nullptr;
  LONG number = 0;
  std::string name;
  bool isNumber = false;
  if (!KtwReadIndex(Index, &number, &name, &isNumber)) return DISP_E_TYPEMISMATCH;
  // The copy holds references, so the sheets stay alive while their names are asked for below.
  std::vector<IDispatchPtr> items = Items();
  if (isNumber) {
    if (number < 1 || number > static_cast<LONG>(items.size())) return DISP_E_BADINDEX;
    return KtwReturnInterface<IDispatch>(items[static_cast<size_t>(number - 1)].GetInterfacePtr(), RHS);
  }
  std::u16string wanted = KtwUtf8ToUtf16(name);
  for (auto& item : items) {
    VARIANT value;
    VariantInit(&value);
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    // The list mixes classes known only as IDispatch, so the name is fetched late-bound. A sheet
    // of any kind must answer under this DISPID to be found by name.
    if (SUCCEEDED(item->Invoke(DISPID_Worksheet_Name, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value,
                               nullptr, nullptr)) &&
        value.vt == VT_BSTR) {
      bool same = KtwEqualNoCase(std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal)), wanted);
      VariantClear(&value);
      if (same) return KtwReturnInterface<IDispatch>(item.GetInterfacePtr(), RHS);
    }
    // Frees a result that was not text. After the clear above the variant is empty, and this does
    // nothing.
    VariantClear(&value);
  }
  return DISP_E_BADINDEX;
}

STDMETHODIMP CExcelSheets::Add(VARIANT Before, VARIANT After, IDispatch** RHS) {
  if (RHS) *RHS = nullptr;
  if (!m_book) return CO_E_OBJNOTCONNECTED;
  auto given = [](const VARIANT& v) { return v.vt != VT_EMPTY && v.vt != VT_ERROR; };
  // Without an anchor the new sheet goes in front of the active one; a negative active index
  // counts as 0.
  size_t at = static_cast<size_t>(std::max(0, m_book->m_package.activeSheet));
  if (given(Before) || given(After)) {
    // Before wins when both anchors are given.
    const VARIANT& anchor = given(Before) ? Before : After;
    if (anchor.vt != VT_DISPATCH || !m_book->IndexOf(anchor.pdispVal, at)) return DISP_E_TYPEMISMATCH;
    // IndexOf has set the anchor's own position, so After needs one more: after the sheet at 1
    // means inserting at 2. After the last sheet this equals the sheet count, which AddWorksheet
    // accepts.
    if (!given(Before)) ++at;
  }
  IDispatch* added = nullptr;
  HRESULT hr = m_book->AddWorksheet(at, &added);
  if (FAILED(hr)) return hr;
  // AddWorksheet hands over a reference in any case, so it must be released when the caller does
  // not want it.
  if (RHS)
    *RHS = added;
  else
    added->Release();
  return S_OK;
}

// ---- workbook ----

namespace {
std::string FileNameOf(const std::string& path) {
  size_t slash = KtwLastPathSeparator(path);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
std::string FolderOf(const std::string& path) {
  size_t slash = KtwLastPathSeparator(path);
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}
}  // namespace

CExcelWorkbook::~CExcelWorkbook() {
  // Sheet objects held by callers can outlive the workbook, and a null back pointer makes Data
  // report that.
  for (CExcelSheetBase* sheet : m_sheetBases) sheet->m_book = nullptr;
}

// An absolute path keeps pointing to the same file when the current directory changes. The
// normalising works on the text alone, so "a/../b" becomes "b" without a look at the disk. If the
// path cannot be made absolute, it is returned as given.
std::string AbsoluteWorkbookPath(const std::string& path) {
  std::error_code failed;
  std::filesystem::path absolute = std::filesystem::absolute(path, failed);
  return failed ? path : absolute.lexically_normal().string();
}

bool CExcelWorkbook::LoadFile(const std::string& path, std::string& error) {
  // This also sets m_converted, which later decides whether Save may write to the path.
  if (!OpenWorkbookFile(path, m_package, m_converted, error)) return false;
  m_path = AbsoluteWorkbookPath(path);
  m_name = FileNameOf(path);
  m_saved = true;
  if (FAILED(BuildObjects())) {
    error = "out of memory";
    return false;
  }
  return true;
}

bool CExcelWorkbook::LoadNew(const std::string& windowName) {
  NewXlsxPackage(m_package);
  // An empty path marks a workbook without a file: Save refuses it, and get_FullName falls back on
  // the name.
  m_path.clear();
  m_name = windowName;
  m_saved = true;
  return SUCCEEDED(BuildObjects());
}

HRESULT CExcelWorkbook::BuildObjects() {
  // The permission object survives a rebuild, while the parts and property collections are made
  // anew from the package.
  HRESULT hr = m_permission ? S_OK : KtwCreateObject(m_permission);
  if (SUCCEEDED(hr)) hr = KtwCreateObject(m_parts);
  if (SUCCEEDED(hr)) hr = KtwCreateObject(m_builtin);
  if (SUCCEEDED(hr)) hr = KtwCreateObject(m_custom);
  if (FAILED(hr)) return hr;
  m_parts->Load(m_package.customParts);
  // Attached after Load, so filling the parts from the package cannot mark the workbook as
  // changed.
  m_parts->m_onChange = [this]() { m_saved = false; };
  if (FAILED(hr = m_builtin->Load(m_package.builtinProperties))) return hr;
  if (FAILED(hr = m_custom->Load(m_package.customProperties))) return hr;
  // Must come before the lists are cleared: m_sheets may hold the last references, and the plain
  // pointers in m_sheetBases would then lead to destroyed objects.
  for (CExcelSheetBase* sheet : m_sheetBases) sheet->m_book = nullptr;
  m_sheets.clear();
  m_sheetBases.clear();
  for (size_t i = 0; i < m_package.sheets.size(); ++i) {
    CExcelSheetBase* base = nullptr;
    IDispatchPtr object;
    switch (m_package.sheets[i].kind) {
      case EXlsxSheetKind::kWorksheet: {
        ATL::CComPtr<CExcelWorksheet> sheet;
        if (FAILED(hr = KtwCreateObject(sheet))) return hr;
        base = sheet.p;
        // The first cast chooses the interface through which IDispatch is reached. The smart
        // pointer adds a reference, which keeps the sheet, and with it the plain pointer in base,
        // valid once the local goes out of scope.
        object = static_cast<IDispatch*>(static_cast<_Worksheet*>(sheet.p));
        break;
      }
      case EXlsxSheetKind::kChart: {
        ATL::CComPtr<CExcelChartSheet> sheet;
        if (FAILED(hr = KtwCreateObject(sheet))) return hr;
        base = sheet.p;
        object = static_cast<IDispatch*>(static_cast<_Chart*>(sheet.p));
        break;
      }
      case EXlsxSheetKind::kDialog: {
        ATL::CComPtr<CExcelDialogSheet> sheet;
        if (FAILED(hr = KtwCreateObject(sheet))) return hr;
        base = sheet.p;
        object = static_cast<IDispatch*>(static_cast<_DialogSheet*>(sheet.p));
        break;
      }
    }
    base->m_book = this;
    base->m_index = i;
    m_sheetBases.push_back(base);
    m_sheets.push_back(object);
  }
  return S_OK;
}

STDMETHODIMP CExcelWorkbook::get_Name(BSTR* RHS) {
  return KtwReturnText(m_name, RHS);
}

STDMETHODIMP CExcelWorkbook::get_FullName(LCID, BSTR* RHS) {
  return KtwReturnText(m_path.empty() ? m_name : m_path, RHS);
}

STDMETHODIMP CExcelWorkbook::get_Path(LCID, BSTR* RHS) {
  return KtwReturnText(FolderOf(m_path), RHS);
}

STDMETHODIMP CExcelWorkbook::get_Saved(LCID, VARIANT_BOOL* RHS) {
  if (!RHS) return E_POINTER;
  *RHS = m_saved ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP CExcelWorkbook::put_Saved(LCID, VARIANT_BOOL RHS) {
  m_saved = RHS != VARIANT_FALSE;
  return S_OK;
}

bool CExcelWorkbook::WriteTo(const std::string& path, std::string& error) {
  // The package is brought up to date first, since the live parts and shapes may be newer than its
  // records.
  m_package.customParts = m_parts->Snapshot();
  for (size_t i = 0; i < m_sheetBases.size() && i < m_package.sheets.size(); ++i)
    m_sheetBases[i]->StoreInto(m_package.sheets[i]);
  // On failure the path, name and saved flag stay as they were, so the workbook still belongs to
  // its former file.
  if (!SaveXlsxPackage(path, m_package, error)) return false;
  // The file at this path is now an .xlsx package, so a plain Save is possible from here on.
  m_converted = false;
  m_path = AbsoluteWorkbookPath(path);
  m_name = FileNameOf(path);
  m_saved = true;
  return true;
}

STDMETHODIMP CExcelWorkbook::Save(LCID) {
  // A true result means the save was cancelled. That is reported as S_OK, so success alone does
  // not prove that a file was written. The event comes before the path checks and fires for a
  // workbook without a file too.
  if (m_app && m_app->FireBeforeSave(this, false)) return S_OK;
  if (m_path.empty()) {
    m_lastError = "the workbook has no file yet; use SaveAs";
    return E_FAIL;
  }
  // Writing the package over a file of another format would leave its name on bytes of another
  // kind; the file stays as it is.
  if (m_converted) {
    m_lastError = "'" + m_name +
                  "' was opened through a copy converted to .xlsx, and this stand-in writes only " +
                  ".xlsx workbooks; use SaveAs to an .xlsx file";
    return E_FAIL;
  }
  return WriteTo(m_path, m_lastError) ? S_OK : E_FAIL;
}

STDMETHODIMP CExcelWorkbook::SaveAs(VARIANT Filename, LCID) {
  VARIANT name;
  VariantInit(&name);
  // Converts into a variant of its own, leaving the caller's argument unchanged; it must be
  // cleared once the path has been copied out of it.
  if (FAILED(VariantChangeType(&name, &Filename, 0, VT_BSTR))) return DISP_E_TYPEMISMATCH;
  std::string path = KtwNativePath(std::u16string_view(name.bstrVal, SysStringLen(name.bstrVal)));
  VariantClear(&name);
  // Refused before the event is fired, so handlers hear only of saves that have a target.
  if (path.empty()) return E_INVALIDARG;
  if (m_app && m_app->FireBeforeSave(this, true)) return S_OK;
  return WriteTo(path, m_lastError) ? S_OK : E_FAIL;
}

HRESULT CExcelWorkbook::SheetsCollection(bool worksheetsOnly, Sheets** RHS) {
  if (!RHS) return E_POINTER;
  *RHS = nullptr;
  ATL::CComPtr<CExcelSheets> sheets;
  HRESULT hr = KtwCreateObject(sheets);
  if (FAILED(hr)) return hr;
  sheets->m_book = this;
  sheets->m_worksheetsOnly = worksheetsOnly;
  return KtwReturnInterface<Sheets>(sheets.p, RHS);
}

STDMETHODIMP CExcelWorkbook::get_Sheets(Sheets** RHS) {
  return SheetsCollection(false, RHS);
}

STDMETHODIMP CExcelWorkbook::get_Worksheets(Sheets** RHS) {
  return SheetsCollection(true, RHS);
}

STDMETHODIMP CExcelWorkbook::get_ActiveSheet(IDispatch** RHS) {
  if (!RHS) return E_POINTER;
  *RHS = nullptr;
  // A negative index turns into a huge unsigned value, so the one test below covers both ends.
  // With no active sheet the result is S_OK and a null pointer.
  size_t at = static_cast<size_t>(m_package.activeSheet);
  if (at >= m_sheets.size()) return S_OK;
  return KtwReturnInterface<IDispatch>(m_sheets[at].GetInterfacePtr(), RHS);
}

STDMETHODIMP CExcelWorkbook::get_CustomXMLParts(_CustomXMLParts** RHS) {
  return KtwReturnInterface<_CustomXMLParts>(m_parts.p, RHS);
}

STDMETHODIMP CExcelWorkbook::get_BuiltinDocumentProperties(IDispatch** RHS) {
  return KtwReturnInterface<IDispatch>(static_cast<IDispatch*>(m_builtin.p), RHS);
}

STDMETHODIMP CExcelWorkbook::get_CustomDocumentProperties(IDispatch** RHS) {
  return KtwReturnInterface<IDispatch>(static_cast<IDispatch*>(m_custom.p), RHS);
}

STDMETHODIMP CExcelWorkbook::get_Permission(Permission** RHS) {
  return KtwReturnInterface<Permission>(m_permission.p, RHS);
}

STDMETHODIMP CExcelWorkbook::get_ActiveChart(IDispatch** RHS) {
  if (!RHS) return E_POINTER;
  *RHS = nullptr;
  // An activated chart object takes precedence over a chart sheet. If there is neither, the result
  // is S_OK with null.
  if (m_activeChart) return KtwReturnInterface<IDispatch>(m_activeChart.GetInterfacePtr(), RHS);
  size_t at = static_cast<size_t>(m_package.activeSheet);
  if (at < m_sheets.size() && m_package.sheets[at].kind == EXlsxSheetKind::kChart)
    return KtwReturnInterface<IDispatch>(m_sheets[at].GetInterfacePtr(), RHS);
  return S_OK;
}

STDMETHODIMP CExcelWorkbook::Activate(LCID) {
  if (!m_app) return CO_E_OBJNOTCONNECTED;
  m_app->ActivateWorkbook(this);
  return S_OK;
}

// Handlers of the deactivate event still see the old sheet as the active one, and handlers of the
// activate event see the new one, because the index changes between the two. Activating the
// current sheet fires nothing, and switching does not mark the workbook as changed.
HRESULT CExcelWorkbook::ActivateSheet(size_t index) {
  if (index >= m_sheets.size()) return DISP_E_BADINDEX;
  size_t old = static_cast<size_t>(m_package.activeSheet);
  if (old == index) return S_OK;
  auto fire = [this](DISPID dispid, IDispatch* sheet) {
    VARIANT arg;
    arg.vt = VT_DISPATCH;
    // The variant only borrows the pointer and is not cleared, so the reference stays with the
    // caller of this lambda.
    arg.pdispVal = sheet;
    DISPPARAMS params = {&arg, nullptr, 1, 0};
    FireEvent(dispid, &params);
  };
  // A reference of its own keeps the sheet alive while handlers run.
  IDispatchPtr previous = old < m_sheets.size() ? m_sheets[old] : IDispatchPtr();
  if (previous) fire(DISPID_WorkbookEvents_SheetDeactivate, previous);
  m_package.activeSheet = static_cast<int>(index);
  IDispatchPtr current = m_sheets[index];
  fire(DISPID_WorkbookEvents_SheetActivate, current);
  return S_OK;
}

// The sheet at index is left out of the comparison; for a sheet not yet added, pass the sheet
// count, which leaves out none. Names differing only in case count as equal.
HRESULT CExcelWorkbook::CheckSheetName(size_t index, const std::string& name) const {
  if (name.empty()) return E_INVALIDARG;
  std::u16string wide = KtwUtf8ToUtf16(name);
  for (size_t i = 0; i < m_package.sheets.size(); ++i)
    if (i != index && KtwEqualNoCase(KtwUtf8ToUtf16(m_package.sheets[i].name), wide)) return E_FAIL;
  return S_OK;
}

void CExcelWorkbook::Reindex() {
  for (size_t i = 0; i < m_sheetBases.size(); ++i) m_sheetBases[i]->m_index = i;
}

// One object can hand out different pointers for its different interfaces, so both sides are
// compared by IUnknown, which COM guarantees to be the same for each object. When nothing matches,
// index is left unchanged.
bool CExcelWorkbook::IndexOf(IDispatch* sheet, size_t& index) const {
  if (!sheet) return false;
  IUnknown* wanted = nullptr;
  if (FAILED(sheet->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&wanted)))) return false;
  bool found = false;
  for (size_t i = 0; i < m_sheets.size() && !found; ++i) {
    IUnknown* mine = nullptr;
    if (SUCCEEDED(m_sheets[i]->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&mine)))) {
      if (mine == wanted) {
        index = i;
        found = true;
      }
      mine->Release();
    }
  }
  wanted->Release();
  return found;
}

HRESULT CExcelWorkbook::AddWorksheet(size_t at, IDispatch** RHS) {
  if (!RHS) return E_POINTER;
  *RHS = nullptr;
  if (at > m_sheets.size()) return DISP_E_BADINDEX;
  CXlsxSheet data;
  // Takes the first free number: with "Sheet1" and "Sheet3" present, the new sheet is "Sheet2".
  for (int n = 1; data.name.empty(); ++n) {
    std::string name = "Sheet" + std::to_string(n);
    if (SUCCEEDED(CheckSheetName(m_package.sheets.size(), name))) data.name = name;
  }
  ATL::CComPtr<CExcelWorksheet> sheet;
  HRESULT hr = KtwCreateObject(sheet);
  if (FAILED(hr)) return hr;
  sheet->m_book = this;
  // All three lists get the new entry at the same position, and Reindex then corrects the indexes
  // of the sheets that moved.
  m_package.sheets.insert(m_package.sheets.begin() + static_cast<long>(at), data);
  m_sheetBases.insert(m_sheetBases.begin() + static_cast<long>(at), sheet.p);
  IDispatchPtr object(static_cast<IDispatch*>(static_cast<_Worksheet*>(sheet.p)));
  m_sheets.insert(m_sheets.begin() + static_cast<long>(at), object);
  Reindex();
  // Keeps the index on the same sheet: inserting at 1 while 2 is active makes it 3. Without this,
  // inserting right at the active position would make ActivateSheet believe the new sheet was
  // already active, and no events would fire.
  if (m_package.activeSheet >= static_cast<int>(at)) ++m_package.activeSheet;
  m_saved = false;
  // Comes after the lists are consistent again, because its event handlers may call back into the
  // workbook.
  ActivateSheet(at);
  return KtwReturnInterface<IDispatch>(object.GetInterfacePtr(), RHS);
}

HRESULT CExcelWorkbook::DeleteSheet(size_t index) {
  if (index >= m_sheets.size()) return DISP_E_BADINDEX;
  size_t visible = 0;
  for (size_t i = 0; i < m_package.sheets.size(); ++i)
    if (i != index && m_package.sheets[i].visibility == xlSheetVisible) ++visible;
  if (visible == 0) return E_FAIL;  // a workbook keeps one visible sheet
  // Delete on the sheet itself leads here, so this reference keeps that object alive until the
  // function ends, even when the list held the last one.
  IDispatchPtr gone = m_sheets[index];
  // Callers still holding the sheet get CO_E_OBJNOTCONNECTED from now on.
  m_sheetBases[index]->m_book = nullptr;
  m_sheetBases.erase(m_sheetBases.begin() + static_cast<long>(index));
  m_sheets.erase(m_sheets.begin() + static_cast<long>(index));
  m_package.sheets.erase(m_package.sheets.begin() + static_cast<long>(index));
  Reindex();
  m_saved = false;
  int active = m_package.activeSheet;
  // With sheet 3 active, deleting sheet 1 moves it to 2. Deleting a sheet behind the active one
  // changes nothing here.
  if (active > static_cast<int>(index)) {
    m_package.activeSheet = active - 1;
  } else if (active == static_cast<int>(index)) {
    // The next visible sheet (or the one before) takes over.
    size_t next = std::min(index, m_sheets.size() - 1);
    while (next < m_sheets.size() && m_package.sheets[next].visibility != xlSheetVisible) ++next;
    // Nothing visible was found to the right, so the search starts again from the first sheet and
    // takes the leftmost visible one. The count made above guarantees that there is one.
    if (next >= m_sheets.size()) next = 0;
    while (next < m_sheets.size() && m_package.sheets[next].visibility != xlSheetVisible) ++next;
    m_package.activeSheet = static_cast<int>(next);
    VARIANT arg;
    arg.vt = VT_DISPATCH;
    // Only the activate event is fired; no deactivate event is sent for the deleted sheet.
    arg.pdispVal = m_sheets[next];
    DISPPARAMS params = {&arg, nullptr, 1, 0};
    FireEvent(DISPID_WorkbookEvents_SheetActivate, &params);
  }
  return S_OK;
}
