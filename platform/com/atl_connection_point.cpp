/*
 * Keeps the event sinks attached to a COM source, gives each a cookie and calls them when an event
 * fires. Advise stores the pointer the sink returned from QueryInterface, and the list owns that
 * reference until Unadvise or the destructor releases it. Firing and enumerating work on
 * referenced copies, so the list may change meanwhile. AtlAdvise and AtlUnadvise are the client's
 * end: they go from object to container to connection point and keep neither pointer. The list
 * takes no lock itself.
 */
#include "platform/com/atl_connection_point.h"

#include <new>

namespace ATL {

namespace {

// A snapshot of the connections; each holds a reference to its sink.
class ConnectionEnumerator final : public IEnumConnections {
 public:
  // Takes over the references held by `items`; the destructor releases them, so the caller must
  // have added them and must not release them itself.
  explicit ConnectionEnumerator(std::vector<CONNECTDATA> items, size_t position = 0)
      : m_items(std::move(items)), m_position(position) {}
  ~ConnectionEnumerator() {
    for (CONNECTDATA& c : m_items)
      if (c.pUnk) c.pUnk->Release();
  }
  ConnectionEnumerator(const ConnectionEnumerator&) = delete;
  ConnectionEnumerator& operator=(const ConnectionEnumerator&) = delete;

  STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IEnumConnections)) return E_NOINTERFACE;
    *ppv = static_cast<IEnumConnections*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHOD_(ULONG, AddRef)() override { return __atomic_add_fetch(&m_refs, 1, __ATOMIC_ACQ_REL); }
  STDMETHOD_(ULONG, Release)() override {
    ULONG count = __atomic_sub_fetch(&m_refs, 1, __ATOMIC_ACQ_REL);
    if (count == 0) delete this;
    return count;
  }
  STDMETHOD(Next)(ULONG cConnections, LPCONNECTDATA rgcd, ULONG* pcFetched) override {
    // The count may be left out only when at most one item is asked for, as the return code then
    // tells whether it came.
    if (!rgcd || (cConnections > 1 && !pcFetched)) return E_POINTER;
    ULONG fetched = 0;
    while (fetched < cConnections && m_position < m_items.size()) {
      rgcd[fetched] = m_items[m_position++];
      // The caller gets a reference of its own and has to release it.
      if (rgcd[fetched].pUnk) rgcd[fetched].pUnk->AddRef();
      ++fetched;
    }
    if (pcFetched) *pcFetched = fetched;
    // Asking for 3 with 2 left delivers 2 and returns S_FALSE.
    return fetched == cConnections ? S_OK : S_FALSE;
  }
  STDMETHOD(Skip)(ULONG cConnections) override {
    // Comparing with what is left keeps the position from passing the end, so this subtraction
    // cannot wrap.
    size_t left = m_items.size() - m_position;
    if (cConnections > left) {
      m_position = m_items.size();
      return S_FALSE;
    }
    m_position += cConnections;
    return S_OK;
  }
  STDMETHOD(Reset)() override {
    m_position = 0;
    return S_OK;
  }
  STDMETHOD(Clone)(IEnumConnections** ppEnum) override {
    if (!ppEnum) return E_POINTER;
    std::vector<CONNECTDATA> copy = m_items;
    // Both enumerators release their items when destroyed, so the copied pointers need references
    // of their own.
    for (CONNECTDATA& c : copy)
      if (c.pUnk) c.pUnk->AddRef();
    auto* clone = new (std::nothrow) ConnectionEnumerator(std::move(copy), m_position);
    if (!clone) {
      *ppEnum = nullptr;
      return E_OUTOFMEMORY;
    }
    *ppEnum = clone;
    return S_OK;
  }

 private:
  std::vector<CONNECTDATA> m_items;
  size_t m_position;
  // Starts at 1 for the creator, which is why Clone and Enumerate hand the object out without
  // AddRef.
  ULONG m_refs = 1;
};

}  // namespace

