// Dispatch-table entries of the stand-in objects. A property get also answers a method call,
// as Excel's Automation objects do (callers pass DISPATCH_METHOD | DISPATCH_PROPERTYGET, or
// only one of them, for a property read).
#pragma once

#include "platform/com/atl_dispatch.h"

#define KTW_OFFICE_PROPGET(dispid, name, fn) \
  KTW_DISP_ENTRY(dispid, name, DISPATCH_PROPERTYGET | DISPATCH_METHOD, fn)

// Excel's members that take a locale take it as Invoke's own argument, not among the arguments:
// their dispatch entries name a ...ByDispatch member that passes 0 on.
