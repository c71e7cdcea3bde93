// Code-signature check of the Windows stand-in. A Linux file carries no Authenticode block, so a
// signed file here has its signature beside it: "<file>.sig", a detached CMS (PKCS #7) signature
// over the file's bytes in DER, as `openssl cms -sign -binary -outform DER` makes it. The check verifies
// the signature and the signer's chain against the stand-in's trusted roots (the PEM file named
// by KTW_TRUST_CA_FILE, else the system's store) and then requires the signer's common name to
// be the publisher the caller expects, so a valid signature of anybody else does not pass.
#pragma once

#include <string>

#include "platform/win32/types.h"

constexpr LONG TRUST_E_NOSIGNATURE = static_cast<LONG>(0x800B0100u);
constexpr LONG TRUST_E_SUBJECT_NOT_TRUSTED = static_cast<LONG>(0x800B0004u);
constexpr LONG TRUST_E_BAD_DIGEST = static_cast<LONG>(0x80096010u);
constexpr LONG CERT_E_UNTRUSTEDROOT = static_cast<LONG>(0x800B0109u);

// 0 (ERROR_SUCCESS) when the file's signature is intact, its chain ends in a trusted root and
// its signer is publisher; otherwise one of the codes above. signer, when given, receives the
// signer's common name whenever the signature could be read.
LONG KtwVerifyPublisherTrust(LPCWSTR filePath, const std::u16string& publisher, std::u16string* signer);
