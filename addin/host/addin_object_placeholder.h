// PLACEHOLDER for the add-in object. Until CExcelAddin (the extensibility add-in, ribbon provider
// and callback target) lands, the coclass ExcelAddinZK is served by this minimal creatable
// object: it answers IUnknown and IDispatch and fails every dispatch request with E_NOTIMPL.
// The add-in object replaces this file and its OBJECT_ENTRY_AUTO.
#pragma once

#include "addin/host/addin_identities.h"
#include "platform/com/atl_module.h"
#include "platform/com/atl_object.h"
#include "platform/com/dispatch.h"

class CExcelAddinPlaceholder : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
                               public ATL::CComCoClass<CExcelAddinPlaceholder, &CLSID_ExcelAddinZK>,
                               public IDispatch {
 public:
  DECLARE_REGISTRY_RESOURCEID(815)

  BEGIN_COM_MAP(CExcelAddinPlaceholder)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()

  STDMETHOD(GetTypeInfoCount)(UINT* pctinfo) override;
  STDMETHOD(GetTypeInfo)(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
  STDMETHOD(GetIDsOfNames)
  (REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) override;
  STDMETHOD(Invoke)
  (DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
   EXCEPINFO* pExcepInfo, UINT* puArgErr) override;
};
