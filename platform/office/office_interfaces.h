// The Office-wide interfaces that Excel hands to an add-in, and the two an add-in answers to
// Excel: the extensibility connection and the ribbon provider. They are written as this stand-in
// needs them; method and property names follow the Office object model, each interface carries
// its IID, and members that callers reach late-bound keep the DISPIDs given beside them.
//
// Raw members return HRESULT; the Get.../Put... wrappers after the declarations raise
// _com_error on failure, as the add-in's smart-pointer code expects.
#pragma once

#include "platform/com/bstr_t.h"
#include "platform/com/com_error.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/safe_array.h"
#include "platform/com/variant_t.h"

struct _CustomXMLPart;
struct DocumentProperty;

// ---- extensibility: what Excel calls on a COM add-in ----

enum ext_ConnectMode : int {
  ext_cm_AfterStartup = 0,
  ext_cm_Startup = 1,
  ext_cm_External = 2,
  ext_cm_CommandLine = 3,
};
enum ext_DisconnectMode : int {
  ext_dm_HostShutdown = 0,
  ext_dm_UserClosed = 1,
};

struct _IDTExtensibility2 : IDispatch {
  STDMETHOD(OnConnection)
  (IDispatch* Application, ext_ConnectMode ConnectMode, IDispatch* AddInInst, SAFEARRAY** custom) = 0;
  STDMETHOD(OnDisconnection)(ext_DisconnectMode RemoveMode, SAFEARRAY** custom) = 0;
  STDMETHOD(OnAddInsUpdate)(SAFEARRAY** custom) = 0;
  STDMETHOD(OnStartupComplete)(SAFEARRAY** custom) = 0;
  STDMETHOD(OnBeginShutdown)(SAFEARRAY** custom) = 0;
};
KTW_DEFINE_UUID(_IDTExtensibility2, "B65AD801-ABAF-11D0-BB8B-00A0C90F2744");
constexpr DISPID DISPID_OnConnection = 1;
constexpr DISPID DISPID_OnDisconnection = 2;
constexpr DISPID DISPID_OnAddInsUpdate = 3;
constexpr DISPID DISPID_OnStartupComplete = 4;
constexpr DISPID DISPID_OnBeginShutdown = 5;

// ---- ribbon ----

struct IRibbonExtensibility : IDispatch {
  STDMETHOD(GetCustomUI)(BSTR RibbonID, BSTR* RibbonXml) = 0;
};
KTW_DEFINE_UUID(IRibbonExtensibility, "000C0396-0000-0000-C000-000000000046");
constexpr DISPID DISPID_GetCustomUI = 1;

struct IRibbonControl : IDispatch {
  STDMETHOD(get_Id)(BSTR* RHS) = 0;
  STDMETHOD(get_Context)(IDispatch** RHS) = 0;
  STDMETHOD(get_Tag)(BSTR* RHS) = 0;
  _bstr_t GetId();
  _bstr_t GetTag();
};
KTW_DEFINE_UUID(IRibbonControl, "000C0395-0000-0000-C000-000000000046");
constexpr DISPID DISPID_RibbonControl_Id = 1;
constexpr DISPID DISPID_RibbonControl_Context = 2;
constexpr DISPID DISPID_RibbonControl_Tag = 3;

struct IRibbonUI : IDispatch {
  STDMETHOD(Invalidate)() = 0;
  STDMETHOD(InvalidateControl)(BSTR ControlID) = 0;
};
KTW_DEFINE_UUID(IRibbonUI, "000C03A7-0000-0000-C000-000000000046");
constexpr DISPID DISPID_RibbonUI_Invalidate = 1;
constexpr DISPID DISPID_RibbonUI_InvalidateControl = 2;

// ---- command bars ----

enum MsoControlType : int { msoControlButton = 1 };

// A built-in control of the command bars.
struct CommandBarControl : IDispatch {
  STDMETHOD(get_Enabled)(VARIANT_BOOL* RHS) = 0;
  STDMETHOD(Execute)() = 0;
};
KTW_DEFINE_UUID(CommandBarControl, "000C0308-0000-0000-C000-000000000046");
constexpr DISPID DISPID_CommandBarControl_Enabled = 0x60030010;
constexpr DISPID DISPID_CommandBarControl_Execute = 0x60030012;

