// COM and OLE Automation (ole32, oleaut32) as the Windows side of the COM layer calls them, over
// plain types in the manner of platform/win32/windows/sdk.h: only sdk_ole.cpp includes the SDK's
// headers. GUIDs, VARIANTs and SAFEARRAYs pass as void* to structures whose layout and size the
// layer's headers share with the SDK (checked on both sides against the constants below);
// interface pointers pass as void* to the same vtables.
#pragma once

#include <cstddef>
#include <cstdint>

namespace KtwSdk {

constexpr std::size_t kGuidSize = 16;
constexpr std::size_t kVariantSize = 24;
constexpr std::size_t kSafeArraySize = 32;
constexpr std::size_t kSafeArrayBoundSize = 8;

// BSTR.
wchar_t* SysAllocString(const wchar_t* text);
wchar_t* SysAllocStringLen(const wchar_t* text, uint32_t length);
wchar_t* SysAllocStringByteLen(const char* bytes, uint32_t length);
int SysReAllocString(wchar_t** text, const wchar_t* from);
int SysReAllocStringLen(wchar_t** text, const wchar_t* from, uint32_t length);
void SysFreeString(wchar_t* text);
uint32_t SysStringLen(wchar_t* text);
uint32_t SysStringByteLen(wchar_t* text);

// VARIANT.
void VariantInit(void* variant);
int32_t VariantClear(void* variant);
int32_t VariantCopy(void* to, const void* from);
int32_t VariantCopyInd(void* to, const void* from);
int32_t VariantChangeTypeEx(void* to, const void* from, uint32_t locale, uint16_t flags, uint16_t type);

// SAFEARRAY.
void* SafeArrayCreate(uint16_t type, uint32_t dimensions, void* bounds);
void* SafeArrayCreateVector(uint16_t type, int32_t lowerBound, uint32_t count);
int32_t SafeArrayDestroy(void* array);
int32_t SafeArrayCopy(void* array, void** copy);
uint32_t SafeArrayGetDim(void* array);
uint32_t SafeArrayGetElemsize(void* array);
int32_t SafeArrayGetVartype(void* array, uint16_t* type);
int32_t SafeArrayGetLBound(void* array, uint32_t dimension, int32_t* bound);
int32_t SafeArrayGetUBound(void* array, uint32_t dimension, int32_t* bound);
int32_t SafeArrayLock(void* array);
int32_t SafeArrayUnlock(void* array);
int32_t SafeArrayAccessData(void* array, void** data);
int32_t SafeArrayUnaccessData(void* array);
int32_t SafeArrayPtrOfIndex(void* array, int32_t* indices, void** element);
int32_t SafeArrayGetElement(void* array, int32_t* indices, void* value);
int32_t SafeArrayPutElement(void* array, int32_t* indices, void* value);

// The COM library.
int32_t CoInitializeEx(uint32_t model);
void CoUninitialize();
void* CoTaskMemAlloc(std::size_t size);
void* CoTaskMemRealloc(void* block, std::size_t size);
void CoTaskMemFree(void* block);
int32_t CoRegisterClassObject(const void* clsid, void* factory, uint32_t context, uint32_t flags,
                              uint32_t* cookie);
int32_t CoRevokeClassObject(uint32_t cookie);
int32_t CoGetClassObject(const void* clsid, uint32_t context, const void* iid, void** object);
int32_t CoCreateInstance(const void* clsid, void* outer, uint32_t context, const void* iid, void** object);
int32_t CoCreateGuid(void* guid);

}  // namespace KtwSdk
