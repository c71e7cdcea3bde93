/*
 * Presents Excel objects that are driven through IDispatch as typed interfaces such as _Workbook
 * and Shapes. A CLateBoundNode wraps one object, and its QueryInterface hands out facets whose
 * typed methods become Invoke calls on the node. The node's Invoke replaces wrappers among the
 * arguments with the objects they wrap, and wraps an object that comes back. Nodes made from one
 * root share a CLateBoundSession, which maps an object's identity to its live node so that it
 * keeps one pointer while wrapped. The last two functions use the wrappers on Windows and query
 * the object directly elsewhere.
 */
#include "platform/office/late_bound.h"

#include <atomic>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "platform/com/connection_point.h"
#include "platform/office/dispatch_forwarder.h"
#include "platform/office/permission.h"

// Answered only by our own wrappers, so that a wrapper handed back to us is known as one.
struct KtwLateBoundWrapper : IUnknown {};
// The pointer answered for this IID is the node's own IDispatch. NodeFor and Invoke rely on that
// when they cast it back to CLateBoundNode, so no other class may answer it.
KTW_DEFINE_UUID(KtwLateBoundWrapper, "6C2E1A54-9F0B-4D7E-8A31-5B7C2D9E4F10");

namespace {

class CLateBoundNode;

// The wrappers made from one root (the application, or one object Excel handed over).
class CLateBoundSession {
 public:
  explicit CLateBoundSession(bool keepsSheets) : m_keepsSheets(keepsSheets) {}

  // The wrapper of `inner` (a new reference): the one it has while that lives, else a new one.
  HRESULT NodeFor(IDispatch* inner, const IID* kind, const std::shared_ptr<CLateBoundSession>& self,
                  CLateBoundNode** out);
  // Called by a node whose count has reached zero, before it deletes itself, so that the map never
  // keeps a pointer to freed memory.
  void Forget(IUnknown* identity, CLateBoundNode* node);
  // Keeps the wrapper (and so the object) alive until the root goes.
  void Keep(CLateBoundNode* node);
  void ReleaseKept();

 private:
  // Guards m_live and m_kept. It must not be held while a node is released, because the last
  // Release calls Forget, which takes the same lock.
  std::mutex m_lock;
  // Holds no references: an entry may point to a node whose count is already zero, which is why a
  // lookup must go through AddRefIfAlive.
  std::map<IUnknown*, CLateBoundNode*> m_live;  // by the wrapped object's identity
  // One reference is held per entry. A kept node in turn holds the session through its shared_ptr,
  // a cycle that lasts until the root's destructor calls ReleaseKept.
  std::vector<CLateBoundNode*> m_kept;
  // True for a session rooted at the application. With false, Keep does nothing and a wrapper
  // lives just as long as its callers hold it.
  bool m_keepsSheets;
};

class CFacetBase {
 public:
  virtual ~CFacetBase() = default;
  // The facet's typed interface pointer as void*. It has to be made inside the facet, where the
  // type is known, since a CFacetBase pointer has a different address from the interface.
  virtual void* Interface() = 0;
};

struct CFacetKind {
  const IID* iid;
  CFacetBase* (*make)(CLateBoundNode* node);
  // Excel keeps these objects while their workbook or sheet is open; the add-in keys by them.
  bool persistent;
};
const CFacetKind* FindFacetKind(REFIID iid);

// Excel's own object kinds our declarations give no members (ranges, windows, drawing objects):
// the wrapper answers them as its IDispatch once the object says it is of that kind.
bool IsDispatchOnlyKind(REFIID iid) {
  // Matches IIDs of the form 000208xx or 000244xx with zero Data2 and Data3, and C0 and 46 as the
  // first and last bytes of Data4. For example Data1 0x00020846 falls in the first range, while
  // 0x00020900 falls in neither.
  const bool excelFamily = iid.Data2 == 0 && iid.Data3 == 0 && iid.Data4[0] == 0xC0 && iid.Data4[7] == 0x46 &&
                           ((iid.Data1 >= 0x00020800 && iid.Data1 <= 0x000208FF) ||
                            (iid.Data1 >= 0x00024400 && iid.Data1 <= 0x000244FF));
  // A kind with a row in kFacetKinds is excluded, because it has typed members and must be
  // answered by its facet rather than by the bare IDispatch.
  return excelFamily && !FindFacetKind(iid);
}

// One wrapped object: the wrapper's identity and IDispatch, and the owner of its interfaces.
class CLateBoundNode final : public CDispatchForwarder<IDispatch, CLateBoundNode> {
 public:
  CLateBoundNode(IDispatch* inner, IUnknown* identity, std::shared_ptr<CLateBoundSession> session)
      : m_inner(inner), m_identity(identity), m_session(std::move(session)) {
    // Both pointers are held for the node's whole life. The identity reference also keeps its
    // address from being reused by another object while it is a key in the session's map.
    m_inner->AddRef();
    m_identity->AddRef();
  }
  ~CLateBoundNode() {
    // Releasing the kept nodes here breaks their cycle with the session. The session is still
    // valid at this point because m_session is destroyed after the destructor body has run.
    if (m_root) m_session->ReleaseKept();
    m_facets.clear();
    m_identity->Release();
    m_inner->Release();
  }

  IDispatch* Inner() const { return m_inner; }
  IDispatch* DispatchTarget() const { return m_inner; }
  CLateBoundSession& Session() const { return *m_session; }
  const std::shared_ptr<CLateBoundSession>& SessionPtr() const { return m_session; }
  void MakeRoot() { m_root = true; }
  // Records that the object is of this kind without asking it. QueryInterface then skips its
  // question, which matters for an object that is declared to be of a kind but would not answer
  // for its IID.
  void Know(REFIID iid) {
    if (!Knows(iid)) m_known.push_back(iid);
  }

  // A new reference unless the wrapper is going away already.
  bool AddRefIfAlive() {
    // Raises the count only from a value above zero. A plain increment could turn 0 into 1 on a
    // node that is about to delete itself. A failed exchange reloads count, so the loop tests the
    // new value.
    ULONG count = m_refs.load();
    while (count != 0) {
      if (m_refs.compare_exchange_weak(count, count + 1)) return true;
    }
    return false;
  }

  STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // These three IIDs share one pointer, which gives the wrapper a single COM identity whichever
    // facet the query came through.
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == KtwUuidOf<KtwLateBoundWrapper>()) {
      *ppv = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    // Handed over unwrapped: the caller gets the object's own connection point container, and the
    // reference is counted on the object and not on this node.
    if (riid == IID_IConnectionPointContainer) return m_inner->QueryInterface(riid, ppv);
    const CFacetKind* kind = FindFacetKind(riid);
    // A kind that can be neither typed nor served as a plain IDispatch is refused here without
    // asking the object.
    if (!kind && !IsDispatchOnlyKind(riid)) return E_NOINTERFACE;
    if (!Knows(riid)) {
      void* answer = nullptr;
      HRESULT hr = m_inner->QueryInterface(riid, &answer);
      if (FAILED(hr)) return hr;
      if (!answer) return E_NOINTERFACE;
      // Just the yes or no matters. The typed pointer is dropped at once, since the facets call
      // through IDispatch::Invoke, and the answer is remembered in m_known so that the object is
      // asked once per kind.
      static_cast<IUnknown*>(answer)->Release();
      Know(riid);
    }
    if (!kind) {
      *ppv = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    CFacetBase* facet = nullptr;
    // One facet exists per kind and node, so repeated queries for an interface return the same
    // pointer as long as the node lives.
    for (auto& held : m_facets) {
      if (held.first == riid) facet = held.second.get();
    }
    if (!facet) {
      try {
        facet = kind->make(this);
        // The temporary unique_ptr already owns the facet while the vector grows, so a failed
        // allocation frees it and the caller gets E_OUTOFMEMORY.
        m_facets.emplace_back(riid, std::unique_ptr<CFacetBase>(facet));
      } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
      }
    }
    // A workbook, worksheet or chart asked for by its typed interface is held from here on, in a
    // session that keeps sheets. Asking for its IDispatch alone does not get it kept.
    if (kind->persistent) m_session->Keep(this);
    *ppv = facet->Interface();
    // The facet has no count of its own and forwards AddRef and Release to this node, so the
    // reference for the returned facet is taken here.
    AddRef();
    return S_OK;
  }
  STDMETHOD_(ULONG, AddRef)() override { return ++m_refs; }
  STDMETHOD_(ULONG, Release)() override {
    ULONG count = --m_refs;
    if (count == 0) {
      // Forget must come before the delete. NodeFor may still find this node in the map until
      // then, and it takes the same lock, so the memory stays valid while NodeFor tests the count.
      m_session->Forget(m_identity, this);
      delete this;
    }
    return count;
  }

  // Wrappers among the arguments reach the object as what they wrap; an object in the result
  // comes back wrapped.
  STDMETHOD(Invoke)
  (DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
   EXCEPINFO* pExcepInfo, UINT* puArgErr) override {
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    DISPPARAMS* given = pDispParams ? pDispParams : &none;
    if (given->cArgs > 0 && !given->rgvarg) return E_INVALIDARG;
    // The arguments are copied so that unwrapping never alters the caller's array. The copies are
    // shallow and borrow the caller's strings and objects, so they are not cleared afterwards.
    std::vector<VARIANT> args;
    try {
      args.assign(given->rgvarg, given->rgvarg + given->cArgs);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    for (VARIANT& arg : args) {
      // The type is compared exactly, so by-reference variants and arrays pass through as they
      // are, even if they hold wrappers.
      if ((arg.vt == VT_DISPATCH || arg.vt == VT_UNKNOWN) && arg.punkVal) {
        // The caller's argument keeps the wrapper, and the wrapper the object, for the call.
        IUnknown* wrapper = nullptr;
        if (SUCCEEDED(arg.punkVal->QueryInterface(KtwUuidOf<KtwLateBoundWrapper>(),
                                                  reinterpret_cast<void**>(&wrapper))) &&
            wrapper) {
          CLateBoundNode* node = static_cast<CLateBoundNode*>(static_cast<IDispatch*>(wrapper));
          if (arg.vt == VT_DISPATCH)
            arg.pdispVal = node->m_inner;
          else
            arg.punkVal = node->m_identity;
          wrapper->Release();
        }
      }
    }
    // Unwrapping replaces values in place and keeps their order and number, so the caller's list
    // of named argument ids still fits the copied array.
    DISPPARAMS forwarded = {args.empty() ? nullptr : args.data(), given->rgdispidNamedArgs, given->cArgs,
                            given->cNamedArgs};
    HRESULT hr =
        m_inner->Invoke(dispIdMember, riid, lcid, wFlags, &forwarded, pVarResult, pExcepInfo, puArgErr);
    // From here on a VT_DISPATCH result with a non-null pointer is a node of this session.
    // GetObjectAs depends on that for its cast.
    if (SUCCEEDED(hr) && pVarResult) {
      HRESULT wrapped = WrapResult(pVarResult);
      if (FAILED(wrapped)) return wrapped;
    }
    return hr;
  }

  // Puts a wrapper in place of an object the variant holds.
  HRESULT WrapResult(VARIANT* value) {
    if ((value->vt != VT_DISPATCH && value->vt != VT_UNKNOWN) || !value->punkVal) return S_OK;
    IDispatch* inner = nullptr;
    if (value->vt == VT_DISPATCH) {
      inner = value->pdispVal;
      inner->AddRef();
    } else if (FAILED(value->punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&inner))) ||
               !inner) {
      return S_OK;  // no IDispatch: nothing we could call on it anyway
    }
    CLateBoundNode* node = nullptr;
    // NodeFor takes its own references on the object, so the extra one can go right after it, and
    // the reference in the variant goes with VariantClear below.
    HRESULT hr = m_session->NodeFor(inner, nullptr, m_session, &node);
    inner->Release();
    if (FAILED(hr)) {
      // The object is released rather than left in the result, so the caller does not receive an
      // unwrapped object together with the error.
      VariantClear(value);
      return hr;
    }
    VariantClear(value);
    // The reference NodeFor gave passes to the variant. A VT_UNKNOWN result that has an IDispatch
    // therefore comes back as VT_DISPATCH.
    value->vt = VT_DISPATCH;
    value->pdispVal = node;
    return S_OK;
  }

 private:
  bool Knows(REFIID iid) const {
    for (const IID& known : m_known) {
      if (known == iid) return true;
    }
    return false;
  }

  // Starts at 1: the creator owns that first reference, and NodeFor passes it on to its caller.
  std::atomic<ULONG> m_refs{1};
  IDispatch* m_inner;
  IUnknown* m_identity;
  std::shared_ptr<CLateBoundSession> m_session;
  std::vector<IID> m_known;
  // Owns the facets. They point back to the node without a reference, so there is no cycle and
  // they go when the node does.
  std::vector<std::pair<IID, std::unique_ptr<CFacetBase>>> m_facets;
  bool m_root = false;
};

// Looks the object up by its COM identity, so two different IDispatch pointers to one object lead
// to the same node. `self` is the shared_ptr to this very session, which a new node stores to keep
// the session alive.
HRESULT CLateBoundSession::NodeFor(IDispatch* inner, const IID* kind,
                                   const std::shared_ptr<CLateBoundSession>& self, CLateBoundNode** out) {
  *out = nullptr;
  // One of our own wrappers stands for the object it wraps.
  IUnknown* wrapper = nullptr;
  if (SUCCEEDED(
          inner->QueryInterface(KtwUuidOf<KtwLateBoundWrapper>(), reinterpret_cast<void**>(&wrapper))) &&
      wrapper) {
    CLateBoundNode* node = static_cast<CLateBoundNode*>(static_cast<IDispatch*>(wrapper));
    inner = node->Inner();
    // The wrapped object gets its reference before the wrapper is released, because the wrapper
    // may hold the last other one. A wrapper from another session is thus replaced by a node of
    // this session.
    inner->AddRef();
    wrapper->Release();
  } else {
    inner->AddRef();
  }
  IUnknown* identity = nullptr;
  // COM promises one IUnknown pointer per object, which makes it a fit key. If the object does not
  // answer, its IDispatch pointer stands in as the key.
  if (FAILED(inner->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity))) || !identity) {
    identity = inner;
    identity->AddRef();
  }
  CLateBoundNode* node = nullptr;
  {
    // The lookup and the insertion share one lock, so two threads wrapping the same object cannot
    // both create a node for it.
    std::lock_guard<std::mutex> hold(m_lock);
    auto found = m_live.find(identity);
    if (found != m_live.end() && found->second->AddRefIfAlive()) {
      node = found->second;
    } else {
      // Reached when there is no entry or when the old node is already at zero. In the second case
      // the new node overwrites the entry, and the old one's Forget has to leave it alone.
      node = new (std::nothrow) CLateBoundNode(inner, identity, self);
      if (node) m_live[identity] = node;
    }
  }
  identity->Release();
  inner->Release();
  if (!node) return E_OUTOFMEMORY;
  if (kind) node->Know(*kind);
  *out = node;
  return S_OK;
}

