// URLMon's download of an address into a file as the Windows side of the layer calls it, over
// plain types in the manner of sdk.h: only sdk_urlmon.cpp includes the SDK's headers.
#pragma once

#include <cstdint>

namespace KtwSdk {

// URLDownloadToFileW without a caller: its HRESULT, a failure when an HTTP transfer ended with a
// status other than 2xx (the file may hold the error page then).
int32_t URLDownloadToFileW(const wchar_t* url, const wchar_t* fileName);

}  // namespace KtwSdk
