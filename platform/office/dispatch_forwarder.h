// A base that passes IDispatch's members on to another IDispatch, for the wrappers and proxies
// that stand between an add-in and the objects it calls.
#pragma once

#include "platform/com/dispatch.h"

// IDispatch's members of I passed on to the IDispatch that Derived's DispatchTarget names; a
// class that treats calls on their way overrides Invoke.
template <class I, class Derived>
class CDispatchForwarder : public I {
 public:
  STDMETHOD(GetTypeInfoCount)(UINT* pctinfo) override { return Target()->GetTypeInfoCount(pctinfo); }
  STDMETHOD(GetTypeInfo)(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override {
    return Target()->GetTypeInfo(iTInfo, lcid, ppTInfo);
  }
  STDMETHOD(GetIDsOfNames)
  (REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) override {
    return Target()->GetIDsOfNames(riid, rgszNames, cNames, lcid, rgDispId);
  }
  STDMETHOD(Invoke)
  (DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
   EXCEPINFO* pExcepInfo, UINT* puArgErr) override {
    return Target()->Invoke(dispIdMember, riid, lcid, wFlags, pDispParams, pVarResult, pExcepInfo, puArgErr);
  }

 private:
  IDispatch* Target() { return static_cast<Derived*>(this)->DispatchTarget(); }
};
