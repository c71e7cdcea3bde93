// The ATL-style object framework: reference-counted roots, the interface map that answers
// QueryInterface, object wrappers (plain, aggregated, cached), creators and the class factory.
#pragma once

#include <atomic>
#include <mutex>
#include <new>

#include "platform/com/com_runtime.h"
#include "platform/com/dispatch.h"

namespace ATL {

// The module lock count (DllCanUnloadNow); a no-op while no module object exists.
LONG KtwModuleLock();
LONG KtwModuleUnlock();

class CComFakeCriticalSection {
 public:
  void Lock() {}
  void Unlock() {}
};

class CComAutoCriticalSection {
 public:
  void Lock() { m_mutex.lock(); }
  void Unlock() { m_mutex.unlock(); }

 private:
  std::recursive_mutex m_mutex;
};

class CComSingleThreadModel {
 public:
  static ULONG Increment(LONG* p) { return static_cast<ULONG>(++*p); }
  static ULONG Decrement(LONG* p) { return static_cast<ULONG>(--*p); }
  using AutoCriticalSection = CComFakeCriticalSection;
};

class CComMultiThreadModel {
 public:
  static ULONG Increment(LONG* p) { return static_cast<ULONG>(__atomic_add_fetch(p, 1, __ATOMIC_ACQ_REL)); }
  static ULONG Decrement(LONG* p) { return static_cast<ULONG>(__atomic_sub_fetch(p, 1, __ATOMIC_ACQ_REL)); }
  using AutoCriticalSection = CComAutoCriticalSection;
};

using CComObjectThreadModel = CComSingleThreadModel;
using CComGlobalsThreadModel = CComMultiThreadModel;

// One interface the object answers: its IID and how to reach it from the class that holds the map.
struct _ATL_INTMAP_ENTRY {
  const IID* piid;
  IUnknown* (*cast)(void* object);
};

struct _ATL_CATMAP_ENTRY {
  int iType;
  const CATID* pcatid;
};
constexpr int _ATL_CATMAP_ENTRY_END = 0;
constexpr int _ATL_CATMAP_ENTRY_IMPLEMENTED = 1;
constexpr int _ATL_CATMAP_ENTRY_REQUIRED = 2;

using _ATL_CREATORFUNC = HRESULT(void* pv, REFIID riid, void** ppv);

class CComObjectRootBase {
 public:
  HRESULT FinalConstruct() { return S_OK; }
  void FinalRelease() {}
  void SetVoid(void*) {}
  void InternalFinalConstructAddRef() {}
  void InternalFinalConstructRelease() {}
  static void WINAPI ObjectMain(bool) {}
  static const _ATL_CATMAP_ENTRY* GetCategoryMap() { return nullptr; }
  static LPCOLESTR WINAPI GetObjectDescription() { return nullptr; }

  // IUnknown answers the first map entry; E_NOINTERFACE (and a null *ppv) for an IID not in the map.
  static HRESULT WINAPI InternalQueryInterface(void* pThis, const _ATL_INTMAP_ENTRY* entries, REFIID iid,
                                               void** ppv);

  ULONG OuterAddRef() { return m_pOuterUnknown->AddRef(); }
  ULONG OuterRelease() { return m_pOuterUnknown->Release(); }
  HRESULT OuterQueryInterface(REFIID iid, void** ppv) { return m_pOuterUnknown->QueryInterface(iid, ppv); }

  LONG m_dwRef = 0;
  IUnknown* m_pOuterUnknown = nullptr;
};

template <class ThreadModel>
class CComObjectRootEx : public CComObjectRootBase {
 public:
  using _ThreadModel = ThreadModel;
  ULONG InternalAddRef() { return ThreadModel::Increment(&m_dwRef); }
  ULONG InternalRelease() { return ThreadModel::Decrement(&m_dwRef); }
  void Lock() { m_critsec.Lock(); }
  void Unlock() { m_critsec.Unlock(); }

