// The ATL-style value wrappers: CComPtr/CComQIPtr (no exceptions; HRESULTs are returned),
// CComBSTR and CComVariant (allocation failure raises _com_error(E_OUTOFMEMORY)).
#pragma once

#include <memory>
#include <type_traits>

#include "platform/com/com_error.h"
#include "platform/com/com_runtime.h"
#include "platform/com/dispatch.h"

namespace ATL {

// Holds either null or one counted reference in p. Construction and assignment from a raw pointer
// add a reference; moves, Attach, and the out-parameter paths take over one that already exists.
// Mixing the two up leaks the object or releases it too early.
template <class T>
class CComPtr {
 public:
  CComPtr() noexcept = default;
  CComPtr(T* p) noexcept : p(p) {  // NOLINT
    if (p) p->AddRef();
  }
  CComPtr(const CComPtr& other) noexcept : CComPtr(other.p) {}
  // The reference changes hands without touching the count; nulling other.p keeps its destructor
  // from releasing it.
  CComPtr(CComPtr&& other) noexcept : p(other.p) { other.p = nullptr; }
  ~CComPtr() { Release(); }

  CComPtr& operator=(T* q) noexcept {
    // AddRef comes before Release so that assigning the pointer already held cannot drop the last
    // reference in between.
    if (q) q->AddRef();
    Release();
    p = q;
    return *this;
  }
  CComPtr& operator=(const CComPtr& other) noexcept { return *this = other.p; }
  CComPtr& operator=(CComPtr&& other) noexcept {
    // std::addressof bypasses the overloaded &, which would release the pointer about to be moved.
    if (this != std::addressof(other)) {
      Release();
      p = other.p;
      other.p = nullptr;
    }
    return *this;
  }

  // Lends the raw pointer without adding a reference, so the caller must not release it on the
  // strength of this conversion.
  operator T*() const noexcept { return p; }  // NOLINT
  T& operator*() const noexcept { return *p; }
  T* operator->() const noexcept { return p; }
  // The address for an out parameter; the pointer must be null (it is released first).
  T** operator&() noexcept {
    Release();
    return &p;
  }
  bool operator!() const noexcept { return p == nullptr; }
  bool operator==(T* q) const noexcept { return p == q; }
  bool operator==(std::nullptr_t) const noexcept { return p == nullptr; }

  void Release() noexcept {
    T* q = p;
    if (q) {
      // Cleared before the call because releasing may destroy the object and run code that reaches
      // this pointer again; it then finds null.
      p = nullptr;
      q->Release();
    }
  }
  // Takes over a reference the caller already owns, so no AddRef is made.
  void Attach(T* q) noexcept {
    Release();
    p = q;
  }
  // Gives the reference to the caller, who must release it.
  T* Detach() noexcept {
    T* q = p;
    p = nullptr;
    return q;
  }
  // The caller receives a reference of its own. A null pointer is copied as null and still returns
  // S_OK.
  HRESULT CopyTo(T** pp) const noexcept {
    if (!pp) return E_POINTER;
    *pp = p;
    if (p) p->AddRef();
    return S_OK;
  }
  template <class Q>
  HRESULT QueryInterface(Q** pp) const noexcept {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    // With nothing held the result is E_POINTER, and the output has already been set to null.
    if (!p) return E_POINTER;
    return p->QueryInterface(KtwUuidOf<Q>(), reinterpret_cast<void**>(pp));
  }
  HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* pOuter = nullptr, DWORD ctx = CLSCTX_ALL) noexcept {
    // The new object is written straight into p, so the old reference must go first. If creation
    // fails, the previous object is gone as well.
    Release();
    return ::CoCreateInstance(clsid, pOuter, ctx, KtwUuidOf<T>(), reinterpret_cast<void**>(&p));
  }
  // One object may expose different pointers for its interfaces, so comparing them directly proves
  // little. COM guarantees that asking an object for IID_IUnknown gives the same pointer each
  // time, which is what gets compared.
  bool IsEqualObject(IUnknown* other) const noexcept {
    if (!p && !other) return true;
    if (!p || !other) return false;
    IUnknown* a = nullptr;
    IUnknown* b = nullptr;
    p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
    other->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
    // Testing a keeps two failed queries, both null, from counting as a match.
    bool same = a && a == b;
    // The queries added references, which must be given back whatever the outcome.
    if (a) a->Release();
    if (b) b->Release();
    return same;
  }