HRESULT AtlAdvise(IUnknown* pUnkCP, IUnknown* pUnk, const IID& iid, DWORD* pdw) {
  if (!pUnkCP || !pdw) return E_INVALIDARG;
  IConnectionPointContainer* container = nullptr;
  HRESULT hr = pUnkCP->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
  if (FAILED(hr)) return hr;
  IConnectionPoint* point = nullptr;
  hr = container->FindConnectionPoint(iid, &point);
  // The container is needed only for the lookup and is released whether or not that succeeded.
  container->Release();
  if (FAILED(hr)) return hr;
  hr = point->Advise(pUnk, pdw);
  // The client keeps just the cookie; AtlUnadvise looks the point up again.
  point->Release();
  return hr;
}

HRESULT AtlUnadvise(IUnknown* pUnkCP, const IID& iid, DWORD dw) {
  if (!pUnkCP) return E_INVALIDARG;
  IConnectionPointContainer* container = nullptr;
  HRESULT hr = pUnkCP->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
  if (FAILED(hr)) return hr;
  IConnectionPoint* point = nullptr;
  hr = container->FindConnectionPoint(iid, &point);
  container->Release();
  if (FAILED(hr)) return hr;
  hr = point->Unadvise(dw);
  point->Release();
  return hr;
}

KtwConnectionList::~KtwConnectionList() {
  for (CONNECTDATA& c : m_vec)
    if (c.pUnk) c.pUnk->Release();
}

HRESULT KtwConnectionList::Advise(REFIID iid, IUnknown* pUnkSink, DWORD* pdwCookie) {
  if (!pdwCookie) return E_POINTER;
  *pdwCookie = 0;
  if (!pUnkSink) return E_POINTER;
  // The reference from QueryInterface is the one the list keeps, so no AddRef follows.
  IUnknown* sink = nullptr;
  if (FAILED(pUnkSink->QueryInterface(iid, reinterpret_cast<void**>(&sink))) || !sink)
    return CONNECT_E_CANNOTCONNECT;
  DWORD cookie = m_nextCookie++;
  // After 0xFFFFFFFF the counter wraps to 0 and moves on to 1, because 0 is what a failed Advise
  // leaves in the cookie.
  if (m_nextCookie == 0) m_nextCookie = 1;
  m_vec.push_back({sink, cookie});
  *pdwCookie = cookie;
  return S_OK;
}

HRESULT KtwConnectionList::Unadvise(DWORD dwCookie) {
  for (auto it = m_vec.begin(); it != m_vec.end(); ++it) {
    if (it->dwCookie == dwCookie) {
      IUnknown* sink = it->pUnk;
      // The entry goes before the release: releasing may run the sink's destructor, which could
      // call back into this list and invalidate the iterator.
      m_vec.erase(it);
      if (sink) sink->Release();
      return S_OK;
    }
  }
  return CONNECT_E_NOCONNECTION;
}

// The caller owns one reference per entry: FireEvent releases them one by one, Enumerate passes
// them to the enumerator.
std::vector<CONNECTDATA> KtwConnectionList::Snapshot() const {
  std::vector<CONNECTDATA> copy = m_vec;
  for (CONNECTDATA& c : copy)
    if (c.pUnk) c.pUnk->AddRef();
  return copy;
}

HRESULT KtwConnectionList::Enumerate(IEnumConnections** ppEnum) const {
  if (!ppEnum) return E_POINTER;
  *ppEnum = nullptr;
  auto* enumerator = new (std::nothrow) ConnectionEnumerator(Snapshot());
  if (!enumerator) return E_OUTOFMEMORY;
  *ppEnum = enumerator;
  return S_OK;
}

HRESULT KtwConnectionList::FireEvent(DISPID dispid, DISPPARAMS* params) const {
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  // A sink removed during the loop still gets this event; one added during it waits for the next.
  for (CONNECTDATA& c : Snapshot()) {
    IDispatch* dispatch = nullptr;
    if (SUCCEEDED(c.pUnk->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))) && dispatch) {
      dispatch->Invoke(dispid, IID_NULL, 0, DISPATCH_METHOD, params ? params : &none, nullptr, nullptr,
                       nullptr);
      dispatch->Release();
    }
    c.pUnk->Release();
  }
  return S_OK;
}

}  // namespace ATL
