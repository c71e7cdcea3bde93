// Calls on Excel's objects through IDispatch by fixed DISPID, as the add-in makes them where
// Excel's type library gives no early-bound member. Every failure raises _com_error.
#pragma once

#include <initializer_list>

#include "platform/com/com_error.h"
#include "platform/com/variant_t.h"
#include "platform/office/office_interfaces.h"

namespace LateBound {

// Arguments are given first to last (they are handed to Invoke in reverse).
_variant_t Get(IDispatch* object, DISPID dispid, std::initializer_list<_variant_t> args = {});
_variant_t Call(IDispatch* object, DISPID dispid, std::initializer_list<_variant_t> args = {});
void Put(IDispatch* object, DISPID dispid, const _variant_t& value);

// The object a property holds, null when it holds none (a value of another kind raises).
IDispatchPtr GetObject(IDispatch* object, DISPID dispid, std::initializer_list<_variant_t> args = {});
LONG GetLong(IDispatch* object, DISPID dispid);
float GetFloat(IDispatch* object, DISPID dispid);
_bstr_t GetText(IDispatch* object, DISPID dispid);

// Whether the object answers the interface; E_NOINTERFACE only means no, other failures raise.
bool Answers(IUnknown* object, const IID& iid);

}  // namespace LateBound