struct _CommandBars : IDispatch {
  // The control with that type and id (tag and visible may be left out: VT_ERROR
  // DISP_E_PARAMNOTFOUND); null (S_OK) when there is none. The stand-in knows the buttons 3
  // (Save: enabled, Execute saves the active workbook) and 2520 (enabled while the active
  // workbook is saved).
  STDMETHOD(FindControl)(VARIANT Type, VARIANT Id, VARIANT Tag, VARIANT Visible, CommandBarControl** RHS) = 0;
  STDMETHOD(ExecuteMso)(BSTR idMso) = 0;
  STDMETHOD(GetEnabledMso)(BSTR idMso, VARIANT_BOOL* RHS) = 0;
  STDMETHOD(GetPressedMso)(BSTR idMso, VARIANT_BOOL* RHS) = 0;
  void ExecuteMsoOrRaise(const _bstr_t& idMso);
  VARIANT_BOOL GetEnabledMsoOrRaise(const _bstr_t& idMso);
  VARIANT_BOOL GetPressedMsoOrRaise(const _bstr_t& idMso);
};
KTW_DEFINE_UUID(_CommandBars, "000C0302-0000-0000-C000-000000000046");
constexpr DISPID DISPID_CommandBars_FindControl = 0x6003000C;
constexpr DISPID DISPID_CommandBars_ExecuteMso = 0x60030024;
constexpr DISPID DISPID_CommandBars_GetEnabledMso = 0x60030026;
constexpr DISPID DISPID_CommandBars_GetPressedMso = 0x60030028;

// The event interface of the command bars (a dispatch interface: sinks answer IDispatch).
struct _CommandBarsEvents : IDispatch {};
KTW_DEFINE_UUID(_CommandBarsEvents, "000C0352-0000-0000-C000-000000000046");
inline constexpr IID DIID__CommandBarsEvents = KtwUuidOf<_CommandBarsEvents>();
constexpr DISPID DISPID_CommandBarsEvents_OnUpdate = 1;

// ---- custom XML parts of a document ----

struct _CustomXMLParts : IDispatch {
  STDMETHOD(get_Count)(LONG* RHS) = 0;
  // Index: a 1-based number or the part's id text. DISP_E_BADINDEX when there is no such part.
  STDMETHOD(get_Item)(VARIANT Index, _CustomXMLPart** RHS) = 0;
  // E_INVALIDARG when XML is not well-formed; SchemaCollection is not used here.
  STDMETHOD(Add)(BSTR XML, VARIANT SchemaCollection, _CustomXMLPart** RHS) = 0;
  // The part with that id, or null (S_OK) when there is none.
  STDMETHOD(SelectByID)(BSTR Id, _CustomXMLPart** RHS) = 0;
  LONG GetCount();
  _com_ptr_t<_CustomXMLPart> GetItem(const _variant_t& index);
  _com_ptr_t<_CustomXMLPart> AddPart(const _bstr_t& xml);
};
KTW_DEFINE_UUID(_CustomXMLParts, "000CDB09-0000-0000-C000-000000000046");
constexpr DISPID DISPID_CustomXMLParts_Count = 1;
constexpr DISPID DISPID_CustomXMLParts_Item = 0;
constexpr DISPID DISPID_CustomXMLParts_Add = 2;
constexpr DISPID DISPID_CustomXMLParts_SelectByID = 3;

struct _CustomXMLPart : IDispatch {
  STDMETHOD(get_XML)(BSTR* RHS) = 0;
  // The part's id: a braced GUID text.
  STDMETHOD(get_Id)(BSTR* RHS) = 0;
  // The namespace of the root element ("" when it has none).
  STDMETHOD(get_NamespaceURI)(BSTR* RHS) = 0;
  STDMETHOD(get_BuiltIn)(VARIANT_BOOL* RHS) = 0;
  // Removes the part from its document; later calls on the part fail with CO_E_OBJNOTCONNECTED.
  STDMETHOD(Delete)() = 0;
  // Replaces the XML; *RHS is VARIANT_FALSE (and nothing changes) when it is not well-formed.
  STDMETHOD(LoadXML)(BSTR bstrXML, VARIANT_BOOL* RHS) = 0;
  _bstr_t GetXML();
  _bstr_t GetId();
  void DeleteOrRaise();
};
KTW_DEFINE_UUID(_CustomXMLPart, "000CDB08-0000-0000-C000-000000000046");
constexpr DISPID DISPID_CustomXMLPart_XML = 1;
constexpr DISPID DISPID_CustomXMLPart_Id = 2;
constexpr DISPID DISPID_CustomXMLPart_NamespaceURI = 3;
constexpr DISPID DISPID_CustomXMLPart_BuiltIn = 4;
constexpr DISPID DISPID_CustomXMLPart_Delete = 5;
constexpr DISPID DISPID_CustomXMLPart_LoadXML = 6;

