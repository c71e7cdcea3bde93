/*
 * Runs the application object that owns the open workbooks, tracks the active one and raises the
 * application events around opening, activating, saving and closing. Opening and adding list the
 * workbook first, then raise its event, then activate it; closing asks the sinks first and
 * activates another workbook before removing this one. The workbooks collection and the workbooks
 * point back to the application without owning it, and FinalRelease clears those pointers because
 * callers may still hold the objects. A file dialog, by contrast, keeps the application alive.
 */
#include "platform/office/excel_application.h"

#include "platform/office/office_com_util.h"
#include "platform/win32/utf16.h"

// ---- workbooks ----

STDMETHODIMP CExcelWorkbooks::get_Count(LONG* RHS) {
  if (!RHS) return E_POINTER;
  *RHS = m_app ? static_cast<LONG>(m_app->WorkbookList().size()) : 0;
  return S_OK;
}

STDMETHODIMP CExcelWorkbooks::get_Item(VARIANT Index, _Workbook** RHS) {
  if (!RHS) return E_POINTER;
  *RHS = nullptr;
  // m_app is null once the application is gone; a collection still held by a caller then fails
  // here, while get_Count answers 0.
  if (!m_app) return CO_E_OBJNOTCONNECTED;
  LONG number = 0;
  std::string name;
  bool isNumber = false;
  if (!KtwReadIndex(Index, &number, &name, &isNumber)) return DISP_E_TYPEMISMATCH;
  const auto& books = m_app->WorkbookList();
  if (isNumber) {
    if (number < 1 || number > static_cast<LONG>(books.size())) return DISP_E_BADINDEX;
    return KtwReturnInterface<_Workbook>(books[static_cast<size_t>(number - 1)].p, RHS);
  }
  for (const auto& book : books)
    if (KtwEqualNoCase(KtwUtf8ToUtf16(book->m_name), KtwUtf8ToUtf16(name)))
      return KtwReturnInterface<_Workbook>(book.p, RHS);
  return DISP_E_BADINDEX;
}

STDMETHODIMP CExcelWorkbooks::Open(BSTR Filename, _Workbook** RHS) {
  if (RHS) *RHS = nullptr;
  if (!m_app) return CO_E_OBJNOTCONNECTED;
  // A null BSTR is a valid empty string, so it is read as empty and refused below like any other
  // empty path.
  std::string path =
      KtwNativePath(std::u16string_view(Filename ? Filename : u"", Filename ? SysStringLen(Filename) : 0));
  if (path.empty()) return E_INVALIDARG;
  std::string error;
  CExcelWorkbook* book = m_app->OpenWorkbook(path, &error);
  if (!book) return E_FAIL;
  // The caller may decline the result: the workbook stays open, as the application's list owns it.
  return RHS ? KtwReturnInterface<_Workbook>(book, RHS) : S_OK;
}

STDMETHODIMP CExcelWorkbooks::Add(VARIANT, LCID, _Workbook** RHS) {
  if (RHS) *RHS = nullptr;
  if (!m_app) return CO_E_OBJNOTCONNECTED;
  CExcelWorkbook* book = m_app->AddWorkbook();
  if (!book) return E_OUTOFMEMORY;
  return RHS ? KtwReturnInterface<_Workbook>(book, RHS) : S_OK;
}

// ---- protected view and file dialog ----

STDMETHODIMP CExcelProtectedViewWindows::get_Count(LONG* RHS) {
  if (!RHS) return E_POINTER;
  *RHS = m_count;
  return S_OK;
}

STDMETHODIMP CExcelFileDialog::get_InitialFileName(BSTR* RHS) {
  return KtwReturnText(m_initialFileName, RHS);
}

STDMETHODIMP CExcelFileDialog::put_InitialFileName(BSTR RHS) {
  m_initialFileName = KtwTextOf(RHS);
  return S_OK;
}

STDMETHODIMP CExcelFileDialog::Show(LONG* RHS) {
  if (!RHS) return E_POINTER;
  // Nothing is displayed. The answer is the application's preset m_fileDialogReply, -1 unless
  // changed, or 0 without an application.
  m_shown = true;
  *RHS = m_app ? m_app->m_fileDialogReply : 0;
  return S_OK;
}