  // Late-bound calls on a dispatch interface (locale 0). Invoke1/Invoke2 take the arguments first
  // to last; InvokeN takes them as DISPPARAMS holds them, last first.
  HRESULT GetIDOfName(LPCOLESTR name, DISPID* id) const noexcept requires std::is_base_of_v<IDispatch, T> {
    if (!p || !id) return E_POINTER;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    return p->GetIDsOfNames(IID_NULL, names, 1, 0, id);
  }
  // The value is initialised, not cleared, before the call, so it must not hold anything that
  // needs freeing. Afterwards the caller owns what it contains.
  HRESULT GetProperty(DISPID id, VARIANT* value) const noexcept requires std::is_base_of_v<IDispatch, T> {
    if (!value) return E_POINTER;
    return Call(id, DISPATCH_PROPERTYGET, nullptr, 0, value);
  }
  // A property put must pass its new value as an argument named DISPID_PROPERTYPUT. Call sends no
  // named arguments, so this method builds its own DISPPARAMS with one argument, which is also the
  // one named.
  HRESULT PutProperty(DISPID id, VARIANT* value) const noexcept requires std::is_base_of_v<IDispatch, T> {
    if (!p || !value) return E_POINTER;
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params = {value, &named, 1, 1};
    return p->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
  }
  HRESULT Invoke0(DISPID id,
                  VARIANT* result = nullptr) const noexcept requires std::is_base_of_v<IDispatch, T> {
    return Call(id, DISPATCH_METHOD, nullptr, 0, result);
  }
  HRESULT Invoke1(DISPID id, VARIANT* arg1,
                  VARIANT* result = nullptr) const noexcept requires std::is_base_of_v<IDispatch, T> {
    if (!arg1) return E_POINTER;
    return Call(id, DISPATCH_METHOD, arg1, 1, result);
  }
  // The array holds bitwise copies that are not cleared afterwards; the caller still owns whatever
  // arg1 and arg2 refer to. For arguments a and b it contains {b, a}.
  HRESULT Invoke2(DISPID id, VARIANT* arg1, VARIANT* arg2,
                  VARIANT* result = nullptr) const noexcept requires std::is_base_of_v<IDispatch, T> {
    if (!arg1 || !arg2) return E_POINTER;
    VARIANT args[2] = {*arg2, *arg1};
    return Call(id, DISPATCH_METHOD, args, 2, result);
  }
  // A null args is accepted when count is 0. The negative check must precede the cast to UINT.
  HRESULT InvokeN(DISPID id, VARIANT* args, int count,
                  VARIANT* result = nullptr) const noexcept requires std::is_base_of_v<IDispatch, T> {
    if (count < 0 || (count > 0 && !args)) return E_INVALIDARG;
    return Call(id, DISPATCH_METHOD, args, static_cast<UINT>(count), result);
  }

  T* p = nullptr;

 private:
  // Shared path for property reads and method calls: positional arguments only, locale 0. No
  // exception or argument-error output is requested, so a failure is reported just by its HRESULT.
  HRESULT Call(DISPID id, WORD flags, VARIANT* args, UINT count, VARIANT* result) const noexcept {
    if (!p) return E_POINTER;
    DISPPARAMS params = {args, nullptr, count, 0};
    // Gives the callee an empty variant to fill. This does not release an earlier value in result.
    if (result) VariantInit(result);
    return p->Invoke(id, IID_NULL, 0, flags, &params, result, nullptr, nullptr);
  }
};

// Queries whatever it is given for T; a failed query leaves it null.
template <class T, const IID* piid = &KtwUuidTraits<T>::value>
class CComQIPtr : public CComPtr<T> {
 public:
  CComQIPtr() noexcept = default;
  // A pointer already typed as T is stored with an added reference and no query.
  CComQIPtr(T* q) noexcept : CComPtr<T>(q) {}  // NOLINT
  CComQIPtr(const CComQIPtr& other) noexcept : CComPtr<T>(other.p) {}
  CComQIPtr(IUnknown* unknown) noexcept { Query(unknown); }  // NOLINT
  CComQIPtr& operator=(T* q) noexcept {
    CComPtr<T>::operator=(q);
    return *this;
  }
  CComQIPtr& operator=(const CComQIPtr& other) noexcept {
    CComPtr<T>::operator=(other.p);
    return *this;
  }
  CComQIPtr& operator=(IUnknown* unknown) noexcept {
    // The query goes into a local so the old reference is still held while it runs; unknown may
    // belong to the very object being replaced. Attach then takes over the queried reference, and
    // a null unknown simply clears the pointer.
    T* q = nullptr;
    if (unknown) unknown->QueryInterface(*piid, reinterpret_cast<void**>(&q));
    this->Attach(q);
    return *this;
  }

 private:
  void Query(IUnknown* unknown) noexcept {
    // Writes directly into p without releasing, which relies on p being null; the constructor that
    // calls this guarantees it.
    if (unknown && unknown->QueryInterface(*piid, reinterpret_cast<void**>(&this->p)) < 0) this->p = nullptr;
  }
};

// Owns one BSTR and frees it on destruction. A null m_str (no text) and an empty text both have
// length 0, but the equality operators tell them apart.
class CComBSTR {
 public:
  CComBSTR() noexcept = default;
  CComBSTR(int nSize);                // NOLINT: nSize zero-filled units
  CComBSTR(int nSize, LPCOLESTR sz);  // the first nSize units of sz
  CComBSTR(LPCOLESTR psz);            // NOLINT
  CComBSTR(LPCSTR psz);               // NOLINT: ANSI code page
  CComBSTR(const CComBSTR& src);
  CComBSTR(CComBSTR&& src) noexcept : m_str(src.m_str) { src.m_str = nullptr; }
  ~CComBSTR() { SysFreeString(m_str); }

