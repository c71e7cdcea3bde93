// The one file of the COM layer that includes the SDK's headers (see ole_sdk.h).
#include <windows.h>
// After <windows.h>, which these need.
#include <objbase.h>
#include <oleauto.h>

#include "platform/com/windows/ole_sdk.h"

// Here the names mean the SDK's own structures. Together with the same asserts in
// ole_automation.cpp, this ties both definitions to one size.
static_assert(sizeof(GUID) == KtwSdk::kGuidSize);
static_assert(sizeof(VARIANT) == KtwSdk::kVariantSize);
static_assert(sizeof(SAFEARRAY) == KtwSdk::kSafeArraySize);
static_assert(sizeof(SAFEARRAYBOUND) == KtwSdk::kSafeArrayBoundSize);

namespace {

VARIANT* Variant(void* variant) {
  return static_cast<VARIANT*>(variant);
}
// mingw-w64 declares the sources of VariantCopy and VariantChangeTypeEx without const; they are
// only read.
VARIANT* Variant(const void* variant) {
  return static_cast<VARIANT*>(const_cast<void*>(variant));
}
SAFEARRAY* Array(void* array) {
  return static_cast<SAFEARRAY*>(array);
}
// Binds a reference to the caller's GUID without copying it, so the pointer must not be null.
const GUID& Guid(const void* guid) {
  return *static_cast<const GUID*>(guid);
}
LONG* Indices(int32_t* indices) {
  // LONG is long on Windows, a different type from int32_t even at the same width, so the pointer
  // needs a cast and the assert guards the width.
  static_assert(sizeof(LONG) == sizeof(int32_t));
  return reinterpret_cast<LONG*>(indices);
}

}  // namespace