 private:
  typename ThreadModel::AutoCriticalSection m_critsec;
};

// Keeps the object alive while FinalConstruct hands out and drops references to itself.
#define DECLARE_PROTECT_FINAL_CONSTRUCT() \
  void InternalFinalConstructAddRef() {   \
    InternalAddRef();                     \
  }                                       \
  void InternalFinalConstructRelease() {  \
    InternalRelease();                    \
  }

#define BEGIN_COM_MAP(x)                                 \
 public:                                                 \
  using _ComMapClass = x;                                \
  static const ::ATL::_ATL_INTMAP_ENTRY* _GetEntries() { \
    static const ::ATL::_ATL_INTMAP_ENTRY _entries[] = {
#define COM_INTERFACE_ENTRY_IID(iid, I) \
  {&(iid), [](void* p) -> IUnknown* { return static_cast<I*>(static_cast<_ComMapClass*>(p)); }},
#define COM_INTERFACE_ENTRY(I) COM_INTERFACE_ENTRY_IID(KtwUuidTraits<I>::value, I)
// Answers I through the path of I2 when the class derives from I more than once.
#define COM_INTERFACE_ENTRY2_IID(iid, I, I2) \
  {&(iid),                                   \
   [](void* p) -> IUnknown* { return static_cast<I*>(static_cast<I2*>(static_cast<_ComMapClass*>(p))); }},
#define COM_INTERFACE_ENTRY2(I, I2) COM_INTERFACE_ENTRY2_IID(KtwUuidTraits<I>::value, I, I2)
#define END_COM_MAP()                                             \
  { nullptr, nullptr }                                            \
  }                                                               \
  ;                                                               \
  return _entries;                                                \
  }                                                               \
  HRESULT _InternalQueryInterface(REFIID iid, void** ppv) {       \
    return InternalQueryInterface(this, _GetEntries(), iid, ppv); \
  }                                                               \
  IUnknown* GetUnknown() {                                        \
    return _GetEntries()[0].cast(this);                           \
  }

#define BEGIN_CATEGORY_MAP(x)                               \
  static const ::ATL::_ATL_CATMAP_ENTRY* GetCategoryMap() { \
    static const ::ATL::_ATL_CATMAP_ENTRY _entries[] = {
#define IMPLEMENTED_CATEGORY(catid) {::ATL::_ATL_CATMAP_ENTRY_IMPLEMENTED, &(catid)},
#define REQUIRED_CATEGORY(catid) {::ATL::_ATL_CATMAP_ENTRY_REQUIRED, &(catid)},
#define END_CATEGORY_MAP()                  \
  { ::ATL::_ATL_CATMAP_ENTRY_END, nullptr } \
  }                                         \
  ;                                         \
  return _entries;                          \
  }

// The plain object: locks the module while it lives, deleted at its last Release.
template <class Base>
class CComObject : public Base {
 public:
  using _BaseClass = Base;
  explicit CComObject(void* = nullptr) { KtwModuleLock(); }
  virtual ~CComObject() {
    this->m_dwRef = -(1 << 24);  // a stray AddRef/Release during FinalRelease cannot delete again
    this->FinalRelease();
    KtwModuleUnlock();
  }
  STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
  STDMETHOD_(ULONG, Release)() override {
    ULONG count = this->InternalRelease();
    if (count == 0) delete this;
    return count;
  }
  STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override {
    return this->_InternalQueryInterface(iid, ppv);
  }
  template <class Q>
  HRESULT QueryInterface(Q** pp) {
    return QueryInterface(KtwUuidOf<Q>(), reinterpret_cast<void**>(pp));
  }

  // A new object with no reference yet (the caller AddRefs it); FinalConstruct has run.
  static HRESULT WINAPI CreateInstance(CComObject<Base>** pp) {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    auto* p = new (std::nothrow) CComObject<Base>();
    if (!p) return E_OUTOFMEMORY;
    p->SetVoid(nullptr);
    p->InternalFinalConstructAddRef();
    HRESULT hr = p->FinalConstruct();
    p->InternalFinalConstructRelease();
    if (FAILED(hr)) {
      delete p;
      return hr;
    }
    *pp = p;
    return S_OK;
  }
};

// Like CComObject but without the module lock (objects the module itself keeps).
template <class Base>
class CComObjectNoLock : public Base {
 public:
  explicit CComObjectNoLock(void* = nullptr) {}
  virtual ~CComObjectNoLock() {
    this->m_dwRef = -(1 << 24);
    this->FinalRelease();
  }
  STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
  STDMETHOD_(ULONG, Release)() override {
    ULONG count = this->InternalRelease();
    if (count == 0) delete this;
    return count;
  }
  STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override {
    return this->_InternalQueryInterface(iid, ppv);
  }
};

// A module-cached object (the class factory): the cache's own reference does not lock the
// module, every reference handed out beyond it does.
template <class Base>
class CComObjectCached : public Base {
 public:
  explicit CComObjectCached(void* = nullptr) {}
  virtual ~CComObjectCached() {
    this->m_dwRef = -(1 << 24);
    this->FinalRelease();
  }
  STDMETHOD_(ULONG, AddRef)() override {
    ULONG count = this->InternalAddRef();
    if (count == 2) KtwModuleLock();
    return count;
  }
  STDMETHOD_(ULONG, Release)() override {
    ULONG count = this->InternalRelease();
    if (count == 0)
      delete this;
    else if (count == 1)
      KtwModuleUnlock();
    return count;
  }
  STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override {
    return this->_InternalQueryInterface(iid, ppv);
  }
};

// The inner part of an aggregated object: its IUnknown calls go to the controlling outer object.
template <class Base>
class CComContainedObject : public Base {
 public:
  explicit CComContainedObject(void* pv) { this->m_pOuterUnknown = static_cast<IUnknown*>(pv); }
  STDMETHOD_(ULONG, AddRef)() override { return this->OuterAddRef(); }
  STDMETHOD_(ULONG, Release)() override { return this->OuterRelease(); }
  STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override { return this->OuterQueryInterface(iid, ppv); }
  IUnknown* GetControllingUnknown() { return this->m_pOuterUnknown; }
};

// An aggregatable object created with an outer object: this IUnknown is the inner,
// non-delegating one that only the outer object holds.
template <class contained>
class CComAggObject : public IUnknown {
 public:
  explicit CComAggObject(void* pv) : m_contained(pv) { KtwModuleLock(); }
  virtual ~CComAggObject() {
    m_dwRef = -(1 << 24);
    m_contained.FinalRelease();
    KtwModuleUnlock();
  }
  void SetVoid(void* pv) { m_contained.SetVoid(pv); }
  void InternalFinalConstructAddRef() { ++m_dwRef; }
  void InternalFinalConstructRelease() { --m_dwRef; }
  HRESULT FinalConstruct() { return m_contained.FinalConstruct(); }

