// GUIDs with their registry text form "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}", and the way a type
// is tied to its IID or CLSID (KTW_DEFINE_UUID / __uuidof), checked at compile time.
#pragma once

#include "platform/com/com_types.h"

struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using CATID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using LPGUID = GUID*;
using LPCLSID = CLSID*;

constexpr bool IsEqualGUID(REFGUID a, REFGUID b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}
constexpr bool IsEqualIID(REFIID a, REFIID b) {
  return IsEqualGUID(a, b);
}
constexpr bool IsEqualCLSID(REFCLSID a, REFCLSID b) {
  return IsEqualGUID(a, b);
}
constexpr bool operator==(REFGUID a, REFGUID b) {
  return IsEqualGUID(a, b);
}

namespace ktw_guid_detail {
constexpr int HexValue(char c) {
  return c >= '0' && c <= '9'   ? c - '0'
         : c >= 'a' && c <= 'f' ? c - 'a' + 10
         : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                : -1;
}
// Reads `digits` hex digits at `pos`; an invalid digit makes the constant expression ill-formed.
constexpr unsigned long long Field(const char* text, int pos, int digits) {
  unsigned long long value = 0;
  for (int i = 0; i < digits; ++i) {
    int v = HexValue(text[pos + i]);
    if (v < 0) throw "invalid hex digit in GUID text";
    value = value * 16 + static_cast<unsigned>(v);
  }
  return value;
}
constexpr void Dash(const char* text, int pos) {
  if (text[pos] != '-') throw "GUID text needs a dash here";
}
}  // namespace ktw_guid_detail

// Compile-time parse of "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" (braces optional).
template <size_t N>
consteval GUID KtwGuid(const char (&text)[N]) {
  using namespace ktw_guid_detail;
  const int b = (N == 39) ? 1 : 0;
  if (!(N == 37 || (N == 39 && text[0] == '{' && text[37] == '}'))) throw "GUID text has a wrong length";
  Dash(text, b + 8);
  Dash(text, b + 13);
  Dash(text, b + 18);
  Dash(text, b + 23);
  GUID g{};
  g.Data1 = static_cast<DWORD>(Field(text, b, 8));
  g.Data2 = static_cast<WORD>(Field(text, b + 9, 4));
  g.Data3 = static_cast<WORD>(Field(text, b + 14, 4));
  g.Data4[0] = static_cast<BYTE>(Field(text, b + 19, 2));
  g.Data4[1] = static_cast<BYTE>(Field(text, b + 21, 2));
  for (int i = 0; i < 6; ++i) g.Data4[2 + i] = static_cast<BYTE>(Field(text, b + 24 + 2 * i, 2));
  return g;
}

#define DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
  inline constexpr GUID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}

// The IID (or CLSID) of a type; specialised by KTW_DEFINE_UUID at global scope.
template <class T>
struct KtwUuidTraits;

template <class T>
constexpr const GUID& KtwUuidOf() {
  return KtwUuidTraits<T>::value;
}

#define KTW_DEFINE_UUID(Type, text)              \
  template <>                                    \
  struct KtwUuidTraits<Type> {                   \
    static constexpr GUID value = KtwGuid(text); \
  }

#ifndef __uuidof
#define __uuidof(Type) KtwUuidOf<Type>()
#endif

inline constexpr GUID GUID_NULL = {};
inline constexpr IID IID_NULL = {};
inline constexpr CLSID CLSID_NULL = {};

// Writes "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper case, 39 units with the terminator);
// returns the units written including the terminator, or 0 when `cchMax` is too small.
int StringFromGUID2(REFGUID guid, LPOLESTR text, int cchMax);
// Parses the braced form; CO_E_CLASSSTRING for anything else (ProgIDs are not looked up).
HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid);
HRESULT IIDFromString(LPCOLESTR text, IID* iid);
// Allocates the braced text with CoTaskMemAlloc.
HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text);
HRESULT StringFromIID(REFIID iid, LPOLESTR* text);
// A version 4 (random) GUID from the system random source.
HRESULT CoCreateGuid(GUID* guid);
