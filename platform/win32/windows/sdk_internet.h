// WinINet and the shell's address unescaping as the Windows side of the layer calls them (the
// rule of sdk.h: only sdk_internet.cpp includes the SDK's headers; text crosses as wchar_t).
#pragma once

#include <cstddef>
#include <cstdint>

namespace KtwSdk {

constexpr std::size_t kUrlComponentsWSize = 104;

// Handles are the SDK's HINTERNET values; results are the SDK's BOOLs and HRESULTs.
void* InternetOpenW(const wchar_t* agent, uint32_t accessType, const wchar_t* proxy,
                    const wchar_t* proxyBypass, uint32_t flags);
void* InternetConnectW(void* internet, const wchar_t* serverName, uint16_t serverPort,
                       const wchar_t* userName, const wchar_t* password, uint32_t service, uint32_t flags,
                       uintptr_t context);
void* HttpOpenRequestW(void* connect, const wchar_t* verb, const wchar_t* objectName, const wchar_t* version,
                       const wchar_t* referrer, const wchar_t** acceptTypes, uint32_t flags,
                       uintptr_t context);
int HttpSendRequestW(void* request, const wchar_t* headers, uint32_t headersLength, void* optional,
                     uint32_t optionalLength);
int HttpQueryInfoW(void* request, uint32_t infoLevel, void* buffer, uint32_t* bufferLength, uint32_t* index);
int InternetReadFile(void* file, void* buffer, uint32_t bytesToRead, uint32_t* bytesRead);
int InternetSetOptionW(void* internet, uint32_t option, void* buffer, uint32_t bufferLength);
int InternetCloseHandle(void* internet);
// The record is the SDK's URL_COMPONENTSW.
int InternetCrackUrlW(const wchar_t* url, uint32_t urlLength, uint32_t flags, void* components);
int InternetCanonicalizeUrlW(const wchar_t* url, wchar_t* buffer, uint32_t* bufferLength, uint32_t flags);
int32_t UrlUnescapeW(wchar_t* url, wchar_t* out, uint32_t* outLength, uint32_t flags);

}  // namespace KtwSdk
