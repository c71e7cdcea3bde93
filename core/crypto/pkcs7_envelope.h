// Decryption of PKCS#7 (CMS) enveloped data with a certificate's private key, done by the
// platform's message functions or by a certificate vendor's crypto library. The engine does not
// parse the envelope itself; every library is loaded for one call and freed after it.
#pragma once

#include <cstdint>

#include "core/runtime/stream.h"
#include "core/runtime/wide_string.h"
#include "platform/crypto/crypt_message.h"
#include "platform/win32/types.h"
#include "platform/win32/window_types.h"

// out is the caller's buffer of outLength bytes; on success outLength is the content's size.
// out and outLength are left alone on failure.
using EnvelopeStoreDecryptor = bool (*)(const uint8_t* data, uint32_t length, uint8_t* out,
                                        uint32_t& outLength);
using EnvelopeFileDecryptor = bool (*)(IQV_FileRead* certificateFile, const char* password,
                                       const uint8_t* data, uint32_t length, uint8_t* out,
                                       uint32_t& outLength);

struct CryptoHookEntries {
  EnvelopeStoreDecryptor systemStore;     // entry 0
  EnvelopeFileDecryptor certificateFile;  // entry 1
};
// Set at start to the two operations below.
extern CryptoHookEntries CryptoHookTable;

// Folder of the vendor's libraries "jrsysCryptoDll.dll" and "jrsysMSCryptoDll.dll". They are
// tried only when this names an absolute folder that is not a drive or file-system root; empty
// (the default) means the vendor is not tried.
extern CQV_WideString VendorLibraryFolder;
bool IsUsableVendorFolder(const CQV_WideStringView& folder);

// The platform modules and the open store of one decryption.
class PlatformCryptoContext {
 public:
  PlatformCryptoContext() = default;
  ~PlatformCryptoContext();
  PlatformCryptoContext(const PlatformCryptoContext&) = delete;
  PlatformCryptoContext& operator=(const PlatformCryptoContext&) = delete;

  // crypt32, advapi32 and ncrypt from the system folder; false unless all three load.
  bool LoadModules();
  void CloseStore(DWORD flags);

  HMODULE m_hCrypt32 = nullptr;
  HMODULE m_hAdvapi32 = nullptr;
  HMODULE m_hNCrypt = nullptr;
  HCERTSTORE m_hStore = nullptr;
};

bool DecryptEnvelopeWithSystemStore(const uint8_t* data, uint32_t length, uint8_t* out, uint32_t& outLength);
// certificateFile holds a PKCS#12 file; password is text in the ANSI code page (null: none).
bool DecryptEnvelopeWithCertificateFile(IQV_FileRead* certificateFile, const char* password,
                                        const uint8_t* data, uint32_t length, uint8_t* out,
                                        uint32_t& outLength);
bool DecryptWithStore(PlatformCryptoContext& context, const uint8_t* data, uint32_t length, uint8_t* out,
                      uint32_t& outLength);
