// The custom XML parts of a stand-in workbook: the collection the add-in reaches through
// _Workbook::CustomXMLParts, and its parts. They are read from the workbook's package when it
// is opened and written back into it when it is saved (platform/office/xlsx_package.h).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/com/atl_dispatch.h"
#include "platform/com/atl_object.h"
#include "platform/com/atl_wrappers.h"
#include "platform/office/office_dispatch.h"
#include "platform/office/office_interfaces.h"
#include "platform/office/xlsx_package.h"

class CCustomXMLParts;

class CCustomXMLPart : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
                       public ATL::IDispatchImpl<CCustomXMLPart, _CustomXMLPart> {
 public:
  BEGIN_COM_MAP(CCustomXMLPart)
  COM_INTERFACE_ENTRY(_CustomXMLPart)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()

  BEGIN_DISPATCH_MAP(CCustomXMLPart)
  KTW_OFFICE_PROPGET(DISPID_CustomXMLPart_XML, u"XML", get_XML)
  KTW_OFFICE_PROPGET(DISPID_CustomXMLPart_Id, u"Id", get_Id)
  KTW_OFFICE_PROPGET(DISPID_CustomXMLPart_NamespaceURI, u"NamespaceURI", get_NamespaceURI)
  KTW_OFFICE_PROPGET(DISPID_CustomXMLPart_BuiltIn, u"BuiltIn", get_BuiltIn)
  DISP_METHOD_ENTRY(DISPID_CustomXMLPart_Delete, Delete)
  DISP_METHOD_ENTRY(DISPID_CustomXMLPart_LoadXML, LoadXML)
  END_DISPATCH_MAP()

  STDMETHOD(get_XML)(BSTR* RHS) override;
  STDMETHOD(get_Id)(BSTR* RHS) override;
  STDMETHOD(get_NamespaceURI)(BSTR* RHS) override;
  STDMETHOD(get_BuiltIn)(VARIANT_BOOL* RHS) override;
  STDMETHOD(Delete)() override;
  STDMETHOD(LoadXML)(BSTR bstrXML, VARIANT_BOOL* RHS) override;

  CXlsxCustomPart m_part;
  CCustomXMLParts* m_owner = nullptr;  // null once deleted or once the collection is gone
};

class CCustomXMLParts : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
                        public ATL::IDispatchImpl<CCustomXMLParts, _CustomXMLParts> {
 public:
  BEGIN_COM_MAP(CCustomXMLParts)
  COM_INTERFACE_ENTRY(_CustomXMLParts)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()

  BEGIN_DISPATCH_MAP(CCustomXMLParts)
  KTW_OFFICE_PROPGET(DISPID_CustomXMLParts_Count, u"Count", get_Count)
  KTW_OFFICE_PROPGET(DISPID_CustomXMLParts_Item, u"Item", get_Item)
  DISP_METHOD_ENTRY(DISPID_CustomXMLParts_Add, Add)
  DISP_METHOD_ENTRY(DISPID_CustomXMLParts_SelectByID, SelectByID)
  END_DISPATCH_MAP()

  ~CCustomXMLParts();

  STDMETHOD(get_Count)(LONG* RHS) override;
  STDMETHOD(get_Item)(VARIANT Index, _CustomXMLPart** RHS) override;
  STDMETHOD(Add)(BSTR XML, VARIANT SchemaCollection, _CustomXMLPart** RHS) override;
  STDMETHOD(SelectByID)(BSTR Id, _CustomXMLPart** RHS) override;

  // The parts as they are now, for saving.
  std::vector<CXlsxCustomPart> Snapshot() const;
  void Load(const std::vector<CXlsxCustomPart>& parts);
  // Called after every change (the workbook then counts as not saved).
  std::function<void()> m_onChange;

  // Used by CCustomXMLPart.
  void Remove(CCustomXMLPart* part);
  void Changed() {
    if (m_onChange) m_onChange();
  }

 private:
  HRESULT Append(const CXlsxCustomPart& data, _CustomXMLPart** RHS);
  std::vector<ATL::CComPtr<CCustomXMLPart>> m_parts;
};
