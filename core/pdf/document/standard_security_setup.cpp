// The writer's side of the password handler: from an Encrypt dictionary that names the filter,
// V, R, P, Length and the crypt filters, compute the file key and the password entries O and U
// (ISO 32000-1 algorithms 3 to 5) or, at revisions 5 and 6, U, UE, O, OE and Perms (ISO 32000-2
// algorithms 8 to 10). Every salt and key comes from the system's cryptographic random source;
// when that source fails nothing is written, since a guessable key would be worse than none.
#include "core/pdf/document/standard_security_handler.h"

#include "core/crypto/aes.h"
#include "core/crypto/md5.h"
#include "core/crypto/rc4.h"
#include "core/crypto/sha.h"
#include "core/pdf/document/crypto_handler.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/runtime/memory_manager.h"
#include "core/runtime/random.h"

namespace {

void PadToThirtyTwo(const CQV_ByteStringView& password, uint8_t* padded) {
  int32_t length = password.GetLength();
  if (length < 0) length = 0;
  if (length > 32) length = 32;
  if (length > 0) CoreMemCopy(padded, password.GetPtr(), static_cast<size_t>(length));
  CoreMemCopy(padded + length, kStandardPasswordPadding, static_cast<size_t>(32 - length));
}

// RC4 with the key, then (from revision 3 on) nineteen more passes with every key byte XOR i.
void RC4Passes(uint8_t* data, int32_t length, const uint8_t* key, int32_t keyLength, bool nineteenMore) {
  RC4_CryptOnce(data, length, key, static_cast<uint32_t>(keyLength));
  if (!nineteenMore) return;
  uint8_t roundKey[32];
  for (int32_t i = 1; i <= 19; ++i) {
    for (int32_t k = 0; k < keyLength; ++k) roundKey[k] = static_cast<uint8_t>(key[k] ^ i);
    RC4_CryptOnce(data, length, roundKey, static_cast<uint32_t>(keyLength));
  }
  CoreMemSet(roundKey, 0, sizeof(roundKey));
}

bool RandomBytes(uint8_t* buffer, uint32_t wordCount) {
  return RandomFillSystem(buffer, wordCount) != 0;
}

void EncryptWithZeroIV(const uint8_t* key, uint8_t* data, int32_t length) {
  static const uint8_t kZeroIV[16] = {};
  AESContext aes;
  AES_SetKey(&aes, 16, key, 32);
  AES_SetIV(&aes, kZeroIV);
  AES_EncryptCBC(&aes, data, data, length);
  CoreMemSet(&aes, 0, sizeof(aes));
}

}  // namespace

bool RIRE_StandardSecurityHandler::LoadEncryptDictForCreate(RIRE_Dictionary* encryptDict,
                                                            bool embeddedFilesOnly, int32_t& cipher,
                                                            int32_t& keyLength) {
  m_pEncryptDict = encryptDict;
  m_bOwner = 0;
  if (!encryptDict) return false;
  m_V = encryptDict->GetInteger("V");
  m_R = encryptDict->GetInteger("R");
  m_P = encryptDict->GetInteger("P", -1);

  if (embeddedFilesOnly) {
    if (m_V < 4) return false;
    const CQV_ByteString name = encryptDict->GetString("EFF");
    int32_t filterCipher = kCipherNone;
    int32_t filterLength = 0;
    if (!LoadCryptFilter(encryptDict, name.AsView(), filterCipher, filterLength)) return false;
    RIRE_CryptFilterInfo* info = new RIRE_CryptFilterInfo();
    if (!info) return false;
    info->m_Cipher = filterCipher;
    info->m_KeyLength = filterLength;
    if (!StoreCryptFilter(m_CryptFilters, name.AsView(), info)) return false;
    cipher = filterCipher;
    keyLength = filterLength;
    return true;
  }

  CQV_ByteString name;
  if (m_V >= 4) {
    name = encryptDict->GetString("StrF");
    if (encryptDict->GetString("StmF") != name) return false;
  }
  int32_t filterCipher = kCipherNone;
  int32_t filterLength = 0;
  if (!LoadCryptFilter(encryptDict, name.AsView(), filterCipher, filterLength)) return false;
  m_Cipher = filterCipher;
  m_KeyLength = filterLength;
  cipher = filterCipher;
  keyLength = filterLength;
  return true;
}

