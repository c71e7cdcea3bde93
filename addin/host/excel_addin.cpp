#include "addin/host/excel_addin.h"

#include <new>

#include "addin/excel/conversion_checks.h"
#include "addin/excel/document_properties_reader.h"
#include "addin/excel/workbook_queries.h"
#include "addin/ribbon/ribbon_definition.h"
#include "platform/com/bstr.h"
#include "platform/com/com_error.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/handle.h"
#include "platform/win32/headless_windows.h"
#include "services/convert/addin_localization.h"
#include "platform/win32/synchronization.h"

namespace {

// While this event exists (the maker's SDK drives Excel), the add-in stays inactive.
const WCHAR kInactiveEventName[] = u"Varne_CreatorSDKExcel_Event";

void RaiseOnFailure(HRESULT hr) {
  if (FAILED(hr)) _com_issue_error(hr);
}

}  // namespace

CExcelAddin::CExcelAddin() = default;

CExcelAddin::~CExcelAddin() = default;

void CExcelAddin::FinalRelease() {
  // A source must not keep calling into an object that is gone, whether or not Excel
  // disconnected it first.
  try {
    UnadviseAllSinks();
  } catch (...) {
  }
}

// ---- IDispatch ----

STDMETHODIMP CExcelAddin::GetTypeInfoCount(UINT* pctinfo) {
  if (!pctinfo) return E_POINTER;
  *pctinfo = 0;
  return S_OK;
}

STDMETHODIMP CExcelAddin::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
  if (!ppTInfo) return E_POINTER;
  *ppTInfo = nullptr;
  return DISP_E_BADINDEX;
}

STDMETHODIMP CExcelAddin::GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID,
                                        DISPID* rgDispId) {
  return ATL::KtwDispatchGetIDsOfNames(_GetDispatchMap(), riid, rgszNames, cNames, rgDispId);
}

STDMETHODIMP CExcelAddin::Invoke(DISPID dispIdMember, REFIID riid, LCID, WORD wFlags, DISPPARAMS* pDispParams,
                                 VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) {
  PumpApartmentCalls();
  return ATL::KtwDispatchInvoke(_GetDispatchMap(), this, dispIdMember, riid, wFlags, pDispParams, pVarResult,
                                pExcepInfo, puArgErr);
}

// ---- ribbon callbacks ----
// The callbacks whose commands are not part of the module yet answer E_NOTIMPL.

STDMETHODIMP CExcelAddin::OnClickVarneCreate(IDispatch* pIDispControl) {
  PumpApartmentCalls();
  try {
    if (!pIDispControl) return S_OK;
    IRibbonControl* queried = nullptr;
    HRESULT hr = pIDispControl->QueryInterface(KtwUuidOf<IRibbonControl>(), reinterpret_cast<void**>(&queried));
    if (hr == E_NOINTERFACE) return S_OK;
    RaiseOnFailure(hr);
    IRibbonControlPtr control(queried, false);
    ICommonInterface* base = nullptr;
    if (FAILED(GetCommenInterfaceImp(&base)) || !base) return S_OK;
    _bstr_t id = control->GetId();
    const WCHAR* text = static_cast<const WCHAR*>(id);
    base->RunCreateCommand(text ? std::u16string(text, id.length()) : std::u16string());
  } catch (const _com_error& error) {
    return error.Error();
  }
  return S_OK;
}