void CLateBoundSession::Forget(IUnknown* identity, CLateBoundNode* node) {
  std::lock_guard<std::mutex> hold(m_lock);
  auto found = m_live.find(identity);
  // The pointer is compared because NodeFor may have put a newer node under this identity after
  // the count of `node` fell to zero. Erasing by key alone would lose that newer node.
  if (found != m_live.end() && found->second == node) m_live.erase(found);
}

void CLateBoundSession::Keep(CLateBoundNode* node) {
  if (!m_keepsSheets) return;
  std::lock_guard<std::mutex> hold(m_lock);
  // A node is held once however often its interface is queried, so that the single Release in
  // ReleaseKept balances the AddRef.
  for (CLateBoundNode* kept : m_kept) {
    if (kept == node) return;
  }
  try {
    // The entry is added before the reference is taken. If the vector cannot grow, no reference
    // has been counted that nobody would release.
    m_kept.push_back(node);
    node->AddRef();
  } catch (const std::bad_alloc&) {
    // Not kept: the add-in may see the object under a new pointer later, nothing worse.
  }
}

void CLateBoundSession::ReleaseKept() {
  std::vector<CLateBoundNode*> kept;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    // The list is emptied under the lock and released outside it. A Release that destroys a node
    // calls Forget, which would otherwise wait for a lock this thread already holds.
    kept.swap(m_kept);
  }
  for (CLateBoundNode* node : kept) node->Release();
}

// ---- calls ----

template <class T>
VARIANT Value(VARTYPE kind, T VARIANT::*field, T value) {
  // `kind` and `field` must name the same union member, as VT_I4 does with lVal. The variant owns
  // nothing and needs no VariantClear.
  VARIANT v;
  VariantInit(&v);
  v.vt = kind;
  v.*field = value;
  return v;
}
VARIANT Long(LONG value) {
  return Value(VT_I4, &VARIANT::lVal, value);
}
VARIANT Float(FLOAT value) {
  return Value(VT_R4, &VARIANT::fltVal, value);
}
VARIANT Bool(VARIANT_BOOL value) {
  return Value(VT_BOOL, &VARIANT::boolVal, value);
}
// The caller keeps the string.
VARIANT Text(BSTR value) {
  return Value(VT_BSTR, &VARIANT::bstrVal, value);
}

// Both flags are passed so that a member answers whether the object exposes it as a property or as
// a method. Calls with an effect, such as Add or Open, pass DISPATCH_METHOD alone.
constexpr WORD kGet = DISPATCH_PROPERTYGET | DISPATCH_METHOD;

// A member named rather than numbered: the DISPID the object gives the name.
struct Named {
  const char16_t* name;
};

HRESULT IdOf(CLateBoundNode* node, Named member, DISPID* id) {
  // Copied because GetIDsOfNames takes a pointer to non-const characters. The DISPID is looked up
  // on each call and not cached.
  std::u16string name(member.name);
  LPOLESTR names[1] = {name.data()};
  return node->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, id);
}

// Invoke with the arguments given first to last; a put passes its one value as the named
// DISPID_PROPERTYPUT argument. A member that raised answers the error it raised.
HRESULT Call(CLateBoundNode* node, DISPID id, WORD flags, LCID lcid, std::initializer_list<VARIANT> args,
             VARIANT* result) {
  std::vector<VARIANT> reversed(args.begin(), args.end());
  // DISPPARAMS wants the last argument first. With five arguments the loop swaps 0 with 4 and 1
  // with 3, then stops at the middle one, since 2 + 1 is not below 3.
  for (size_t i = 0, j = reversed.size(); i + 1 < j; ++i, --j) std::swap(reversed[i], reversed[j - 1]);
  DISPID put = DISPID_PROPERTYPUT;
  const bool isPut = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  DISPPARAMS params = {reversed.empty() ? nullptr : reversed.data(), isPut ? &put : nullptr,
                       static_cast<UINT>(reversed.size()), isPut ? 1u : 0u};
  EXCEPINFO error = {};
  UINT argError = 0;
  HRESULT hr = node->Invoke(id, IID_NULL, lcid, flags, &params, result, &error, &argError);
  if (hr == DISP_E_EXCEPTION) {
    // A server may put off filling in the error details, so they are asked for before scode is
    // read.
    if (error.pfnDeferredFillIn) error.pfnDeferredFillIn(&error);
    // A failing scode replaces DISP_E_EXCEPTION, so 0x800A03EC comes back as itself. With scode 0
    // and wCode 1004 the answer is E_FAIL, and with neither set DISP_E_EXCEPTION stays.
    if (FAILED(error.scode))
      hr = error.scode;
    else if (error.wCode != 0)
      hr = E_FAIL;
    // The strings in EXCEPINFO belong to the caller of Invoke, and SysFreeString accepts null for
    // those that were not set.
    SysFreeString(error.bstrSource);
    SysFreeString(error.bstrDescription);
    SysFreeString(error.bstrHelpFile);
  }
  return hr;
}
HRESULT Call(CLateBoundNode* node, Named member, WORD flags, LCID lcid, std::initializer_list<VARIANT> args,
             VARIANT* result) {
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = IdOf(node, member, &id);
  return FAILED(hr) ? hr : Call(node, id, flags, lcid, args, result);
}

// A returned value is received and cleared rather than refused, so that a method handing back an
// object does not leave a reference behind.
template <class Member>
HRESULT Method(CLateBoundNode* node, Member member, LCID lcid = 0, std::initializer_list<VARIANT> args = {}) {
  VARIANT ignored;
  VariantInit(&ignored);
  HRESULT hr = Call(node, member, DISPATCH_METHOD, lcid, args, &ignored);
  VariantClear(&ignored);
  return hr;
}

template <class Member>
HRESULT Put(CLateBoundNode* node, Member member, VARIANT value, LCID lcid = 0) {
  return Call(node, member, DISPATCH_PROPERTYPUT, lcid, {value}, nullptr);
}

