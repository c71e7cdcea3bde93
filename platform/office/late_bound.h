// Excel's object model as the add-in's interfaces, reached only through IDispatch.
//
// Our declarations of _Application, _Workbook and the rest are a subset of Excel's type library,
// so their vtables do not line up with Excel's: a call through them on a real Excel object would
// land in the wrong slot. The wrappers here implement our interfaces over an object's IDispatch
// instead: each member is an Invoke with Excel's DISPID (or, for the few members our headers give
// no DISPID for, the DISPID the object names through GetIDsOfNames), arguments last first, the
// locale in Invoke's own argument, a put's value as the named DISPID_PROPERTYPUT argument. That
// needs no type library and answers the same in every Excel version.
//
// Objects a member returns are wrapped in turn, and so are objects that come back from a plain
// Invoke through a wrapper's IDispatch; wrappers handed to Excel as arguments reach it as the
// objects they wrap. One wrapped object keeps one wrapper while it lives, so interface pointers
// compare as Excel's do; workbooks and sheets keep theirs while the application wrapper lives,
// as Excel keeps those objects while they are open.
//
// QueryInterface for one of our interfaces asks the wrapped object whether it is of that kind
// (its answer is released at once, nothing is called through it) unless the member that
// returned the object said so already. IConnectionPointContainer is the wrapped object's own:
// its vtable is fixed by COM, and sinks are advised on the object itself.
#pragma once

#include "platform/office/excel_interfaces.h"

// The application wrapper over Excel's Application object (or over a wrapper of it).
HRESULT KtwLateBoundApplication(IDispatch* application, _Application** out);

// Any other object Excel hands over (a ribbon control, the ribbon), wrapped and then asked for
// `iid`: E_NOINTERFACE when it is not of that kind.
HRESULT KtwLateBoundQuery(IDispatch* object, REFIID iid, void** out);

// The application the add-in keeps from OnConnection. On Windows it is always the late-bound
// wrapper; the stand-in's own objects here answer our interfaces, and are queried for them, so
// that the add-in's tests see the stand-in's objects themselves.
HRESULT KtwConnectExcelApplication(IDispatch* application, _Application** out);
// An object Excel passes to a callback (a ribbon control, the ribbon), as `iid`, the same way.
HRESULT KtwQueryExcelObject(IDispatch* object, REFIID iid, void** out);

template <class I>
HRESULT KtwQueryExcelObject(IDispatch* object, I** out) {
  return KtwQueryExcelObject(object, KtwUuidOf<I>(), reinterpret_cast<void**>(out));
}
