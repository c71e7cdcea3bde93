/*
 * Serves a COM class that can be created but not driven: it reports zero type descriptions, and
 * requests for type information, a name lookup or a call end in E_NOTIMPL.
 */
#include "addin/host/addin_object_placeholder.h"

STDMETHODIMP CExcelAddinPlaceholder::GetTypeInfoCount(UINT* pctinfo) {
  if (!pctinfo) return E_POINTER;
  *pctinfo = 0;
  return S_OK;
}

STDMETHODIMP CExcelAddinPlaceholder::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
  if (ppTInfo) *ppTInfo = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP CExcelAddinPlaceholder::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
  return E_NOTIMPL;
}

STDMETHODIMP CExcelAddinPlaceholder::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                            UINT*) {
  return E_NOTIMPL;
}

OBJECT_ENTRY_AUTO(CLSID_ExcelAddinZK, CExcelAddinPlaceholder)
