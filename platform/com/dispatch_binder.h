// Binds the VARIANT arguments of an IDispatch::Invoke to a C++ member function, so a class can
// declare its dispatch table (and its event handlers) in code instead of a type library.
//
// Arguments arrive last first in DISPPARAMS. By-value parameters are converted with
// VariantChangeType (interfaces by QueryInterface; empty, null and missing arguments give a null
// interface). A pointer parameter is an out (or in/out) parameter: the argument is a VT_BYREF of
// the matching kind or a by-reference VARIANT, or, when the call passes one argument fewer than
// the function takes, the last parameter is the [retval] that goes to pVarResult. short* results
// are VARIANT_BOOL (VT_BOOL). A failed conversion gives DISP_E_TYPEMISMATCH with *puArgErr set.
#pragma once

#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/com/dispatch.h"

namespace ATL {
namespace ktw_dispatch {

template <class T>
constexpr VARTYPE ScalarKind() {
  if constexpr (std::is_same_v<T, bool>)
    return VT_BOOL;
  else if constexpr (std::is_same_v<T, short>)
    return VT_I2;
  else if constexpr (std::is_same_v<T, unsigned short>)
    return VT_UI2;
  else if constexpr (std::is_same_v<T, int> || std::is_same_v<T, long>)
    return VT_I4;
  else if constexpr (std::is_same_v<T, unsigned int> || std::is_same_v<T, unsigned long>)
    return VT_UI4;
  else if constexpr (std::is_same_v<T, long long>)
    return VT_I8;
  else if constexpr (std::is_same_v<T, unsigned long long>)
    return VT_UI8;
  else if constexpr (std::is_same_v<T, float>)
    return VT_R4;
  else if constexpr (std::is_same_v<T, double>)
    return VT_R8;
  else if constexpr (std::is_same_v<T, BYTE>)
    return VT_UI1;
  else if constexpr (std::is_same_v<T, char>)
    return VT_I1;
  else
    return VT_EMPTY;
}

template <class T>
constexpr bool kIsScalar = ScalarKind<T>() != VT_EMPTY;

template <class T>
constexpr bool kIsInterface = std::is_pointer_v<T>&& std::is_base_of_v<IUnknown, std::remove_pointer_t<T>>;

inline bool IsAbsent(const VARIANTARG* arg) {
  return arg->vt == VT_EMPTY || arg->vt == VT_NULL ||
         (arg->vt == VT_ERROR && arg->scode == DISP_E_PARAMNOTFOUND);
}

// The value of a scalar kind read from a variant of that kind, and written into one.
template <class T>
T ReadScalar(const VARIANT& v) {
  constexpr VARTYPE kind = ScalarKind<T>();
  if constexpr (kind == VT_BOOL)
    return v.boolVal != VARIANT_FALSE;
  else if constexpr (kind == VT_I1)
    return static_cast<T>(v.cVal);
  else if constexpr (kind == VT_UI1)
    return static_cast<T>(v.bVal);
  else if constexpr (kind == VT_I2)
    return static_cast<T>(v.iVal);
  else if constexpr (kind == VT_UI2)
    return static_cast<T>(v.uiVal);
  else if constexpr (kind == VT_I4)
    return static_cast<T>(v.lVal);
  else if constexpr (kind == VT_UI4)
    return static_cast<T>(v.ulVal);
  else if constexpr (kind == VT_I8)
    return static_cast<T>(v.llVal);
  else if constexpr (kind == VT_UI8)
    return static_cast<T>(v.ullVal);
  else if constexpr (kind == VT_R4)
    return static_cast<T>(v.fltVal);
  else
    return static_cast<T>(v.dblVal);
}

template <class T>
void WriteScalar(VARIANT* v, T value) {
  constexpr VARTYPE kind = ScalarKind<T>();
  v->vt = kind;
  if constexpr (kind == VT_BOOL)
    v->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  else if constexpr (kind == VT_I1)
    v->cVal = static_cast<CHAR>(value);
  else if constexpr (kind == VT_UI1)
    v->bVal = static_cast<BYTE>(value);
  else if constexpr (kind == VT_I2)
    v->iVal = static_cast<SHORT>(value);
  else if constexpr (kind == VT_UI2)
    v->uiVal = static_cast<USHORT>(value);
  else if constexpr (kind == VT_I4)
    v->lVal = static_cast<LONG>(value);
  else if constexpr (kind == VT_UI4)
    v->ulVal = static_cast<ULONG>(value);
  else if constexpr (kind == VT_I8)
    v->llVal = static_cast<LONGLONG>(value);
  else if constexpr (kind == VT_UI8)
    v->ullVal = static_cast<ULONGLONG>(value);
  else if constexpr (kind == VT_R4)
    v->fltVal = static_cast<FLOAT>(value);
  else
    v->dblVal = static_cast<DOUBLE>(value);
}

// By-value parameter binders.
template <class A, class Enable = void>
struct Arg;

template <class A>
struct Arg<A, std::enable_if_t<kIsScalar<A>>> {
  static constexpr bool kOut = false;
  A value{};
  HRESULT In(VARIANTARG* arg) {
    VARIANT converted;
    VariantInit(&converted);
    HRESULT hr = VariantChangeType(&converted, arg, 0, ScalarKind<A>());
    if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
    value = ReadScalar<A>(converted);
    return S_OK;
  }
  HRESULT InRetval() { return DISP_E_BADPARAMCOUNT; }
  A Get() { return value; }
  void Finish(VARIANT*) {}
};

template <class A>
struct Arg<A, std::enable_if_t<std::is_same_v<A, BSTR> || std::is_same_v<A, LPCOLESTR>>> {
  static constexpr bool kOut = false;
  VARIANT owned;
  BSTR value = nullptr;
  Arg() { VariantInit(&owned); }
  ~Arg() { VariantClear(&owned); }
  HRESULT In(VARIANTARG* arg) {
    if (arg->vt == VT_BSTR) return value = arg->bstrVal, S_OK;
    if (arg->vt == (VT_BSTR | VT_BYREF)) return value = *arg->pbstrVal, S_OK;
    if (FAILED(VariantChangeType(&owned, arg, 0, VT_BSTR))) return DISP_E_TYPEMISMATCH;
    value = owned.bstrVal;
    return S_OK;
  }
  HRESULT InRetval() { return DISP_E_BADPARAMCOUNT; }
  A Get() { return value; }
  void Finish(VARIANT*) {}
};

template <class A>
struct Arg<A, std::enable_if_t<kIsInterface<A>>> {
  using I = std::remove_pointer_t<A>;
  static constexpr bool kOut = false;
  IUnknown* held = nullptr;  // a reference taken by a query, released after the call
  A value = nullptr;
  ~Arg() {
    if (held) held->Release();
  }
  HRESULT In(VARIANTARG* arg) {
    if (IsAbsent(arg)) return S_OK;
    IUnknown* object = nullptr;
    VARTYPE vt = arg->vt;
    if (vt == VT_DISPATCH || vt == VT_UNKNOWN)
      object = arg->punkVal;
    else if (vt == (VT_DISPATCH | VT_BYREF) || vt == (VT_UNKNOWN | VT_BYREF))
      object = *arg->ppunkVal;
    else if (vt == (VT_VARIANT | VT_BYREF) && arg->pvarVal)
      return In(arg->pvarVal);
    else
      return DISP_E_TYPEMISMATCH;
    if (!object) return S_OK;
    if constexpr (std::is_same_v<I, IUnknown>) {
      value = object;
      return S_OK;
    } else {
      if constexpr (std::is_same_v<I, IDispatch>) {
        if ((vt & VT_TYPEMASK) == VT_DISPATCH) {
          value = static_cast<IDispatch*>(object);
          return S_OK;
        }
      }
      void* queried = nullptr;
      if (FAILED(object->QueryInterface(KtwUuidOf<I>(), &queried)) || !queried) return DISP_E_TYPEMISMATCH;
      value = static_cast<A>(queried);
      held = static_cast<IUnknown*>(value);
      return S_OK;
    }
  }
  HRESULT InRetval() { return DISP_E_BADPARAMCOUNT; }
  A Get() { return value; }
  void Finish(VARIANT*) {}
};

template <>
struct Arg<VARIANT> {
  static constexpr bool kOut = false;
  VARIANT value;
  HRESULT In(VARIANTARG* arg) {
    value = (arg->vt == (VT_VARIANT | VT_BYREF) && arg->pvarVal) ? *arg->pvarVal : *arg;
    return S_OK;
  }
  HRESULT InRetval() { return DISP_E_BADPARAMCOUNT; }
  VARIANT Get() { return value; }
  void Finish(VARIANT*) {}
};

template <>
struct Arg<const VARIANT&> : Arg<VARIANT> {
  const VARIANT& Get() { return value; }
};

// VARIANT*: the argument itself (or the variant it refers to), or the result variant.
template <>
struct Arg<VARIANT*> {
  static constexpr bool kOut = true;
  VARIANT* value = nullptr;
  VARIANT local;
  bool retval = false;
  HRESULT In(VARIANTARG* arg) {
    value = (arg->vt == (VT_VARIANT | VT_BYREF) && arg->pvarVal) ? arg->pvarVal : arg;
    return S_OK;
  }
  HRESULT InRetval() {
    VariantInit(&local);
    value = &local;
    retval = true;
    return S_OK;
  }
  VARIANT* Get() { return value; }
  void Finish(VARIANT* result) {
    if (!retval) return;
    if (result)
      *result = local;
    else
      VariantClear(&local);
  }
};

// The VT_ kind an out parameter's value travels as.
template <class T>
constexpr VARTYPE OutKind() {
  if constexpr (std::is_same_v<T, short>)
    return VT_BOOL;
  else if constexpr (std::is_same_v<T, BSTR>)
    return VT_BSTR;
  else if constexpr (kIsInterface<T>) {
    return std::is_base_of_v<IDispatch, std::remove_pointer_t<T>> ? VT_DISPATCH : VT_UNKNOWN;
  } else
    return ScalarKind<T>();
}

// Out values are written in place with their own size, which must be the size of their VT_ kind
// (bool and the 64-bit long of this platform are not).
template <class T>
constexpr bool kIsOutValue = std::is_same_v<T, BSTR> || kIsInterface<T> ||
                             (kIsScalar<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, long> &&
                              !std::is_same_v<T, unsigned long>);

// T*: an out or in/out parameter of a value kind.
template <class T>
struct Arg<T*, std::enable_if_t<kIsOutValue<T> && !std::is_const_v<T>>> {
  static constexpr bool kOut = true;
  enum Target { kNone, kSlot, kVariant, kRetval } target = kNone;
  T local{};
  void* slot = nullptr;
  VARIANT* variant = nullptr;

