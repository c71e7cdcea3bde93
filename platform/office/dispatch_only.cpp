/*
 * Wraps an object so that its caller reaches it through IDispatch and connection points alone.
 * CDispatchOnlyProxy unwraps proxies among a call's arguments, invokes the real object and wraps
 * an object it returns. Events run the other way: the container and point proxies advise a
 * CSinkProxy, which wraps the event's objects before the add-in's sink sees them. The
 * CDispatchOnlyWorld holds the lock, the proxy table and the counters; the wrappers keep a plain
 * pointer to it, so it must outlive them.
 */
#include "platform/office/dispatch_only.h"

#include <atomic>
#include <vector>

#include "platform/com/connection_point.h"
#include "platform/office/dispatch_forwarder.h"

namespace {

// A non-null answer that tells a caller the object supports an interface, with nothing behind it
// but IUnknown's members. The world counts the tokens still alive and those handed out in all.
class CKindToken : public IUnknown {
 public:
  explicit CKindToken(CDispatchOnlyWorld* world) : m_world(world) {
    std::lock_guard<std::recursive_mutex> guard(m_world->lock);
    ++m_world->liveTokens;
    ++m_world->tokensHandedOut;
  }
  STDMETHOD(QueryInterface)(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHOD_(ULONG, AddRef)() override { return ++m_refs; }
  STDMETHOD_(ULONG, Release)() override {
    // Kept in a local, since the object may be deleted before the count is returned.
    ULONG count = --m_refs;
    if (count == 0) {
      {
        std::lock_guard<std::recursive_mutex> guard(m_world->lock);
        --m_world->liveTokens;
      }
      delete this;
    }
    return count;
  }
  virtual ~CKindToken() = default;

 private:
  CDispatchOnlyWorld* m_world;
  std::atomic<ULONG> m_refs{1};
};

// The object arguments of a call, each replaced through `map` (which gives a new reference or
// null to leave it); the replacements are released with this.
class CMappedArguments {
 public:
  template <class Map>
  CMappedArguments(const DISPPARAMS* given, Map map) : m_params(*given) {
    // The VARIANTs are copied bit by bit and take no references: the originals stay the caller's,
    // are not changed, and must outlive this object.
    m_args.assign(given->rgvarg, given->rgvarg + given->cArgs);
    for (VARIANT& arg : m_args) {
      // Plain, non-null object arguments are mapped; others, by-reference ones included, go on as
      // they came.
      if ((arg.vt != VT_DISPATCH && arg.vt != VT_UNKNOWN) || !arg.punkVal) continue;
      if (IDispatch* mapped = map(arg.punkVal)) {
        m_held.push_back(mapped);
        // The replacement is an IDispatch, so an argument that came as VT_UNKNOWN changes its type
        // too.
        arg.vt = VT_DISPATCH;
        arg.pdispVal = mapped;
      }
    }
    // Points into m_args, which must not grow after this.
    m_params.rgvarg = m_args.empty() ? nullptr : m_args.data();
  }
  ~CMappedArguments() {
    for (IDispatch* held : m_held) held->Release();
  }
  // A copy would release the held references twice and point into the other object's array.
  CMappedArguments(const CMappedArguments&) = delete;
  CMappedArguments& operator=(const CMappedArguments&) = delete;
  DISPPARAMS* Params() { return &m_params; }

