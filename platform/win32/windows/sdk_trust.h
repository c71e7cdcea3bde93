// The code-signature check (wintrust, crypt32) as the Windows side of the layer calls it, over
// plain types in the manner of sdk.h: only sdk_trust.cpp includes the SDK's headers.
#pragma once

#include <cstdint>
#include <string>

namespace KtwSdk {

// WinVerifyTrust's Authenticode check of a file (no UI, no revocation check), its result code as
// the SDK gives it. signer receives the common name of the signer's certificate whenever the
// signature could be read, whatever the verdict; else it is cleared.
int32_t VerifyFileTrust(const wchar_t* path, std::wstring* signer);

}  // namespace KtwSdk
