// URLMon's download of an address into a file (sdk_urlmon.h). The transfer goes to a file beside
// the destination that takes its place only when it is whole, so a failed or cut transfer leaves
// neither a partial file nor a changed one.
#include <string>

#include "platform/win32/file_api.h"
#include "platform/win32/windows/sdk_urlmon.h"
#include "platform/win32/wininet.h"

HRESULT URLDownloadToFileW(void*, LPCWSTR url, LPCWSTR fileName, DWORD, void*) {
  if (!url || !fileName || !*fileName) return E_INVALIDARG;
  const std::u16string partial = std::u16string(fileName) + u".part";
  HRESULT hr = KtwSdk::URLDownloadToFileW(reinterpret_cast<const wchar_t*>(url),
                                          reinterpret_cast<const wchar_t*>(partial.c_str()));
  if (hr != S_OK || !MoveFileExW(partial.c_str(), fileName, MOVEFILE_REPLACE_EXISTING)) {
    DeleteFileW(partial.c_str());
    return E_FAIL;
  }
  return S_OK;
}
