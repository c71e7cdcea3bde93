// Connection points on both ends: the source side (IConnectionPointContainerImpl with one
// IConnectionPointImpl per event interface) and the sink side (IDispEventSimpleImpl, a dispatch
// sink whose events go to member functions through a sink map).
//
//   class CSource : ..., public IConnectionPointContainerImpl<CSource>,
//                   public IConnectionPointImpl<CSource, &DIID_Events> {
//     BEGIN_CONNECTION_POINT_MAP(CSource) CONNECTION_POINT_ENTRY(DIID_Events) END_CONNECTION_POINT_MAP()
//   };
//   class CClient : public IDispEventSimpleImpl<1, CClient, &DIID_Events> {
//     BEGIN_SINK_MAP(CClient) SINK_ENTRY_INFO(1, DIID_Events, 0x61F, OnOpen, &info) END_SINK_MAP()
//     void STDMETHODCALLTYPE OnOpen(IDispatch* book);
//   };
#pragma once

#include <vector>

#include "platform/com/atl_dispatch.h"
#include "platform/com/com_error.h"
#include "platform/com/connection_point.h"

namespace ATL {

// Finds the connection point for `iid` on `pUnkCP` and advises (unadvises) `pUnk` on it.
HRESULT AtlAdvise(IUnknown* pUnkCP, IUnknown* pUnk, const IID& iid, DWORD* pdw);
HRESULT AtlUnadvise(IUnknown* pUnkCP, const IID& iid, DWORD dw);

// ---- source side ----

struct KtwConnMapEntry {
  const IID* piid;
  IConnectionPoint* (*cast)(void* object);
};

#define BEGIN_CONNECTION_POINT_MAP(x)                  \
  using _CPMapClass = x;                               \
  static const ::ATL::KtwConnMapEntry* _GetConnMap() { \
    static const ::ATL::KtwConnMapEntry _entries[] = {
#define CONNECTION_POINT_ENTRY(iid)                                                                       \
  {&(iid), [](void* p) -> IConnectionPoint* {                                                             \
     return static_cast<::ATL::IConnectionPointImpl<_CPMapClass, &(iid)>*>(static_cast<_CPMapClass*>(p)); \
   }},
#define END_CONNECTION_POINT_MAP() \
  { nullptr, nullptr }             \
  }                                \
  ;                                \
  return _entries;                 \
  }

template <class T>
class IConnectionPointContainerImpl : public IConnectionPointContainer {
 public:
  STDMETHOD(EnumConnectionPoints)(IEnumConnectionPoints** ppEnum) override {
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    return E_NOTIMPL;
  }
  // CONNECT_E_NOCONNECTION for an event interface the object does not source.
  STDMETHOD(FindConnectionPoint)(REFIID riid, IConnectionPoint** ppCP) override {
    if (!ppCP) return E_POINTER;
    *ppCP = nullptr;
    for (const KtwConnMapEntry* e = T::_GetConnMap(); e->piid; ++e) {
      if (IsEqualIID(*e->piid, riid)) {
        *ppCP = e->cast(static_cast<T*>(this));
        (*ppCP)->AddRef();
        return S_OK;
      }
    }
    return CONNECT_E_NOCONNECTION;
  }
};

// The connections of one event interface and the enumeration of them.
class KtwConnectionList {
 public:
  KtwConnectionList() = default;
  KtwConnectionList(const KtwConnectionList&) = delete;
  KtwConnectionList& operator=(const KtwConnectionList&) = delete;
  ~KtwConnectionList();

  // The sink is queried for `iid` (CONNECT_E_CANNOTCONNECT when it does not answer); cookies
  // start at 1 and are never reused.
  HRESULT Advise(REFIID iid, IUnknown* pUnkSink, DWORD* pdwCookie);
  HRESULT Unadvise(DWORD dwCookie);
  HRESULT Enumerate(IEnumConnections** ppEnum) const;
  // AddRef'd copies, so sinks may unadvise while events are being fired.
  std::vector<CONNECTDATA> Snapshot() const;
  // Invokes `dispid` (DISPATCH_METHOD) on every sink's IDispatch; failures of single sinks are
  // not reported, as a source goes on with the next sink.
  HRESULT FireEvent(DISPID dispid, DISPPARAMS* params) const;

  std::vector<CONNECTDATA> m_vec;

 private:
  DWORD m_nextCookie = 1;
};

template <class T, const IID* piid>
class IConnectionPointImpl : public IConnectionPoint {
 public:
  STDMETHOD(GetConnectionInterface)(IID* pIID) override {
    if (!pIID) return E_POINTER;
    *pIID = *piid;
    return S_OK;
  }
  STDMETHOD(GetConnectionPointContainer)(IConnectionPointContainer** ppCPC) override {
    if (!ppCPC) return E_POINTER;
    *ppCPC = static_cast<IConnectionPointContainer*>(static_cast<T*>(this));
    (*ppCPC)->AddRef();
    return S_OK;
  }
  STDMETHOD(Advise)(IUnknown* pUnkSink, DWORD* pdwCookie) override {
    return m_connections.Advise(*piid, pUnkSink, pdwCookie);
  }
  STDMETHOD(Unadvise)(DWORD dwCookie) override { return m_connections.Unadvise(dwCookie); }
  STDMETHOD(EnumConnections)(IEnumConnections** ppEnum) override { return m_connections.Enumerate(ppEnum); }