// The result converted to `kind` into *out (cleared first).
template <class Member>
HRESULT GetAs(CLateBoundNode* node, Member member, VARTYPE kind, VARIANT* out, LCID lcid,
              std::initializer_list<VARIANT> args, WORD flags = kGet) {
  VARIANT result;
  VariantInit(&result);
  // Initialised before the call, so that `out` is an empty variant whenever the call fails and
  // holds nothing to free.
  VariantInit(out);
  HRESULT hr = Call(node, member, flags, lcid, args, &result);
  if (SUCCEEDED(hr)) {
    // The conversion makes a separate value, so clearing `result` below does not touch it: a VT_R8
    // of 3.0 asked for as VT_I4 arrives as 3, and a string arrives as a fresh copy.
    HRESULT converted = VariantChangeType(out, &result, 0, kind);
    if (FAILED(converted)) hr = converted;
  }
  VariantClear(&result);
  return hr;
}

template <class Member>
HRESULT GetText(CLateBoundNode* node, Member member, BSTR* out, LCID lcid = 0,
                std::initializer_list<VARIANT> args = {}, WORD flags = kGet) {
  if (!out) return E_POINTER;
  *out = nullptr;
  VARIANT value;
  HRESULT hr = GetAs(node, member, VT_BSTR, &value, lcid, args, flags);
  // The converted string passes to the caller, who must free it, so `value` is deliberately not
  // cleared. After a failure *out is null.
  if (SUCCEEDED(hr)) *out = value.bstrVal;
  return hr;
}
// On failure *out keeps whatever the caller had in it, unlike GetText, which sets it to null
// first. A VT_I4 owns nothing, so the variant needs no clearing.
template <class Member>
HRESULT GetLong(CLateBoundNode* node, Member member, LONG* out, LCID lcid = 0) {
  if (!out) return E_POINTER;
  VARIANT value;
  HRESULT hr = GetAs(node, member, VT_I4, &value, lcid, {});
  if (SUCCEEDED(hr)) *out = value.lVal;
  return hr;
}
template <class Member>
HRESULT GetBool(CLateBoundNode* node, Member member, VARIANT_BOOL* out, LCID lcid = 0,
                std::initializer_list<VARIANT> args = {}, WORD flags = kGet) {
  if (!out) return E_POINTER;
  VARIANT value;
  HRESULT hr = GetAs(node, member, VT_BOOL, &value, lcid, args, flags);
  // The conversion normalises the answer, so a member that returns the number 1 yields
  // VARIANT_TRUE, which is -1.
  if (SUCCEEDED(hr)) *out = value.boolVal;
  return hr;
}
HRESULT GetFloat(CLateBoundNode* node, DISPID id, FLOAT* out) {
  if (!out) return E_POINTER;
  VARIANT value;
  HRESULT hr = GetAs(node, id, VT_R4, &value, 0, {});
  if (SUCCEEDED(hr)) *out = value.fltVal;
  return hr;
}

// The object a member returns, wrapped, as interface `iid` (`kind`, when given, is what the
// member's declaration says the object is). Null (S_OK) when it returns none.
template <class Member>
HRESULT GetObjectAs(CLateBoundNode* node, Member member, REFIID iid, const IID* kind, void** out, LCID lcid,
                    std::initializer_list<VARIANT> args, WORD flags) {
  if (!out) return E_POINTER;
  *out = nullptr;
  VARIANT result;
  VariantInit(&result);
  HRESULT hr = Call(node, member, flags, lcid, args, &result);
  if (FAILED(hr)) return hr;
  // No object is a valid answer, for example when no workbook is active. Callers have to test the
  // pointer as well as the HRESULT.
  if (result.vt == VT_EMPTY || result.vt == VT_NULL || ((result.vt == VT_DISPATCH) && !result.pdispVal)) {
    VariantClear(&result);
    return S_OK;
  }
  // Covers plain values and also a VT_UNKNOWN without an IDispatch, which WrapResult leaves
  // unwrapped. The cast below would be wrong for either.
  if (result.vt != VT_DISPATCH) {
    VariantClear(&result);
    return DISP_E_TYPEMISMATCH;
  }
  // Invoke wrapped it already.
  CLateBoundNode* wrapped = static_cast<CLateBoundNode*>(result.pdispVal);
  if (kind) wrapped->Know(*kind);
  // The query takes its own reference before VariantClear drops the one in the result, which may
  // be the wrapper's last.
  hr = wrapped->QueryInterface(iid, out);
  VariantClear(&result);
  return hr;
}

template <class I, class Member>
HRESULT GetObject(CLateBoundNode* node, Member member, I** out, LCID lcid = 0,
                  std::initializer_list<VARIANT> args = {}, WORD flags = kGet) {
  // The declared type serves twice: as the interface to return and as a kind noted in advance, so
  // the object itself is not asked whether it supports I.
  return GetObjectAs(node, member, KtwUuidOf<I>(), &KtwUuidOf<I>(), reinterpret_cast<void**>(out), lcid, args,
                     flags);
}
// An object of no one kind (a sheet, a selection), or of `kind` handed out as IDispatch.
template <class Member>
HRESULT GetDispatch(CLateBoundNode* node, Member member, IDispatch** out, LCID lcid = 0,
                    std::initializer_list<VARIANT> args = {}, WORD flags = kGet, const IID* kind = nullptr) {
  return GetObjectAs(node, member, IID_IDispatch, kind, reinterpret_cast<void**>(out), lcid, args, flags);
}

// ---- the interfaces ----

// One interface of a wrapper: its IUnknown and IDispatch are the wrapper's.
template <class I>
class CFacet : public CDispatchForwarder<I, CFacet<I>>, public CFacetBase {
 public:
  explicit CFacet(CLateBoundNode* node) : m_node(node) {}
  void* Interface() override { return static_cast<I*>(this); }
  // Names the node and not the raw object, so that late-bound calls made on a facet also have
  // their arguments unwrapped and their results wrapped.
  IDispatch* DispatchTarget() const { return m_node; }

  // Forwarding all three IUnknown methods makes the facets and the node one COM object: any facet
  // leads to any other, and they share one lifetime.
  STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override { return m_node->QueryInterface(riid, ppv); }
  STDMETHOD_(ULONG, AddRef)() override { return m_node->AddRef(); }
  STDMETHOD_(ULONG, Release)() override { return m_node->Release(); }

 protected:
  CLateBoundNode* m_node;
};

