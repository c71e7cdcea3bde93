// IDispatchImpl over a dispatch table the class declares in code (no type library exists here):
//
//   class CThing : public CComObjectRootEx<CComSingleThreadModel>, public IDispatchImpl<CThing, IThing> {
//     BEGIN_DISPATCH_MAP(CThing)
//       DISP_METHOD_ENTRY(1, DoIt)                 // callable as "DoIt" with DISPATCH_METHOD
//       DISP_PROPGET_ENTRY(2, u"Name", get_Name)   // DISPATCH_PROPERTYGET
//       DISP_PROPPUT_ENTRY(2, u"Name", put_Name)   // DISPATCH_PROPERTYPUT
//     END_DISPATCH_MAP()
//   };
//
// Names compare without regard to case. Arguments are bound as dispatch_binder.h describes.
#pragma once

#include "platform/com/dispatch_binder.h"

namespace ATL {

struct KtwDispatchEntry {
  LPCOLESTR name;
  DISPID dispid;
  WORD flags;
  HRESULT (*invoke)(void* self, DISPPARAMS* dp, VARIANT* pVarResult, UINT* puArgErr);
};

// GetIDsOfNames over a table: DISP_E_UNKNOWNNAME (and DISPID_UNKNOWN) for an unknown member name
// and for every further (parameter) name, which the tables do not carry.
HRESULT KtwDispatchGetIDsOfNames(const KtwDispatchEntry* map, REFIID riid, LPOLESTR* rgszNames, UINT cNames,
                                 DISPID* rgDispId);
// Invoke over a table: DISP_E_MEMBERNOTFOUND for an unknown DISPID or a kind of call the member
// does not take, DISP_E_NONAMEDARGS for named arguments (other than the value of a property
// put), DISP_E_EXCEPTION (with *pExcepInfo filled) when the member raises.
HRESULT KtwDispatchInvoke(const KtwDispatchEntry* map, void* self, DISPID dispIdMember, REFIID riid,
                          WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                          UINT* puArgErr);

#define BEGIN_DISPATCH_MAP(x)                               \
 public:                                                    \
  using _DispMapClass = x;                                  \
  static const ::ATL::KtwDispatchEntry* _GetDispatchMap() { \
    static const ::ATL::KtwDispatchEntry _entries[] = {
#define KTW_DISP_ENTRY(dispid, name, kind, fn)                                                          \
  {(name), (dispid), (kind), [](void* self, DISPPARAMS* dp, VARIANT* result, UINT* argErr) -> HRESULT { \
     return ::ATL::KtwInvokeMember(static_cast<_DispMapClass*>(self), &_DispMapClass::fn, dp, result,   \
                                   argErr);                                                             \
   }},
#define DISP_METHOD_ENTRY(dispid, fn) KTW_DISP_ENTRY(dispid, u"" #fn, DISPATCH_METHOD, fn)
#define DISP_NAMED_METHOD_ENTRY(dispid, name, fn) KTW_DISP_ENTRY(dispid, name, DISPATCH_METHOD, fn)
#define DISP_PROPGET_ENTRY(dispid, name, fn) KTW_DISP_ENTRY(dispid, name, DISPATCH_PROPERTYGET, fn)
#define DISP_PROPPUT_ENTRY(dispid, name, fn) \
  KTW_DISP_ENTRY(dispid, name, DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF, fn)
#define END_DISPATCH_MAP()   \
  { nullptr, 0, 0, nullptr } \
  }                          \
  ;                          \
  return _entries;           \
  }

template <class T, class I>
class IDispatchImpl : public I {
 public:
  STDMETHOD(GetTypeInfoCount)(UINT* pctinfo) override {
    if (!pctinfo) return E_POINTER;
    *pctinfo = 0;
    return S_OK;
  }
  STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo** ppTInfo) override {
    if (!ppTInfo) return E_POINTER;
    *ppTInfo = nullptr;
    return DISP_E_BADINDEX;
  }
  STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID, DISPID* rgDispId) override {
    return KtwDispatchGetIDsOfNames(T::_GetDispatchMap(), riid, rgszNames, cNames, rgDispId);
  }
  STDMETHOD(Invoke)
  (DISPID dispIdMember, REFIID riid, LCID, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
   EXCEPINFO* pExcepInfo, UINT* puArgErr) override {
    return KtwDispatchInvoke(T::_GetDispatchMap(), static_cast<T*>(this), dispIdMember, riid, wFlags,
                             pDispParams, pVarResult, pExcepInfo, puArgErr);
  }
};

}  // namespace ATL
