// BSTR, VARIANT and SAFEARRAY over oleaut32 (ole_sdk.h), so that every text, value and array the
// module hands to Excel or takes from it is allocated and freed by the one allocator both use.
#include "platform/com/bstr.h"
#include "platform/com/safe_array.h"
#include "platform/com/variant.h"
#include "platform/com/windows/ole_sdk.h"

// The wrappers below pass these structures as bare pointers, so a size that differed from the
// SDK's would corrupt memory with no compile error. The asserts compare sizes alone: two swapped
// members of equal size would still compile.
static_assert(sizeof(GUID) == KtwSdk::kGuidSize);
static_assert(sizeof(VARIANT) == KtwSdk::kVariantSize);
static_assert(sizeof(SAFEARRAY) == KtwSdk::kSafeArraySize);
static_assert(sizeof(SAFEARRAYBOUND) == KtwSdk::kSafeArrayBoundSize);

namespace {

// The locale VariantChangeType converts in, as the stand-in does: US English.
constexpr LCID kConversionLocale = 1033;

// Only the pointer type changes. No text is copied or converted, which holds because wchar_t is a
// 16-bit UTF-16 unit on Windows.
const wchar_t* Wide(const OLECHAR* text) {
  return reinterpret_cast<const wchar_t*>(text);
}
// A BSTR keeps its byte length just before the first character, so this very pointer has to reach
// oleaut32; a pointer to copied characters would have no length in front of it.
wchar_t* Wide(BSTR text) {
  return reinterpret_cast<wchar_t*>(text);
}
// Gives the address of the caller's own variable, so that a reallocation can replace the pointer
// held there.
wchar_t** Wide(BSTR* text) {
  return reinterpret_cast<wchar_t**>(text);
}
BSTR Text(wchar_t* text) {
  return reinterpret_cast<BSTR>(text);
}
int32_t* Indices(LONG* indices) {
  return reinterpret_cast<int32_t*>(indices);
}

}  // namespace

BSTR SysAllocString(const OLECHAR* psz) {
  return Text(KtwSdk::SysAllocString(Wide(psz)));
}
BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
  return Text(KtwSdk::SysAllocStringLen(Wide(strIn), ui));
}
// The bytes are stored as they are, not widened: 4 bytes give a byte length of 4 and a character
// length of 2.
BSTR SysAllocStringByteLen(LPCSTR psz, UINT len) {
  return Text(KtwSdk::SysAllocStringByteLen(psz, len));
}
INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
  return KtwSdk::SysReAllocString(Wide(pbstr), Wide(psz));
}
INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len) {
  return KtwSdk::SysReAllocStringLen(Wide(pbstr), Wide(psz), len);
}
void SysFreeString(BSTR bstrString) {
  KtwSdk::SysFreeString(Wide(bstrString));
}
UINT SysStringLen(BSTR pbstr) {
  return KtwSdk::SysStringLen(Wide(pbstr));
}
UINT SysStringByteLen(BSTR bstr) {
  return KtwSdk::SysStringByteLen(Wide(bstr));
}

// Overwrites the type without releasing anything, so it suits fresh storage; a variant that
// already owns a value goes through VariantClear.
void VariantInit(VARIANTARG* pvarg) {
  KtwSdk::VariantInit(pvarg);
}
HRESULT VariantClear(VARIANTARG* pvarg) {
  return KtwSdk::VariantClear(pvarg);
}
// The destination is cleared first and must therefore be initialized already.
HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
  return KtwSdk::VariantCopy(pvargDest, pvargSrc);
}
HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc) {
  return KtwSdk::VariantCopyInd(pvarDest, pvargSrc);
}
// The fixed locale keeps conversions independent of the user's regional settings: the text "1.5"
// becomes the number 1.5 even where the decimal sign is a comma.
HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt) {
  return KtwSdk::VariantChangeTypeEx(pvargDest, pvarSrc, kConversionLocale, wFlags, vt);
}
HRESULT VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID lcid, USHORT wFlags,
                            VARTYPE vt) {
  return KtwSdk::VariantChangeTypeEx(pvargDest, pvarSrc, lcid, wFlags, vt);
}

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound) {
  return static_cast<SAFEARRAY*>(KtwSdk::SafeArrayCreate(vt, cDims, rgsabound));
}
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
  return static_cast<SAFEARRAY*>(KtwSdk::SafeArrayCreateVector(vt, lLbound, cElements));
}
HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
  return KtwSdk::SafeArrayDestroy(psa);
}
HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut) {
  return KtwSdk::SafeArrayCopy(psa, reinterpret_cast<void**>(ppsaOut));
}
UINT SafeArrayGetDim(SAFEARRAY* psa) {
  return KtwSdk::SafeArrayGetDim(psa);
}
UINT SafeArrayGetElemsize(SAFEARRAY* psa) {
  return KtwSdk::SafeArrayGetElemsize(psa);
}
HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) {
  return KtwSdk::SafeArrayGetVartype(psa, pvt);
}
HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) {
  return KtwSdk::SafeArrayGetLBound(psa, nDim, plLbound);
}
// The bound is inclusive: a lower bound of 1 with 5 elements gives 5. Dimensions count from 1.
HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) {
  return KtwSdk::SafeArrayGetUBound(psa, nDim, plUbound);
}
HRESULT SafeArrayLock(SAFEARRAY* psa) {
  return KtwSdk::SafeArrayLock(psa);
}
HRESULT SafeArrayUnlock(SAFEARRAY* psa) {
  return KtwSdk::SafeArrayUnlock(psa);
}
// Locks the array until SafeArrayUnaccessData; while it is locked, SafeArrayDestroy fails.
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
  return KtwSdk::SafeArrayAccessData(psa, ppvData);
}
HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) {
  return KtwSdk::SafeArrayUnaccessData(psa);
}
HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, LONG* rgIndices, void** ppvData) {
  return KtwSdk::SafeArrayPtrOfIndex(psa, Indices(rgIndices), ppvData);
}
HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
  return KtwSdk::SafeArrayGetElement(psa, Indices(rgIndices), pv);
}
// For strings and interfaces pv is the BSTR or interface pointer itself, not its address; the
// array stores its own copy or reference.
HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
  return KtwSdk::SafeArrayPutElement(psa, Indices(rgIndices), pv);
}
