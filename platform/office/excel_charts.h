// Embedded charts of a stand-in worksheet (ChartObjects, ChartObject and the chart inside), and
// a drawing object of any of Excel's drawing-object interfaces, as a window selection can hold.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "platform/com/atl_dispatch.h"
#include "platform/com/atl_object.h"
#include "platform/com/atl_wrappers.h"
#include "platform/office/excel_interfaces.h"
#include "platform/office/office_dispatch.h"

class CExcelEmbeddedChart : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
                            public ATL::IDispatchImpl<CExcelEmbeddedChart, _Chart> {
 public:
  BEGIN_COM_MAP(CExcelEmbeddedChart)
  COM_INTERFACE_ENTRY(_Chart)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  BEGIN_DISPATCH_MAP(CExcelEmbeddedChart)
  KTW_OFFICE_PROPGET(DISPID_Chart_Name, u"Name", get_Name)
  END_DISPATCH_MAP()
  STDMETHOD(get_Name)(BSTR* RHS) override;
  STDMETHOD(get_PageSetup)(IDispatch** RHS) override;
  std::string m_name;  // "<sheet name> <chart object name>", as Excel names embedded charts
};

class CExcelChartObject : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
                          public ATL::IDispatchImpl<CExcelChartObject, ChartObject> {
 public:
  BEGIN_COM_MAP(CExcelChartObject)
  COM_INTERFACE_ENTRY(ChartObject)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  BEGIN_DISPATCH_MAP(CExcelChartObject)
  KTW_OFFICE_PROPGET(0x6E, u"Name", get_Name)
  KTW_OFFICE_PROPGET(DISPID_ChartObject_Chart, u"Chart", get_Chart)
  END_DISPATCH_MAP()
  HRESULT get_Name(BSTR* RHS);
  HRESULT get_Chart(IDispatch** RHS);
  std::string m_name;
  ATL::CComPtr<CExcelEmbeddedChart> m_chart;
};

class CExcelChartObjects : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
                           public ATL::IDispatchImpl<CExcelChartObjects, ChartObjects> {
 public:
  BEGIN_COM_MAP(CExcelChartObjects)
  COM_INTERFACE_ENTRY(ChartObjects)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  BEGIN_DISPATCH_MAP(CExcelChartObjects)
  KTW_OFFICE_PROPGET(0x76, u"Count", get_Count)
  KTW_OFFICE_PROPGET(0xAA, u"Item", get_Item)
  END_DISPATCH_MAP()
  HRESULT get_Count(LONG* RHS);
  HRESULT get_Item(VARIANT Index, IDispatch** RHS);
  std::vector<ATL::CComPtr<CExcelChartObject>> m_items;
};

// Answers one interface chosen when it is made (besides IUnknown and IDispatch) and its name
// through DISPID 0x6E and 0x8001006E.
class CExcelDrawingObject final : public IDispatch {
 public:
  static HRESULT Create(const IID& iid, const std::string& name, IDispatch** out);
  STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override;
  STDMETHOD_(ULONG, AddRef)() override;
  STDMETHOD_(ULONG, Release)() override;
  STDMETHOD(GetTypeInfoCount)(UINT* pctinfo) override;
  STDMETHOD(GetTypeInfo)(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
  STDMETHOD(GetIDsOfNames)
  (REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) override;
  STDMETHOD(Invoke)
  (DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
   EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

 private:
  CExcelDrawingObject(const IID& iid, std::string name) : m_iid(iid), m_name(std::move(name)) {}
  ~CExcelDrawingObject() = default;
  std::atomic<ULONG> m_refs{1};
  IID m_iid;
  std::string m_name;
};
