// The platform's cryptographic provider as far as the engine uses it: acquiring a provider
// handle and filling buffers from the system's cryptographic random source (getrandom(2),
// or /dev/urandom where that call is missing).
#pragma once

#include "platform/win32/types.h"

using HCRYPTPROV = ULONG_PTR;

constexpr DWORD PROV_RSA_FULL = 1;
constexpr DWORD PROV_RSA_AES = 24;

constexpr DWORD CRYPT_VERIFYCONTEXT = 0xF0000000u;
constexpr DWORD CRYPT_NEWKEYSET = 0x00000008u;
constexpr DWORD CRYPT_DELETEKEYSET = 0x00000010u;
constexpr DWORD CRYPT_MACHINE_KEYSET = 0x00000020u;
constexpr DWORD CRYPT_SILENT = 0x00000040u;

// Succeeds for the RSA provider types; the key container name only labels the handle, because
// this stand-in keeps no keys. Deleting a key set succeeds and yields no handle.
BOOL CryptAcquireContextA(HCRYPTPROV* provider, LPCSTR container, LPCSTR providerName, DWORD providerType,
                          DWORD flags);
// Fills length bytes with cryptographically strong random bytes; FALSE for a bad handle or
// when the system source fails.
BOOL CryptGenRandom(HCRYPTPROV provider, DWORD length, BYTE* buffer);
BOOL CryptReleaseContext(HCRYPTPROV provider, DWORD flags);