class CLateApplication : public CFacet<_Application> {
 public:
  using CFacet::CFacet;
  STDMETHOD(get_Version)(LCID lcid, BSTR* RHS) override {
    return GetText(m_node, DISPID_Application_Version, RHS, lcid);
  }
  STDMETHOD(get_Workbooks)(Workbooks** RHS) override {
    return GetObject(m_node, DISPID_Application_Workbooks, RHS);
  }
  STDMETHOD(get_ActiveWorkbook)(_Workbook** RHS) override {
    return GetObject(m_node, DISPID_Application_ActiveWorkbook, RHS);
  }
  STDMETHOD(get_ActiveSheet)(IDispatch** RHS) override {
    return GetDispatch(m_node, DISPID_Application_ActiveSheet, RHS);
  }
  STDMETHOD(get_CommandBars)(_CommandBars** RHS) override {
    return GetObject(m_node, DISPID_Application_CommandBars, RHS);
  }
  STDMETHOD(get_FileDialog)(LONG fileDialogType, FileDialog** RHS) override {
    // The member is given by name, so its DISPID is looked up on the object at run time. The
    // dialog type travels as the property's single argument.
    return GetObject(m_node, Named{u"FileDialog"}, RHS, 0, {Long(fileDialogType)});
  }
  STDMETHOD(get_ProtectedViewWindows)(ProtectedViewWindows** RHS) override {
    return GetObject(m_node, Named{u"ProtectedViewWindows"}, RHS);
  }
  STDMETHOD(get_ActiveProtectedViewWindow)(IDispatch** RHS) override {
    return GetDispatch(m_node, Named{u"ActiveProtectedViewWindow"}, RHS);
  }
  STDMETHOD(get_Name)(BSTR* RHS) override { return GetText(m_node, DISPID_Application_Name, RHS); }
  STDMETHOD(get_ActiveWindow)(IDispatch** RHS) override {
    // The Window kind is noted on the wrapper, but there is no facet for it, so callers work with
    // the window through IDispatch.
    return GetDispatch(m_node, DISPID_Application_ActiveWindow, RHS, 0, {}, kGet, &KtwUuidOf<Window>());
  }
  STDMETHOD(get_Selection)(LCID lcid, IDispatch** RHS) override {
    return GetDispatch(m_node, DISPID_Application_Selection, RHS, lcid);
  }
};

class CLateWorkbooks : public CFacet<Workbooks> {
 public:
  using CFacet::CFacet;
  STDMETHOD(get_Count)(LONG* RHS) override { return GetLong(m_node, DISPID_Workbooks_Count, RHS); }
  STDMETHOD(get_Item)(VARIANT Index, _Workbook** RHS) override {
    return GetObject(m_node, DISPID_Workbooks_Item, RHS, 0, {Index});
  }
  STDMETHOD(Open)(BSTR Filename, _Workbook** RHS) override {
    return GetObject(m_node, DISPID_Workbooks_Open, RHS, 0, {Text(Filename)}, DISPATCH_METHOD);
  }
  STDMETHOD(Add)(VARIANT Template, LCID lcid, _Workbook** RHS) override {
    return GetObject(m_node, DISPID_Workbooks_Add, RHS, lcid, {Template}, DISPATCH_METHOD);
  }
};

class CLateWorkbook : public CFacet<_Workbook> {
 public:
  using CFacet::CFacet;
  STDMETHOD(get_Name)(BSTR* RHS) override { return GetText(m_node, DISPID_Workbook_Name, RHS); }
  STDMETHOD(get_FullName)(LCID lcid, BSTR* RHS) override {
    return GetText(m_node, DISPID_Workbook_FullName, RHS, lcid);
  }
  STDMETHOD(get_Path)(LCID lcid, BSTR* RHS) override {
    return GetText(m_node, DISPID_Workbook_Path, RHS, lcid);
  }
  STDMETHOD(get_Saved)(LCID lcid, VARIANT_BOOL* RHS) override {
    return GetBool(m_node, DISPID_Workbook_Saved, RHS, lcid);
  }
  STDMETHOD(put_Saved)(LCID lcid, VARIANT_BOOL RHS) override {
    return Put(m_node, DISPID_Workbook_Saved, Bool(RHS), lcid);
  }
  STDMETHOD(Save)(LCID lcid) override { return Method(m_node, DISPID_Workbook_Save, lcid); }
  STDMETHOD(SaveAs)(VARIANT Filename, LCID lcid) override {
    return Method(m_node, DISPID_Workbook_SaveAs, lcid, {Filename});
  }
  STDMETHOD(get_Sheets)(Sheets** RHS) override { return GetObject(m_node, DISPID_Workbook_Sheets, RHS); }
  STDMETHOD(get_Worksheets)(Sheets** RHS) override {
    return GetObject(m_node, DISPID_Workbook_Worksheets, RHS);
  }
  STDMETHOD(get_ActiveSheet)(IDispatch** RHS) override {
    return GetDispatch(m_node, DISPID_Workbook_ActiveSheet, RHS);
  }
  STDMETHOD(get_CustomXMLParts)(_CustomXMLParts** RHS) override {
    return GetObject(m_node, DISPID_Workbook_CustomXMLParts, RHS);
  }
  STDMETHOD(get_BuiltinDocumentProperties)(IDispatch** RHS) override {
    // Declared as a plain IDispatch, yet noted as DocumentProperties, so a caller can query the
    // result for that interface without the object having to confirm it.
    return GetDispatch(m_node, DISPID_Workbook_BuiltinDocumentProperties, RHS, 0, {}, kGet,
                       &KtwUuidOf<DocumentProperties>());
  }
  STDMETHOD(get_CustomDocumentProperties)(IDispatch** RHS) override {
    return GetDispatch(m_node, DISPID_Workbook_CustomDocumentProperties, RHS, 0, {}, kGet,
                       &KtwUuidOf<DocumentProperties>());
  }
  STDMETHOD(Activate)(LCID lcid) override { return Method(m_node, DISPID_Workbook_Activate, lcid); }
  STDMETHOD(get_Permission)(Permission** RHS) override {
    return GetObject(m_node, DISPID_Workbook_Permission, RHS);
  }
  STDMETHOD(get_ActiveChart)(IDispatch** RHS) override {
    return GetDispatch(m_node, DISPID_Workbook_ActiveChart, RHS, 0, {}, kGet, &KtwUuidOf<_Chart>());
  }
};

class CLateSheets : public CFacet<Sheets> {
 public:
  using CFacet::CFacet;
  STDMETHOD(get_Count)(LONG* RHS) override { return GetLong(m_node, DISPID_Sheets_Count, RHS); }
  STDMETHOD(get_Item)(VARIANT Index, IDispatch** RHS) override {
    // No kind is noted, because an item may be a worksheet, a chart sheet or a dialog sheet. The
    // caller's later QueryInterface makes the wrapper ask the object which it is.
    return GetDispatch(m_node, DISPID_Sheets_Item, RHS, 0, {Index});
  }
  STDMETHOD(Add)(VARIANT Before, VARIANT After, IDispatch** RHS) override {
    // The new sheet is noted as a _Worksheet. Before and After are written in declaration order,
    // and Call reverses them so that After lands in rgvarg[0].
    return GetDispatch(m_node, DISPID_Sheets_Add, RHS, 0, {Before, After}, DISPATCH_METHOD,
                       &KtwUuidOf<_Worksheet>());
  }
};