// ---- document properties ----

enum MsoDocProperties : int {
  msoPropertyTypeNumber = 1,
  msoPropertyTypeBoolean = 2,
  msoPropertyTypeDate = 3,
  msoPropertyTypeString = 4,
  msoPropertyTypeFloat = 5,
};

struct DocumentProperties : IDispatch {
  STDMETHOD(get_Count)(LONG* RHS) = 0;
  // Index: a 1-based number or the property's name (compared without regard to case).
  STDMETHOD(get_Item)(VARIANT Index, LONG lcid, DocumentProperty** RHS) = 0;
  // Custom properties only; a built-in collection answers E_FAIL.
  STDMETHOD(Add)
  (BSTR Name, VARIANT_BOOL LinkToContent, VARIANT Type, VARIANT Value, VARIANT LinkSource, LONG lcid,
   DocumentProperty** RHS) = 0;
  LONG GetCount();
  _com_ptr_t<DocumentProperty> GetItem(const _variant_t& index, LONG lcid = 0);
};
KTW_DEFINE_UUID(DocumentProperties, "2DF8D04D-5BFA-101B-BDE5-00AA0044DE52");
constexpr DISPID DISPID_DocumentProperties_Count = 4;
constexpr DISPID DISPID_DocumentProperties_Item = 0;
constexpr DISPID DISPID_DocumentProperties_Add = 3;

struct DocumentProperty : IDispatch {
  STDMETHOD(get_Name)(LONG lcid, BSTR* RHS) = 0;
  // A built-in property that the document does not carry answers E_FAIL, as Excel does.
  STDMETHOD(get_Value)(LONG lcid, VARIANT* RHS) = 0;
  STDMETHOD(put_Value)(LONG lcid, VARIANT RHS) = 0;
  // *RHS: an MsoDocProperties value.
  STDMETHOD(get_Type)(LONG lcid, LONG* RHS) = 0;
  // Custom properties only.
  STDMETHOD(Delete)() = 0;
  _bstr_t GetName(LONG lcid = 0);
  _variant_t GetValue(LONG lcid = 0);
};
KTW_DEFINE_UUID(DocumentProperty, "2DF8D04E-5BFA-101B-BDE5-00AA0044DE52");
constexpr DISPID DISPID_DocumentProperty_Name = 3;
constexpr DISPID DISPID_DocumentProperty_Value = 0;
constexpr DISPID DISPID_DocumentProperty_Type = 6;
constexpr DISPID DISPID_DocumentProperty_Delete = 2;

// ---- file dialog ----

enum MsoFileDialogType : int {
  msoFileDialogOpen = 1,
  msoFileDialogSaveAs = 2,
  msoFileDialogFilePicker = 3,
  msoFileDialogFolderPicker = 4,
};

// Headless: Show answers the reply preset on the application (-1 = the action button, 0 =
// cancel); Execute of a Save As dialog saves the active workbook under InitialFileName.
struct FileDialog : IDispatch {
  STDMETHOD(get_InitialFileName)(BSTR* RHS) = 0;
  STDMETHOD(put_InitialFileName)(BSTR RHS) = 0;
  STDMETHOD(Show)(LONG* RHS) = 0;
  STDMETHOD(Execute)() = 0;
};
KTW_DEFINE_UUID(FileDialog, "000C0362-0000-0000-C000-000000000046");

