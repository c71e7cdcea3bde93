// Signed settings files: a settings text file carries an RSA signature of its text in a
// trailing "<Sign>...</Sign>" element (the Base64 of SHA-1(text)^d mod n, no padding), so that a
// file changed outside the product is refused when it is read back.
//
// The private key comes from the key store (core/crypto/signing_key_store.h); the public key is
// built in. The signed data is the UTF-8 form of the text before the first "<Sign>".
#pragma once

#include <cstdint>

#include "core/runtime/byte_string.h"
#include "core/runtime/wide_string.h"

// Appends the signature element of the file's text (the bytes up to the first zero byte; an
// unreadable file signs as the empty text). 1 when the whole element was written; 0 when the
// file cannot be opened for appending, the write fails or no signing key can be loaded (a file
// is never given an element that cannot verify).
int32_t SignSettingsFile(CQV_WideString path);

// The signature element "<Sign>...</Sign>" of a text, as SignSettingsFile appends it. False
// (element emptied) when no signing key can be loaded or the signature cannot be made.
bool MakeSignatureElement(const CQV_WideString& text, CQV_ByteString& element);

// Non-zero when the first signature element holds a valid Base64 signature of the text before
// it; 0 for an empty, unsigned, unreadable or changed file.
int32_t VerifySettingsFile(CQV_WideString path);

enum class SettingsFileCheck { Unreadable, Unverified, Verified };
// The check above that also hands out what it verified: the signed data (UTF-8) when Verified,
// else empty. Unreadable when the file cannot be opened or read.
SettingsFileCheck ReadVerifiedSettingsText(const CQV_WideString& path, CQV_ByteString& data);

// The public key blob (n, e) the files are checked with.
CQV_ByteString GetSettingsVerifyKey();
