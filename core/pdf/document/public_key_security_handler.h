// The public-key security handler "Adobe.PubSec" (read only). Every recipient entry of the
// Encrypt dictionary is a PKCS#7 enveloped-data object holding, for one or more certificates, a
// 20-byte seed and the 4-byte permission value. The envelope is opened with a certificate and
// private key the platform holds; the file key is the SHA-1 (or, for 256-bit keys, SHA-256)
// digest of the seed and all recipient entries (ISO 32000-1, 7.6.4.3; ISO 32000-2 for AES-256).
// There is no password and never owner access.
#pragma once

#include <cstdint>

#include "core/pdf/document/security_handler.h"
#include "core/runtime/array.h"
#include "core/runtime/byte_string.h"
#include "core/runtime/byte_string_map.h"

class RIRE_Dictionary;
struct RIRE_Recipient;

// Seed (20 bytes) and permission value (4 bytes, big-endian) inside a recipient envelope.
constexpr uint32_t kRecipientSeedLength = 20;
constexpr uint32_t kRecipientContentLength = 24;

class RIRE_PubKeySecurityHandler : public RIRE_SecurityHandler {
 public:
  RIRE_PubKeySecurityHandler();
  ~RIRE_PubKeySecurityHandler() override;
  RIRE_PubKeySecurityHandler(const RIRE_PubKeySecurityHandler&) = delete;
  RIRE_PubKeySecurityHandler& operator=(const RIRE_PubKeySecurityHandler&) = delete;

  // The parser's recipient list (in dictionary order) and its preset envelope content; both stay
  // the parser's and must outlive the handler. Either may be null (no recipients, no preset).
  void SetRecipientSource(const CQV_TypedArray<RIRE_Recipient*>* recipients,
                          const CQV_ByteString* presetEnvelopeContent);

  bool Initialize(IPDF_SecurityParser* parser, RIRE_Dictionary* encryptDict) override;
  bool AuthorizeEmbeddedFiles(const CQV_ByteStringView& filterName) override;
  int32_t GetPermissionFlags() override { return m_P; }
  bool IsOwnerAccess() override { return false; }
  bool GetFilterCryptInfo(const CQV_ByteStringView& filterName, int32_t& cipher, const uint8_t*& key,
                          int32_t& keyLength) override;
  bool GetDefaultCryptInfo(int32_t& cipher, const uint8_t*& key, int32_t& keyLength) override;
  bool EncryptsMetadata() override { return m_bEncryptMetadata != 0; }
  RIRE_CryptoHandler* CreateFilterCryptoHandler(const CQV_ByteStringView& filterName) override;
  RIRE_CryptoHandler* CreateCryptoHandler() override;
  RIRE_StandardSecurityHandler* AsStandardHandler() override { return nullptr; }

  bool LoadEncryptDict(RIRE_Dictionary* encryptDict);
  // Opens the first recipient envelope the platform can decrypt (or takes the preset content)
  // and derives the file key of keyLength bytes for the named crypt filter.
  bool DeriveRecipientKey(const CQV_ByteStringView& filterName, int32_t keyLength);

  // Whether the DER length prefix of an envelope fits inside its bytes; an envelope that claims
  // more than it holds is never handed to the platform.
  static bool EnvelopeLengthFits(const uint8_t* data, uint32_t length);

  int32_t GetVersion() const { return m_V; }
  const uint8_t* GetKeyBuffer() const { return m_Key; }

  // Fields in the order of the record.
  int32_t m_bOwner;  // always 0
  int32_t m_P;       // -1 until a seed was decrypted
  int32_t m_V;
  int32_t m_Cipher;
  int32_t m_KeyLength;  // bytes
  uint8_t m_Key[32];
  // "EncryptMetadata" of the filter the key was derived for; 0 until then.
  int32_t m_bEncryptMetadata;
  IPDF_SecurityParser* m_pParser;   // not owned
  RIRE_Dictionary* m_pEncryptDict;  // not owned
  // Crypt filter name to an owned RIRE_CryptFilterInfo (the default filter is not in it).
  CQV_ByteStringMap m_CryptFilters;

 private:
  void ClearFilters();
  // Fills content[24] from the preset content or the first envelope that decrypts.
  bool OpenRecipientContent(uint8_t* content) const;

  const CQV_TypedArray<RIRE_Recipient*>* m_pRecipients;  // not owned
  const CQV_ByteString* m_pPresetContent;                // not owned
};