void RIRE_StandardSecurityHandler::PrepareEncryption(RIRE_Dictionary* encryptDict, RIRE_Array* idArray,
                                                     const CQV_ByteStringView& userPassword,
                                                     const CQV_ByteStringView& ownerPassword, bool withOwner,
                                                     bool embeddedFilesOnly) {
  int32_t cipher = kCipherNone;
  int32_t n = 0;
  if (!LoadEncryptDictForCreate(encryptDict, embeddedFilesOnly, cipher, n)) return;
  const CQV_ByteStringView owner = ownerPassword.IsEmpty() ? userPassword : ownerPassword;

  if (m_R < 5) {
    if (withOwner) {
      uint8_t ownerKey[32];
      OwnerKey(owner, n, ownerKey);
      uint8_t entry[32];
      PadToThirtyTwo(userPassword, entry);
      RC4Passes(entry, 32, ownerKey, n, m_R >= 3);
      encryptDict->SetString("O", CQV_ByteStringView(entry, 32));
      CoreMemSet(ownerKey, 0, sizeof(ownerKey));
    }
    ComputeFileKey(encryptDict, userPassword, m_EncryptKey, n, false, idArray);
    uint8_t user[32];
    if (m_R < 3) {
      CoreMemCopy(user, kStandardPasswordPadding, 32);
      RC4_CryptOnce(user, 32, m_EncryptKey, static_cast<uint32_t>(n));
    } else {
      MD5Context md5;
      MD5_Start(&md5);
      MD5_Update(&md5, kStandardPasswordPadding, 32);
      if (idArray) {
        const CQV_ByteString first = idArray->GetString(0);
        if (first.GetLength() > 0) MD5_Update(&md5, first.GetPtr(), static_cast<uint32_t>(first.GetLength()));
      }
      MD5_Finish(&md5, user);
      RC4Passes(user, 16, m_EncryptKey, n, true);
      MD5_Digest(user, 16, user + 16);
    }
    encryptDict->SetString("U", CQV_ByteStringView(user, 32));
    return;
  }

  if (!withOwner) {
    // The dictionary already holds O, OE and Perms and the file identifier takes no part in the
    // keys: the user password recovers the file key from UE, and every entry stays as it is, so
    // both passwords keep opening the document with the permissions of P.
    uint8_t key[32];
    if (CheckPasswordAES256(userPassword, false, key)) CoreMemCopy(m_EncryptKey, key, 32);
    CoreMemSet(key, 0, sizeof(key));
    return;
  }

  uint8_t fileKey[32];
  if (!RandomBytes(fileKey, 8)) return;
  CoreMemCopy(m_EncryptKey, fileKey, 32);
  SetPasswordAES256(encryptDict, userPassword, false, fileKey);
  SetPasswordAES256(encryptDict, owner, true, fileKey);
  SetPermsAES256(encryptDict, m_P, encryptDict->GetBoolean("EncryptMetadata", 1) != 0, fileKey);
  CoreMemSet(fileKey, 0, sizeof(fileKey));
}

void RIRE_StandardSecurityHandler::PrepareEncryption(RIRE_Dictionary* encryptDict, RIRE_Array* idArray,
                                                     const CQV_ByteStringView& userPassword,
                                                     bool embeddedFilesOnly) {
  PrepareEncryption(encryptDict, idArray, userPassword, CQV_ByteStringView(), false, embeddedFilesOnly);
}

void RIRE_StandardSecurityHandler::SetPasswordAES256(RIRE_Dictionary* encryptDict,
                                                     const CQV_ByteStringView& password, bool asOwner,
                                                     const uint8_t* fileKey) {
  if (!encryptDict || !fileKey) return;
  uint8_t salts[16];
  if (!RandomBytes(salts, 4)) return;
  const CQV_ByteString user = asOwner ? encryptDict->GetString("U") : CQV_ByteString();
  // The owner entries are bound to a complete U; a shorter one cannot be hashed.
  if (asOwner && user.GetLength() < 48) return;
  const uint8_t* userKey = asOwner ? user.GetPtr() : nullptr;

  uint8_t entry[48];
  if (!RIRE_StandardSecurityHandler::PasswordHashAES256(m_R, password, salts, userKey, entry)) return;
  CoreMemCopy(entry + 32, salts, 16);
  uint8_t intermediate[32];
  if (!RIRE_StandardSecurityHandler::PasswordHashAES256(m_R, password, salts + 8, userKey, intermediate))
    return;
  uint8_t wrapped[32];
  CoreMemCopy(wrapped, fileKey, 32);
  EncryptWithZeroIV(intermediate, wrapped, 32);
  CoreMemSet(intermediate, 0, sizeof(intermediate));

  encryptDict->SetString(asOwner ? "O" : "U", CQV_ByteStringView(entry, 48));
  encryptDict->SetString(asOwner ? "OE" : "UE", CQV_ByteStringView(wrapped, 32));
}

void RIRE_StandardSecurityHandler::SetPermsAES256(RIRE_Dictionary* encryptDict, int32_t P,
                                                  bool encryptMetadata, const uint8_t* fileKey) {
  if (!encryptDict || !fileKey) return;
  uint8_t block[16];
  if (!RandomBytes(block + 12, 1)) return;
  const uint32_t permissions = static_cast<uint32_t>(P);
  for (int32_t i = 0; i < 4; ++i) block[i] = static_cast<uint8_t>(permissions >> (8 * i));
  for (int32_t i = 4; i < 8; ++i) block[i] = 0xFF;
  block[8] = encryptMetadata ? 'T' : 'F';
  block[9] = 'a';
  block[10] = 'd';
  block[11] = 'b';
  EncryptWithZeroIV(fileKey, block, 16);
  encryptDict->SetString("Perms", CQV_ByteStringView(block, 16));
}
