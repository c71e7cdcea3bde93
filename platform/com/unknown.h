// IUnknown and IClassFactory: the two interfaces every object and class object here answers.
#pragma once

#include "platform/com/guid.h"

struct IUnknown {
  STDMETHOD(QueryInterface)(REFIID riid, void** ppvObject) = 0;
  STDMETHOD_(ULONG, AddRef)() = 0;
  STDMETHOD_(ULONG, Release)() = 0;

  // Takes the identifier from the pointer's own type, so the interface asked for and the type of
  // the variable receiving it cannot differ.
  template <class Q>
  HRESULT QueryInterface(Q** pp) {
    return QueryInterface(KtwUuidOf<Q>(), reinterpret_cast<void**>(pp));
  }
};
KTW_DEFINE_UUID(IUnknown, "00000000-0000-0000-C000-000000000046");
using LPUNKNOWN = IUnknown*;

struct IClassFactory : IUnknown {
  STDMETHOD(CreateInstance)(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
  STDMETHOD(LockServer)(BOOL fLock) = 0;
};
KTW_DEFINE_UUID(IClassFactory, "00000001-0000-0000-C000-000000000046");

// Derived from the types through KtwUuidOf, so the text of an identifier is written in one place
// only.
inline constexpr IID IID_IUnknown = KtwUuidOf<IUnknown>();
inline constexpr IID IID_IClassFactory = KtwUuidOf<IClassFactory>();
