#include "platform/com/variant_t.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace {

void Raise(HRESULT hr) {
  if (FAILED(hr)) _com_issue_error(hr);
}

void CheckIntegerKind(VARTYPE vt, std::initializer_list<VARTYPE> allowed) {
  for (VARTYPE a : allowed)
    if (a == vt) return;
  _com_issue_error(E_INVALIDARG);
}

}  // namespace

_variant_t::_variant_t(const VARIANT& var) {
  VariantInit(this);
  Raise(VariantCopy(this, &var));
}

_variant_t::_variant_t(const VARIANT* pvar) {
  VariantInit(this);
  if (!pvar) _com_issue_error(E_POINTER);
  Raise(VariantCopy(this, pvar));
}

_variant_t::_variant_t(const _variant_t& var) : VARIANT() {
  VariantInit(this);
  Raise(VariantCopy(this, &var));
}

_variant_t::_variant_t(_variant_t&& var) noexcept : VARIANT(static_cast<const VARIANT&>(var)) {
  VariantInit(&var);
}

_variant_t::_variant_t(VARIANT& var, bool fCopy) {
  VariantInit(this);
  if (fCopy) {
    Raise(VariantCopy(this, &var));
  } else {
    *static_cast<VARIANT*>(this) = var;
    VariantInit(&var);
  }
}

_variant_t::_variant_t(short s, VARTYPE vtSrc) {
  VariantInit(this);
  CheckIntegerKind(vtSrc, {VT_I2, VT_BOOL});
  vt = vtSrc;
  if (vtSrc == VT_BOOL)
    boolVal = s ? VARIANT_TRUE : VARIANT_FALSE;
  else
    iVal = s;
}

_variant_t::_variant_t(int l, VARTYPE vtSrc) {
  VariantInit(this);
  CheckIntegerKind(vtSrc, {VT_I4, VT_INT, VT_ERROR, VT_BOOL});
  vt = vtSrc;
  if (vtSrc == VT_BOOL)
    boolVal = l ? VARIANT_TRUE : VARIANT_FALSE;
  else
    lVal = l;
}

_variant_t::_variant_t(long l, VARTYPE vtSrc) {
  VariantInit(this);
  if (l < INT32_MIN || l > INT32_MAX) _com_issue_error(DISP_E_OVERFLOW);
  *this = _variant_t(static_cast<int>(l), vtSrc);
}

_variant_t::_variant_t(float f) noexcept {
  VariantInit(this);
  vt = VT_R4;
  fltVal = f;
}

_variant_t::_variant_t(double d, VARTYPE vtSrc) {
  VariantInit(this);
  CheckIntegerKind(vtSrc, {VT_R8, VT_DATE});
  vt = vtSrc;
  dblVal = d;
}

_variant_t::_variant_t(const CY& cy) noexcept {
  VariantInit(this);
  vt = VT_CY;
  cyVal = cy;
}

_variant_t::_variant_t(const _bstr_t& s) {
  VariantInit(this);
  BSTR copy = s.copy();
  if (!copy) {
    copy = SysAllocStringLen(nullptr, 0);
    if (!copy) _com_issue_error(E_OUTOFMEMORY);
  }
  vt = VT_BSTR;
  bstrVal = copy;
}

_variant_t::_variant_t(const OLECHAR* s) {
  VariantInit(this);
  BSTR copy = s ? SysAllocString(s) : SysAllocStringLen(nullptr, 0);
  if (!copy) _com_issue_error(E_OUTOFMEMORY);
  vt = VT_BSTR;
  bstrVal = copy;
}

_variant_t::_variant_t(const char* s) : _variant_t(_bstr_t(s)) {}

_variant_t::_variant_t(IDispatch* p, bool fAddRef) noexcept {
  VariantInit(this);
  vt = VT_DISPATCH;
  pdispVal = p;
  if (p && fAddRef) p->AddRef();
}

_variant_t::_variant_t(IUnknown* p, bool fAddRef) noexcept {
  VariantInit(this);
  vt = VT_UNKNOWN;
  punkVal = p;
  if (p && fAddRef) p->AddRef();
}

_variant_t::_variant_t(bool b) noexcept {
  VariantInit(this);
  vt = VT_BOOL;
  boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
}

_variant_t::_variant_t(BYTE b) noexcept {
  VariantInit(this);
  vt = VT_UI1;
  bVal = b;
}

_variant_t::_variant_t(char c) noexcept {
  VariantInit(this);
  vt = VT_I1;
  cVal = c;
}

_variant_t::_variant_t(unsigned short u) noexcept {
  VariantInit(this);
  vt = VT_UI2;
  uiVal = u;
}

_variant_t::_variant_t(unsigned int u, VARTYPE vtSrc) {
  VariantInit(this);
  CheckIntegerKind(vtSrc, {VT_UI4, VT_UINT});
  vt = vtSrc;
  ulVal = u;
}

_variant_t::_variant_t(long long i) noexcept {
  VariantInit(this);
  vt = VT_I8;
  llVal = i;
}

_variant_t::_variant_t(unsigned long long u) noexcept {
  VariantInit(this);
  vt = VT_UI8;
  ullVal = u;
}

_variant_t::~_variant_t() {
  VariantClear(this);
}

