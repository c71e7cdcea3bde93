#include "platform/office/excel_charts.h"

#include <new>

#include "platform/office/office_com_util.h"
#include "platform/win32/utf16.h"

STDMETHODIMP CExcelEmbeddedChart::get_Name(BSTR* RHS) {
  return KtwReturnText(m_name, RHS);
}

STDMETHODIMP CExcelEmbeddedChart::get_PageSetup(IDispatch** RHS) {
  if (RHS) *RHS = nullptr;
  return E_NOTIMPL;  // an embedded chart prints with its sheet
}

HRESULT CExcelChartObject::get_Name(BSTR* RHS) {
  return KtwReturnText(m_name, RHS);
}

HRESULT CExcelChartObject::get_Chart(IDispatch** RHS) {
  return KtwReturnInterface<IDispatch>(static_cast<IDispatch*>(static_cast<_Chart*>(m_chart.p)), RHS);
}

HRESULT CExcelChartObjects::get_Count(LONG* RHS) {
  if (!RHS) return E_POINTER;
  *RHS = static_cast<LONG>(m_items.size());
  return S_OK;
}

HRESULT CExcelChartObjects::get_Item(VARIANT Index, IDispatch** RHS) {
  if (!RHS) return E_POINTER;
  *RHS = nullptr;
  LONG number = 0;
  std::string name;
  bool isNumber = false;
  if (!KtwReadIndex(Index, &number, &name, &isNumber)) return DISP_E_TYPEMISMATCH;
  for (size_t i = 0; i < m_items.size(); ++i)
    if (isNumber ? number == static_cast<LONG>(i + 1)
                 : KtwEqualNoCase(KtwUtf8ToUtf16(m_items[i]->m_name), KtwUtf8ToUtf16(name)))
      return KtwReturnInterface<IDispatch>(static_cast<IDispatch*>(m_items[i].p), RHS);
  return DISP_E_BADINDEX;
}

HRESULT CExcelDrawingObject::Create(const IID& iid, const std::string& name, IDispatch** out) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) CExcelDrawingObject(iid, name);
  return *out ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CExcelDrawingObject::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid != IID_IUnknown && riid != IID_IDispatch && riid != m_iid) return E_NOINTERFACE;
  *ppv = static_cast<IDispatch*>(this);
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) CExcelDrawingObject::AddRef() {
  return ++m_refs;
}

STDMETHODIMP_(ULONG) CExcelDrawingObject::Release() {
  ULONG left = --m_refs;
  if (left == 0) delete this;
  return left;
}

STDMETHODIMP CExcelDrawingObject::GetTypeInfoCount(UINT* pctinfo) {
  if (!pctinfo) return E_POINTER;
  *pctinfo = 0;
  return S_OK;
}

STDMETHODIMP CExcelDrawingObject::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
  if (ppTInfo) *ppTInfo = nullptr;
  return DISP_E_BADINDEX;
}

STDMETHODIMP CExcelDrawingObject::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
  return DISP_E_UNKNOWNNAME;
}

STDMETHODIMP CExcelDrawingObject::Invoke(DISPID dispIdMember, REFIID, LCID, WORD wFlags, DISPPARAMS*,
                                         VARIANT* pVarResult, EXCEPINFO*, UINT*) {
  if ((dispIdMember != 0x6E && dispIdMember != static_cast<DISPID>(0x8001006E)) ||
      !(wFlags & DISPATCH_PROPERTYGET))
    return DISP_E_MEMBERNOTFOUND;
  if (!pVarResult) return E_POINTER;
  VariantInit(pVarResult);
  pVarResult->vt = VT_BSTR;
  return KtwReturnText(m_name, &pVarResult->bstrVal);
}
