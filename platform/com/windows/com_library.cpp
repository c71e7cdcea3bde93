// The COM library calls over ole32 (ole_sdk.h): the apartment, the task allocator, the class
// table and object creation are Windows' own, so classes registered in the registry (regsvr32)
// and classes a host registers with CoRegisterClassObject are both found.
#include "platform/com/com_runtime.h"
#include "platform/com/guid.h"
#include "platform/com/windows/ole_sdk.h"

HRESULT CoInitialize(LPVOID) {
  return KtwSdk::CoInitializeEx(COINIT_APARTMENTTHREADED);
}
HRESULT CoInitializeEx(LPVOID, DWORD dwCoInit) {
  return KtwSdk::CoInitializeEx(dwCoInit);
}
void CoUninitialize() {
  KtwSdk::CoUninitialize();
}

LPVOID CoTaskMemAlloc(SIZE_T cb) {
  return KtwSdk::CoTaskMemAlloc(cb);
}
LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb) {
  return KtwSdk::CoTaskMemRealloc(pv, cb);
}
void CoTaskMemFree(LPVOID pv) {
  KtwSdk::CoTaskMemFree(pv);
}

HRESULT CoRegisterClassObject(REFCLSID rclsid, IUnknown* pUnk, DWORD dwClsContext, DWORD flags,
                              DWORD* lpdwRegister) {
  return KtwSdk::CoRegisterClassObject(&rclsid, pUnk, dwClsContext, flags, lpdwRegister);
}
HRESULT CoRevokeClassObject(DWORD dwRegister) {
  return KtwSdk::CoRevokeClassObject(dwRegister);
}
HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID, REFIID riid, LPVOID* ppv) {
  return KtwSdk::CoGetClassObject(&rclsid, dwClsContext, &riid, ppv);
}
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
  return KtwSdk::CoCreateInstance(&rclsid, pUnkOuter, dwClsContext, &riid, ppv);
}

HRESULT CoCreateGuid(GUID* guid) {
  return guid ? KtwSdk::CoCreateGuid(guid) : E_INVALIDARG;
}
