// _com_ptr_t: the owning interface pointer of the add-in side. A null pointer used through ->
// raises E_POINTER; taking another interface queries for it, and only a failure other than
// E_NOINTERFACE raises (E_NOINTERFACE just leaves the pointer null).
#pragma once

#include <memory>

#include "platform/com/com_error.h"
#include "platform/com/com_runtime.h"
#include "platform/com/dispatch.h"

template <class I>
class _com_ptr_t {
 public:
  using Interface = I;

  static const IID& GetIID() noexcept { return KtwUuidOf<I>(); }

  _com_ptr_t() noexcept = default;
  _com_ptr_t(I* p) noexcept : m_p(p) {  // NOLINT: converting like the platform's wrapper
    if (m_p) m_p->AddRef();
  }
  _com_ptr_t(I* p, bool fAddRef) noexcept : m_p(p) {
    if (m_p && fAddRef) m_p->AddRef();
  }
  _com_ptr_t(const _com_ptr_t& other) noexcept : _com_ptr_t(other.m_p) {}
  _com_ptr_t(_com_ptr_t&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
  template <class Q>
  _com_ptr_t(Q* p) {  // NOLINT
    QueryFrom(p);
  }
  template <class Q>
  _com_ptr_t(const _com_ptr_t<Q>& other) {  // NOLINT
    QueryFrom(other.GetInterfacePtr());
  }
  // From a variant holding an interface.
  _com_ptr_t(const VARIANT& var) {  // NOLINT
    QueryFromVariant(var);
  }
  explicit _com_ptr_t(REFCLSID clsid, IUnknown* pOuter = nullptr, DWORD ctx = CLSCTX_ALL) {
    HRESULT hr = CreateInstance(clsid, pOuter, ctx);
    if (FAILED(hr) && hr != E_NOINTERFACE) _com_issue_error(hr);
  }
  ~_com_ptr_t() { _Release(); }

  _com_ptr_t& operator=(I* p) noexcept {
    if (p) p->AddRef();
    _Release();
    m_p = p;
    return *this;
  }
  _com_ptr_t& operator=(const _com_ptr_t& other) noexcept { return *this = other.m_p; }
  _com_ptr_t& operator=(_com_ptr_t&& other) noexcept {
    if (this != std::addressof(other)) {
      _Release();
      m_p = other.m_p;
      other.m_p = nullptr;
    }
    return *this;
  }
  template <class Q>
  _com_ptr_t& operator=(Q* p) {
    _com_ptr_t fresh(p);
    return *this = static_cast<_com_ptr_t&&>(fresh);
  }
  template <class Q>
  _com_ptr_t& operator=(const _com_ptr_t<Q>& other) {
    return *this = other.GetInterfacePtr();
  }
  _com_ptr_t& operator=(const VARIANT& var) {
    _com_ptr_t fresh(var);
    return *this = static_cast<_com_ptr_t&&>(fresh);
  }

  void Attach(I* p) noexcept {
    _Release();
    m_p = p;
  }
  void Attach(I* p, bool fAddRef) noexcept {
    if (p && fAddRef) p->AddRef();
    Attach(p);
  }
  I* Detach() noexcept {
    I* p = m_p;
    m_p = nullptr;
    return p;
  }
  void AddRef() {
    if (!m_p) _com_issue_error(E_POINTER);
    m_p->AddRef();
  }
  void Release() {
    if (!m_p) _com_issue_error(E_POINTER);
    m_p->Release();
    m_p = nullptr;
  }

  HRESULT CreateInstance(REFCLSID clsid, IUnknown* pOuter = nullptr, DWORD ctx = CLSCTX_ALL) noexcept {
    _Release();
    return CoCreateInstance(clsid, pOuter, ctx, GetIID(), reinterpret_cast<void**>(&m_p));
  }
  template <class Q>
  HRESULT QueryInterface(const IID& iid, Q*& p) const noexcept {
    if (!m_p) return E_POINTER;
    return m_p->QueryInterface(iid, reinterpret_cast<void**>(&p));
  }
  template <class Q>
  HRESULT QueryInterface(const IID& iid, Q** p) const noexcept {
    return QueryInterface(iid, *p);
  }

  I* GetInterfacePtr() const noexcept { return m_p; }
  I*& GetInterfacePtr() noexcept { return m_p; }
  operator I*() const noexcept { return m_p; }  // NOLINT
  I& operator*() const {
    if (!m_p) _com_issue_error(E_POINTER);
    return *m_p;
  }
  I* operator->() const {
    if (!m_p) _com_issue_error(E_POINTER);
    return m_p;
  }
  // Releases what is held: the address is for an out parameter.
  I** operator&() noexcept {
    _Release();
    return &m_p;
  }
  explicit operator bool() const noexcept { return m_p != nullptr; }
  bool operator!() const noexcept { return m_p == nullptr; }
  bool operator==(std::nullptr_t) const noexcept { return m_p == nullptr; }
  // Two pointers are the same object when their IUnknown identities match.
  template <class Q>
  bool operator==(Q* p) const {
    return SameObject(m_p, p);
  }
  template <class Q>
  bool operator==(const _com_ptr_t<Q>& other) const {
    return SameObject(m_p, other.GetInterfacePtr());
  }

 private:
  void _Release() noexcept {
    if (m_p) {
      I* p = m_p;
      m_p = nullptr;
      p->Release();
    }
  }
  template <class Q>
  void QueryFrom(Q* p) {
    m_p = nullptr;
    if (!p) return;
    HRESULT hr = p->QueryInterface(GetIID(), reinterpret_cast<void**>(&m_p));
    if (FAILED(hr)) {
      m_p = nullptr;
      if (hr != E_NOINTERFACE) _com_issue_error(hr);
    }
  }
  void QueryFromVariant(const VARIANT& var) {
    m_p = nullptr;
    VARIANT value;
    VariantInit(&value);
    HRESULT hr = VariantChangeType(&value, &var, 0, VT_UNKNOWN);
    if (FAILED(hr)) _com_issue_error(hr);
    IUnknown* unknown = value.punkVal;
    if (unknown) {
      hr = unknown->QueryInterface(GetIID(), reinterpret_cast<void**>(&m_p));
      if (FAILED(hr)) m_p = nullptr;
    }
    VariantClear(&value);
    if (FAILED(hr) && hr != E_NOINTERFACE) _com_issue_error(hr);
  }
  template <class A, class B>
  static bool SameObject(A* a, B* b) {
    if (static_cast<void*>(a) == static_cast<void*>(b)) return true;
    if (!a || !b) return false;
    IUnknown* ua = nullptr;
    IUnknown* ub = nullptr;
    a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ua));
    b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ub));
    bool same = ua && ua == ub;
    if (ua) ua->Release();
    if (ub) ub->Release();
    return same;
  }

  I* m_p = nullptr;
};

#define _COM_SMARTPTR_TYPEDEF(Interface, iid) using Interface##Ptr = _com_ptr_t<Interface>

_COM_SMARTPTR_TYPEDEF(IUnknown, IID_IUnknown);
_COM_SMARTPTR_TYPEDEF(IDispatch, IID_IDispatch);
