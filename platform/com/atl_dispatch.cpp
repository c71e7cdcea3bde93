/*
 * Answers IDispatch calls from tables that end at an entry without an invoke function. A name is
 * first turned into a DISPID; Invoke then matches that DISPID and the kind of call to an entry and
 * runs it on the object. C++ exceptions from the member stop here and become DISP_E_EXCEPTION.
 */
#include "platform/com/atl_dispatch.h"

#include "platform/com/com_error.h"
#ifndef _WIN32
#include "platform/win32/ui_journal.h"
#endif
#include "platform/win32/utf16.h"

namespace ATL {

namespace {

// Calls into this module's dispatch tables under way on the thread: the outermost one is a
// command the host gave (a ribbon press, an event), for which the headless dialogs count anew.
thread_local int t_dispatchDepth = 0;

void BeginCommand() {
  // Windows' own dialogs have no such count.
#ifndef _WIN32
  KtwBeginUiCommand();
#endif
}

// The destructor lowers the count even when a member throws, so the next outermost call is
// recognized again.
struct DispatchDepth {
  DispatchDepth() {
    if (t_dispatchDepth++ == 0) BeginCommand();
  }
  ~DispatchDepth() { --t_dispatchDepth; }
};

void FillException(EXCEPINFO* info, HRESULT hr) {
  if (!info) return;
  *info = EXCEPINFO{};
  info->scode = hr;
}

}  // namespace

HRESULT KtwDispatchGetIDsOfNames(const KtwDispatchEntry* map, REFIID riid, LPOLESTR* rgszNames, UINT cNames,
                                 DISPID* rgDispId) {
  if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  if (cNames == 0) return S_OK;
  if (!rgszNames || !rgDispId) return E_INVALIDARG;
  // Filled in first, so the failures below leave no id unset.
  for (UINT i = 0; i < cNames; ++i) rgDispId[i] = DISPID_UNKNOWN;
  if (!rgszNames[0]) return DISP_E_UNKNOWNNAME;
  for (const KtwDispatchEntry* e = map; e && e->invoke; ++e) {
    if (e->name && KtwEqualNoCase(e->name, rgszNames[0])) {
      rgDispId[0] = e->dispid;
      // With further names the member's id is still delivered, though the call reports failure.
      return cNames == 1 ? S_OK : DISP_E_UNKNOWNNAME;
    }
  }
  return DISP_E_UNKNOWNNAME;
}

HRESULT KtwDispatchInvoke(const KtwDispatchEntry* map, void* self, DISPID dispIdMember, REFIID riid,
                          WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                          UINT* puArgErr) {
  if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  if (!pDispParams) return E_INVALIDARG;
  if (pDispParams->cArgs > 0 && !pDispParams->rgvarg) return E_INVALIDARG;
  const KtwDispatchEntry* target = nullptr;
  for (const KtwDispatchEntry* e = map; e && e->invoke; ++e) {
    // Getter and setter may share a DISPID, so the call kind decides: a put on DISPID 2 passes
    // over its getter entry.
    if (e->dispid == dispIdMember && (e->flags & wFlags) != 0) {
      target = e;
      break;
    }
  }
  if (!target) return DISP_E_MEMBERNOTFOUND;
  bool isPut = (target->flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  if (pDispParams->cNamedArgs > 0) {
    // A property put carries its new value as the single named argument DISPID_PROPERTYPUT.
    bool putValue = isPut && pDispParams->cNamedArgs == 1 && pDispParams->rgdispidNamedArgs &&
                    pDispParams->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT;
    if (!putValue) return DISP_E_NONAMEDARGS;
  }
  // Created after the checks, so a rejected call does not begin a new command.
  DispatchDepth depth;
  try {
    HRESULT hr = target->invoke(self, pDispParams, isPut ? nullptr : pVarResult, puArgErr);
    return hr;
  } catch (const _com_error& error) {
    FillException(pExcepInfo, error.Error());
  } catch (...) {
    FillException(pExcepInfo, E_UNEXPECTED);
  }
  return DISP_E_EXCEPTION;
}

}  // namespace ATL