 private:
  DISPPARAMS m_params;
  std::vector<VARIANT> m_args;
  std::vector<IDispatch*> m_held;
};

}  // namespace

class CDispatchOnlyProxy : public CDispatchForwarder<IDispatch, CDispatchOnlyProxy> {
 public:
  static IDispatch* For(IDispatch* inner, CDispatchOnlyWorld* world) {
    // COM gives the same IUnknown pointer for an object however it was reached, so this key yields
    // one proxy per object and callers can compare proxies for identity.
    IUnknown* identity = nullptr;
    if (FAILED(inner->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity))) || !identity)
      return nullptr;
    // Held from the lookup to the insertion, so two threads cannot make two proxies for one
    // object.
    std::lock_guard<std::recursive_mutex> guard(world->lock);
    auto found = world->proxies.find(identity);
    if (found != world->proxies.end()) {
      // The existing proxy has its own identity reference, so this one is given back.
      identity->Release();
      found->second->AddRef();
      return found->second;
    }
    auto* proxy = new CDispatchOnlyProxy(inner, identity, world);
    // The table holds no reference; the proxy removes its own entry on its last Release.
    world->proxies[identity] = proxy;
    return proxy;
  }
  // The object a proxy of the world stands for (a new reference), else null.
  static IDispatch* InnerOf(IUnknown* object, CDispatchOnlyWorld* world) {
    std::lock_guard<std::recursive_mutex> guard(world->lock);
    // The table is keyed by the real objects, so finding a proxy means walking it. Comparing
    // pointers makes no call on an object that may be foreign.
    for (auto& entry : world->proxies) {
      if (static_cast<IUnknown*>(static_cast<IDispatch*>(entry.second)) == object) {
        entry.second->m_inner->AddRef();
        return entry.second->m_inner;
      }
    }
    return nullptr;
  }

  STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override;
  STDMETHOD_(ULONG, AddRef)() override { return ++m_refs; }
  STDMETHOD_(ULONG, Release)() override {
    // The count drops under the lock that For also takes, so For cannot hand out a proxy whose
    // count has just reached 0.
    std::unique_lock<std::recursive_mutex> guard(m_world->lock);
    ULONG count = --m_refs;
    if (count == 0) {
      m_world->proxies.erase(m_identity);
      // Unlocked before the releases, so the real object's teardown runs without this hold on the
      // lock, and before the proxy itself goes.
      guard.unlock();
      m_identity->Release();
      m_inner->Release();
      delete this;
    }
    return count;
  }
  IDispatch* DispatchTarget() const { return m_inner; }
  STDMETHOD(Invoke)
  (DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
   EXCEPINFO* pExcepInfo, UINT* puArgErr) override {
    // CMappedArguments reads through this pointer, so null is refused first.
    if (!pDispParams) return E_INVALIDARG;
    {
      // The id is recorded before the call and so stays even if the call fails. The lock covers
      // just the record, not the call into the object.
      std::lock_guard<std::recursive_mutex> guard(m_world->lock);
      m_world->invoked.push_back(dispIdMember);
    }
    // Proxies are turned back into the objects they stand for, so the real object gets its own
    // kind. Other objects are counted as foreign and passed unchanged.
    CMappedArguments args(pDispParams, [this](IUnknown* object) {
      IDispatch* inner = InnerOf(object, m_world);
      if (!inner) {
        std::lock_guard<std::recursive_mutex> guard(m_world->lock);
        ++m_world->foreignArguments;
      }
      return inner;
    });
    HRESULT hr =
        m_inner->Invoke(dispIdMember, riid, lcid, wFlags, args.Params(), pVarResult, pExcepInfo, puArgErr);
    if (SUCCEEDED(hr) && pVarResult && pVarResult->vt == VT_DISPATCH && pVarResult->pdispVal) {
      IDispatch* object = pVarResult->pdispVal;
      // For takes its references before the one the call returned is released; the other way round
      // the object could be gone before it is wrapped.
      pVarResult->pdispVal = For(object, m_world);
      object->Release();
    }
    return hr;
  }
  virtual ~CDispatchOnlyProxy() = default;

 private:
  CDispatchOnlyProxy(IDispatch* inner, IUnknown* identity, CDispatchOnlyWorld* world)
      : m_inner(inner), m_identity(identity), m_world(world) {
    // The identity reference is taken over from For, so m_inner alone is counted here.
    m_inner->AddRef();
  }
  IDispatch* m_inner;
  IUnknown* m_identity;
  CDispatchOnlyWorld* m_world;
  std::atomic<ULONG> m_refs{1};
};

