// Small helpers shared by the stand-in objects of platform/office.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/atl_object.h"
#include "platform/com/atl_wrappers.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"

// A new UTF-16 BSTR from UTF-8 text; E_POINTER for a null out pointer.
HRESULT KtwReturnText(std::string_view utf8, BSTR* out);
HRESULT KtwReturnText(std::u16string_view text, BSTR* out);
std::string KtwTextOf(BSTR text);  // UTF-8; null gives ""

// Where the file name of a path starts, less one (npos for a bare name): Windows paths may use
// either slash.
inline size_t KtwLastPathSeparator(const std::string& path) {
#ifdef _WIN32
  return path.find_last_of("/\\");
#else
  return path.find_last_of('/');
#endif
}

// The index argument of a collection's Item: a number (*number set, true) or a name (*name set,
// true); false for anything else.
bool KtwReadIndex(const VARIANT& index, LONG* number, std::string* name, bool* isNumber);

// A new stand-in object held by `out` (one reference).
template <class T>
HRESULT KtwCreateObject(ATL::CComPtr<T>& out) {
  ATL::CComObject<T>* object = nullptr;
  HRESULT hr = ATL::CComObject<T>::CreateInstance(&object);
  if (FAILED(hr)) return hr;
  out = object;
  return S_OK;
}

// Hands out an interface of a held object (a null object gives a null pointer and S_OK).
template <class I, class T>
HRESULT KtwReturnInterface(T* object, I** out) {
  if (!out) return E_POINTER;
  *out = object;
  if (object) object->AddRef();
  return S_OK;
}
