#include "platform/com/variant.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "platform/com/dispatch.h"
#include "platform/com/safe_array.h"

namespace {

bool IsValidBaseType(VARTYPE base) {
  switch (base) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_ERROR:
    case VT_BOOL:
    case VT_VARIANT:
    case VT_UNKNOWN:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
      return true;
    default:
      return false;
  }
}

bool IsValidVariantType(VARTYPE vt) {
  if (vt & ~(VT_TYPEMASK | VT_ARRAY | VT_BYREF)) return false;
  VARTYPE base = vt & VT_TYPEMASK;
  if (!IsValidBaseType(base)) return false;
  if ((vt & (VT_ARRAY | VT_BYREF)) == 0 && base == VT_VARIANT) return false;
  if ((vt & VT_BYREF) && (base == VT_EMPTY || base == VT_NULL)) return false;
  return true;
}

// A numeric value read from a variant: exact for integers, double for the rest.
struct Number {
  enum Kind { kSigned, kUnsigned, kReal } kind = kSigned;
  int64_t s = 0;
  uint64_t u = 0;
  double d = 0;
};

bool TrimmedAscii(BSTR text, std::string* out) {
  UINT n = SysStringLen(text);
  UINT begin = 0, end = n;
  while (begin < end && (text[begin] == u' ' || text[begin] == u'\t')) ++begin;
  while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
  out->clear();
  for (UINT i = begin; i < end; ++i) {
    if (text[i] == 0 || text[i] > 0x7F) return false;
    out->push_back(static_cast<char>(text[i]));
  }
  return true;
}