template <class T>
T _variant_t::Extract(VARTYPE target) const {
  VARIANT value;
  VariantInit(&value);
  Raise(VariantChangeType(&value, this, 0, target));
  T result{};
  switch (target) {
    case VT_I2:
      result = static_cast<T>(value.iVal);
      break;
    case VT_I4:
      result = static_cast<T>(value.lVal);
      break;
    case VT_UI4:
      result = static_cast<T>(value.ulVal);
      break;
    case VT_I8:
      result = static_cast<T>(value.llVal);
      break;
    case VT_UI8:
      result = static_cast<T>(value.ullVal);
      break;
    case VT_R4:
      result = static_cast<T>(value.fltVal);
      break;
    case VT_R8:
      result = static_cast<T>(value.dblVal);
      break;
    case VT_UI1:
      result = static_cast<T>(value.bVal);
      break;
    default:
      break;
  }
  VariantClear(&value);
  return result;
}

_variant_t::operator short() const {
  return vt == VT_I2 ? iVal : Extract<short>(VT_I2);
}
_variant_t::operator int() const {
  return vt == VT_I4 ? lVal : Extract<int>(VT_I4);
}
_variant_t::operator long() const {
  return static_cast<int>(*this);
}
_variant_t::operator unsigned int() const {
  return vt == VT_UI4 ? ulVal : Extract<unsigned int>(VT_UI4);
}
_variant_t::operator long long() const {
  return vt == VT_I8 ? llVal : Extract<long long>(VT_I8);
}
_variant_t::operator unsigned long long() const {
  return vt == VT_UI8 ? ullVal : Extract<unsigned long long>(VT_UI8);
}
_variant_t::operator float() const {
  return vt == VT_R4 ? fltVal : Extract<float>(VT_R4);
}
_variant_t::operator double() const {
  return vt == VT_R8 ? dblVal : Extract<double>(VT_R8);
}
_variant_t::operator BYTE() const {
  return vt == VT_UI1 ? bVal : Extract<BYTE>(VT_UI1);
}

_variant_t::operator bool() const {
  if (vt == VT_BOOL) return boolVal != VARIANT_FALSE;
  VARIANT value;
  VariantInit(&value);
  Raise(VariantChangeType(&value, this, 0, VT_BOOL));
  return value.boolVal != VARIANT_FALSE;
}

_variant_t::operator _bstr_t() const {
  if (vt == VT_BSTR) return _bstr_t(bstrVal, true);
  VARIANT value;
  VariantInit(&value);
  Raise(VariantChangeType(&value, this, 0, VT_BSTR));
  return _bstr_t(value.bstrVal, false);
}

_variant_t::operator IDispatch*() const {
  if (vt == VT_DISPATCH) {
    if (pdispVal) pdispVal->AddRef();
    return pdispVal;
  }
  VARIANT value;
  VariantInit(&value);
  Raise(VariantChangeType(&value, this, 0, VT_DISPATCH));
  return value.pdispVal;  // the reference moves to the caller
}

_variant_t::operator IUnknown*() const {
  if (vt == VT_UNKNOWN) {
    if (punkVal) punkVal->AddRef();
    return punkVal;
  }
  VARIANT value;
  VariantInit(&value);
  Raise(VariantChangeType(&value, this, 0, VT_UNKNOWN));
  return value.punkVal;
}

_variant_t& _variant_t::operator=(const VARIANT& var) {
  if (&var != static_cast<VARIANT*>(this)) {
    VARIANT copy;
    VariantInit(&copy);
    Raise(VariantCopy(&copy, &var));
    VariantClear(this);
    *static_cast<VARIANT*>(this) = copy;
  }
  return *this;
}

_variant_t& _variant_t::operator=(const _variant_t& var) {
  return *this = static_cast<const VARIANT&>(var);
}

_variant_t& _variant_t::operator=(_variant_t&& var) noexcept {
  if (this != &var) {
    VariantClear(this);
    *static_cast<VARIANT*>(this) = static_cast<const VARIANT&>(var);
    VariantInit(&var);
  }
  return *this;
}

bool _variant_t::operator==(const VARIANT& var) const noexcept {
  if (&var == static_cast<const VARIANT*>(this)) return true;
  if (vt != var.vt) return false;
  switch (vt & ~VT_BYREF) {
    case VT_EMPTY:
    case VT_NULL:
      return true;
    case VT_BSTR: {
      if (vt & VT_BYREF) return byref == var.byref;
      UINT a = SysStringByteLen(bstrVal), b = SysStringByteLen(var.bstrVal);
      return a == b && (a == 0 || std::memcmp(bstrVal, var.bstrVal, a) == 0);
    }
    case VT_I1:
    case VT_UI1:
      return bVal == var.bVal;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      return iVal == var.iVal;
    case VT_R4:
      return fltVal == var.fltVal;
    case VT_R8:
    case VT_DATE:
      return dblVal == var.dblVal;
    case VT_I8:
    case VT_UI8:
    case VT_CY:
      return llVal == var.llVal;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
      return (vt & VT_BYREF) ? byref == var.byref : lVal == var.lVal;
    default:
      return byref == var.byref;
  }
}

void _variant_t::Clear() {
  Raise(VariantClear(this));
}

void _variant_t::ChangeType(VARTYPE vartype, const _variant_t* src) {
  Raise(VariantChangeType(this, src ? src : this, 0, vartype));
}

void _variant_t::Attach(VARIANT& var) {
  Clear();
  *static_cast<VARIANT*>(this) = var;
  VariantInit(&var);
}

VARIANT _variant_t::Detach() noexcept {
  VARIANT result = *this;
  VariantInit(this);
  return result;
}

VARIANT* _variant_t::GetAddress() {
  Clear();
  return this;
}

void _variant_t::SetString(const char* s) {
  *this = _variant_t(s);
}

const _variant_t vtMissing(static_cast<int>(DISP_E_PARAMNOTFOUND), VT_ERROR);
