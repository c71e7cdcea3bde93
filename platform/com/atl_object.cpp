#include "platform/com/atl_object.h"

namespace ATL {

HRESULT WINAPI CComObjectRootBase::InternalQueryInterface(void* pThis, const _ATL_INTMAP_ENTRY* entries,
                                                          REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!pThis || !entries || !entries[0].cast) return E_NOINTERFACE;
  if (IsEqualIID(iid, IID_IUnknown)) {
    IUnknown* unknown = entries[0].cast(pThis);
    unknown->AddRef();
    *ppv = unknown;
    return S_OK;
  }
  for (const _ATL_INTMAP_ENTRY* e = entries; e->cast; ++e) {
    if (e->piid && IsEqualIID(*e->piid, iid)) {
      IUnknown* unknown = e->cast(pThis);
      unknown->AddRef();
      *ppv = unknown;
      return S_OK;
    }
  }
  return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE CComClassFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObj) {
  if (!ppvObj) return E_POINTER;
  *ppvObj = nullptr;
  // An outer object may only ask for the inner IUnknown.
  if (pUnkOuter && !IsEqualIID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
  if (!m_pfnCreateInstance) return E_UNEXPECTED;
  return m_pfnCreateInstance(pUnkOuter, riid, ppvObj);
}

HRESULT STDMETHODCALLTYPE CComClassFactory::LockServer(BOOL fLock) {
  if (fLock)
    KtwModuleLock();
  else
    KtwModuleUnlock();
  return S_OK;
}

}  // namespace ATL