namespace {

// An add-in's event sink as the object sees it: the objects an event hands over reach the sink as
// proxies.
class CSinkProxy : public CDispatchForwarder<IDispatch, CSinkProxy> {
 public:
  CSinkProxy(IDispatch* sink, const IID& events, CDispatchOnlyWorld* world)
      : m_sink(sink), m_events(events), m_world(world) {
    m_sink->AddRef();
  }
  STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    // A connection point may ask the sink for the event interface itself; events arrive through
    // Invoke, so the IDispatch pointer serves for it.
    if (riid != IID_IUnknown && riid != IID_IDispatch && riid != m_events) return E_NOINTERFACE;
    *ppv = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHOD_(ULONG, AddRef)() override { return ++m_refs; }
  STDMETHOD_(ULONG, Release)() override {
    ULONG count = --m_refs;
    if (count == 0) {
      m_sink->Release();
      delete this;
    }
    return count;
  }
  IDispatch* DispatchTarget() const { return m_sink; }
  STDMETHOD(Invoke)
  (DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
   EXCEPINFO* pExcepInfo, UINT* puArgErr) override {
    if (!pDispParams) return E_INVALIDARG;
    // The reverse of the mapping in CDispatchOnlyProxy: real objects become proxies. One without
    // IDispatch goes on unchanged.
    CMappedArguments args(pDispParams, [this](IUnknown* object) -> IDispatch* {
      IDispatch* dispatch = nullptr;
      if (FAILED(object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))) || !dispatch)
        return nullptr;
      IDispatch* proxy = CDispatchOnlyProxy::For(dispatch, m_world);
      // The proxy has its own references, so the queried one is no longer needed.
      dispatch->Release();
      return proxy;
    });
    return m_sink->Invoke(dispIdMember, riid, lcid, wFlags, args.Params(), pVarResult, pExcepInfo, puArgErr);
  }
  virtual ~CSinkProxy() = default;

 private:
  IDispatch* m_sink;
  IID m_events;
  CDispatchOnlyWorld* m_world;
  std::atomic<ULONG> m_refs{1};
};

// Stands for one connection point and puts a CSinkProxy between the object and an advised sink. It
// takes over the caller's reference to the inner point and adds its own to the container proxy.
class CPointProxy : public IConnectionPoint {
 public:
  CPointProxy(IConnectionPoint* inner, IConnectionPointContainer* container, CDispatchOnlyWorld* world)
      : m_inner(inner), m_container(container), m_world(world) {
    m_container->AddRef();
  }
  STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IConnectionPoint) return E_NOINTERFACE;
    *ppv = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHOD_(ULONG, AddRef)() override { return ++m_refs; }
  STDMETHOD_(ULONG, Release)() override {
    ULONG count = --m_refs;
    if (count == 0) {
      m_inner->Release();
      m_container->Release();
      delete this;
    }
    return count;
  }
  STDMETHOD(GetConnectionInterface)(IID* pIID) override { return m_inner->GetConnectionInterface(pIID); }
  STDMETHOD(GetConnectionPointContainer)(IConnectionPointContainer** ppCPC) override {
    if (!ppCPC) return E_POINTER;
    // Gives the container proxy and not the inner point's container, which would lead the caller
    // to the real object.
    m_container->AddRef();
    *ppCPC = m_container;
    return S_OK;
  }
  STDMETHOD(Advise)(IUnknown* pUnkSink, DWORD* pdwCookie) override {
    if (!pUnkSink || !pdwCookie) return E_POINTER;
    IID events{};
    // The sink proxy must know the event interface to answer for it, so it is asked for before
    // advising.
    HRESULT hr = m_inner->GetConnectionInterface(&events);
    if (FAILED(hr)) return hr;
    IDispatch* sink = nullptr;
    if (FAILED(pUnkSink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&sink))) || !sink)
      return E_NOINTERFACE;
    auto* proxy = new CSinkProxy(sink, events, m_world);
    sink->Release();
    hr = m_inner->Advise(proxy, pdwCookie);
    // A new sink proxy starts with one reference. A successful Advise has taken its own, so this
    // leaves the proxy to the connection; after a refusal it deletes the proxy and so frees the
    // sink.
    proxy->Release();
    return hr;
  }
  // Advise returned the inner point's cookie, so it passes through untranslated.
  STDMETHOD(Unadvise)(DWORD dwCookie) override { return m_inner->Unadvise(dwCookie); }
  STDMETHOD(EnumConnections)(IEnumConnections** ppEnum) override {
    if (ppEnum) *ppEnum = nullptr;
    return E_NOTIMPL;
  }
  virtual ~CPointProxy() = default;

 private:
  IConnectionPoint* m_inner;  // owned
  IConnectionPointContainer* m_container;
  CDispatchOnlyWorld* m_world;
  std::atomic<ULONG> m_refs{1};
};

