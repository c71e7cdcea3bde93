// The file of the layer that includes WinINet's and the shell's headers (see sdk_internet.h).
#include <windows.h>
// After <windows.h>, which these need.
#include <shlwapi.h>
#include <wininet.h>

#include "platform/win32/windows/sdk_count.h"
#include "platform/win32/windows/sdk_internet.h"

static_assert(sizeof(URL_COMPONENTSW) == KtwSdk::kUrlComponentsWSize);

using DwordInOut = KtwSdk::CountInOut<DWORD>;

namespace KtwSdk {

void* InternetOpenW(const wchar_t* agent, uint32_t accessType, const wchar_t* proxy,
                    const wchar_t* proxyBypass, uint32_t flags) {
  return ::InternetOpenW(agent, accessType, proxy, proxyBypass, flags);
}
void* InternetConnectW(void* internet, const wchar_t* serverName, uint16_t serverPort,
                       const wchar_t* userName, const wchar_t* password, uint32_t service, uint32_t flags,
                       uintptr_t context) {
  return ::InternetConnectW(internet, serverName, serverPort, userName, password, service, flags, context);
}
void* HttpOpenRequestW(void* connect, const wchar_t* verb, const wchar_t* objectName, const wchar_t* version,
                       const wchar_t* referrer, const wchar_t** acceptTypes, uint32_t flags,
                       uintptr_t context) {
  return ::HttpOpenRequestW(connect, verb, objectName, version, referrer, acceptTypes, flags, context);
}
int HttpSendRequestW(void* request, const wchar_t* headers, uint32_t headersLength, void* optional,
                     uint32_t optionalLength) {
  return ::HttpSendRequestW(request, headers, headersLength, optional, optionalLength);
}
int HttpQueryInfoW(void* request, uint32_t infoLevel, void* buffer, uint32_t* bufferLength, uint32_t* index) {
  DwordInOut length(bufferLength), at(index);
  return ::HttpQueryInfoW(request, infoLevel, buffer, length.Get(), at.Get());
}
int InternetReadFile(void* file, void* buffer, uint32_t bytesToRead, uint32_t* bytesRead) {
  DwordInOut read(bytesRead);
  return ::InternetReadFile(file, buffer, bytesToRead, read.Get());
}
int InternetSetOptionW(void* internet, uint32_t option, void* buffer, uint32_t bufferLength) {
  return ::InternetSetOptionW(internet, option, buffer, bufferLength);
}
int InternetCloseHandle(void* internet) {
  return ::InternetCloseHandle(internet);
}
int InternetCrackUrlW(const wchar_t* url, uint32_t urlLength, uint32_t flags, void* components) {
  return ::InternetCrackUrlW(url, urlLength, flags, static_cast<URL_COMPONENTSW*>(components));
}
int InternetCanonicalizeUrlW(const wchar_t* url, wchar_t* buffer, uint32_t* bufferLength, uint32_t flags) {
  DwordInOut length(bufferLength);
  return ::InternetCanonicalizeUrlW(url, buffer, length.Get(), flags);
}
int32_t UrlUnescapeW(wchar_t* url, wchar_t* out, uint32_t* outLength, uint32_t flags) {
  DwordInOut length(outLength);
  return ::UrlUnescapeW(url, out, length.Get(), flags);
}

}  // namespace KtwSdk