class CLateWorksheet : public CFacet<_Worksheet> {
 public:
  using CFacet::CFacet;
  STDMETHOD(get_Name)(BSTR* RHS) override { return GetText(m_node, DISPID_Worksheet_Name, RHS); }
  STDMETHOD(put_Name)(BSTR RHS) override { return Put(m_node, DISPID_Worksheet_Name, Text(RHS)); }
  STDMETHOD(get_Index)(LCID lcid, LONG* RHS) override {
    return GetLong(m_node, DISPID_Worksheet_Index, RHS, lcid);
  }
  STDMETHOD(get_Visible)(LCID lcid, LONG* RHS) override {
    return GetLong(m_node, DISPID_Worksheet_Visible, RHS, lcid);
  }
  STDMETHOD(get_Shapes)(Shapes** RHS) override { return GetObject(m_node, DISPID_Worksheet_Shapes, RHS); }
  STDMETHOD(get_PageSetup)(IDispatch** RHS) override {
    return GetDispatch(m_node, DISPID_Worksheet_PageSetup, RHS);
  }
  STDMETHOD(get_HPageBreaks)(IDispatch** RHS) override {
    return GetDispatch(m_node, DISPID_Worksheet_HPageBreaks, RHS);
  }
  STDMETHOD(get_VPageBreaks)(IDispatch** RHS) override {
    return GetDispatch(m_node, DISPID_Worksheet_VPageBreaks, RHS);
  }
  STDMETHOD(Activate)(LCID lcid) override { return Method(m_node, DISPID_Worksheet_Activate, lcid); }
  STDMETHOD(Delete)(LCID lcid) override { return Method(m_node, DISPID_Worksheet_Delete, lcid); }
  STDMETHOD(ChartObjects)(VARIANT Index, LCID lcid, IDispatch** RHS) override {
    // With an index Excel returns one chart object, and without one the whole collection, so the
    // result is handed out as a bare IDispatch with no kind noted.
    return GetDispatch(m_node, DISPID_Worksheet_ChartObjects, RHS, lcid, {Index}, DISPATCH_METHOD);
  }
};

class CLateChart : public CFacet<_Chart> {
 public:
  using CFacet::CFacet;
  STDMETHOD(get_Name)(BSTR* RHS) override { return GetText(m_node, DISPID_Chart_Name, RHS); }
  STDMETHOD(get_PageSetup)(IDispatch** RHS) override {
    return GetDispatch(m_node, DISPID_Chart_PageSetup, RHS);
  }
};

class CLateColorFormat : public CFacet<ColorFormat> {
 public:
  using CFacet::CFacet;
  STDMETHOD(get_RGB)(LONG* RHS) override { return GetLong(m_node, DISPID_ColorFormat_RGB, RHS); }
  STDMETHOD(put_RGB)(LONG RHS) override { return Put(m_node, DISPID_ColorFormat_RGB, Long(RHS)); }
};

class CLateFillFormat : public CFacet<FillFormat> {
 public:
  using CFacet::CFacet;
  STDMETHOD(get_Visible)(LONG* RHS) override { return GetLong(m_node, DISPID_FillFormat_Visible, RHS); }
  STDMETHOD(put_Visible)(LONG RHS) override { return Put(m_node, DISPID_FillFormat_Visible, Long(RHS)); }
  STDMETHOD(get_Type)(LONG* RHS) override { return GetLong(m_node, DISPID_FillFormat_Type, RHS); }
  STDMETHOD(Solid)() override { return Method(m_node, DISPID_FillFormat_Solid); }
  STDMETHOD(get_Transparency)(FLOAT* RHS) override {
    return GetFloat(m_node, DISPID_FillFormat_Transparency, RHS);
  }
  STDMETHOD(put_Transparency)(FLOAT RHS) override {
    return Put(m_node, DISPID_FillFormat_Transparency, Float(RHS));
  }
  STDMETHOD(get_ForeColor)(ColorFormat** RHS) override {
    return GetObject(m_node, DISPID_FillFormat_ForeColor, RHS);
  }
};

class CLateShape : public CFacet<Shape> {
 public:
  using CFacet::CFacet;
  STDMETHOD(get_ID)(LONG* RHS) override { return GetLong(m_node, DISPID_Shape_ID, RHS); }
  STDMETHOD(get_Name)(BSTR* RHS) override { return GetText(m_node, DISPID_Shape_Name, RHS); }
  STDMETHOD(put_Name)(BSTR RHS) override { return Put(m_node, DISPID_Shape_Name, Text(RHS)); }
  STDMETHOD(get_AutoShapeType)(LONG* RHS) override {
    return GetLong(m_node, DISPID_Shape_AutoShapeType, RHS);
  }
  STDMETHOD(get_Left)(FLOAT* RHS) override { return GetFloat(m_node, DISPID_Shape_Left, RHS); }
  // Positions and sizes travel as VT_R4. Setting 12.5 sends a single argument with fltVal 12.5,
  // marked with the named id DISPID_PROPERTYPUT.
  STDMETHOD(put_Left)(FLOAT RHS) override { return Put(m_node, DISPID_Shape_Left, Float(RHS)); }
  STDMETHOD(get_Top)(FLOAT* RHS) override { return GetFloat(m_node, DISPID_Shape_Top, RHS); }
  STDMETHOD(put_Top)(FLOAT RHS) override { return Put(m_node, DISPID_Shape_Top, Float(RHS)); }
  STDMETHOD(get_Width)(FLOAT* RHS) override { return GetFloat(m_node, DISPID_Shape_Width, RHS); }
  STDMETHOD(put_Width)(FLOAT RHS) override { return Put(m_node, DISPID_Shape_Width, Float(RHS)); }
  STDMETHOD(get_Height)(FLOAT* RHS) override { return GetFloat(m_node, DISPID_Shape_Height, RHS); }
  STDMETHOD(put_Height)(FLOAT RHS) override { return Put(m_node, DISPID_Shape_Height, Float(RHS)); }
  STDMETHOD(get_Rotation)(FLOAT* RHS) override { return GetFloat(m_node, DISPID_Shape_Rotation, RHS); }
  STDMETHOD(put_Rotation)(FLOAT RHS) override { return Put(m_node, DISPID_Shape_Rotation, Float(RHS)); }
  STDMETHOD(get_Fill)(FillFormat** RHS) override { return GetObject(m_node, DISPID_Shape_Fill, RHS); }
  STDMETHOD(Delete)() override { return Method(m_node, DISPID_Shape_Delete); }
};

class CLateShapes : public CFacet<Shapes> {
 public:
  using CFacet::CFacet;
  STDMETHOD(get_Count)(LONG* RHS) override { return GetLong(m_node, DISPID_Shapes_Count, RHS); }
  STDMETHOD(Item)(VARIANT Index, Shape** RHS) override {
    return GetObject(m_node, DISPID_Shapes_Item, RHS, 0, {Index});
  }
  STDMETHOD(AddShape)(LONG Type, FLOAT Left, FLOAT Top, FLOAT Width, FLOAT Height, Shape** RHS) override {
    // Five positional arguments, all of them required. The braces keep the order of the
    // declaration, and Call turns it round for DISPPARAMS.
    return GetObject(m_node, DISPID_Shapes_AddShape, RHS, 0,
                     {Long(Type), Float(Left), Float(Top), Float(Width), Float(Height)}, DISPATCH_METHOD);
  }
};

class CLateProtectedViewWindows : public CFacet<ProtectedViewWindows> {
 public:
  using CFacet::CFacet;
  STDMETHOD(get_Count)(LONG* RHS) override { return GetLong(m_node, DISPID_ProtectedViewWindows_Count, RHS); }
};