  HRESULT FireEvent(DISPID dispid, DISPPARAMS* params) const {
    return m_connections.FireEvent(dispid, params);
  }
  const std::vector<CONNECTDATA>& Connections() const { return m_connections.m_vec; }

 private:
  KtwConnectionList m_connections;
};

// ---- sink side ----

constexpr int CC_CDECL = 1;
constexpr int CC_STDCALL = 4;

// Kept for the event-map declarations; the handler's own parameter types drive the binding.
struct _ATL_FUNC_INFO {
  int cc;
  VARTYPE vtReturn;
  SHORT nParams;
  VARTYPE pVarTypes[8];
};

struct KtwSinkEntry {
  UINT nControlID;
  const IID* piid;
  DISPID dispid;
  HRESULT (*invoke)(void* self, DISPPARAMS* dp, VARIANT* pVarResult, UINT* puArgErr);
};

#define BEGIN_SINK_MAP(x)                           \
 public:                                            \
  using _SinkMapClass = x;                          \
  static const ::ATL::KtwSinkEntry* _GetSinkMap() { \
    static const ::ATL::KtwSinkEntry _entries[] = {
#define SINK_ENTRY_EX(id, iid, dispid, fn)                                                            \
  {(id), &(iid), (dispid), [](void* self, DISPPARAMS* dp, VARIANT* result, UINT* argErr) -> HRESULT { \
     return ::ATL::KtwInvokeMember(static_cast<_SinkMapClass*>(self), &_SinkMapClass::fn, dp, result, \
                                   argErr);                                                           \
   }},
#define SINK_ENTRY_INFO(id, iid, dispid, fn, info) SINK_ENTRY_EX(id, iid, dispid, fn)
#define END_SINK_MAP()       \
  { 0, nullptr, 0, nullptr } \
  }                          \
  ;                          \
  return _entries;           \
  }

constexpr DWORD KTW_SINK_NOT_ADVISED = 0xFEFEFEFE;

// What every dispatch sink holds: the event interface, its version and the connection cookie
// (0xFEFEFEFE while not advised).
class _IDispEvent {
 public:
  GUID m_libid = {};
  IID m_iid = {};
  WORD m_wMajorVerNum = 0;
  WORD m_wMinorVerNum = 0;
  DWORD m_dwEventCookie = KTW_SINK_NOT_ADVISED;
};

template <UINT nID, class T, const IID* pdiid = &IID_NULL>
class IDispEventSimpleImpl : public _IDispEvent {
 public:
  IDispEventSimpleImpl() : m_sink(this) {}
  IDispEventSimpleImpl(const IDispEventSimpleImpl&) = delete;
  IDispEventSimpleImpl& operator=(const IDispEventSimpleImpl&) = delete;

  // Advising a sink that is advised already is a programming error: raises _com_error(E_FAIL).
  HRESULT DispEventAdvise(IUnknown* pUnk, const IID* piid = pdiid) {
    if (m_dwEventCookie != KTW_SINK_NOT_ADVISED) _com_issue_error(E_FAIL);
    if (!pUnk || !piid) return E_POINTER;
    m_iid = *piid;
    DWORD cookie = KTW_SINK_NOT_ADVISED;
    HRESULT hr = AtlAdvise(pUnk, &m_sink, *piid, &cookie);
    if (SUCCEEDED(hr)) m_dwEventCookie = cookie;
    return hr;
  }
  // The cookie is reset whatever the source answers.
  HRESULT DispEventUnadvise(IUnknown* pUnk, const IID* piid = pdiid) {
    if (!piid) return E_POINTER;
    HRESULT hr = AtlUnadvise(pUnk, *piid, m_dwEventCookie);
    m_dwEventCookie = KTW_SINK_NOT_ADVISED;
    return hr;
  }
  // The sink's IDispatch, as the source sees it.
  IDispatch* GetSinkDispatch() { return &m_sink; }

 private:
  // A sink belongs to its owner: its reference count is not the owner's, so a source holding the
  // sink does not keep the owner alive.
  class Sink final : public IDispatch {
   public:
    explicit Sink(IDispEventSimpleImpl* owner) : m_owner(owner) {}
    STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override {
      if (!ppv) return E_POINTER;
      *ppv = nullptr;
      if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
          IsEqualIID(riid, m_owner->m_iid) || IsEqualIID(riid, *pdiid)) {
        *ppv = static_cast<IDispatch*>(this);
        return S_OK;
      }
      return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return 1; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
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
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    // Events without a handler are accepted and ignored.
    STDMETHOD(Invoke)
    (DISPID dispIdMember, REFIID, LCID, WORD, DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO*,
     UINT* puArgErr) override {
      for (const KtwSinkEntry* e = T::_GetSinkMap(); e->invoke; ++e) {
        if (e->nControlID != nID || e->dispid != dispIdMember) continue;
        if (e->piid && !IsEqualIID(*e->piid, m_owner->m_iid) && !IsEqualIID(*e->piid, *pdiid)) continue;
        try {
          return e->invoke(static_cast<T*>(m_owner), pDispParams, pVarResult, puArgErr);
        } catch (const _com_error& error) {
          return error.Error();
        } catch (...) {
          return E_UNEXPECTED;
        }
      }
      return S_OK;
    }

   private:
    IDispEventSimpleImpl* m_owner;
  };

  Sink m_sink;
};

}  // namespace ATL
