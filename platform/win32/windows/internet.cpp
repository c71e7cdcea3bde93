// The Internet client and the shell's address unescaping over WinINet and shlwapi
// (sdk_internet.h). Certificates, proxies and time-outs are Windows' own: the system's store and
// the user's Internet settings.
#include "platform/win32/windows/sdk_internet.h"
#include "platform/win32/wininet.h"

static_assert(sizeof(URL_COMPONENTSW) == KtwSdk::kUrlComponentsWSize);

namespace {

const wchar_t* Wide(LPCWSTR text) {
  return reinterpret_cast<const wchar_t*>(text);
}
wchar_t* Wide(LPWSTR text) {
  return reinterpret_cast<wchar_t*>(text);
}

}  // namespace

HINTERNET InternetOpenW(LPCWSTR agent, DWORD accessType, LPCWSTR proxy, LPCWSTR proxyBypass, DWORD flags) {
  return KtwSdk::InternetOpenW(Wide(agent), accessType, Wide(proxy), Wide(proxyBypass), flags);
}
HINTERNET InternetConnectW(HINTERNET internet, LPCWSTR serverName, INTERNET_PORT serverPort, LPCWSTR userName,
                           LPCWSTR password, DWORD service, DWORD flags, DWORD_PTR context) {
  return KtwSdk::InternetConnectW(internet, Wide(serverName), serverPort, Wide(userName), Wide(password),
                                  service, flags, context);
}
HINTERNET HttpOpenRequestW(HINTERNET connect, LPCWSTR verb, LPCWSTR objectName, LPCWSTR version,
                           LPCWSTR referrer, LPCWSTR* acceptTypes, DWORD flags, DWORD_PTR context) {
  return KtwSdk::HttpOpenRequestW(connect, Wide(verb), Wide(objectName), Wide(version), Wide(referrer),
                                  reinterpret_cast<const wchar_t**>(acceptTypes), flags, context);
}
BOOL HttpSendRequestW(HINTERNET request, LPCWSTR headers, DWORD headersLength, LPVOID optional,
                      DWORD optionalLength) {
  return KtwSdk::HttpSendRequestW(request, Wide(headers), headersLength, optional, optionalLength);
}
BOOL HttpQueryInfoW(HINTERNET request, DWORD infoLevel, LPVOID buffer, DWORD* bufferLength, DWORD* index) {
  return KtwSdk::HttpQueryInfoW(request, infoLevel, buffer, bufferLength, index);
}
BOOL InternetReadFile(HINTERNET file, LPVOID buffer, DWORD bytesToRead, DWORD* bytesRead) {
  return KtwSdk::InternetReadFile(file, buffer, bytesToRead, bytesRead);
}
BOOL InternetSetOptionW(HINTERNET internet, DWORD option, LPVOID buffer, DWORD bufferLength) {
  return KtwSdk::InternetSetOptionW(internet, option, buffer, bufferLength);
}
BOOL InternetCloseHandle(HINTERNET internet) {
  return KtwSdk::InternetCloseHandle(internet);
}

BOOL InternetCrackUrlW(LPCWSTR url, DWORD urlLength, DWORD flags, URL_COMPONENTSW* components) {
  return KtwSdk::InternetCrackUrlW(Wide(url), urlLength, flags, components);
}
BOOL InternetCanonicalizeUrlW(LPCWSTR url, LPWSTR buffer, DWORD* bufferLength, DWORD flags) {
  return KtwSdk::InternetCanonicalizeUrlW(Wide(url), Wide(buffer), bufferLength, flags);
}
HRESULT UrlUnescapeW(LPWSTR url, LPWSTR out, DWORD* outLength, DWORD flags) {
  return KtwSdk::UrlUnescapeW(Wide(url), Wide(out), outLength, flags);
}