bool EqualsNoCase(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

HRESULT NumberFromText(BSTR text, Number* out) {
  std::string ascii;
  if (!TrimmedAscii(text, &ascii) || ascii.empty()) return DISP_E_TYPEMISMATCH;
  // Only plain decimal notation: digits with an optional sign, point and exponent.
  size_t i = 0;
  if (ascii[i] == '+' || ascii[i] == '-') ++i;
  size_t digits = 0;
  bool integral = true;
  while (i < ascii.size() && ascii[i] >= '0' && ascii[i] <= '9') ++i, ++digits;
  if (i < ascii.size() && ascii[i] == '.') {
    integral = false;
    ++i;
    while (i < ascii.size() && ascii[i] >= '0' && ascii[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return DISP_E_TYPEMISMATCH;
  if (i < ascii.size() && (ascii[i] == 'e' || ascii[i] == 'E')) {
    integral = false;
    ++i;
    if (i < ascii.size() && (ascii[i] == '+' || ascii[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < ascii.size() && ascii[i] >= '0' && ascii[i] <= '9') ++i, ++expDigits;
    if (expDigits == 0) return DISP_E_TYPEMISMATCH;
  }
  if (i != ascii.size()) return DISP_E_TYPEMISMATCH;
  if (integral) {
    errno = 0;
    char* end = nullptr;
    if (ascii[0] != '-') {
      unsigned long long v = std::strtoull(ascii.c_str(), &end, 10);
      if (errno == 0) {
        out->kind = Number::kUnsigned;
        out->u = v;
        return S_OK;
      }
    } else {
      long long v = std::strtoll(ascii.c_str(), &end, 10);
      if (errno == 0) {
        out->kind = Number::kSigned;
        out->s = v;
        return S_OK;
      }
    }
  }
  out->kind = Number::kReal;
  out->d = std::strtod(ascii.c_str(), nullptr);
  if (std::isinf(out->d)) return DISP_E_OVERFLOW;
  return S_OK;
}

HRESULT ValueProperty(IDispatch* dispatch, VARIANT* value) {
  if (!dispatch) return DISP_E_TYPEMISMATCH;
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  VariantInit(value);
  HRESULT hr =
      dispatch->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, value, nullptr, nullptr);
  if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
  return S_OK;
}

HRESULT ReadNumber(const VARIANT& v, USHORT flags, Number* out) {
  switch (v.vt) {
    case VT_EMPTY:
      out->kind = Number::kSigned, out->s = 0;
      return S_OK;
    case VT_I1:
      out->kind = Number::kSigned, out->s = v.cVal;
      return S_OK;
    case VT_I2:
      out->kind = Number::kSigned, out->s = v.iVal;
      return S_OK;
    case VT_BOOL:
      out->kind = Number::kSigned, out->s = v.boolVal ? -1 : 0;
      return S_OK;
    case VT_I4:
    case VT_INT:
      out->kind = Number::kSigned, out->s = v.lVal;
      return S_OK;
    case VT_I8:
      out->kind = Number::kSigned, out->s = v.llVal;
      return S_OK;
    case VT_UI1:
      out->kind = Number::kUnsigned, out->u = v.bVal;
      return S_OK;
    case VT_UI2:
      out->kind = Number::kUnsigned, out->u = v.uiVal;
      return S_OK;
    case VT_UI4:
    case VT_UINT:
      out->kind = Number::kUnsigned, out->u = v.ulVal;
      return S_OK;
    case VT_UI8:
      out->kind = Number::kUnsigned, out->u = v.ullVal;
      return S_OK;
    case VT_R4:
      out->kind = Number::kReal, out->d = v.fltVal;
      return S_OK;
    case VT_R8:
      out->kind = Number::kReal, out->d = v.dblVal;
      return S_OK;
    case VT_BSTR:
      return NumberFromText(v.bstrVal, out);
    case VT_DISPATCH: {
      if (flags & VARIANT_NOVALUEPROP) return DISP_E_TYPEMISMATCH;
      VARIANT value;
      HRESULT hr = ValueProperty(v.pdispVal, &value);
      if (SUCCEEDED(hr)) hr = value.vt == VT_DISPATCH ? DISP_E_TYPEMISMATCH : ReadNumber(value, flags, out);
      VariantClear(&value);
      return hr;
    }
    default:
      return DISP_E_TYPEMISMATCH;
  }
}

// Rounds to an integer in [lo, hi] with the banker's rule.
HRESULT ToInteger(const Number& n, int64_t lo, uint64_t hi, int64_t* s, uint64_t* u, bool* isSigned) {
  if (n.kind == Number::kReal) {
    if (std::isnan(n.d)) return DISP_E_OVERFLOW;
    double r = std::nearbyint(n.d);  // the default rounding mode is to nearest, ties to even
    if (r < 0) {
      if (r < static_cast<double>(lo) || r < -9223372036854775808.0) return DISP_E_OVERFLOW;
      *s = static_cast<int64_t>(r);
      *isSigned = true;
    } else {
      if (r >= 18446744073709551616.0 || r > static_cast<double>(hi)) return DISP_E_OVERFLOW;
      *u = static_cast<uint64_t>(r);
      if (*u > hi) return DISP_E_OVERFLOW;
      *isSigned = false;
    }
    return S_OK;
  }
  if (n.kind == Number::kSigned && n.s < 0) {
    if (n.s < lo) return DISP_E_OVERFLOW;
    *s = n.s;
    *isSigned = true;
    return S_OK;
  }
  uint64_t value = n.kind == Number::kSigned ? static_cast<uint64_t>(n.s) : n.u;
  if (value > hi) return DISP_E_OVERFLOW;
  *u = value;
  *isSigned = false;
  return S_OK;
}

double ToDouble(const Number& n) {
  if (n.kind == Number::kReal) return n.d;
  if (n.kind == Number::kSigned) return static_cast<double>(n.s);
  return static_cast<double>(n.u);
}

HRESULT ToBool(const VARIANT& v, USHORT flags, VARIANT_BOOL* out) {
  if (v.vt == VT_BSTR) {
    std::string ascii;
    if (TrimmedAscii(v.bstrVal, &ascii)) {
      if (EqualsNoCase(ascii, "true") || EqualsNoCase(ascii, "#true#")) return *out = VARIANT_TRUE, S_OK;
      if (EqualsNoCase(ascii, "false") || EqualsNoCase(ascii, "#false#")) return *out = VARIANT_FALSE, S_OK;
    }
  }
  Number n;
  HRESULT hr = ReadNumber(v, flags, &n);
  if (FAILED(hr)) return hr;
  bool nonzero = n.kind == Number::kReal ? n.d != 0 : n.kind == Number::kSigned ? n.s != 0 : n.u != 0;
  *out = nonzero ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT TextFromAscii(const char* ascii, BSTR* out) {
  size_t n = std::strlen(ascii);
  BSTR s = SysAllocStringLen(nullptr, static_cast<UINT>(n));
  if (!s) return E_OUTOFMEMORY;
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<OLECHAR>(static_cast<unsigned char>(ascii[i]));
  *out = s;
  return S_OK;
}

HRESULT ToText(const VARIANT& v, USHORT flags, BSTR* out) {
  char buffer[64];
  switch (v.vt) {
    case VT_EMPTY:
      *out = SysAllocStringLen(nullptr, 0);
      return *out ? S_OK : E_OUTOFMEMORY;
    case VT_BSTR:
      *out = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(v.bstrVal), SysStringByteLen(v.bstrVal));
      return *out || !v.bstrVal ? S_OK : E_OUTOFMEMORY;
    case VT_BOOL:
      if (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL))
        return TextFromAscii(v.boolVal ? "True" : "False", out);
      return TextFromAscii(v.boolVal ? "-1" : "0", out);
    case VT_R4:
      std::snprintf(buffer, sizeof(buffer), "%.7G", static_cast<double>(v.fltVal));
      return TextFromAscii(buffer, out);
    case VT_R8:
      std::snprintf(buffer, sizeof(buffer), "%.15G", v.dblVal);
      return TextFromAscii(buffer, out);
    case VT_DISPATCH: {
      if (flags & VARIANT_NOVALUEPROP) return DISP_E_TYPEMISMATCH;
      VARIANT value;
      HRESULT hr = ValueProperty(v.pdispVal, &value);
      if (SUCCEEDED(hr)) hr = value.vt == VT_DISPATCH ? DISP_E_TYPEMISMATCH : ToText(value, flags, out);
      VariantClear(&value);
      return hr;
    }
    default: {
      Number n;
      HRESULT hr = ReadNumber(v, flags, &n);
      if (FAILED(hr)) return hr;
      if (n.kind == Number::kSigned)
        std::snprintf(buffer, sizeof(buffer), "%lld", static_cast<long long>(n.s));
      else
        std::snprintf(buffer, sizeof(buffer), "%llu", static_cast<unsigned long long>(n.u));
      return TextFromAscii(buffer, out);
    }
  }
}

HRESULT Convert(const VARIANT& src, USHORT flags, VARTYPE vt, VARIANT* result) {
  VariantInit(result);
  if (src.vt == VT_NULL) return vt == VT_NULL ? S_OK : DISP_E_TYPEMISMATCH;
  if (vt == VT_EMPTY || vt == VT_NULL) return src.vt == vt ? S_OK : DISP_E_TYPEMISMATCH;
  if (src.vt == VT_ERROR || src.vt == VT_CY || src.vt == VT_DATE || (src.vt & VT_ARRAY))
    return DISP_E_TYPEMISMATCH;

  int64_t lo = 0;
  uint64_t hi = 0;
  switch (vt) {
    case VT_I1:
      lo = INT8_MIN, hi = INT8_MAX;
      break;
    case VT_UI1:
      lo = 0, hi = UINT8_MAX;
      break;
    case VT_I2:
      lo = INT16_MIN, hi = INT16_MAX;
      break;
    case VT_UI2:
      lo = 0, hi = UINT16_MAX;
      break;
    case VT_I4:
    case VT_INT:
      lo = INT32_MIN, hi = INT32_MAX;
      break;
    case VT_UI4:
    case VT_UINT:
      lo = 0, hi = UINT32_MAX;
      break;
    case VT_I8:
      lo = INT64_MIN, hi = INT64_MAX;
      break;
    case VT_UI8:
      lo = 0, hi = UINT64_MAX;
      break;
    default:
      break;
  }
  HRESULT hr = S_OK;
  switch (vt) {
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_INT:
    case VT_UI4:
    case VT_UINT:
    case VT_I8:
    case VT_UI8: {
      Number n;
      hr = ReadNumber(src, flags, &n);
      if (FAILED(hr)) return hr;
      int64_t s = 0;
      uint64_t u = 0;
      bool isSigned = false;
      hr = ToInteger(n, lo, hi, &s, &u, &isSigned);
      if (FAILED(hr)) return hr;
      // Storing the low bytes of the 64-bit value gives every narrower kind its own value.
      result->ullVal = isSigned ? static_cast<uint64_t>(s) : u;
      if (vt == VT_I1 || vt == VT_UI1)
        result->ullVal &= 0xFF;
      else if (vt == VT_I2 || vt == VT_UI2)
        result->ullVal &= 0xFFFF;
      else if (vt == VT_I4 || vt == VT_INT || vt == VT_UI4 || vt == VT_UINT)
        result->ullVal &= 0xFFFFFFFFu;
      break;
    }
    case VT_R4:
    case VT_R8: {
      Number n;
      hr = ReadNumber(src, flags, &n);
      if (FAILED(hr)) return hr;
      double d = ToDouble(n);
      if (vt == VT_R4) {
        if (std::isfinite(d) && std::fabs(d) > FLT_MAX) return DISP_E_OVERFLOW;
        result->fltVal = static_cast<float>(d);
      } else {
        result->dblVal = d;
      }
      break;
    }
    case VT_BOOL:
      hr = ToBool(src, flags, &result->boolVal);
      if (FAILED(hr)) return hr;
      break;
    case VT_BSTR:
      hr = ToText(src, flags, &result->bstrVal);
      if (FAILED(hr)) return hr;
      break;
    case VT_DISPATCH:
    case VT_UNKNOWN: {
      if (src.vt != VT_DISPATCH && src.vt != VT_UNKNOWN) return DISP_E_TYPEMISMATCH;
      IUnknown* object = src.punkVal;
      if (!object) {
        result->punkVal = nullptr;
        break;
      }
      hr = object->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown,
                                  reinterpret_cast<void**>(&result->punkVal));
      if (FAILED(hr)) return hr;
      break;
    }
    default:
      return DISP_E_TYPEMISMATCH;
  }
  result->vt = vt;
  return S_OK;
}

}  // namespace

void VariantInit(VARIANTARG* pvarg) {
  if (!pvarg) return;
  std::memset(pvarg, 0, sizeof(*pvarg));
  pvarg->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANTARG* pvarg) {
  if (!pvarg) return E_INVALIDARG;
  if (!IsValidVariantType(pvarg->vt)) return DISP_E_BADVARTYPE;
  if (!(pvarg->vt & VT_BYREF)) {
    if (pvarg->vt & VT_ARRAY) {
      HRESULT hr = SafeArrayDestroy(pvarg->parray);
      if (FAILED(hr)) return hr;
    } else if (pvarg->vt == VT_BSTR) {
      SysFreeString(pvarg->bstrVal);
    } else if (pvarg->vt == VT_DISPATCH || pvarg->vt == VT_UNKNOWN) {
      if (pvarg->punkVal) pvarg->punkVal->Release();
    }
  }
  VariantInit(pvarg);
  return S_OK;
}

HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
  if (!pvargDest || !pvargSrc) return E_INVALIDARG;
  if (pvargDest == pvargSrc) return S_OK;
  if (!IsValidVariantType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  HRESULT hr = VariantClear(pvargDest);
  if (FAILED(hr)) return hr;
  VARIANT copy = *pvargSrc;
  if (!(copy.vt & VT_BYREF)) {
    if (copy.vt & VT_ARRAY) {
      hr = SafeArrayCopy(pvargSrc->parray, &copy.parray);
      if (FAILED(hr)) return hr;
    } else if (copy.vt == VT_BSTR && pvargSrc->bstrVal) {
      copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(pvargSrc->bstrVal),
                                           SysStringByteLen(pvargSrc->bstrVal));
      if (!copy.bstrVal) return E_OUTOFMEMORY;
    } else if ((copy.vt == VT_DISPATCH || copy.vt == VT_UNKNOWN) && copy.punkVal) {
      copy.punkVal->AddRef();
    }
  }
  *pvargDest = copy;
  return S_OK;
}

HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc) {
  if (!pvarDest || !pvargSrc) return E_INVALIDARG;
  if (!(pvargSrc->vt & VT_BYREF)) return VariantCopy(pvarDest, pvargSrc);
  if (!IsValidVariantType(pvargSrc->vt) || !pvargSrc->byref) return E_INVALIDARG;
  VARTYPE target = pvargSrc->vt & ~VT_BYREF;
  VARIANT value;
  VariantInit(&value);
  if (target == VT_VARIANT) {
    const VARIANT* inner = pvargSrc->pvarVal;
    if (inner->vt & VT_BYREF) return E_INVALIDARG;
    value = *inner;
  } else {
    value.vt = target;
    std::memcpy(&value.llVal, pvargSrc->byref,
                target & VT_ARRAY                                          ? sizeof(SAFEARRAY*)
                : target == VT_I1 || target == VT_UI1                      ? 1
                : target == VT_I2 || target == VT_UI2 || target == VT_BOOL ? 2
                : target == VT_I8 || target == VT_UI8 || target == VT_R8 || target == VT_CY ||
                        target == VT_DATE || target == VT_BSTR || target == VT_DISPATCH ||
                        target == VT_UNKNOWN
                    ? 8
                    : 4);
  }
  // `value` borrows what the source refers to; VariantCopy makes the owned copy.
  VARIANT copy;
  VariantInit(&copy);
  HRESULT hr = VariantCopy(&copy, &value);
  if (FAILED(hr)) return hr;
  if (pvarDest == pvargSrc) {
    *pvarDest = copy;  // the source was a reference and owns nothing
    return S_OK;
  }
  hr = VariantClear(pvarDest);
  if (FAILED(hr)) {
    VariantClear(&copy);
    return hr;
  }
  *pvarDest = copy;
  return S_OK;
}

HRESULT VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID, USHORT wFlags,
                            VARTYPE vt) {
  if (!pvargDest || !pvarSrc) return E_INVALIDARG;
  if (!IsValidVariantType(pvarSrc->vt)) return DISP_E_BADVARTYPE;
  if ((vt & VT_BYREF) || !IsValidVariantType(vt) || (vt & VT_ARRAY)) {
    if (!(vt & VT_ARRAY) || pvarSrc->vt != vt) return DISP_E_BADVARTYPE;
  }
  VARIANT source;
  VariantInit(&source);
  HRESULT hr = VariantCopyInd(&source, pvarSrc);
  if (FAILED(hr)) return hr;
  VARIANT result;
  if (source.vt == vt) {
    result = source;
    VariantInit(&source);
  } else {
    hr = Convert(source, wFlags, vt, &result);
    VariantClear(&source);
    if (FAILED(hr)) return hr;
  }
  hr = VariantClear(pvargDest);
  if (FAILED(hr)) {
    VariantClear(&result);
    return hr;
  }
  *pvargDest = result;
  return S_OK;
}

HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt) {
  return VariantChangeTypeEx(pvargDest, pvarSrc, 0, wFlags, vt);
}