class CLateCommandBars : public CFacet<_CommandBars> {
 public:
  using CFacet::CFacet;
  STDMETHOD(FindControl)
  (VARIANT Type, VARIANT Id, VARIANT Tag, VARIANT Visible, CommandBarControl** RHS) override {
    // When no control matches and the object answers with nothing, the result is S_OK with a null
    // pointer.
    return GetObject(m_node, DISPID_CommandBars_FindControl, RHS, 0, {Type, Id, Tag, Visible},
                     DISPATCH_METHOD);
  }
  STDMETHOD(ExecuteMso)(BSTR idMso) override {
    return Method(m_node, DISPID_CommandBars_ExecuteMso, 0, {Text(idMso)});
  }
  STDMETHOD(GetEnabledMso)(BSTR idMso, VARIANT_BOOL* RHS) override {
    return GetBool(m_node, DISPID_CommandBars_GetEnabledMso, RHS, 0, {Text(idMso)}, DISPATCH_METHOD);
  }
  STDMETHOD(GetPressedMso)(BSTR idMso, VARIANT_BOOL* RHS) override {
    return GetBool(m_node, DISPID_CommandBars_GetPressedMso, RHS, 0, {Text(idMso)}, DISPATCH_METHOD);
  }
};

class CLateCommandBarControl : public CFacet<CommandBarControl> {
 public:
  using CFacet::CFacet;
  STDMETHOD(get_Enabled)(VARIANT_BOOL* RHS) override {
    return GetBool(m_node, DISPID_CommandBarControl_Enabled, RHS);
  }
  STDMETHOD(Execute)() override { return Method(m_node, DISPID_CommandBarControl_Execute); }
};

class CLateCustomXMLParts : public CFacet<_CustomXMLParts> {
 public:
  using CFacet::CFacet;
  STDMETHOD(get_Count)(LONG* RHS) override { return GetLong(m_node, DISPID_CustomXMLParts_Count, RHS); }
  STDMETHOD(get_Item)(VARIANT Index, _CustomXMLPart** RHS) override {
    return GetObject(m_node, DISPID_CustomXMLParts_Item, RHS, 0, {Index});
  }
  STDMETHOD(Add)(BSTR XML, VARIANT SchemaCollection, _CustomXMLPart** RHS) override {
    return GetObject(m_node, DISPID_CustomXMLParts_Add, RHS, 0, {Text(XML), SchemaCollection},
                     DISPATCH_METHOD);
  }
  STDMETHOD(SelectByID)(BSTR Id, _CustomXMLPart** RHS) override {
    return GetObject(m_node, DISPID_CustomXMLParts_SelectByID, RHS, 0, {Text(Id)}, DISPATCH_METHOD);
  }
};

class CLateCustomXMLPart : public CFacet<_CustomXMLPart> {
 public:
  using CFacet::CFacet;
  STDMETHOD(get_XML)(BSTR* RHS) override { return GetText(m_node, DISPID_CustomXMLPart_XML, RHS); }
  STDMETHOD(get_Id)(BSTR* RHS) override { return GetText(m_node, DISPID_CustomXMLPart_Id, RHS); }
  STDMETHOD(get_NamespaceURI)(BSTR* RHS) override {
    return GetText(m_node, DISPID_CustomXMLPart_NamespaceURI, RHS);
  }
  STDMETHOD(get_BuiltIn)(VARIANT_BOOL* RHS) override {
    return GetBool(m_node, DISPID_CustomXMLPart_BuiltIn, RHS);
  }
  STDMETHOD(Delete)() override { return Method(m_node, DISPID_CustomXMLPart_Delete); }
  STDMETHOD(LoadXML)(BSTR bstrXML, VARIANT_BOOL* RHS) override {
    return GetBool(m_node, DISPID_CustomXMLPart_LoadXML, RHS, 0, {Text(bstrXML)}, DISPATCH_METHOD);
  }
};

class CLateDocumentProperties : public CFacet<DocumentProperties> {
 public:
  using CFacet::CFacet;
  STDMETHOD(get_Count)(LONG* RHS) override { return GetLong(m_node, DISPID_DocumentProperties_Count, RHS); }
  STDMETHOD(get_Item)(VARIANT Index, LONG lcid, DocumentProperty** RHS) override {
    // The lcid parameter becomes the locale of the Invoke call and is not sent as an argument, so
    // Index is the single argument the object sees. The other members with an lcid do the same.
    return GetObject(m_node, DISPID_DocumentProperties_Item, RHS, static_cast<LCID>(lcid), {Index});
  }
  STDMETHOD(Add)
  (BSTR Name, VARIANT_BOOL LinkToContent, VARIANT Type, VARIANT Value, VARIANT LinkSource, LONG lcid,
   DocumentProperty** RHS) override {
    return GetObject(m_node, DISPID_DocumentProperties_Add, RHS, static_cast<LCID>(lcid),
                     {Text(Name), Bool(LinkToContent), Type, Value, LinkSource}, DISPATCH_METHOD);
  }
};

class CLateDocumentProperty : public CFacet<DocumentProperty> {
 public:
  using CFacet::CFacet;
  STDMETHOD(get_Name)(LONG lcid, BSTR* RHS) override {
    return GetText(m_node, DISPID_DocumentProperty_Name, RHS, static_cast<LCID>(lcid));
  }
  STDMETHOD(get_Value)(LONG lcid, VARIANT* RHS) override {
    if (!RHS) return E_POINTER;
    // The caller's variant is initialised and not cleared, so it must not own anything on entry.
    VariantInit(RHS);
    // The value is returned in the type the object gave it, without conversion, because a property
    // may hold text, a number, a date or a flag.
    return Call(m_node, DISPID_DocumentProperty_Value, kGet, static_cast<LCID>(lcid), {}, RHS);
  }
  STDMETHOD(put_Value)(LONG lcid, VARIANT RHS) override {
    return Put(m_node, DISPID_DocumentProperty_Value, RHS, static_cast<LCID>(lcid));
  }
  STDMETHOD(get_Type)(LONG lcid, LONG* RHS) override {
    return GetLong(m_node, DISPID_DocumentProperty_Type, RHS, static_cast<LCID>(lcid));
  }
  STDMETHOD(Delete)() override { return Method(m_node, DISPID_DocumentProperty_Delete); }
};

class CLateFileDialog : public CFacet<FileDialog> {
 public:
  using CFacet::CFacet;
  STDMETHOD(get_InitialFileName)(BSTR* RHS) override {
    return GetText(m_node, Named{u"InitialFileName"}, RHS);
  }
  STDMETHOD(put_InitialFileName)(BSTR RHS) override {
    return Put(m_node, Named{u"InitialFileName"}, Text(RHS));
  }
  STDMETHOD(Show)(LONG* RHS) override {
    if (!RHS) return E_POINTER;
    VARIANT value;
    // Calls GetAs itself because GetLong always passes kGet, and Show is to be invoked purely as a
    // method.
    HRESULT hr = GetAs(m_node, Named{u"Show"}, VT_I4, &value, 0, {}, DISPATCH_METHOD);
    if (SUCCEEDED(hr)) *RHS = value.lVal;
    return hr;
  }
  STDMETHOD(Execute)() override { return Method(m_node, Named{u"Execute"}); }
};

