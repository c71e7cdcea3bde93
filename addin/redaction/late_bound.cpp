/*
 * Turns typed calls into IDispatch::Invoke and turns failures into _com_error. Get, Call and Put
 * differ only in the flags they pass to the one Invoke helper; the typed readers fetch through Get
 * and then convert the variant. Callers therefore need no HRESULT checks, but must be ready to
 * catch.
 */
#include "addin/redaction/late_bound.h"

#include <vector>

namespace LateBound {

namespace {

_variant_t Invoke(IDispatch* object, DISPID dispid, WORD flags, std::initializer_list<_variant_t> args) {
  if (!object) _com_issue_error(E_POINTER);
  std::vector<VARIANT> reversed(args.size());
  size_t i = args.size();
  // COM wants the last argument first: {a, b, c} is stored as c, b, a. Plain VARIANTs are used so
  // that nothing is freed twice.
  for (const _variant_t& arg : args) reversed[--i] = arg;  // shallow: the list outlives the call
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params = {reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  // COM requires the new value of a property put to be a named argument with this reserved id.
  if (flags == DISPATCH_PROPERTYPUT) {
    params.rgdispidNamedArgs = &named;
    params.cNamedArgs = 1;
  }
  _variant_t result;
  HRESULT hr = object->Invoke(dispid, IID_NULL, 0, flags, &params, &result, nullptr, nullptr);
  if (FAILED(hr)) _com_issue_error(hr);
  return result;
}

}  // namespace

_variant_t Get(IDispatch* object, DISPID dispid, std::initializer_list<_variant_t> args) {
  // Both flags, because a property with arguments, such as Item, may be implemented as a method.
  return Invoke(object, dispid, DISPATCH_PROPERTYGET | DISPATCH_METHOD, args);
}

_variant_t Call(IDispatch* object, DISPID dispid, std::initializer_list<_variant_t> args) {
  return Invoke(object, dispid, DISPATCH_METHOD, args);
}

void Put(IDispatch* object, DISPID dispid, const _variant_t& value) {
  Invoke(object, dispid, DISPATCH_PROPERTYPUT, {value});
}

IDispatchPtr GetObject(IDispatch* object, DISPID dispid, std::initializer_list<_variant_t> args) {
  _variant_t value = Get(object, dispid, args);
  if (value.vt == VT_EMPTY || value.vt == VT_NULL) return nullptr;
  // The smart pointer takes its own reference, as the variant releases its one on return. A null
  // pointer inside gives an empty result.
  if (value.vt == VT_DISPATCH) return IDispatchPtr(value.pdispVal);
  if (value.vt == VT_UNKNOWN) {
    if (!value.punkVal) return nullptr;
    IDispatch* dispatch = nullptr;
    HRESULT hr = value.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
    if (FAILED(hr)) _com_issue_error(hr);
    // QueryInterface has already added the reference, so false takes it over without another.
    return IDispatchPtr(dispatch, false);
  }
  _com_issue_error(DISP_E_TYPEMISMATCH);
  return nullptr;
}

LONG GetLong(IDispatch* object, DISPID dispid) {
  _variant_t value = Get(object, dispid);
  _variant_t number;
  // Converts into a second variant, so a number held as text or double is accepted too.
  HRESULT hr = VariantChangeType(&number, &value, 0, VT_I4);
  if (FAILED(hr)) _com_issue_error(hr);
  return number.lVal;
}

float GetFloat(IDispatch* object, DISPID dispid) {
  _variant_t value = Get(object, dispid);
  _variant_t number;
  HRESULT hr = VariantChangeType(&number, &value, 0, VT_R4);
  if (FAILED(hr)) _com_issue_error(hr);
  return number.fltVal;
}

_bstr_t GetText(IDispatch* object, DISPID dispid) {
  _variant_t value = Get(object, dispid);
  _variant_t text;
  HRESULT hr = VariantChangeType(&text, &value, 0, VT_BSTR);
  if (FAILED(hr)) _com_issue_error(hr);
  // Copies the string, because the variant frees its own at the end of the function.
  return _bstr_t(text.bstrVal, true);
}

bool Answers(IUnknown* object, const IID& iid) {
  if (!object) return false;
  IUnknown* queried = nullptr;
  HRESULT hr = object->QueryInterface(iid, reinterpret_cast<void**>(&queried));
  if (hr == E_NOINTERFACE) return false;
  if (FAILED(hr)) _com_issue_error(hr);
  queried->Release();
  return true;
}

}  // namespace LateBound
