// The password security handler "Standard", revisions 2 to 6: RC4 of 40 to 128 bits, AES-128
// ("AESV2") and AES-256 ("AESV3"), crypt filters and the embedded-file filter. It reads the
// Encrypt dictionary, authenticates the owner or user password (ISO 32000-1 algorithms 2 to 7;
// ISO 32000-2 algorithms 2.A and 2.B, with a single SHA-256 at revision 5) and keeps the file
// key. The writer's set-up of the password entries builds on the same handler.
#pragma once

#include <cstdint>

#include "core/pdf/document/security_handler.h"
#include "core/runtime/byte_string.h"
#include "core/runtime/byte_string_map.h"

class RIRE_Array;
class RIRE_Dictionary;

// The 32-byte password padding of ISO 32000-1, algorithm 2, step a.
extern const uint8_t kStandardPasswordPadding[32];

class RIRE_StandardSecurityHandler : public RIRE_SecurityHandler {
 public:
  RIRE_StandardSecurityHandler();
  ~RIRE_StandardSecurityHandler() override;
  RIRE_StandardSecurityHandler(const RIRE_StandardSecurityHandler&) = delete;
  RIRE_StandardSecurityHandler& operator=(const RIRE_StandardSecurityHandler&) = delete;

  bool Initialize(IPDF_SecurityParser* parser, RIRE_Dictionary* encryptDict) override;
  bool AuthorizeEmbeddedFiles(const CQV_ByteStringView& filterName) override;
  int32_t GetPermissionFlags() override { return m_P; }
  bool IsOwnerAccess() override { return m_bOwner != 0; }
  bool GetFilterCryptInfo(const CQV_ByteStringView& filterName, int32_t& cipher, const uint8_t*& key,
                          int32_t& keyLength) override;
  bool GetDefaultCryptInfo(int32_t& cipher, const uint8_t*& key, int32_t& keyLength) override;
  bool EncryptsMetadata() override;
  RIRE_CryptoHandler* CreateFilterCryptoHandler(const CQV_ByteStringView& filterName) override;
  RIRE_CryptoHandler* CreateCryptoHandler() override;
  RIRE_StandardSecurityHandler* AsStandardHandler() override { return this; }

  // Reads the cipher and key length (bytes) of one crypt filter; an empty name below V 4. Uses
  // no state of the handler, so the public-key handler reads its filters with it too.
  static bool LoadCryptFilter(RIRE_Dictionary* encryptDict, const CQV_ByteStringView& filterName,
                              int32_t& cipher, int32_t& keyLength);
  // Reads the default filter (StmF, which must be StrF, from V 4) into cipher and keyLength and
  // files every other filter of CF in filters. Shared with the public-key handler as above.
  static bool LoadCryptFilters(RIRE_Dictionary* encryptDict, int32_t version, int32_t& cipher,
                               int32_t& keyLength, CQV_ByteStringMap& filters);
  bool LoadEncryptDict(RIRE_Dictionary* encryptDict);
  // Revisions 2 to 4 (algorithm 2): keyLength bytes into key (at most 32; past 16 they are 0).
  void ComputeFileKey(RIRE_Dictionary* encryptDict, const CQV_ByteStringView& password, uint8_t* key,
                      int32_t keyLength, bool skipMetadataTerm, RIRE_Array* idArray);
  bool CheckUserPassword(const CQV_ByteStringView& password, bool skipMetadataTerm, uint8_t* key,
                         int32_t keyLength);
  // The user password an owner password unlocks (algorithm 7), without the trailing padding.
  CQV_ByteString RecoverUserPassword(const CQV_ByteStringView& ownerPassword, int32_t keyLength);
  bool CheckOwnerPassword(const CQV_ByteStringView& password, uint8_t* key, int32_t keyLength);
  // key may be null when only the answer is wanted.
  bool CheckPassword(const CQV_ByteStringView& password, bool asOwner, uint8_t* key, int32_t keyLength);
  bool CheckPasswordAES256(const CQV_ByteStringView& password, bool asOwner, uint8_t* key);
  // Algorithm 2.B of ISO 32000-2 into result[32]; userKey is 48 bytes or null. False only when
  // memory for the round input cannot be had.
  // The password hash of revisions 5 and 6 over (password, salt, userKey or null): the iterated
  // hash at revision 6, one SHA-256 below it.
  static bool PasswordHashAES256(int32_t revision, const CQV_ByteStringView& password, const uint8_t* salt,
                                 const uint8_t* userKey, uint8_t* result);
  static bool IteratedPasswordHash(const CQV_ByteStringView& password, const uint8_t* salt,
                                   const uint8_t* userKey, uint8_t* result);
  bool AuthenticatePassword(const CQV_ByteStringView& password, int32_t keyLength);
  bool AuthenticateDocument(int32_t keyLength);

  // The writer's encryption set-up: computes the file key and writes O, U (and at revisions 5 and
  // 6 OE, UE and Perms) into an Encrypt dictionary that already names the filter, V, R, P,
  // Length and the crypt filters. Defined with that set-up.
  void PrepareEncryption(RIRE_Dictionary* encryptDict, RIRE_Array* idArray,
                         const CQV_ByteStringView& userPassword, const CQV_ByteStringView& ownerPassword,
                         bool withOwner, bool embeddedFilesOnly);
  void PrepareEncryption(RIRE_Dictionary* encryptDict, RIRE_Array* idArray,
                         const CQV_ByteStringView& userPassword, bool embeddedFilesOnly);
  bool LoadEncryptDictForCreate(RIRE_Dictionary* encryptDict, bool embeddedFilesOnly, int32_t& cipher,
                                int32_t& keyLength);
  void SetPasswordAES256(RIRE_Dictionary* encryptDict, const CQV_ByteStringView& password, bool asOwner,
                         const uint8_t* fileKey);
  void SetPermsAES256(RIRE_Dictionary* encryptDict, int32_t P, bool encryptMetadata, const uint8_t* fileKey);

  int32_t GetVersion() const { return m_V; }
  int32_t GetRevision() const { return m_R; }
  RIRE_Dictionary* GetEncryptDict() const { return m_pEncryptDict; }
  const uint8_t* GetKeyBuffer() const { return m_EncryptKey; }

  // Fields in the order of the record; the encryption set-up of the writer fills them too.
  int32_t m_V;
  int32_t m_R;
  IPDF_SecurityParser* m_pParser;   // not owned
  RIRE_Dictionary* m_pEncryptDict;  // not owned
  int32_t m_bOwner;
  int32_t m_P;
  int32_t m_Cipher;
  uint8_t m_EncryptKey[32];
  int32_t m_KeyLength;
  // Crypt filter name to an owned RIRE_CryptFilterInfo (the default filter is not in it).
  CQV_ByteStringMap m_CryptFilters;

 private:
  // Digest the owner password into the RC4 key of "O" (algorithm 3, steps a to d).
  void OwnerKey(const CQV_ByteStringView& ownerPassword, int32_t keyLength, uint8_t* key);
  void ClearFilters();
};