_COM_SMARTPTR_TYPEDEF(_IDTExtensibility2, __uuidof(_IDTExtensibility2));
_COM_SMARTPTR_TYPEDEF(IRibbonExtensibility, __uuidof(IRibbonExtensibility));
_COM_SMARTPTR_TYPEDEF(IRibbonControl, __uuidof(IRibbonControl));
_COM_SMARTPTR_TYPEDEF(IRibbonUI, __uuidof(IRibbonUI));
_COM_SMARTPTR_TYPEDEF(_CommandBars, __uuidof(_CommandBars));
_COM_SMARTPTR_TYPEDEF(CommandBarControl, __uuidof(CommandBarControl));
_COM_SMARTPTR_TYPEDEF(_CustomXMLParts, __uuidof(_CustomXMLParts));
_COM_SMARTPTR_TYPEDEF(_CustomXMLPart, __uuidof(_CustomXMLPart));
_COM_SMARTPTR_TYPEDEF(DocumentProperties, __uuidof(DocumentProperties));
_COM_SMARTPTR_TYPEDEF(DocumentProperty, __uuidof(DocumentProperty));
_COM_SMARTPTR_TYPEDEF(FileDialog, __uuidof(FileDialog));

// ---- wrappers ----

namespace ktw_office_detail {
inline void Check(HRESULT hr) {
  if (FAILED(hr)) _com_issue_error(hr);
}
}  // namespace ktw_office_detail

inline _bstr_t IRibbonControl::GetId() {
  BSTR value = nullptr;
  ktw_office_detail::Check(get_Id(&value));
  return _bstr_t(value, false);
}
inline _bstr_t IRibbonControl::GetTag() {
  BSTR value = nullptr;
  ktw_office_detail::Check(get_Tag(&value));
  return _bstr_t(value, false);
}
inline void _CommandBars::ExecuteMsoOrRaise(const _bstr_t& idMso) {
  ktw_office_detail::Check(ExecuteMso(idMso));
}
inline VARIANT_BOOL _CommandBars::GetEnabledMsoOrRaise(const _bstr_t& idMso) {
  VARIANT_BOOL value = VARIANT_FALSE;
  ktw_office_detail::Check(GetEnabledMso(idMso, &value));
  return value;
}
inline VARIANT_BOOL _CommandBars::GetPressedMsoOrRaise(const _bstr_t& idMso) {
  VARIANT_BOOL value = VARIANT_FALSE;
  ktw_office_detail::Check(GetPressedMso(idMso, &value));
  return value;
}
inline LONG _CustomXMLParts::GetCount() {
  LONG value = 0;
  ktw_office_detail::Check(get_Count(&value));
  return value;
}
inline _com_ptr_t<_CustomXMLPart> _CustomXMLParts::GetItem(const _variant_t& index) {
  _CustomXMLPart* part = nullptr;
  ktw_office_detail::Check(get_Item(index, &part));
  return _com_ptr_t<_CustomXMLPart>(part, false);
}
inline _com_ptr_t<_CustomXMLPart> _CustomXMLParts::AddPart(const _bstr_t& xml) {
  _CustomXMLPart* part = nullptr;
  _variant_t none;
  none.vt = VT_ERROR;
  none.scode = DISP_E_PARAMNOTFOUND;
  ktw_office_detail::Check(Add(xml, none, &part));
  return _com_ptr_t<_CustomXMLPart>(part, false);
}
inline _bstr_t _CustomXMLPart::GetXML() {
  BSTR value = nullptr;
  ktw_office_detail::Check(get_XML(&value));
  return _bstr_t(value, false);
}
inline _bstr_t _CustomXMLPart::GetId() {
  BSTR value = nullptr;
  ktw_office_detail::Check(get_Id(&value));
  return _bstr_t(value, false);
}
inline void _CustomXMLPart::DeleteOrRaise() {
  ktw_office_detail::Check(Delete());
}
inline LONG DocumentProperties::GetCount() {
  LONG value = 0;
  ktw_office_detail::Check(get_Count(&value));
  return value;
}
inline _com_ptr_t<DocumentProperty> DocumentProperties::GetItem(const _variant_t& index, LONG lcid) {
  DocumentProperty* property = nullptr;
  ktw_office_detail::Check(get_Item(index, lcid, &property));
  return _com_ptr_t<DocumentProperty>(property, false);
}
inline _bstr_t DocumentProperty::GetName(LONG lcid) {
  BSTR value = nullptr;
  ktw_office_detail::Check(get_Name(lcid, &value));
  return _bstr_t(value, false);
}
inline _variant_t DocumentProperty::GetValue(LONG lcid) {
  _variant_t value;
  ktw_office_detail::Check(get_Value(lcid, &value));
  return value;
}