  static bool Matches(VARTYPE vt) {
    VARTYPE base = vt & VT_TYPEMASK;
    if constexpr (std::is_same_v<T, short>)
      return base == VT_BOOL || base == VT_I2;
    else if constexpr (kIsInterface<T>)
      return base == VT_DISPATCH || base == VT_UNKNOWN;
    else
      return base == OutKind<T>();
  }
  HRESULT In(VARIANTARG* arg) {
    if (arg->vt == (VT_VARIANT | VT_BYREF)) {
      if (!arg->pvarVal) return DISP_E_TYPEMISMATCH;
      variant = arg->pvarVal;
      target = kVariant;
      return S_OK;
    }
    if (!(arg->vt & VT_BYREF) || (arg->vt & VT_ARRAY) || !Matches(arg->vt) || !arg->byref)
      return DISP_E_TYPEMISMATCH;
    slot = arg->byref;
    target = kSlot;
    // An in/out argument: the callee starts from the caller's value.
    if constexpr (kIsInterface<T>) {
      IUnknown* current = *static_cast<IUnknown**>(slot);
      local = nullptr;
      if (current) {
        void* queried = nullptr;
        if (FAILED(current->QueryInterface(KtwUuidOf<std::remove_pointer_t<T>>(), &queried)))
          return DISP_E_TYPEMISMATCH;
        current->Release();  // the slot's reference moves into `local`
        local = static_cast<T>(queried);
      }
    } else {
      std::memcpy(&local, slot, sizeof(T));
    }
    return S_OK;
  }
  HRESULT InRetval() {
    target = kRetval;
    return S_OK;
  }
  T* Get() { return &local; }
  void Store(VARIANT* v) {
    if constexpr (std::is_same_v<T, BSTR>) {
      v->vt = VT_BSTR;
      v->bstrVal = local;
    } else if constexpr (kIsInterface<T>) {
      v->vt = OutKind<T>();
      if constexpr (OutKind<T>() == VT_DISPATCH)
        v->pdispVal = static_cast<IDispatch*>(local);
      else
        v->punkVal = static_cast<IUnknown*>(local);
    } else if constexpr (std::is_same_v<T, short>) {
      v->vt = VT_BOOL;
      v->boolVal = local;
    } else {
      WriteScalar<T>(v, local);
    }
  }
  void Discard() {
    if constexpr (std::is_same_v<T, BSTR>)
      SysFreeString(local);
    else if constexpr (kIsInterface<T>) {
      if (local) local->Release();
    }
  }
  void Finish(VARIANT* result) {
    switch (target) {
      case kSlot:
        if constexpr (kIsInterface<T>) {
          void* out = nullptr;
          if constexpr (OutKind<T>() == VT_DISPATCH)
            out = static_cast<IDispatch*>(local);
          else
            out = static_cast<IUnknown*>(local);
          *static_cast<void**>(slot) = out;
        } else {
          std::memcpy(slot, &local, sizeof(T));
        }
        break;
      case kVariant:
        VariantClear(variant);
        Store(variant);
        break;
      case kRetval:
        if (result)
          Store(result);
        else
          Discard();
        break;
      case kNone:
        break;
    }
  }
};

template <class... A, size_t... I>
HRESULT BindAll([[maybe_unused]] std::tuple<Arg<A>...>& binders, DISPPARAMS* dp, UINT* puArgErr,
                std::index_sequence<I...>) {
  HRESULT hr = S_OK;
  // Parameter i takes rgvarg[cArgs - 1 - i]; the one beyond the given arguments is the retval.
  [[maybe_unused]] auto bindOne = [&](auto& binder, UINT i) {
    if (FAILED(hr)) return;
    if (i < dp->cArgs) {
      UINT at = dp->cArgs - 1 - i;
      hr = binder.In(&dp->rgvarg[at]);
      if (FAILED(hr) && puArgErr) *puArgErr = at;
    } else {
      hr = binder.InRetval();
    }
  };
  (bindOne(std::get<I>(binders), static_cast<UINT>(I)), ...);
  return hr;
}

template <class R, class... A, class Call, size_t... I>
R CallAll(Call& call, [[maybe_unused]] std::tuple<Arg<A>...>& binders, std::index_sequence<I...>) {
  return call(std::get<I>(binders).Get()...);
}

template <class... A, size_t... I>
void FinishAll([[maybe_unused]] std::tuple<Arg<A>...>& binders, [[maybe_unused]] VARIANT* result,
               std::index_sequence<I...>) {
  (std::get<I>(binders).Finish(result), ...);
}

template <class... A>
constexpr bool LastIsOut() {
  if constexpr (sizeof...(A) == 0)
    return false;
  else
    return std::tuple_element_t<sizeof...(A) - 1, std::tuple<Arg<A>...>>::kOut;
}

}  // namespace ktw_dispatch

// Binds the arguments of `dp` to parameters A..., runs `call` with them and writes back the out
// parameters. R is HRESULT (passed on) or void (S_OK).
template <class R, class... A, class Call>
HRESULT KtwInvokeBound(Call call, DISPPARAMS* dp, VARIANT* pVarResult, UINT* puArgErr) {
  static_assert(std::is_void_v<R> || std::is_same_v<R, HRESULT>,
                "dispatch targets return HRESULT or nothing");
  constexpr UINT arity = sizeof...(A);
  const UINT given = dp ? dp->cArgs : 0;
  if (given > 0 && !dp->rgvarg) return E_INVALIDARG;
  bool withRetval = given + 1 == arity && ktw_dispatch::LastIsOut<A...>();
  if (given != arity && !withRetval) return DISP_E_BADPARAMCOUNT;
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  if (!dp) dp = &none;
  std::tuple<ktw_dispatch::Arg<A>...> binders;
  auto indices = std::index_sequence_for<A...>{};
  HRESULT hr = ktw_dispatch::BindAll<A...>(binders, dp, puArgErr, indices);
  if (FAILED(hr)) return hr;
  if constexpr (std::is_void_v<R>) {
    ktw_dispatch::CallAll<R, A...>(call, binders, indices);
    hr = S_OK;
  } else {
    hr = ktw_dispatch::CallAll<R, A...>(call, binders, indices);
  }
  ktw_dispatch::FinishAll<A...>(binders, pVarResult, indices);
  return hr;
}

// Calls the member function `fn` of `self` with the arguments of `dp`.
template <class T, class C, class R, class... A>
HRESULT KtwInvokeMember(T* self, R (C::*fn)(A...), DISPPARAMS* dp, VARIANT* pVarResult, UINT* puArgErr) {
  C* target = self;
  return KtwInvokeBound<R, A...>([target, fn](A... args) -> R { return (target->*fn)(args...); }, dp,
                                 pVarResult, puArgErr);
}
template <class T, class C, class R, class... A>
HRESULT KtwInvokeMember(T* self, R (C::*fn)(A...) noexcept, DISPPARAMS* dp, VARIANT* pVarResult,
                        UINT* puArgErr) {
  C* target = self;
  return KtwInvokeBound<R, A...>([target, fn](A... args) -> R { return (target->*fn)(args...); }, dp,
                                 pVarResult, puArgErr);
}
template <class T, class C, class R, class... A>
HRESULT KtwInvokeMember(T* self, R (C::*fn)(A...) const, DISPPARAMS* dp, VARIANT* pVarResult,
                        UINT* puArgErr) {
  const C* target = self;
  return KtwInvokeBound<R, A...>([target, fn](A... args) -> R { return (target->*fn)(args...); }, dp,
                                 pVarResult, puArgErr);
}

}  // namespace ATL