STDMETHODIMP CExcelFileDialog::Execute() {
  // Only the Save As dialog acts here; the other types fail.
  if (!m_app || m_type != msoFileDialogSaveAs) return E_FAIL;
  CExcelWorkbook* book = m_app->ActiveWorkbook();
  if (!book || m_initialFileName.empty()) return E_FAIL;
  std::string path = KtwNativePath(KtwUtf8ToUtf16(m_initialFileName));
  // With the workbook at /data/a.xlsx, the bare name "b" becomes /data/b; slash + 1 keeps the
  // separator. A name that has a separator is left as it is.
  if (KtwLastPathSeparator(path) == std::string::npos) {
    size_t slash = KtwLastPathSeparator(book->m_path);
    if (slash != std::string::npos) path = book->m_path.substr(0, slash + 1) + path;
  }
  // The length test comes first because size() - 5 would wrap around for a shorter path. "/data/b"
  // becomes "/data/b.xlsx".
  if (path.size() < 5 || path.compare(path.size() - 5, 5, ".xlsx") != 0) path += ".xlsx";
  // A cancel by a sink counts as success, although nothing is written.
  if (m_app->FireBeforeSave(book, true)) return S_OK;
  return book->WriteTo(path, book->m_lastError) ? S_OK : E_FAIL;
}

// ---- application ----

HRESULT CExcelApplication::Create(ATL::CComPtr<CExcelApplication>& out) {
  return KtwCreateObject(out);
}

HRESULT CExcelApplication::FinalConstruct() {
  HRESULT hr = KtwCreateObject(m_workbooks);
  if (SUCCEEDED(hr)) hr = KtwCreateObject(m_commandBars);
  if (SUCCEEDED(hr)) hr = KtwCreateObject(m_protectedViews);
  if (FAILED(hr)) return hr;
  // A plain pointer, because the application owns the collection: a counted one would form a cycle
  // and neither would be freed.
  m_workbooks->m_app = this;
  // The callbacks capture this without a reference, for the same reason. With no active workbook
  // there is nothing unsaved, so the first answers true, while the save fails.
  m_commandBars->m_activeWorkbookSaved = [this]() { return !m_active || m_active->m_saved; };
  m_commandBars->m_saveActiveWorkbook = [this]() { return m_active ? m_active->Save(0) : E_FAIL; };
  return S_OK;
}

// Cuts every link back to this object before it goes away.
void CExcelApplication::FinalRelease() {
  // The command bars may outlive the application in a caller's hands.
  if (m_commandBars) {
    m_commandBars->m_activeWorkbookSaved = nullptr;
    m_commandBars->m_saveActiveWorkbook = nullptr;
  }
  if (m_workbooks) m_workbooks->m_app = nullptr;
  if (m_window) {
    m_window->m_application = nullptr;
    m_window->m_selection = nullptr;
  }
  // Callers may hold workbooks longer than the list does, so each loses its back pointer before
  // the list lets go of it.
  for (auto& book : m_books) book->m_app = nullptr;
  m_books.clear();
  m_active = nullptr;
}

STDMETHODIMP CExcelApplication::get_Version(LCID, BSTR* RHS) {
  return KtwReturnText(m_version, RHS);
}

STDMETHODIMP CExcelApplication::get_Workbooks(Workbooks** RHS) {
  return KtwReturnInterface<Workbooks>(m_workbooks.p, RHS);
}

STDMETHODIMP CExcelApplication::get_ActiveWorkbook(_Workbook** RHS) {
  return KtwReturnInterface<_Workbook>(m_active, RHS);
}

STDMETHODIMP CExcelApplication::get_ActiveSheet(IDispatch** RHS) {
  if (!RHS) return E_POINTER;
  *RHS = nullptr;
  // No active workbook is not an error: the caller gets S_OK and null.
  return m_active ? m_active->get_ActiveSheet(RHS) : S_OK;
}

STDMETHODIMP CExcelApplication::get_CommandBars(_CommandBars** RHS) {
  return KtwReturnInterface<_CommandBars>(m_commandBars.p, RHS);
}

STDMETHODIMP CExcelApplication::get_FileDialog(LONG fileDialogType, FileDialog** RHS) {
  if (!RHS) return E_POINTER;
  *RHS = nullptr;
  if (fileDialogType < msoFileDialogOpen || fileDialogType > msoFileDialogFolderPicker) return E_INVALIDARG;
  // Each call makes a new dialog, so a caller must keep the one it set InitialFileName on and call
  // Show and Execute on that same object.
  ATL::CComPtr<CExcelFileDialog> dialog;
  HRESULT hr = KtwCreateObject(dialog);
  if (FAILED(hr)) return hr;
  dialog->m_app = this;
  dialog->m_type = fileDialogType;
  return KtwReturnInterface<FileDialog>(dialog.p, RHS);
}

