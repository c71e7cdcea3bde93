// Code-page conversions with the system's own tables (sdk.h).
#include "platform/win32/code_page_api.h"
#include "platform/win32/windows/sdk.h"

UINT GetACP() {
  return KtwSdk::GetACP();
}
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar) {
  return KtwSdk::MultiByteToWideChar(CodePage, dwFlags, lpMultiByteStr, cbMultiByte,
                                     reinterpret_cast<wchar_t*>(lpWideCharStr), cchWideChar);
}
int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                        BOOL* lpUsedDefaultChar) {
  return KtwSdk::WideCharToMultiByte(CodePage, dwFlags, reinterpret_cast<const wchar_t*>(lpWideCharStr),
                                     cchWideChar, lpMultiByteStr, cbMultiByte, lpDefaultChar,
                                     lpUsedDefaultChar);
}
