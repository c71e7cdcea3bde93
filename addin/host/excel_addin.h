// The add-in object Excel creates: the extensibility add-in, the ribbon provider, the target of
// the ribbon callbacks (the dual interface IExcelAddinZK), the Excel side of the command base,
// and the receiver of the application, workbook and command-bar events.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "addin/command/common_interface.h"
#include "addin/excel/sheet_identity.h"
#include "addin/host/addin_identities.h"
#include "platform/com/atl_connection_point.h"
#include "platform/com/atl_dispatch.h"
#include "platform/com/atl_module.h"
#include "platform/com/atl_object.h"
#include "platform/com/picture.h"
#include "platform/office/excel_interfaces.h"
#include "platform/office/office_interfaces.h"

// The ribbon callbacks, in the order of their slots after the seven IDispatch slots.
struct IMSOfficeAddin : IDispatch {
  // Positions count from 1 here and equal the DISPIDs in the dispatch map of CExcelAddin:
  // OnClickVarneCreate is 1, GetCommenInterfaceImp holds position 9, and OnClickRMSProtect is 20.
  // Callers that bind through the vtable depend on this order, so a new method belongs at the end;
  // one put in the middle would shift every slot after it.
  STDMETHOD(OnClickVarneCreate)(IDispatch* pIDispControl) = 0;
  // Takes an image id instead of a control, unlike the other callbacks. The picture goes out with
  // a reference that the caller releases, as COM requires for out interfaces.
  STDMETHOD(GetImage)(BSTR pbstrImageId, IPictureDisp** ppdispImage) = 0;
  // Despite its name the argument is an object, not markup; the markup travels through
  // GetCustomUI.
  STDMETHOD(OnLoadCustomUI)(IDispatch* RibbonXml) = 0;
  // VARIANT_BOOL has VARIANT_TRUE as -1, not 1, so the answer has to be written as VARIANT_TRUE or
  // VARIANT_FALSE.
  STDMETHOD(OnVarneSettingGetState)(IDispatch* pControl, VARIANT_BOOL* pvarfPressed) = 0;
  STDMETHOD(OnClickVarneSetting)(IDispatch* pControl, VARIANT_BOOL pressed) = 0;
  STDMETHOD(OnClickVarneWebsit)(IDispatch* pControl) = 0;
  STDMETHOD(OnClickHomePage)(IDispatch* pControl) = 0;
  STDMETHOD(OnClickRemoveOPDF)(IDispatch* pControl) = 0;
  // In-process only: the command base behind the callbacks.
  STDMETHOD(GetCommenInterfaceImp)(ICommonInterface** ppImpl) = 0;
  STDMETHOD(OnClickVarneRedacted)(IDispatch* pControl) = 0;
  STDMETHOD(OnVarneButtonEnable)(IDispatch* pControl, VARIANT_BOOL* pvarfEnabled) = 0;
  // The string must be allocated as a BSTR, because the caller frees it with SysFreeString.
  STDMETHOD(RedactedMenuContent)(IDispatch* pControl, BSTR* pbstrReturnedVal) = 0;
  STDMETHOD(OnVarneCtrlVisible)(IDispatch* pIDispCtrl, VARIANT_BOOL* pvarfVisible) = 0;
  // A gallery reports the chosen item twice, by its id and by its zero-based index.
  STDMETHOD(OnClickGalleryItem)(IDispatch* pControl, BSTR stringId, int index) = 0;
  STDMETHOD(OnClickVarneSignIn)(IDispatch* pControl) = 0;
  STDMETHOD(ChangeUserImage)(IDispatch* pControl, IPictureDisp** ppdispImage) = 0;
  STDMETHOD(GetUserName)(IDispatch* pControl, BSTR* pbstrReturnedVal) = 0;
  STDMETHOD(OnClickVarnePDFToWord)(IDispatch* pControl) = 0;
  STDMETHOD(OnClickVarneTranslate)(IDispatch* pControl) = 0;
  STDMETHOD(OnClickRMSProtect)(IDispatch* pControl) = 0;
};
KTW_DEFINE_UUID(IMSOfficeAddin, "0B7673B1-FAB0-48E5-904E-1A9FDBCE226B");