STDMETHODIMP CExcelApplication::get_ProtectedViewWindows(ProtectedViewWindows** RHS) {
  return KtwReturnInterface<ProtectedViewWindows>(m_protectedViews.p, RHS);
}

STDMETHODIMP CExcelApplication::get_ActiveProtectedViewWindow(IDispatch** RHS) {
  if (!RHS) return E_POINTER;
  *RHS = nullptr;
  // The host has no windows: while protected view is on, the collection stands for its window.
  if (m_protectedViews->m_count > 0)
    return KtwReturnInterface<IDispatch>(static_cast<IDispatch*>(m_protectedViews.p), RHS);
  return S_OK;
}

STDMETHODIMP CExcelApplication::get_Name(BSTR* RHS) {
  return KtwReturnText(std::string_view("Microsoft Excel"), RHS);
}

STDMETHODIMP CExcelApplication::get_ActiveWindow(IDispatch** RHS) {
  if (!RHS) return E_POINTER;
  *RHS = nullptr;
  if (!m_active) return S_OK;
  // The window is made on first request and then reused, whichever workbook is active.
  if (!m_window) {
    HRESULT hr = KtwCreateObject(m_window);
    if (FAILED(hr)) return hr;
    m_window->m_application = static_cast<_Application*>(this);
  }
  return KtwReturnInterface<IDispatch>(static_cast<IDispatch*>(m_window.p), RHS);
}

STDMETHODIMP CExcelApplication::get_Selection(LCID, IDispatch** RHS) {
  if (!RHS) return E_POINTER;
  *RHS = nullptr;
  // No window yet means nothing has been selected, so the answer is null with S_OK.
  if (!m_active || !m_window) return S_OK;
  return KtwReturnInterface<IDispatch>(m_window->m_selection.GetInterfacePtr(), RHS);
}

// All addresses are parsed before the selection is touched, so one unreadable address leaves the
// old selection in place.
bool CExcelApplication::SelectCells(const std::vector<std::string>& addresses,
                                    const std::vector<long>& hiddenRows) {
  std::vector<CCellBlock> blocks;
  for (const std::string& address : addresses) {
    CCellBlock block;
    if (!ParseCellBlock(address, block)) return false;
    blocks.push_back(block);
  }
  IDispatch* range = nullptr;
  if (FAILED(CExcelRange::Create(blocks, hiddenRows, &range))) return false;
  SelectObject(range);
  // Gives back the reference from Create; the window holds its own.
  range->Release();
  return true;
}

void CExcelApplication::SelectObject(IDispatch* selection) {
  IDispatch* window = nullptr;
  // Called to have m_window created. The reference it returns can go at once, as m_window keeps
  // the window alive. Without an active workbook there is no window and the selection is dropped.
  if (FAILED(get_ActiveWindow(&window)) || !window) return;
  window->Release();
  m_window->m_selection = selection;
}

CExcelWorkbook* CExcelApplication::OpenWorkbook(const std::string& path, std::string* error) {
  // Workbooks are compared by absolute path, so opening a file twice activates the first workbook
  // and raises no second WorkbookOpen.
  const std::string absolute = AbsoluteWorkbookPath(path);
  for (auto& book : m_books) {
    if (book->m_path == absolute) {
      ActivateWorkbook(book);
      return book;
    }
  }
  ATL::CComPtr<CExcelWorkbook> book;
  std::string why;
  if (FAILED(KtwCreateObject(book))) why = "out of memory";
  if (book && !book->LoadFile(path, why)) book.Release();
  if (!book) {
    if (error) *error = why;
    return nullptr;
  }
  // Linked and listed before the event, so a sink can already find the workbook in Workbooks.
  // ActiveWorkbook is still the previous one during WorkbookOpen.
  book->m_app = this;
  m_books.push_back(book);
  VARIANT arg;
  arg.vt = VT_DISPATCH;
  arg.pdispVal = static_cast<_Workbook*>(book.p);
  FireAppEvent(DISPID_AppEvents_WorkbookOpen, {arg});
  ActivateWorkbook(book);
  // The pointer is borrowed: the reference belongs to m_books, and a caller that keeps it needs
  // its own.
  return book;
}

