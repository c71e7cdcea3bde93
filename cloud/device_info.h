// What the application identity and the document identifiers share: the per-user service folder
// and its files, the device description the service receives (which also keys the local
// protection of the identity file), the Windows version name, and the ciphers that protect the
// identity file and check what the service signed. Wide texts become narrow ones by UTF-8.
#pragma once

#include <cstdint>
#include <string>

#include "core/runtime/byte_string.h"
#include "core/runtime/wide_string.h"
#include "platform/win32/types.h"

namespace OstrelPDF {

// Paths longer than this count as not found.
constexpr int32_t kMaxServicePath = 259;

bool FolderExists(const CQV_WideString& path);
bool PathExists(const CQV_WideString& path);
bool CreateFolderChain(const CQV_WideString& path);

// <application data>\Varne Software\<Varne CorvanePDF | Varne Reader>\OstrelPDF\<fileName>; the
// folders are made when missing. Empty when the application-data folder is unknown.
CQV_WideString ServiceFolderFile(const CQV_WideString& productName, const CQV_WideString& fileName);

// "deviceName:<computer>;deviceModel:<BIOS maker>;mac:<adapters>;os:<Windows version>;"
CQV_ByteString DeviceInfoText();
// "<name> - PC", or "PC" when the name cannot be read.
CQV_WideString ComputerNameText();
// The first non-empty Manufacturer of the Win32_BIOS objects; empty when none or on failure.
CQV_WideString BiosManufacturer();
// The first non-empty value of a Win32_BIOS enumeration.
CQV_WideString FirstBiosManufacturer(const std::u16string* values, size_t count);
// Each adapter's address as six upper-case hexadecimal pairs joined by "-", joined by "|".
CQV_ByteString AdapterAddressesText();

CQV_WideString WindowsVersionName();
// The name for a version record: platform id, major, minor, product type and the SM_SERVERR2 flag.
CQV_WideString WindowsVersionNameFor(DWORD platformId, DWORD major, DWORD minor, BYTE productType,
                                     int serverR2);

// AES-256-CBC under the first 32 bytes of keyText with the initialisation vector of the setting;
// the data is filled with zero bytes to the next multiple of 16 above its length. Standard base64
// out; empty when the vector setting is malformed.
CQV_ByteString EncryptForDevice(const CQV_ByteStringView& data, const CQV_ByteStringView& keyText);
// The reverse; the zero fill stays at the end. Empty when the text does not decode to whole blocks
// or the vector setting is malformed.
CQV_ByteString DecryptForDevice(const CQV_ByteStringView& base64Text, const CQV_ByteStringView& keyText);

// True when signatureBase64 is the service's signature over message (SHA-1 and RSA).
bool VerifyServiceSignature(const CQV_ByteStringView& message, const CQV_ByteStringView& signatureBase64);

// Two machine settings of the add-in's product, read at each use from the value named under
// HKLM <product machine key>\OstrelPDF (the key of the cloud switches); an absent or empty value
// gives the default. A value that is present is used as it is, never replaced by the default.
//
// ServicePublicKey: the service's public key (base64 of the serialized key); the default is the key
// of the service this build talks to. A malformed key verifies nothing.
CQV_ByteString GetServicePublicKey();
// DeviceCipherIV: the initialisation vector of the local cipher, 16 ASCII characters, one value for
// every file (default kDefaultDeviceCipherIV). False when the setting is not 16 ASCII characters:
// then the cipher routines fail rather than use another vector.
bool GetDeviceCipherIV(uint8_t iv[16]);
extern const char kDefaultDeviceCipherIV[17];

// A 1024-bit key pair generated from a seed text, as two base64 texts.
bool GenerateDeviceKeyPair(const CQV_ByteStringView& seed, CQV_ByteString& publicKeyBase64,
                           CQV_ByteString& privateKeyBase64);
// Public-key encryption of a text, base64 out; empty when the text is too long for the key.
CQV_ByteString EncryptWithPublicKey(const CQV_ByteStringView& text,
                                    const CQV_ByteStringView& publicKeyBase64);
CQV_ByteString DecryptWithPrivateKey(const CQV_ByteStringView& base64Text,
                                     const CQV_ByteStringView& privateKeyBase64);
CQV_ByteString EncodeValue32(const uint8_t value[32]);
// False unless the text decodes to exactly 32 bytes.
bool DecodeValue32(const CQV_ByteStringView& base64Text, uint8_t value[32]);
// The low byte of each rand() value.
void FillRandomBytes(uint8_t* buffer, size_t count);
// The thread's exit code; (DWORD)-1 when it has not ended within the time-out, 0 when the code
// cannot be read.
DWORD WaitThreadExitCode(HANDLE thread, DWORD timeoutMs);
CQV_ByteString JoinWithAt(const CQV_ByteStringView& first, const CQV_ByteStringView& second);

// Standard base64 of bytes, and its reverse (what does not decode gives an empty result).
CQV_ByteString Base64Encode(const CQV_ByteStringView& bytes);
CQV_ByteString Base64Decode(const CQV_ByteStringView& text);

}  // namespace OstrelPDF