class CLateRibbonControl : public CFacet<IRibbonControl> {
 public:
  using CFacet::CFacet;
  STDMETHOD(get_Id)(BSTR* RHS) override { return GetText(m_node, DISPID_RibbonControl_Id, RHS); }
  STDMETHOD(get_Context)(IDispatch** RHS) override {
    return GetDispatch(m_node, DISPID_RibbonControl_Context, RHS);
  }
  STDMETHOD(get_Tag)(BSTR* RHS) override { return GetText(m_node, DISPID_RibbonControl_Tag, RHS); }
};

class CLateRibbonUI : public CFacet<IRibbonUI> {
 public:
  using CFacet::CFacet;
  STDMETHOD(Invalidate)() override { return Method(m_node, DISPID_RibbonUI_Invalidate); }
  STDMETHOD(InvalidateControl)(BSTR ControlID) override {
    return Method(m_node, DISPID_RibbonUI_InvalidateControl, 0, {Text(ControlID)});
  }
};

class CLatePermission : public CFacet<Permission> {
 public:
  using CFacet::CFacet;
  // All members of Permission and UserPermission are reached by name, so each access costs a name
  // lookup before the Invoke.
  STDMETHOD(get_Enabled)(VARIANT_BOOL* RHS) override { return GetBool(m_node, Named{u"Enabled"}, RHS); }
  STDMETHOD(get_Count)(LONG* RHS) override { return GetLong(m_node, Named{u"Count"}, RHS); }
  STDMETHOD(Item)(VARIANT Index, UserPermission** RHS) override {
    return GetObject(m_node, Named{u"Item"}, RHS, 0, {Index});
  }
  STDMETHOD(get_DocumentAuthor)(BSTR* RHS) override { return GetText(m_node, Named{u"DocumentAuthor"}, RHS); }
};

class CLateUserPermission : public CFacet<UserPermission> {
 public:
  using CFacet::CFacet;
  STDMETHOD(get_UserId)(BSTR* RHS) override { return GetText(m_node, Named{u"UserId"}, RHS); }
  STDMETHOD(get_Permission)(LONG* RHS) override { return GetLong(m_node, Named{u"Permission"}, RHS); }
};

template <class T>
CFacetBase* Make(CLateBoundNode* node) {
  // A failed allocation throws here and is caught in the node's QueryInterface. The node takes
  // ownership of the new facet.
  return new T(node);
}

// Links an IID to the facet that serves it. A new typed interface needs a facet class and a row
// here; without the row, FindFacetKind does not find it and the facet is never made. The order of
// rows does not matter as long as no IID appears twice.
const CFacetKind kFacetKinds[] = {
    {&KtwUuidOf<_Application>(), Make<CLateApplication>, false},
    {&KtwUuidOf<Workbooks>(), Make<CLateWorkbooks>, false},
    {&KtwUuidOf<_Workbook>(), Make<CLateWorkbook>, true},
    {&KtwUuidOf<Sheets>(), Make<CLateSheets>, false},
    {&KtwUuidOf<_Worksheet>(), Make<CLateWorksheet>, true},
    {&KtwUuidOf<_Chart>(), Make<CLateChart>, true},
    {&KtwUuidOf<ColorFormat>(), Make<CLateColorFormat>, false},
    {&KtwUuidOf<FillFormat>(), Make<CLateFillFormat>, false},
    {&KtwUuidOf<Shape>(), Make<CLateShape>, false},
    {&KtwUuidOf<Shapes>(), Make<CLateShapes>, false},
    {&KtwUuidOf<ProtectedViewWindows>(), Make<CLateProtectedViewWindows>, false},
    {&KtwUuidOf<_CommandBars>(), Make<CLateCommandBars>, false},
    {&KtwUuidOf<CommandBarControl>(), Make<CLateCommandBarControl>, false},
    {&KtwUuidOf<_CustomXMLParts>(), Make<CLateCustomXMLParts>, false},
    {&KtwUuidOf<_CustomXMLPart>(), Make<CLateCustomXMLPart>, false},
    {&KtwUuidOf<DocumentProperties>(), Make<CLateDocumentProperties>, false},
    {&KtwUuidOf<DocumentProperty>(), Make<CLateDocumentProperty>, false},
    {&KtwUuidOf<FileDialog>(), Make<CLateFileDialog>, false},
    {&KtwUuidOf<IRibbonControl>(), Make<CLateRibbonControl>, false},
    {&KtwUuidOf<IRibbonUI>(), Make<CLateRibbonUI>, false},
    {&KtwUuidOf<Permission>(), Make<CLatePermission>, false},
    {&KtwUuidOf<UserPermission>(), Make<CLateUserPermission>, false},
};

const CFacetKind* FindFacetKind(REFIID iid) {
  for (const CFacetKind& kind : kFacetKinds) {
    if (*kind.iid == iid) return &kind;
  }
  return nullptr;
}

// Starts a new session for each call and wraps the object in it. `kind`, when given, is taken as
// true without asking the object, and `iid` is the interface the caller gets.
HRESULT Wrap(IDispatch* object, bool root, const IID* kind, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!object) return E_POINTER;
  std::shared_ptr<CLateBoundSession> session;
  try {
    session = std::make_shared<CLateBoundSession>(root);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  CLateBoundNode* node = nullptr;
  HRESULT hr = session->NodeFor(object, kind, session, &node);
  if (FAILED(hr)) return hr;
  // Marks the node whose destruction lets go of the kept workbooks and sheets. It must be set
  // before the first reference goes out, since the node could otherwise end without releasing
  // them.
  if (root) node->MakeRoot();
  hr = node->QueryInterface(iid, out);
  // Drops the reference from NodeFor. If the query succeeded, the caller's reference keeps the
  // node alive; if it failed, this ends the node and its session.
  node->Release();
  return hr;
}

}  // namespace

// The object is not asked whether it is an _Application; that is assumed. Workbooks, worksheets
// and charts queried through the result stay wrapped until the application wrapper itself is
// destroyed.
HRESULT KtwLateBoundApplication(IDispatch* application, _Application** out) {
  return Wrap(application, true, &KtwUuidOf<_Application>(), KtwUuidOf<_Application>(),
              reinterpret_cast<void**>(out));
}

// Each call has its own session, so wrapping the same object twice gives two different pointers,
// even if the object passed in is already a wrapper. Nothing is kept beyond the caller's
// references.
HRESULT KtwLateBoundQuery(IDispatch* object, REFIID iid, void** out) {
  return Wrap(object, false, nullptr, iid, out);
}

HRESULT KtwConnectExcelApplication(IDispatch* application, _Application** out) {
#ifdef _WIN32
  return KtwLateBoundApplication(application, out);
#else
  return KtwQueryExcelObject(application, KtwUuidOf<_Application>(), reinterpret_cast<void**>(out));
#endif
}

HRESULT KtwQueryExcelObject(IDispatch* object, REFIID iid, void** out) {
#ifdef _WIN32
  return KtwLateBoundQuery(object, iid, out);
#else
  if (!out) return E_POINTER;
  *out = nullptr;
  // Off Windows the object's own interfaces are used without a wrapper, and a null object gives
  // E_POINTER just as Wrap does.
  return object ? object->QueryInterface(iid, out) : E_POINTER;
#endif
}