STDMETHODIMP CExcelAddin::GetImage(BSTR, IPictureDisp** ppdispImage) {
  if (ppdispImage) *ppdispImage = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP CExcelAddin::OnLoadCustomUI(IDispatch* RibbonXml) {
  PumpApartmentCalls();
  try {
    IRibbonUIPtr ribbon;
    if (RibbonXml) {
      IRibbonUI* queried = nullptr;
      HRESULT hr = RibbonXml->QueryInterface(KtwUuidOf<IRibbonUI>(), reinterpret_cast<void**>(&queried));
      if (FAILED(hr) && hr != E_NOINTERFACE) _com_issue_error(hr);
      if (SUCCEEDED(hr)) ribbon.Attach(queried);
    }
    m_spRibbonUI = ribbon;
  } catch (const _com_error& error) {
    return error.Error();
  }
  return S_OK;
}

STDMETHODIMP CExcelAddin::OnVarneSettingGetState(IDispatch*, VARIANT_BOOL*) {
  return E_NOTIMPL;
}

STDMETHODIMP CExcelAddin::OnClickVarneSetting(IDispatch*, VARIANT_BOOL) {
  return E_NOTIMPL;
}

STDMETHODIMP CExcelAddin::OnClickVarneWebsit(IDispatch*) {
  return E_NOTIMPL;
}

STDMETHODIMP CExcelAddin::OnClickHomePage(IDispatch*) {
  return E_NOTIMPL;
}

STDMETHODIMP CExcelAddin::OnClickRemoveOPDF(IDispatch*) {
  return E_NOTIMPL;
}

STDMETHODIMP CExcelAddin::GetCommenInterfaceImp(ICommonInterface** ppImpl) {
  if (!ppImpl) return E_POINTER;
  PumpApartmentCalls();
  *ppImpl = static_cast<ICommonInterface*>(this);
  return S_OK;
}

STDMETHODIMP CExcelAddin::OnClickVarneRedacted(IDispatch*) {
  return E_NOTIMPL;
}

STDMETHODIMP CExcelAddin::OnVarneButtonEnable(IDispatch*, VARIANT_BOOL*) {
  return E_NOTIMPL;
}

STDMETHODIMP CExcelAddin::RedactedMenuContent(IDispatch*, BSTR* pbstrReturnedVal) {
  if (pbstrReturnedVal) *pbstrReturnedVal = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP CExcelAddin::OnVarneCtrlVisible(IDispatch*, VARIANT_BOOL*) {
  return E_NOTIMPL;
}

STDMETHODIMP CExcelAddin::OnClickGalleryItem(IDispatch*, BSTR, int) {
  return E_NOTIMPL;
}

STDMETHODIMP CExcelAddin::OnClickVarneSignIn(IDispatch*) {
  return E_NOTIMPL;
}

STDMETHODIMP CExcelAddin::ChangeUserImage(IDispatch*, IPictureDisp** ppdispImage) {
  if (ppdispImage) *ppdispImage = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP CExcelAddin::GetUserName(IDispatch*, BSTR* pbstrReturnedVal) {
  if (pbstrReturnedVal) *pbstrReturnedVal = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP CExcelAddin::OnClickVarnePDFToWord(IDispatch*) {
  return E_NOTIMPL;
}

STDMETHODIMP CExcelAddin::OnClickVarneTranslate(IDispatch*) {
  return E_NOTIMPL;
}

STDMETHODIMP CExcelAddin::OnClickRMSProtect(IDispatch*) {
  return E_NOTIMPL;
}

// ---- _IDTExtensibility2 ----

STDMETHODIMP CExcelAddin::OnConnection(IDispatch* Application, ext_ConnectMode, IDispatch*, SAFEARRAY**) {
  OutputDebugStringA("CExcelAddin::OnConnection");
  try {
    m_spApp = nullptr;
    if (Application) {
      _Application* app = nullptr;
      HRESULT hr = Application->QueryInterface(KtwUuidOf<_Application>(), reinterpret_cast<void**>(&app));
      if (FAILED(hr) && hr != E_NOINTERFACE) _com_issue_error(hr);
      if (SUCCEEDED(hr)) m_spApp.Attach(app);
    }

    HANDLE inactive = OpenEventW(EVENT_ALL_ACCESS, FALSE, kInactiveEventName);
    if (inactive) {
      CloseHandle(inactive);
      return S_OK;
    }

    if (connect() != 0) return E_NOTIMPL;

    RaiseOnFailure(CAppEventsSink::DispEventAdvise(m_spApp));

    m_spCommandBars = m_spApp->GetCommandBars();
    if (m_spCommandBars && !SinkAdvised(static_cast<CCommandBarsEventsSink&>(*this)))
      RaiseOnFailure(CCommandBarsEventsSink::DispEventAdvise(m_spCommandBars));

    _WorkbookPtr book = m_spApp->GetActiveWorkbook();
    if (book) {
      AdviseWorkbookSink(book);
      LoadDocMarks(book->GetCustomXMLParts());
      BuildSheetIdMap(book);
      RefreshSheetShapes();
    }
  } catch (const _com_error& error) {
    return error.Error();
  }
  return S_OK;
}

STDMETHODIMP CExcelAddin::OnDisconnection(ext_DisconnectMode, SAFEARRAY**) {
  PumpApartmentCalls();
  try {
    UnadviseAllSinks();
    return disconnect();
  } catch (...) {
    return S_OK;
  }
}

STDMETHODIMP CExcelAddin::OnAddInsUpdate(SAFEARRAY**) {
  PumpApartmentCalls();
  return E_NOTIMPL;
}

STDMETHODIMP CExcelAddin::OnStartupComplete(SAFEARRAY**) {
  PumpApartmentCalls();
  return E_NOTIMPL;
}

STDMETHODIMP CExcelAddin::OnBeginShutdown(SAFEARRAY**) {
  PumpApartmentCalls();
  return E_NOTIMPL;
}

// ---- IRibbonExtensibility ----

STDMETHODIMP CExcelAddin::GetCustomUI(BSTR, BSTR* RibbonXml) {
  PumpApartmentCalls();
  if (!RibbonXml) return E_POINTER;
  *RibbonXml = nullptr;
  // Every Excel window gets the same ribbon, whatever it asks for. Running out of memory is
  // answered as a COM failure: an exception must not leave through the host's call.
  try {
    std::u16string xml = BuildRibbonXml(g_nVbaVersion, ReadRibbonConditions());
    *RibbonXml = SysAllocStringLen(xml.c_str(), static_cast<UINT>(xml.size()));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return *RibbonXml ? S_OK : E_OUTOFMEMORY;
}

// ---- sinks ----

void CExcelAddin::AdviseWorkbookSink(IDispatch* workbook) {
  RaiseOnFailure(CWorkbookEventsSink::DispEventAdvise(workbook));
  m_spSinkWorkbook = workbook;
}

void CExcelAddin::UnadviseWorkbookSink(IDispatch* workbook) {
  CWorkbookEventsSink::DispEventUnadvise(workbook);
  m_spSinkWorkbook = nullptr;
}

void CExcelAddin::UnadviseAllSinks() {
  if (SinkAdvised(static_cast<CAppEventsSink&>(*this))) {
    CAppEventsSink::DispEventUnadvise(m_spApp);
  }
  if (m_spCommandBars && SinkAdvised(static_cast<CCommandBarsEventsSink&>(*this)))
    CCommandBarsEventsSink::DispEventUnadvise(m_spCommandBars);
  // The workbook keeps sink 2 until it is deactivated; a disconnect in between must take it
  // back, or the workbook would call into an add-in that is gone.
  if (SinkAdvised(static_cast<CWorkbookEventsSink&>(*this))) UnadviseWorkbookSink(m_spSinkWorkbook);
}

void CExcelAddin::InvalidateRibbon() {
  HRESULT hr = m_spRibbonUI->Invalidate();
  if (FAILED(hr)) _com_issue_errorex(hr, m_spRibbonUI, KtwUuidOf<IRibbonUI>());
}

void CExcelAddin::OnWorkbookOpen(IDispatch*) {
  PumpApartmentCalls();
  if (m_spRibbonUI) InvalidateRibbon();
}

void CExcelAddin::OnWorkbookBeforeClose(IDispatch*, VARIANT_BOOL*) {
  OutputDebugStringA("CExcelAddin::OnWorkbookBeforeClose");
}

void CExcelAddin::OnWorkbookBeforeSave(IDispatch*, VARIANT_BOOL, VARIANT_BOOL*) {
  OutputDebugStringA("CExcelAddin::OnWorkbookBeforeSave");
}

void CExcelAddin::OnNewWorkbook(IDispatch*) {
  OutputDebugStringA("CExcelAddin::OnNewWorkbook");
}

void CExcelAddin::SheetSelectionChange(IDispatch*, IDispatch*) {
  OutputDebugStringA("CExcelAddin::SheetSelectionChange");
}

void CExcelAddin::WorkbookActive(IDispatch* Wb) {
  OutputDebugStringA("CExcelAddin::WorkbookActive");
  PumpApartmentCalls();
  if (!m_spRibbonUI) return;
  if (SinkAdvised(static_cast<CCommandBarsEventsSink&>(*this)))
    CCommandBarsEventsSink::DispEventUnadvise(m_spCommandBars);
  if (!m_spApp) _com_issue_error(E_POINTER);
  m_spCommandBars = m_spApp->GetCommandBars();
  if (m_spCommandBars) RaiseOnFailure(CCommandBarsEventsSink::DispEventAdvise(m_spCommandBars));
  if (!SinkAdvised(static_cast<CWorkbookEventsSink&>(*this)) && Wb) AdviseWorkbookSink(Wb);
  RefreshIdentityButtons();
  InvalidateRibbon();
}

void CExcelAddin::WorkbookDeactive(IDispatch* Wb) {
  OutputDebugStringA("CExcelAddin::WorkbookDeactive");
  PumpApartmentCalls();
  if (!m_spRibbonUI) return;
  if (m_spCommandBars && SinkAdvised(static_cast<CCommandBarsEventsSink&>(*this))) {
    if (m_bMarkToolActive != 0 && g_nVbaVersion >= 13) {
      _bstr_t rectangle(u"ShapeRectangle");
      VARIANT_BOOL pressed = m_spCommandBars->GetPressedMsoOrRaise(rectangle);
      if (static_cast<unsigned short>(pressed) > 65534) m_spCommandBars->ExecuteMsoOrRaise(rectangle);
      m_bMarkToolActive = 0;
    }
    CCommandBarsEventsSink::DispEventUnadvise(m_spCommandBars);
  }
  UnadviseWorkbookSink(Wb);
  InvalidateRibbon();
}

void CExcelAddin::OnSheetActivate(IDispatch*) {
  OutputDebugStringA("CExcelAddin::OnSheetActivate");
}

void CExcelAddin::OnSheetDectivate(IDispatch*) {
  OutputDebugStringA("CExcelAddin::OnSheetDectivate");
}

void CExcelAddin::OnCommandBarsUpdate() {
  OutputDebugStringA("CExcelAddin::OnCommandBarsUpdate");
}

// ---- the Excel side of the command base ----

int CExcelAddin::GetVbaVersion() {
  g_nVbaVersion = ExcelQueries::GetVbaVersion(m_spApp);
  return g_nVbaVersion;
}

std::u16string CExcelAddin::GetDocumentFullName() {
  return ExcelQueries::GetDocumentFullName(m_spApp);
}

bool CExcelAddin::SaveDocument(int) {
  return ExcelQueries::SaveDocument(m_spApp);
}

bool CExcelAddin::DocumentNeedsSaving(const std::u16string& fullName) {
  return ExcelQueries::DocumentNeedsSaving(m_spApp, fullName);
}

bool CExcelAddin::FillConvertSettings(ConvertSettings& settings) {
  if (!ICommonInterface::FillConvertSettings(settings)) return false;
  settings.nSourceKind = 3;
  if (ExcelQueries::ReadDocumentProperties(m_spApp, m_dwOptions, settings.docInfo) == 0) return false;
  settings.nRanges[0] = m_nPageRange;
  settings.docInfo.nPdfA = static_cast<int32_t>(m_dwOptions & kSettingsPdfA);
  return true;
}

bool CExcelAddin::CheckAndPopupLoginTipDlg(int stage, WCHAR* identity) {
  try {
    ICommonInterface::CheckAndPopupLoginTipDlg(stage, identity);
    if (stage != 1) return true;
    if (!ExcelQueries::CheckBeforeConversion(m_spApp, g_nVbaVersion, [this] { return SaveDocument(0); }))
      return false;
    m_nPageRange = -1;
    return true;
  } catch (...) {
    MessageBoxById(GetActiveWindow(), 452, MB_ICONINFORMATION);
    return false;
  }
}

// The cloud identity in the workbook comes with the document-identity commands; until then
// nothing is read or stored.
CQV_WideString CExcelAddin::ReadDocId() {
  return CQV_WideString();
}

CQV_WideString CExcelAddin::ReadVersionId() {
  return CQV_WideString();
}

bool CExcelAddin::StoreDocId(const CQV_WideString&) {
  return false;
}

bool CExcelAddin::StoreVersionId(const CQV_WideString&) {
  return false;
}

void CExcelAddin::LoadDocMarks(_CustomXMLParts* parts) {
  ICommonInterface::LoadDocMarks(parts, false);
}

void CExcelAddin::BuildSheetIdMap(_Workbook* workbook) {
  m_sheetIdentity.m_onStaleSheets = [this](uint32_t key) {
    if (DocMarks* entry = FindDocMarks(key)) SyncMarksWithShapes(entry);
  };
  m_sheetIdentity.BuildSheetIdMap(m_spApp, workbook);
}

uint32_t CExcelAddin::GetWorkbookKey() {
  return m_sheetIdentity.GetWorkbookKey(m_spApp);
}

bool CExcelAddin::SerializeSheetIDMap(CXML_Element* parent, bool load) {
  return m_sheetIdentity.SerializeSheetIDMap(m_spApp, parent, load);
}

void CExcelAddin::SyncMarksWithShapes(DocMarks* entry) {
  try {
    std::shared_ptr<CShapeInfoCollection> current = m_sheetIdentity.CollectRectangles(m_spApp);
    if (current) PruneDocMarks(entry, current.get());
  } catch (const _com_error& error) {
    (void)error.Description();  // nothing is pruned
  }
}

void CExcelAddin::RefreshSheetShapes() {}

OBJECT_ENTRY_AUTO(CLSID_ExcelAddinZK, CExcelAddin)
