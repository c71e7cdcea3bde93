// Built-in and custom document properties of a stand-in workbook, read from the package's
// docProps/core.xml, docProps/app.xml and docProps/custom.xml. They are read-only here: a put
// or an Add answers E_NOTIMPL rather than keep a change that saving would lose.
#pragma once

#include <vector>

#include "platform/com/atl_dispatch.h"
#include "platform/com/atl_object.h"
#include "platform/com/atl_wrappers.h"
#include "platform/office/office_dispatch.h"
#include "platform/office/office_interfaces.h"
#include "platform/office/xlsx_package.h"

// One property with its own record, so a caller may go on using it after the collection has been
// reloaded or released. The ByDispatch methods adapt the interface to the dispatch map: the
// interface takes an lcid which the mapped signatures lack, so they pass 0, and the lcid is
// ignored anyway.
class CDocumentProperty : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
                          public ATL::IDispatchImpl<CDocumentProperty, DocumentProperty> {
 public:
  BEGIN_COM_MAP(CDocumentProperty)
  COM_INTERFACE_ENTRY(DocumentProperty)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()

  BEGIN_DISPATCH_MAP(CDocumentProperty)
  KTW_OFFICE_PROPGET(DISPID_DocumentProperty_Name, u"Name", NameByDispatch)
  KTW_OFFICE_PROPGET(DISPID_DocumentProperty_Value, u"Value", ValueByDispatch)
  DISP_PROPPUT_ENTRY(DISPID_DocumentProperty_Value, u"Value", PutValueByDispatch)
  KTW_OFFICE_PROPGET(DISPID_DocumentProperty_Type, u"Type", TypeByDispatch)
  DISP_METHOD_ENTRY(DISPID_DocumentProperty_Delete, Delete)
  END_DISPATCH_MAP()
  HRESULT NameByDispatch(BSTR* RHS) { return get_Name(0, RHS); }
  HRESULT ValueByDispatch(VARIANT* RHS) { return get_Value(0, RHS); }
  // Mapped so that a late-bound assignment reaches put_Value and gets the same answer as a call
  // through the interface.
  HRESULT PutValueByDispatch(VARIANT RHS) { return put_Value(0, RHS); }
  HRESULT TypeByDispatch(LONG* RHS) { return get_Type(0, RHS); }

  STDMETHOD(get_Name)(LONG lcid, BSTR* RHS) override;
  // The VARIANT's type follows the record's type, with text as the fallback. For an absent
  // property the result is E_FAIL and an empty VARIANT.
  STDMETHOD(get_Value)(LONG lcid, VARIANT* RHS) override;
  STDMETHOD(put_Value)(LONG lcid, VARIANT RHS) override;
  STDMETHOD(get_Type)(LONG lcid, LONG* RHS) override;
  STDMETHOD(Delete)() override;

  // Filled in by CDocumentProperties::Load right after creation; get_Item also reads the name from
  // here when it searches.
  CXlsxProperty m_property;
};

// The collection callers enumerate with Count and Item. Its numbering is the order of the vector
// handed to Load, so reordering that vector changes what Item(1) returns.
class CDocumentProperties : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
                            public ATL::IDispatchImpl<CDocumentProperties, DocumentProperties> {
 public:
  BEGIN_COM_MAP(CDocumentProperties)
  COM_INTERFACE_ENTRY(DocumentProperties)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()

  BEGIN_DISPATCH_MAP(CDocumentProperties)
  KTW_OFFICE_PROPGET(DISPID_DocumentProperties_Count, u"Count", get_Count)
  KTW_OFFICE_PROPGET(DISPID_DocumentProperties_Item, u"Item", ItemByDispatch)
  DISP_NAMED_METHOD_ENTRY(DISPID_DocumentProperties_Add, u"Add", AddByDispatch)
  END_DISPATCH_MAP()
  HRESULT ItemByDispatch(VARIANT Index, DocumentProperty** RHS) { return get_Item(Index, 0, RHS); }
  // Keeps the interface's argument order and supplies only the lcid that a late-bound caller does
  // not pass.
  HRESULT AddByDispatch(BSTR Name, VARIANT_BOOL LinkToContent, VARIANT Type, VARIANT Value,
                        VARIANT LinkSource, DocumentProperty** RHS) {
    return Add(Name, LinkToContent, Type, Value, LinkSource, 0, RHS);
  }

  STDMETHOD(get_Count)(LONG* RHS) override;
  // Index may be a number or a name; an index that reads as neither gives DISP_E_TYPEMISMATCH.
  // *RHS is null on every failure past the pointer check.
  STDMETHOD(get_Item)(VARIANT Index, LONG lcid, DocumentProperty** RHS) override;
  STDMETHOD(Add)
  (BSTR Name, VARIANT_BOOL LinkToContent, VARIANT Type, VARIANT Value, VARIANT LinkSource, LONG lcid,
   DocumentProperty** RHS) override;

  // Call it before handing the collection out: until then Count is 0 and every lookup fails.
  HRESULT Load(const std::vector<CXlsxProperty>& properties);

 private:
  // Holds one reference per item; callers get further references of their own from get_Item.
  std::vector<ATL::CComPtr<CDocumentProperty>> m_items;
};