// Adds no methods, so its vtable is the same as that of IMSOfficeAddin and only the IID differs.
// The COM map of CExcelAddin lists this interface and not its base, so clients query for this IID.
struct IExcelAddinZK : IMSOfficeAddin {};
KTW_DEFINE_UUID(IExcelAddinZK, "318874C9-F764-4AD4-99C8-B2979B16D83B");

// Declared early because the sink types below take the class as a template argument. The numbers
// 1, 2 and 3 tell the three event sources apart and must match the first argument of the
// SINK_ENTRY_EX lines; an entry with another number would not be matched to its source.
class CExcelAddin;
using CAppEventsSink = ATL::IDispEventSimpleImpl<1, CExcelAddin, &DIID_AppEvents>;
using CWorkbookEventsSink = ATL::IDispEventSimpleImpl<2, CExcelAddin, &DIID_WorkbookEvents>;
using CCommandBarsEventsSink = ATL::IDispEventSimpleImpl<3, CExcelAddin, &DIID__CommandBarsEvents>;

// One entry of the page tag list: a text and 8 bytes of further data.
struct CPageTagEntry {
  std::u16string m_sText;
  uint8_t m_data[8] = {};
};

// Several bases derive from IDispatch, so a plain cast to it would be ambiguous; the COM map
// settles it by answering IDispatch with the IExcelAddinZK part. ICommonInterface is absent from
// that map and is reached through GetCommenInterfaceImp instead. The single-thread model counts
// references without interlocked operations, so the object must stay on the thread of its
// apartment.
class CExcelAddin : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
                    public ATL::CComCoClass<CExcelAddin, &CLSID_ExcelAddinZK>,
                    public IExcelAddinZK,
                    public _IDTExtensibility2,
                    public IRibbonExtensibility,
                    public ICommonInterface,
                    public CAppEventsSink,
                    public CWorkbookEventsSink,
                    public CCommandBarsEventsSink {
 public:
  // The number is the resource id of the registration script and must match the module's
  // resources, or registering the class fails.
  DECLARE_REGISTRY_RESOURCEID(815)

  BEGIN_COM_MAP(CExcelAddin)
  COM_INTERFACE_ENTRY(IExcelAddinZK)
  COM_INTERFACE_ENTRY2(IDispatch, IExcelAddinZK)
  COM_INTERFACE_ENTRY(_IDTExtensibility2)
  COM_INTERFACE_ENTRY(IRibbonExtensibility)
  END_COM_MAP()

  BEGIN_DISPATCH_MAP(CExcelAddin)
  DISP_METHOD_ENTRY(1, OnClickVarneCreate)
  DISP_METHOD_ENTRY(2, GetImage)
  DISP_METHOD_ENTRY(3, OnLoadCustomUI)
  DISP_METHOD_ENTRY(4, OnVarneSettingGetState)
  DISP_METHOD_ENTRY(5, OnClickVarneSetting)
  DISP_METHOD_ENTRY(6, OnClickVarneWebsit)
  DISP_METHOD_ENTRY(7, OnClickHomePage)
  DISP_METHOD_ENTRY(8, OnClickRemoveOPDF)
  DISP_METHOD_ENTRY(10, OnClickVarneRedacted)
  DISP_METHOD_ENTRY(11, OnVarneButtonEnable)
  DISP_METHOD_ENTRY(12, RedactedMenuContent)
  DISP_METHOD_ENTRY(13, OnVarneCtrlVisible)
  DISP_METHOD_ENTRY(14, OnClickGalleryItem)
  DISP_METHOD_ENTRY(15, OnClickVarneSignIn)
  DISP_METHOD_ENTRY(16, ChangeUserImage)
  DISP_METHOD_ENTRY(17, GetUserName)
  DISP_METHOD_ENTRY(18, OnClickVarnePDFToWord)
  DISP_METHOD_ENTRY(19, OnClickVarneTranslate)
  DISP_METHOD_ENTRY(20, OnClickRMSProtect)
  END_DISPATCH_MAP()

  BEGIN_SINK_MAP(CExcelAddin)
  SINK_ENTRY_EX(1, DIID_AppEvents, DISPID_AppEvents_WorkbookOpen, OnWorkbookOpen)
  SINK_ENTRY_EX(1, DIID_AppEvents, DISPID_AppEvents_WorkbookBeforeClose, OnWorkbookBeforeClose)
  SINK_ENTRY_EX(1, DIID_AppEvents, DISPID_AppEvents_WorkbookBeforeSave, OnWorkbookBeforeSave)
  SINK_ENTRY_EX(1, DIID_AppEvents, DISPID_AppEvents_NewWorkbook, OnNewWorkbook)
  SINK_ENTRY_EX(1, DIID_AppEvents, DISPID_AppEvents_SheetSelectionChange, SheetSelectionChange)
  SINK_ENTRY_EX(1, DIID_AppEvents, DISPID_AppEvents_WorkbookActivate, WorkbookActive)
  SINK_ENTRY_EX(1, DIID_AppEvents, DISPID_AppEvents_WorkbookDeactivate, WorkbookDeactive)
  SINK_ENTRY_EX(2, DIID_WorkbookEvents, DISPID_WorkbookEvents_SheetActivate, OnSheetActivate)
  SINK_ENTRY_EX(2, DIID_WorkbookEvents, DISPID_WorkbookEvents_SheetDeactivate, OnSheetDectivate)
  SINK_ENTRY_EX(3, DIID__CommandBarsEvents, DISPID_CommandBarsEvents_OnUpdate, OnCommandBarsUpdate)
  END_SINK_MAP()

  CExcelAddin();
  ~CExcelAddin() override;
  // The ATL wrapper calls this by name once the last reference has gone and before the members are
  // destroyed, so the smart pointers below can still be used here.
  void FinalRelease();

  // One IUnknown for the several interface bases (the object wrapper implements it).
  STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override = 0;
  // Staying pure keeps this class abstract, so it can only be created through an ATL object
  // wrapper.
  STDMETHOD_(ULONG, AddRef)() override = 0;
  STDMETHOD_(ULONG, Release)() override = 0;

  // IDispatch, shared by the three dispatch interfaces: the ribbon calls by name.
  STDMETHOD(GetTypeInfoCount)(UINT* pctinfo) override;
  STDMETHOD(GetTypeInfo)(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
  // Callback names in the ribbon markup are turned into DISPIDs here, before Invoke. A renamed
  // method therefore needs the same change in the markup. GetCommenInterfaceImp has no entry in
  // the dispatch map, which goes from 8 to 10.
  STDMETHOD(GetIDsOfNames)
  (REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) override;
  // Automation passes arguments in reverse: for OnClickGalleryItem, rgvarg[0] is the index,
  // rgvarg[1] the id and rgvarg[2] the control.
  STDMETHOD(Invoke)
  (DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
   EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

  // IMSOfficeAddin
  STDMETHOD(OnClickVarneCreate)(IDispatch* pIDispControl) override;
  STDMETHOD(GetImage)(BSTR pbstrImageId, IPictureDisp** ppdispImage) override;
  STDMETHOD(OnLoadCustomUI)(IDispatch* RibbonXml) override;
  STDMETHOD(OnVarneSettingGetState)(IDispatch* pControl, VARIANT_BOOL* pvarfPressed) override;
  STDMETHOD(OnClickVarneSetting)(IDispatch* pControl, VARIANT_BOOL pressed) override;
  STDMETHOD(OnClickVarneWebsit)(IDispatch* pControl) override;
  STDMETHOD(OnClickHomePage)(IDispatch* pControl) override;
  STDMETHOD(OnClickRemoveOPDF)(IDispatch* pControl) override;
  STDMETHOD(GetCommenInterfaceImp)(ICommonInterface** ppImpl) override;
  STDMETHOD(OnClickVarneRedacted)(IDispatch* pControl) override;
  STDMETHOD(OnVarneButtonEnable)(IDispatch* pControl, VARIANT_BOOL* pvarfEnabled) override;
  STDMETHOD(RedactedMenuContent)(IDispatch* pControl, BSTR* pbstrReturnedVal) override;
  STDMETHOD(OnVarneCtrlVisible)(IDispatch* pIDispCtrl, VARIANT_BOOL* pvarfVisible) override;
  STDMETHOD(OnClickGalleryItem)(IDispatch* pControl, BSTR stringId, int index) override;
  STDMETHOD(OnClickVarneSignIn)(IDispatch* pControl) override;
  STDMETHOD(ChangeUserImage)(IDispatch* pControl, IPictureDisp** ppdispImage) override;
  STDMETHOD(GetUserName)(IDispatch* pControl, BSTR* pbstrReturnedVal) override;
  STDMETHOD(OnClickVarnePDFToWord)(IDispatch* pControl) override;
  STDMETHOD(OnClickVarneTranslate)(IDispatch* pControl) override;
  STDMETHOD(OnClickRMSProtect)(IDispatch* pControl) override;

  // _IDTExtensibility2
  STDMETHOD(OnConnection)
  (IDispatch* Application, ext_ConnectMode ConnectMode, IDispatch* AddInInst, SAFEARRAY** custom) override;
  STDMETHOD(OnDisconnection)(ext_DisconnectMode RemoveMode, SAFEARRAY** custom) override;
  STDMETHOD(OnAddInsUpdate)(SAFEARRAY** custom) override;
  // Excel calls this only when the add-in is loaded during startup. If the user switches it on
  // later, OnConnection is the only one of the two that runs, so required setup cannot rest on
  // this call alone.
  STDMETHOD(OnStartupComplete)(SAFEARRAY** custom) override;
  // Comes before OnDisconnection when Excel closes, but not when the user unloads the add-in, so
  // cleanup needed in both cases belongs to OnDisconnection.
  STDMETHOD(OnBeginShutdown)(SAFEARRAY** custom) override;

  // IRibbonExtensibility
  STDMETHOD(GetCustomUI)(BSTR RibbonID, BSTR* RibbonXml) override;

  // Event handlers.
  void STDMETHODCALLTYPE OnWorkbookOpen(IDispatch* Wb);
  // Handlers are called through the sink map, so parameters and calling convention must match the
  // event exactly. Setting Cancel to VARIANT_TRUE stops the close. The event precedes Excel's own
  // save prompt, so the workbook may stay open even if Cancel is left alone.
  void STDMETHODCALLTYPE OnWorkbookBeforeClose(IDispatch* Wb, VARIANT_BOOL* Cancel);
  void STDMETHODCALLTYPE OnWorkbookBeforeSave(IDispatch* Wb, VARIANT_BOOL SaveAsUI, VARIANT_BOOL* Cancel);
  void STDMETHODCALLTYPE OnNewWorkbook(IDispatch* Wb);
  void STDMETHODCALLTYPE SheetSelectionChange(IDispatch* Sh, IDispatch* Target);
  void STDMETHODCALLTYPE WorkbookActive(IDispatch* Wb);
  void STDMETHODCALLTYPE WorkbookDeactive(IDispatch* Wb);
  // Comes from source 2, a single workbook, so sheet changes in other workbooks are not reported
  // until the sink is moved to them.
  void STDMETHODCALLTYPE OnSheetActivate(IDispatch* Sh);
  void STDMETHODCALLTYPE OnSheetDectivate(IDispatch* Sh);
  // Office raises this very often, even for a mere change of selection, so the work done here has
  // to stay short.
  void STDMETHODCALLTYPE OnCommandBarsUpdate();

  // The Excel side of the command base.
  int GetVbaVersion() override;
  std::u16string GetDocumentFullName() override;
  bool SaveDocument(int reserved) override;
  bool DocumentNeedsSaving(const std::u16string& fullName) override;
  bool FillConvertSettings(ConvertSettings& settings) override;
  std::string GetApplicationName() override { return "Excel"; }
  bool CheckAndPopupLoginTipDlg(int stage, WCHAR* identity) override;
  CQV_WideString ReadDocId() override;
  CQV_WideString ReadVersionId() override;
  bool StoreDocId(const CQV_WideString& docId) override;
  bool StoreVersionId(const CQV_WideString& versionId) override;
  uint32_t GetWorkbookKey() override;
  bool SerializeSheetIDMap(CXML_Element* parent, bool load) override;
  void SyncMarksWithShapes(DocMarks* entry) override;
  int MarkArea() override;
  int MarkSelectionForRedaction() override;
  bool UnmarkAll() override;
  bool isSupportRedaction(const std::u16string& controlId) override;
  bool isProtectedViewWindow() override;
  bool isProtectedDocument() override;
  bool PrepareTransientRun(int flag) override;
  bool ConvertToFile(std::u16string pdfPath) override;
  bool GetTempPdfPaths(std::u16string& first, std::u16string& second) override;
  bool GetPageAndTagesInfo() override;
  // The raw pointer is kept alive by m_spAskedCommandBars. A caller that needs it after that
  // member changes must take its own reference.
  _CommandBars* GetCommandBars() override;
  // Releases the reference it is handed (the caller keeps its own).
  bool updatePermission(IDispatch* permission) override;
  bool updatePermission() override;

  // Reloads the records of the active sheet's rectangles (the sheet given, null for none).
  void RefreshSheetShapes(IDispatch* sheet);
  // The work of RefreshSheetShapes once the sheet id is known.
  void LoadSheetShapeInfos(Shapes* shapes, int32_t sheetId, bool invalidateRibbon);

  // Members are destroyed in reverse order, so this application reference is the last of the smart
  // pointers here to be released.
  _ApplicationPtr m_spApp;
  _CommandBarsPtr m_spCommandBars;
  _CommandBarsPtr m_spAskedCommandBars;  // what slot 25 answered last; valid while it holds
  std::vector<CPageTagEntry> m_vecPageTags;
  int32_t m_nPageRange = 0;
  CSheetIdentity m_sheetIdentity;  // the workbook keys and sheet ids
  int32_t m_nSheetShapeCount = 0;  // shapes on the active sheet, from the last refresh

 private:
  // The workbook sink 2 is advised on, so that it can be unadvised whatever happens to it.
  _WorkbookPtr m_spSinkWorkbook;

  // Each of the three sinks carries its own cookie, so the caller must name one by casting to its
  // sink type; the bare object would be ambiguous.
  bool SinkAdvised(ATL::_IDispEvent& sink) const { return sink.m_dwEventCookie != ATL::KTW_SINK_NOT_ADVISED; }
  // A sink has room for one cookie. An earlier connection must be closed first, or its cookie is
  // overwritten and it can no longer be unadvised.
  void AdviseWorkbookSink(IDispatch* workbook);
  // A cookie is valid only for the object that issued it, which is why the advised workbook is
  // remembered in m_spSinkWorkbook.
  void UnadviseWorkbookSink(IDispatch* workbook);
  // AddRef is shared by all bases, so an event source that holds a sink also holds this object;
  // open connections can keep its count from reaching zero.
  void UnadviseAllSinks();
  // Office caches the answers of the state callbacks, such as enabled, visible and pressed, and
  // asks again only after an invalidation. Changed state does not show until then.
  void InvalidateRibbon();

  // Workbook marks and sheet ids, filled in by the redaction and sheet-identity commands.
  void LoadDocMarks(_CustomXMLParts* parts);
  void BuildSheetIdMap(_Workbook* workbook);
  // Sheet ids are signed 32-bit values, as LoadSheetShapeInfos takes them, whereas GetWorkbookKey
  // returns an unsigned one.
  int32_t SheetIdOf(_Workbook* workbook, IDispatch* sheet);
};