CExcelWorkbook* CExcelApplication::AddWorkbook() {
  ATL::CComPtr<CExcelWorkbook> book;
  // The counter never goes back, so closing Book1 and adding another gives Book2.
  if (FAILED(KtwCreateObject(book)) || !book->LoadNew("Book" + std::to_string(++m_newBooks))) return nullptr;
  book->m_app = this;
  m_books.push_back(book);
  VARIANT arg;
  arg.vt = VT_DISPATCH;
  arg.pdispVal = static_cast<_Workbook*>(book.p);
  FireAppEvent(DISPID_AppEvents_NewWorkbook, {arg});
  ActivateWorkbook(book);
  return book;
}

void CExcelApplication::ActivateWorkbook(CExcelWorkbook* book) {
  if (book == m_active) return;
  // Kept alive while sinks run, whatever they release.
  ATL::CComPtr<CExcelWorkbook> previous = m_active;
  ATL::CComPtr<CExcelWorkbook> next = book;
  if (previous) {
    VARIANT arg;
    arg.vt = VT_DISPATCH;
    arg.pdispVal = static_cast<_Workbook*>(previous.p);
    FireAppEvent(DISPID_AppEvents_WorkbookDeactivate, {arg});
  }
  // Switched between the two events: sinks of Deactivate still see the old workbook as active,
  // sinks of Activate the new one. A null book raises only Deactivate.
  m_active = book;
  if (next) {
    VARIANT arg;
    arg.vt = VT_DISPATCH;
    arg.pdispVal = static_cast<_Workbook*>(next.p);
    FireAppEvent(DISPID_AppEvents_WorkbookActivate, {arg});
  }
}

bool CExcelApplication::CloseWorkbook(CExcelWorkbook* book) {
  // Keeps the workbook alive through the sinks and through its removal from m_books, which may
  // drop the last other reference.
  ATL::CComPtr<CExcelWorkbook> keep = book;
  VARIANT_BOOL cancel = VARIANT_FALSE;
  VARIANT args[2];
  args[0].vt = VT_DISPATCH;
  args[0].pdispVal = static_cast<_Workbook*>(book);
  args[1].vt = VT_BOOL | VT_BYREF;
  // Sinks write their answer through this pointer into the local flag, which is read once
  // FireAppEvent returns.
  args[1].pboolVal = &cancel;
  FireAppEvent(DISPID_AppEvents_WorkbookBeforeClose, {args[0], args[1]});
  if (cancel != VARIANT_FALSE) return false;
  if (m_active == book) {
    // The loop runs to the end, so the last other workbook in the list wins: of A, B and C,
    // closing A or B activates C, and closing C activates B. With no other workbook, next stays
    // null and none is active.
    CExcelWorkbook* next = nullptr;
    for (auto& other : m_books)
      if (other.p != book) next = other.p;
    ActivateWorkbook(next);
  }
  // Searched for only now, since sinks may have opened or closed workbooks during the events and
  // so moved the entries.
  for (auto it = m_books.begin(); it != m_books.end(); ++it) {
    if (it->p == book) {
      m_books.erase(it);
      break;
    }
  }
  book->m_app = nullptr;
  return true;
}

void CExcelApplication::FireAppEvent(DISPID dispid, std::vector<VARIANT> args) {
  // DISPPARAMS holds arguments last to first: for WorkbookBeforeSave, given as workbook, saveAsUI,
  // cancel, rgvarg[0] is cancel and rgvarg[2] the workbook.
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPPARAMS params = {reversed.empty() ? nullptr : reversed.data(), nullptr,
                       static_cast<UINT>(reversed.size()), 0};
  FireEvent(dispid, &params);
}

// Must be called before anything is written, as Execute does. The flag starts as false, so with no
// sink the save goes ahead.
bool CExcelApplication::FireBeforeSave(CExcelWorkbook* book, bool saveAsUI) {
  VARIANT_BOOL cancel = VARIANT_FALSE;
  VARIANT args[3];
  args[0].vt = VT_DISPATCH;
  args[0].pdispVal = static_cast<_Workbook*>(book);
  args[1].vt = VT_BOOL;
  args[1].boolVal = saveAsUI ? VARIANT_TRUE : VARIANT_FALSE;
  args[2].vt = VT_BOOL | VT_BYREF;
  args[2].pboolVal = &cancel;
  FireAppEvent(DISPID_AppEvents_WorkbookBeforeSave, {args[0], args[1], args[2]});
  return cancel != VARIANT_FALSE;
}