  CComBSTR& operator=(const CComBSTR& src);
  CComBSTR& operator=(CComBSTR&& src) noexcept;
  CComBSTR& operator=(LPCOLESTR psz);
  CComBSTR& operator=(LPCSTR psz);
  CComBSTR& operator+=(const CComBSTR& s);
  CComBSTR& operator+=(LPCOLESTR s);

  // Lends the owned text. The pointer is valid until the text is replaced or freed, and the caller
  // must not free it.
  operator BSTR() const noexcept { return m_str; }  // NOLINT
  // The address for an out parameter; the text must be null (it is freed first).
  BSTR* operator&() noexcept {
    Empty();
    return &m_str;
  }
  bool operator!() const noexcept { return m_str == nullptr; }
  bool operator==(const CComBSTR& s) const noexcept;
  bool operator!=(const CComBSTR& s) const noexcept { return !(*this == s); }
  bool operator==(LPCOLESTR s) const noexcept;
  bool operator==(std::nullptr_t) const noexcept { return m_str == nullptr; }

  // Read from the stored byte length, so embedded zeros count. An odd byte is dropped: 5 bytes
  // give Length 2 and ByteLength 5.
  unsigned int Length() const noexcept { return SysStringLen(m_str); }
  unsigned int ByteLength() const noexcept { return SysStringByteLen(m_str); }
  // Leaves a null text, not a zero-length one.
  void Empty() noexcept {
    SysFreeString(m_str);
    m_str = nullptr;
  }
  // Takes ownership of src. The test matters because attaching the text already held would
  // otherwise free it and keep a dangling pointer.
  void Attach(BSTR src) noexcept {
    if (src != m_str) {
      SysFreeString(m_str);
      m_str = src;
    }
  }
  // Ownership passes to the caller, who must call SysFreeString.
  BSTR Detach() noexcept {
    BSTR s = m_str;
    m_str = nullptr;
    return s;
  }
  // A new copy the caller frees (null for a null text).
  BSTR Copy() const;
  HRESULT CopyTo(BSTR* pbstr) const noexcept;
  HRESULT CopyTo(VARIANT* pvarDest) const noexcept;
  HRESULT Append(LPCOLESTR lpsz) noexcept;
  HRESULT Append(LPCOLESTR lpsz, int nLen) noexcept;
  HRESULT Append(const CComBSTR& bstrSrc) noexcept;
  HRESULT Append(OLECHAR ch) noexcept;
  HRESULT AssignBSTR(const BSTR bstrSrc) noexcept;

  BSTR m_str = nullptr;
};

// Adds no fields to VARIANT, so it can be passed wherever a VARIANT pointer is expected. The tag
// vt must match the union member in use, because copying and clearing act on it.
class CComVariant : public VARIANT {
 public:
  CComVariant() noexcept { VariantInit(this); }
  CComVariant(const VARIANT& src);  // NOLINT
  CComVariant(const CComVariant& src);
  CComVariant(LPCOLESTR s);                                      // NOLINT
  CComVariant(LPCSTR s);                                         // NOLINT
  CComVariant(const CComBSTR& s);                                // NOLINT
  CComVariant(bool b) noexcept;                                  // NOLINT
  CComVariant(int n, VARTYPE vtSrc = VT_I4) noexcept;            // NOLINT: VT_I4 or VT_INT
  CComVariant(short n) noexcept;                                 // NOLINT
  CComVariant(BYTE n) noexcept;                                  // NOLINT
  CComVariant(unsigned int n, VARTYPE vtSrc = VT_UI4) noexcept;  // NOLINT
  CComVariant(long long n) noexcept;                             // NOLINT
  CComVariant(double d, VARTYPE vtSrc = VT_R8) noexcept;         // NOLINT
  CComVariant(float f) noexcept;                                 // NOLINT
  CComVariant(IDispatch* p) noexcept;                            // NOLINT
  CComVariant(IUnknown* p) noexcept;                             // NOLINT
  ~CComVariant() { VariantClear(this); }

  CComVariant& operator=(const CComVariant& src);
  CComVariant& operator=(const VARIANT& src);
  // Builds a temporary through the matching constructor, then copies it in; the temporary clears
  // its own value. If building it raises, the current value is unchanged.
  template <class T>
  CComVariant& operator=(const T& value) {
    return *this = CComVariant(value);
  }
  bool operator==(const VARIANT& other) const noexcept;
  bool operator!=(const VARIANT& other) const noexcept { return !(*this == other); }

  HRESULT Clear() noexcept { return VariantClear(this); }
  HRESULT Copy(const VARIANT* src) noexcept { return src ? VariantCopy(this, src) : E_POINTER; }
  HRESULT CopyTo(VARIANT* dest) const noexcept;
  HRESULT Attach(VARIANT* src) noexcept;
  HRESULT Detach(VARIANT* dest) noexcept;
  // Without src the value is converted in place.
  HRESULT ChangeType(VARTYPE vtNew, const VARIANT* src = nullptr) noexcept {
    return VariantChangeType(this, src ? src : this, 0, vtNew);
  }
};

}  // namespace ATL

using namespace ATL;