namespace KtwSdk {

wchar_t* SysAllocString(const wchar_t* text) {
  // The leading :: is essential throughout this namespace: without it the name would find the
  // KtwSdk function itself and the call would recurse without end.
  return ::SysAllocString(text);
}
wchar_t* SysAllocStringLen(const wchar_t* text, uint32_t length) {
  return ::SysAllocStringLen(text, length);
}
wchar_t* SysAllocStringByteLen(const char* bytes, uint32_t length) {
  return ::SysAllocStringByteLen(bytes, length);
}
int SysReAllocString(wchar_t** text, const wchar_t* from) {
  return ::SysReAllocString(text, from);
}
int SysReAllocStringLen(wchar_t** text, const wchar_t* from, uint32_t length) {
  return ::SysReAllocStringLen(text, from, length);
}
void SysFreeString(wchar_t* text) {
  ::SysFreeString(text);
}
uint32_t SysStringLen(wchar_t* text) {
  return ::SysStringLen(text);
}
uint32_t SysStringByteLen(wchar_t* text) {
  return ::SysStringByteLen(text);
}

void VariantInit(void* variant) {
  ::VariantInit(Variant(variant));
}
int32_t VariantClear(void* variant) {
  // HRESULT is a 32-bit signed value, so returning it as int32_t keeps the sign that marks
  // failure: 0x80070057 stays -2147024809 on both sides.
  return ::VariantClear(Variant(variant));
}
int32_t VariantCopy(void* to, const void* from) {
  return ::VariantCopy(Variant(to), Variant(from));
}
int32_t VariantCopyInd(void* to, const void* from) {
  return ::VariantCopyInd(Variant(to), Variant(from));
}
int32_t VariantChangeTypeEx(void* to, const void* from, uint32_t locale, uint16_t flags, uint16_t type) {
  // Both arguments may name the same variant, which is then converted in place.
  return ::VariantChangeTypeEx(Variant(to), Variant(from), locale, flags, type);
}

void* SafeArrayCreate(uint16_t type, uint32_t dimensions, void* bounds) {
  // The bounds are read as an array with one 8-byte entry per dimension, so 2 dimensions read 16
  // bytes.
  return ::SafeArrayCreate(type, dimensions, static_cast<SAFEARRAYBOUND*>(bounds));
}
void* SafeArrayCreateVector(uint16_t type, int32_t lowerBound, uint32_t count) {
  return ::SafeArrayCreateVector(type, lowerBound, count);
}
int32_t SafeArrayDestroy(void* array) {
  return ::SafeArrayDestroy(Array(array));
}
int32_t SafeArrayCopy(void* array, void** copy) {
  return ::SafeArrayCopy(Array(array), reinterpret_cast<SAFEARRAY**>(copy));
}
uint32_t SafeArrayGetDim(void* array) {
  return ::SafeArrayGetDim(Array(array));
}
uint32_t SafeArrayGetElemsize(void* array) {
  return ::SafeArrayGetElemsize(Array(array));
}
int32_t SafeArrayGetVartype(void* array, uint16_t* type) {
  // VARTYPE is the same type as uint16_t, so this out pointer needs no cast, unlike the LONG
  // bounds below.
  return ::SafeArrayGetVartype(Array(array), type);
}
int32_t SafeArrayGetLBound(void* array, uint32_t dimension, int32_t* bound) {
  return ::SafeArrayGetLBound(Array(array), dimension, Indices(bound));
}
int32_t SafeArrayGetUBound(void* array, uint32_t dimension, int32_t* bound) {
  return ::SafeArrayGetUBound(Array(array), dimension, Indices(bound));
}
int32_t SafeArrayLock(void* array) {
  return ::SafeArrayLock(Array(array));
}
int32_t SafeArrayUnlock(void* array) {
  return ::SafeArrayUnlock(Array(array));
}
int32_t SafeArrayAccessData(void* array, void** data) {
  return ::SafeArrayAccessData(Array(array), data);
}
int32_t SafeArrayUnaccessData(void* array) {
  return ::SafeArrayUnaccessData(Array(array));
}
int32_t SafeArrayPtrOfIndex(void* array, int32_t* indices, void** element) {
  // No index count is passed: the array's own dimension count decides how many entries of indices
  // are read.
  return ::SafeArrayPtrOfIndex(Array(array), Indices(indices), element);
}
int32_t SafeArrayGetElement(void* array, int32_t* indices, void* value) {
  return ::SafeArrayGetElement(Array(array), Indices(indices), value);
}
int32_t SafeArrayPutElement(void* array, int32_t* indices, void* value) {
  return ::SafeArrayPutElement(Array(array), Indices(indices), value);
}

int32_t CoInitializeEx(uint32_t model) {
  // The first argument is reserved and must be null. Each successful call, S_FALSE included, needs
  // its own CoUninitialize on the same thread.
  return ::CoInitializeEx(nullptr, model);
}
void CoUninitialize() {
  ::CoUninitialize();
}
void* CoTaskMemAlloc(std::size_t size) {
  return ::CoTaskMemAlloc(size);
}
void* CoTaskMemRealloc(void* block, std::size_t size) {
  // When this returns null for a nonzero size, the old block is still allocated, so a caller must
  // not overwrite its one pointer before testing the result.
  return ::CoTaskMemRealloc(block, size);
}
void CoTaskMemFree(void* block) {
  ::CoTaskMemFree(block);
}
int32_t CoRegisterClassObject(const void* clsid, void* factory, uint32_t context, uint32_t flags,
                              uint32_t* cookie) {
  // DWORD is unsigned long, a different type from uint32_t, so the cookie is received in a local
  // and then copied over.
  DWORD registered = 0;
  const HRESULT hr =
      ::CoRegisterClassObject(Guid(clsid), static_cast<IUnknown*>(factory), context, flags, &registered);
  // The copy is made on failure too, so the caller's variable never keeps an old cookie; it then
  // holds 0 unless COM wrote something else.
  if (cookie) *cookie = registered;
  return hr;
}
int32_t CoRevokeClassObject(uint32_t cookie) {
  return ::CoRevokeClassObject(cookie);
}
int32_t CoGetClassObject(const void* clsid, uint32_t context, const void* iid, void** object) {
  // The null stands for the reserved server argument, which is why CoGetClassObject in
  // com_library.cpp leaves its own third parameter unnamed.
  return ::CoGetClassObject(Guid(clsid), context, nullptr, Guid(iid), object);
}
int32_t CoCreateInstance(const void* clsid, void* outer, uint32_t context, const void* iid, void** object) {
  // A non-null outer object asks for aggregation, where COM requires iid to be IID_IUnknown. The
  // pointer must have started as an IUnknown*, since the cast from void* adjusts nothing.
  return ::CoCreateInstance(Guid(clsid), static_cast<IUnknown*>(outer), context, Guid(iid), object);
}
int32_t CoCreateGuid(void* guid) {
  return ::CoCreateGuid(static_cast<GUID*>(guid));
}

}  // namespace KtwSdk