// The object's connection points, each advising the add-in's sinks through a sink proxy. Every
// other interface is the proxy's, so the object keeps one identity.
class CContainerProxy : public IConnectionPointContainer {
 public:
  // Takes over the reference to inner and adds one to the owner, which keeps the proxy alive as
  // long as its container is held.
  CContainerProxy(IConnectionPointContainer* inner, IDispatch* owner, CDispatchOnlyWorld* world)
      : m_inner(inner), m_owner(owner), m_world(world) {
    m_owner->AddRef();
  }
  STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override {
    if (riid == IID_IConnectionPointContainer) {
      *ppv = static_cast<IConnectionPointContainer*>(this);
      AddRef();
      return S_OK;
    }
    return m_owner->QueryInterface(riid, ppv);
  }
  STDMETHOD_(ULONG, AddRef)() override { return ++m_refs; }
  STDMETHOD_(ULONG, Release)() override {
    ULONG count = --m_refs;
    if (count == 0) {
      m_inner->Release();
      m_owner->Release();
      delete this;
    }
    return count;
  }
  STDMETHOD(EnumConnectionPoints)(IEnumConnectionPoints** ppEnum) override {
    if (ppEnum) *ppEnum = nullptr;
    return E_NOTIMPL;
  }
  STDMETHOD(FindConnectionPoint)(REFIID riid, IConnectionPoint** ppCP) override {
    if (!ppCP) return E_POINTER;
    *ppCP = nullptr;
    IConnectionPoint* point = nullptr;
    HRESULT hr = m_inner->FindConnectionPoint(riid, &point);
    // A success without a point becomes E_FAIL, so S_OK from here means a usable pointer.
    if (FAILED(hr) || !point) return FAILED(hr) ? hr : E_FAIL;
    *ppCP = new CPointProxy(point, this, m_world);
    return S_OK;
  }
  virtual ~CContainerProxy() = default;

 private:
  IConnectionPointContainer* m_inner;  // owned
  IDispatch* m_owner;
  CDispatchOnlyWorld* m_world;
  std::atomic<ULONG> m_refs{1};
};

}  // namespace

HRESULT CDispatchOnlyProxy::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Both interfaces get the same pointer, which is the proxy's identity to its callers.
  if (riid == IID_IUnknown || riid == IID_IDispatch) {
    *ppv = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  void* answer = nullptr;
  // The real object decides whether an interface exists; what it refuses, the proxy refuses.
  if (FAILED(m_inner->QueryInterface(riid, &answer)) || !answer) return E_NOINTERFACE;
  if (riid == IID_IConnectionPointContainer) {
    *ppv = static_cast<IConnectionPointContainer*>(
        new CContainerProxy(static_cast<IConnectionPointContainer*>(answer), this, m_world));
    return S_OK;
  }
  // The answer has shown that the interface is supported and is dropped; the caller gets a token,
  // not the real pointer.
  static_cast<IUnknown*>(answer)->Release();
  *ppv = new CKindToken(m_world);
  return S_OK;
}

// The entry point. The caller owns the returned reference; a null object or world gives null, as
// does an object that yields no identity.
IDispatch* KtwDispatchOnly(IDispatch* object, CDispatchOnlyWorld* world) {
  return object && world ? CDispatchOnlyProxy::For(object, world) : nullptr;
}