  STDMETHOD_(ULONG, AddRef)() override { return static_cast<ULONG>(++m_dwRef); }
  STDMETHOD_(ULONG, Release)() override {
    LONG count = --m_dwRef;
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
  }
  STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualIID(iid, IID_IUnknown)) {
      *ppv = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    return m_contained._InternalQueryInterface(iid, ppv);
  }

  LONG m_dwRef = 0;
  CComContainedObject<contained> m_contained;
};

template <class T1>
class CComCreator {
 public:
  static HRESULT WINAPI CreateInstance(void* pv, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    T1* p = new (std::nothrow) T1(pv);
    if (!p) return E_OUTOFMEMORY;
    p->SetVoid(pv);
    p->InternalFinalConstructAddRef();
    HRESULT hr = p->FinalConstruct();
    p->InternalFinalConstructRelease();
    if (SUCCEEDED(hr)) hr = p->QueryInterface(riid, ppv);
    if (FAILED(hr)) delete p;
    return hr;
  }
};

template <HRESULT hr>
class CComFailCreator {
 public:
  static HRESULT WINAPI CreateInstance(void*, REFIID, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    return hr;
  }
};

// T1 without an outer object, T2 with one.
template <class T1, class T2>
class CComCreator2 {
 public:
  static HRESULT WINAPI CreateInstance(void* pv, REFIID riid, void** ppv) {
    return pv == nullptr ? T1::CreateInstance(nullptr, riid, ppv) : T2::CreateInstance(pv, riid, ppv);
  }
};

#define DECLARE_AGGREGATABLE(x)                                                       \
 public:                                                                              \
  using _CreatorClass = ::ATL::CComCreator2<::ATL::CComCreator<::ATL::CComObject<x>>, \
                                            ::ATL::CComCreator<::ATL::CComAggObject<x>>>;
#define DECLARE_NOT_AGGREGATABLE(x)                                                   \
 public:                                                                              \
  using _CreatorClass = ::ATL::CComCreator2<::ATL::CComCreator<::ATL::CComObject<x>>, \
                                            ::ATL::CComFailCreator<CLASS_E_NOAGGREGATION>>;

class CComClassFactory : public CComObjectRootEx<CComGlobalsThreadModel>, public IClassFactory {
 public:
  BEGIN_COM_MAP(CComClassFactory)
  COM_INTERFACE_ENTRY(IClassFactory)
  END_COM_MAP()

  // The creator of the class comes in as the construction argument.
  void SetVoid(void* pv) { m_pfnCreateInstance = reinterpret_cast<_ATL_CREATORFUNC*>(pv); }

  STDMETHOD(CreateInstance)(IUnknown* pUnkOuter, REFIID riid, void** ppvObj) override;
  STDMETHOD(LockServer)(BOOL fLock) override;

  _ATL_CREATORFUNC* m_pfnCreateInstance = nullptr;
};

#define DECLARE_CLASSFACTORY() \
 public:                       \
  using _ClassFactoryCreatorClass = ::ATL::CComCreator<::ATL::CComObjectCached<::ATL::CComClassFactory>>;

template <class T, const CLSID* pclsid = &CLSID_NULL>
class CComCoClass {
 public:
  DECLARE_CLASSFACTORY()
  DECLARE_AGGREGATABLE(T)

  static const CLSID& WINAPI GetObjectCLSID() { return *pclsid; }
  template <class Q>
  static HRESULT CreateInstance(IUnknown* pUnkOuter, Q** pp) {
    return T::_CreatorClass::CreateInstance(pUnkOuter, KtwUuidOf<Q>(), reinterpret_cast<void**>(pp));
  }
  template <class Q>
  static HRESULT CreateInstance(Q** pp) {
    return T::_CreatorClass::CreateInstance(nullptr, KtwUuidOf<Q>(), reinterpret_cast<void**>(pp));
  }
};

}  // namespace ATL
