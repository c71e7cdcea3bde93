#include "core/pdf/document/standard_security_handler.h"

#include "core/crypto/aes.h"
#include "core/crypto/md5.h"
#include "core/crypto/password_preparation.h"
#include "core/crypto/rc4.h"
#include "core/crypto/sha.h"
#include "core/pdf/document/crypto_handler.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/runtime/memory_manager.h"

const uint8_t kStandardPasswordPadding[32] = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

namespace {

// The password cut or padded to 32 bytes.
void PadPassword(const CQV_ByteStringView& password, uint8_t* padded) {
  int32_t length = password.GetLength();
  if (length < 0) length = 0;
  if (length > 32) length = 32;
  if (length > 0) CoreMemCopy(padded, password.GetPtr(), static_cast<size_t>(length));
  CoreMemCopy(padded + length, kStandardPasswordPadding, static_cast<size_t>(32 - length));
}

void MD5Update(MD5Context* context, const CQV_ByteStringView& bytes) {
  if (bytes.GetLength() > 0) MD5_Update(context, bytes.GetPtr(), static_cast<uint32_t>(bytes.GetLength()));
}

// RC4 of data with key, then nineteen more times with every key byte XOR i (i = 1 to 19); or the
// reverse order when descending, for undoing the encryption.
void RC4Rounds(uint8_t* data, int32_t length, const uint8_t* key, int32_t keyLength, bool descending) {
  uint8_t roundKey[32];
  for (int32_t step = 0; step < 20; ++step) {
    const uint8_t i = static_cast<uint8_t>(descending ? 19 - step : step);
    for (int32_t k = 0; k < keyLength; ++k) roundKey[k] = static_cast<uint8_t>(key[k] ^ i);
    RC4_CryptOnce(data, length, roundKey, static_cast<uint32_t>(keyLength));
  }
  CoreMemSet(roundKey, 0, sizeof(roundKey));
}

}  // namespace

bool RIRE_StandardSecurityHandler::PasswordHashAES256(int32_t revision, const CQV_ByteStringView& password,
                                                      const uint8_t* salt, const uint8_t* userKey,
                                                      uint8_t* result) {
  if (revision >= 6) return IteratedPasswordHash(password, salt, userKey, result);
  SHA256Context sha;
  SHA256_Start(&sha);
  if (password.GetLength() > 0)
    SHA256_Update(&sha, password.GetPtr(), static_cast<uint32_t>(password.GetLength()));
  SHA256_Update(&sha, salt, 8);
  if (userKey) SHA256_Update(&sha, userKey, 48);
  SHA256_Finish(&sha, result);
  return true;
}

RIRE_StandardSecurityHandler::RIRE_StandardSecurityHandler()
    : m_V(0),
      m_R(0),
      m_pParser(nullptr),
      m_pEncryptDict(nullptr),
      m_bOwner(0),
      m_P(0),
      m_Cipher(kCipherNone),
      m_EncryptKey{},
      m_KeyLength(0) {
  m_CryptFilters.SetBucketCount(10, false);
}

RIRE_StandardSecurityHandler::~RIRE_StandardSecurityHandler() {
  ClearFilters();
  CoreMemSet(m_EncryptKey, 0, sizeof(m_EncryptKey));
}

void RIRE_StandardSecurityHandler::ClearFilters() {
  ClearCryptFilters(m_CryptFilters);
}

bool RIRE_StandardSecurityHandler::Initialize(IPDF_SecurityParser* parser, RIRE_Dictionary* encryptDict) {
  m_pParser = parser;
  if (!LoadEncryptDict(encryptDict)) return false;
  if (m_Cipher == kCipherNone) return true;
  return AuthenticateDocument(m_KeyLength);
}

bool RIRE_StandardSecurityHandler::LoadCryptFilter(RIRE_Dictionary* encryptDict,
                                                   const CQV_ByteStringView& filterName, int32_t& cipher,
                                                   int32_t& keyLength) {
  cipher = kCipherRC4;
  keyLength = 0;
  if (!encryptDict) return false;
  const int32_t version = encryptDict->GetInteger("V");
  int64_t length = 0;
  if (version < 4) {
    if (version == 2 || version == 3)
      length = encryptDict->GetInteger("Length", 40) / 8;
    else if (version == 0 || version == 1)
      length = 5;
  } else {
    RIRE_Dictionary* filters = encryptDict->GetDict("CF");
    if (!filters) return false;
    if (CQV_ByteString(filterName) == "Identity") {
      cipher = kCipherNone;
    } else {
      RIRE_Dictionary* filter = filters->GetDict(filterName);
      if (!filter) return false;
      int64_t bits = 0;
      if (version == 4) {
        bits = filter->GetInteger("Length", 0);
        if (bits == 0) bits = encryptDict->GetInteger("Length", 128);
      } else {
        bits = encryptDict->GetInteger("Length", 256);
      }
      // Some writers give the length in bytes.
      if (bits < 40) bits *= 8;
      length = bits / 8;
      const CQV_ByteString method = filter->GetString("CFM");
      if (method == "AESV2" || method == "AESV3") cipher = kCipherAES;
    }
  }
  if (length < 0 || length > kMaxFileKeyLength) return false;
  keyLength = static_cast<int32_t>(length);
  return true;
}

bool RIRE_StandardSecurityHandler::LoadEncryptDict(RIRE_Dictionary* encryptDict) {
  m_pEncryptDict = encryptDict;
  m_bOwner = 0;
  if (!encryptDict) return false;
  m_V = encryptDict->GetInteger("V");
  m_R = encryptDict->GetInteger("R");
  m_P = encryptDict->GetInteger("P", -1);
  return LoadCryptFilters(encryptDict, m_V, m_Cipher, m_KeyLength, m_CryptFilters);
}

bool RIRE_StandardSecurityHandler::LoadCryptFilters(RIRE_Dictionary* encryptDict, int32_t version,
                                                    int32_t& cipher, int32_t& keyLength,
                                                    CQV_ByteStringMap& filters) {
  if (version < 4) return LoadCryptFilter(encryptDict, CQV_ByteStringView(), cipher, keyLength);

  const CQV_ByteString streamFilter = encryptDict->GetString("StmF");
  const CQV_ByteString stringFilter = encryptDict->GetString("StrF");
  if (streamFilter != stringFilter) return false;
  if (!LoadCryptFilter(encryptDict, stringFilter, cipher, keyLength)) return false;

  RIRE_Dictionary* entries = encryptDict->GetDict("CF");
  if (!entries) return true;
  void* position = entries->GetFirstPosition();
  while (position) {
    CQV_ByteString name;
    entries->GetNextEntry(position, name);
    if (name == stringFilter) continue;
    int32_t filterCipher = kCipherNone;
    int32_t filterKeyLength = 0;
    if (!LoadCryptFilter(encryptDict, name, filterCipher, filterKeyLength)) continue;
    RIRE_CryptFilterInfo* info = new RIRE_CryptFilterInfo();
    if (!info) return false;
    info->m_Cipher = filterCipher;
    info->m_KeyLength = filterKeyLength;
    // A second Initialize replaces what the first one read.
    if (!StoreCryptFilter(filters, name, info)) return false;
  }
  return true;
}

void RIRE_StandardSecurityHandler::ComputeFileKey(RIRE_Dictionary* encryptDict,
                                                  const CQV_ByteStringView& password, uint8_t* key,
                                                  int32_t keyLength, bool skipMetadataTerm,
                                                  RIRE_Array* idArray) {
  if (keyLength < 0) keyLength = 0;
  if (keyLength > kMaxFileKeyLength) keyLength = kMaxFileKeyLength;
  const int32_t n = keyLength < 16 ? keyLength : 16;
  uint8_t padded[32];
  PadPassword(password, padded);

  MD5Context md5;
  MD5_Start(&md5);
  MD5_Update(&md5, padded, 32);
  const CQV_ByteString owner = encryptDict ? encryptDict->GetString("O") : CQV_ByteString();
  MD5Update(&md5, owner.AsView());
  const uint32_t p = static_cast<uint32_t>(m_P);
  const uint8_t permissions[4] = {static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 8),
                                  static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 24)};
  MD5_Update(&md5, permissions, 4);
  if (idArray) {
    const CQV_ByteString first = idArray->GetString(0);
    MD5Update(&md5, first.AsView());
  }
  if (m_R >= 3 && !skipMetadataTerm && encryptDict && encryptDict->GetInteger("EncryptMetadata", 1) == 0) {
    static const uint8_t kNoMetadata[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    MD5_Update(&md5, kNoMetadata, 4);
  }
  uint8_t digest[16];
  MD5_Finish(&md5, digest);
  if (m_R >= 3) {
    for (int32_t i = 0; i < 50; ++i) MD5_Digest(digest, static_cast<uint32_t>(n), digest);
  }
  CoreMemSet(key, 0, static_cast<size_t>(keyLength));
  CoreMemCopy(key, digest, static_cast<size_t>(n));
  CoreMemSet(digest, 0, sizeof(digest));
  CoreMemSet(padded, 0, sizeof(padded));
}

bool RIRE_StandardSecurityHandler::CheckUserPassword(const CQV_ByteStringView& password,
                                                     bool skipMetadataTerm, uint8_t* key, int32_t keyLength) {
  RIRE_Array* idArray = m_pParser ? m_pParser->GetIdentifierArray() : nullptr;
  ComputeFileKey(m_pEncryptDict, password, key, keyLength, skipMetadataTerm, idArray);
  const CQV_ByteString user = m_pEncryptDict ? m_pEncryptDict->GetString("U") : CQV_ByteString();
  if (user.GetLength() < 16) return false;

  uint8_t check[32];
  if (m_R == 2) {
    CoreMemCopy(check, kStandardPasswordPadding, 32);
    RC4_CryptOnce(check, 32, key, static_cast<uint32_t>(keyLength));
  } else {
    MD5Context md5;
    MD5_Start(&md5);
    MD5_Update(&md5, kStandardPasswordPadding, 32);
    if (idArray) {
      const CQV_ByteString first = idArray->GetString(0);
      MD5Update(&md5, first.AsView());
    }
    MD5_Finish(&md5, check);
    RC4Rounds(check, 16, key, keyLength, false);
  }
  // Only the first 16 bytes carry the check; writers fill the rest of U as they like.
  return CoreMemCompare(check, user.GetPtr(), 16) == 0;
}

void RIRE_StandardSecurityHandler::OwnerKey(const CQV_ByteStringView& ownerPassword, int32_t keyLength,
                                            uint8_t* key) {
  uint8_t padded[32];
  PadPassword(ownerPassword, padded);
  uint8_t digest[16];
  MD5_Digest(padded, 32, digest);
  if (m_R >= 3) {
    for (int32_t i = 0; i < 50; ++i) MD5_Digest(digest, 16, digest);
  }
  CoreMemSet(key, 0, 32);
  CoreMemCopy(key, digest, static_cast<size_t>(keyLength < 16 ? keyLength : 16));
  CoreMemSet(digest, 0, sizeof(digest));
  CoreMemSet(padded, 0, sizeof(padded));
}

CQV_ByteString RIRE_StandardSecurityHandler::RecoverUserPassword(const CQV_ByteStringView& ownerPassword,
                                                                 int32_t keyLength) {
  if (keyLength < 0) keyLength = 0;
  if (keyLength > kMaxFileKeyLength) keyLength = kMaxFileKeyLength;
  uint8_t key[32];
  OwnerKey(ownerPassword, keyLength, key);

  uint8_t buffer[32] = {};
  const CQV_ByteString owner = m_pEncryptDict ? m_pEncryptDict->GetString("O") : CQV_ByteString();
  const int32_t length = owner.GetLength() < 32 ? owner.GetLength() : 32;
  CoreMemCopy(buffer, owner.GetPtr(), static_cast<size_t>(length));
  if (m_R == 2)
    RC4_CryptOnce(buffer, length, key, static_cast<uint32_t>(keyLength));
  else
    RC4Rounds(buffer, length, key, keyLength, true);
  CoreMemSet(key, 0, sizeof(key));

  int32_t end = 32;
  while (end > 0 && buffer[end - 1] == kStandardPasswordPadding[end - 1]) --end;
  CQV_ByteString result(buffer, end);
  CoreMemSet(buffer, 0, sizeof(buffer));
  return result;
}

bool RIRE_StandardSecurityHandler::CheckOwnerPassword(const CQV_ByteStringView& password, uint8_t* key,
                                                      int32_t keyLength) {
  const CQV_ByteString candidate = RecoverUserPassword(password, keyLength);
  if (CheckUserPassword(candidate.AsView(), false, key, keyLength)) return true;
  return CheckUserPassword(candidate.AsView(), true, key, keyLength);
}

bool RIRE_StandardSecurityHandler::CheckPassword(const CQV_ByteStringView& password, bool asOwner,
                                                 uint8_t* key, int32_t keyLength) {
  if (m_R >= 5) return CheckPasswordAES256(password, asOwner, key);
  uint8_t local[32];
  if (!key) key = local;
  bool ok = false;
  if (asOwner)
    ok = CheckOwnerPassword(password, key, keyLength);
  else
    ok = CheckUserPassword(password, false, key, keyLength) ||
         CheckUserPassword(password, true, key, keyLength);
  CoreMemSet(local, 0, sizeof(local));
  return ok;
}

bool RIRE_StandardSecurityHandler::CheckPasswordAES256(const CQV_ByteStringView& password, bool asOwner,
                                                       uint8_t* key) {
  if (!m_pEncryptDict) return false;
  const CQV_ByteString owner = m_pEncryptDict->GetString("O");
  const CQV_ByteString user = m_pEncryptDict->GetString("U");
  if (owner.GetLength() < 48 || user.GetLength() < 48) return false;
  const uint8_t* ref = asOwner ? owner.GetPtr() : user.GetPtr();
  const uint8_t* extra = asOwner ? user.GetPtr() : nullptr;

  uint8_t hash[32];
  if (!PasswordHashAES256(m_R, password, ref + 32, extra, hash)) return false;
  if (CoreMemCompare(hash, ref, 32) != 0) return false;
  if (!key) return true;

  uint8_t intermediate[32];
  if (!PasswordHashAES256(m_R, password, ref + 40, extra, intermediate)) return false;
  const CQV_ByteString wrapped = m_pEncryptDict->GetString(asOwner ? "OE" : "UE");
  if (wrapped.GetLength() < 32) {
    CoreMemSet(intermediate, 0, sizeof(intermediate));
    return false;
  }
  AESContext aes;
  static const uint8_t kZeroIV[16] = {};
  AES_SetKey(&aes, 16, intermediate, 32);
  AES_SetIV(&aes, kZeroIV);
  AES_DecryptCBC(&aes, key, wrapped.GetPtr(), 32);
  CoreMemSet(intermediate, 0, sizeof(intermediate));

  const CQV_ByteString perms = m_pEncryptDict->GetString("Perms");
  if (perms.IsEmpty()) {
    CoreMemSet(&aes, 0, sizeof(aes));
    return false;
  }
  uint8_t block[16] = {};
  CoreMemCopy(block, perms.GetPtr(), static_cast<size_t>(perms.GetLength() < 16 ? perms.GetLength() : 16));
  AES_SetKey(&aes, 16, key, 32);
  AES_SetIV(&aes, kZeroIV);
  AES_DecryptCBC(&aes, block, block, 16);
  CoreMemSet(&aes, 0, sizeof(aes));
  if (block[9] != 'a' || block[10] != 'd' || block[11] != 'b') return false;
  const uint32_t permissions = static_cast<uint32_t>(block[0]) | (static_cast<uint32_t>(block[1]) << 8) |
                               (static_cast<uint32_t>(block[2]) << 16) |
                               (static_cast<uint32_t>(block[3]) << 24);
  if (static_cast<int32_t>(permissions) != m_P) return false;
  if (m_pParser) m_pParser->RaiseFileVersion(17);
  return true;
}

bool RIRE_StandardSecurityHandler::IteratedPasswordHash(const CQV_ByteStringView& password,
                                                        const uint8_t* salt, const uint8_t* userKey,
                                                        uint8_t* result) {
  const uint32_t passwordLength = password.GetLength() > 0 ? static_cast<uint32_t>(password.GetLength()) : 0;
  const uint32_t userKeyLength = userKey ? 48 : 0;
  // K1 is 64 copies of (password, K, userKey) with K up to 64 bytes; AES takes a 32-bit length.
  const uint64_t capacity = 64ull * (static_cast<uint64_t>(passwordLength) + 64 + userKeyLength);
  if (capacity > 0x7FFFFFF0ull) return false;
  uint8_t* rounds = static_cast<uint8_t*>(CoreMemAlloc(capacity, kCoreMemQuietFailure));
  if (!rounds) return false;

  uint8_t k[64];
  uint32_t kLength = 32;
  SHA256Context sha;
  SHA256_Start(&sha);
  if (passwordLength) SHA256_Update(&sha, password.GetPtr(), passwordLength);
  SHA256_Update(&sha, salt, 8);
  if (userKey) SHA256_Update(&sha, userKey, 48);
  SHA256_Finish(&sha, k);

  AESContext aes;
  uint32_t round = 0;
  uint32_t lastByte = 0;
  while (round < 64 || round < lastByte + 32) {
    const uint32_t sequence = passwordLength + kLength + userKeyLength;
    uint8_t* out = rounds;
    for (int32_t i = 0; i < 64; ++i) {
      if (passwordLength) CoreMemCopy(out, password.GetPtr(), passwordLength);
      CoreMemCopy(out + passwordLength, k, kLength);
      if (userKey) CoreMemCopy(out + passwordLength + kLength, userKey, 48);
      out += sequence;
    }
    const uint32_t total = 64 * sequence;
    AES_SetKey(&aes, 16, k, 16);
    AES_SetIV(&aes, k + 16);
    AES_EncryptCBC(&aes, rounds, rounds, static_cast<int32_t>(total));
    // The first 16 bytes as one big-endian number modulo 3; since 256 leaves 1 modulo 3, that is
    // the sum of the bytes modulo 3.
    uint32_t sum = 0;
    for (int32_t i = 0; i < 16; ++i) sum += rounds[i];
    switch (sum % 3) {
      case 0:
        SHA256_Digest(rounds, total, k);
        kLength = 32;
        break;
      case 1:
        SHA384_Digest(rounds, total, k);
        kLength = 48;
        break;
      default:
        SHA512_Digest(rounds, total, k);
        kLength = 64;
        break;
    }
    lastByte = rounds[total - 1];
    ++round;
  }
  CoreMemCopy(result, k, 32);
  CoreMemSet(k, 0, sizeof(k));
  CoreMemSet(&aes, 0, sizeof(aes));
  CoreMemSet(rounds, 0, capacity);
  CoreMemFree(rounds);
  return true;
}

bool RIRE_StandardSecurityHandler::AuthenticatePassword(const CQV_ByteStringView& password,
                                                        int32_t keyLength) {
  if (CheckPassword(password, true, m_EncryptKey, keyLength)) {
    // An empty password opens as owner only when the user password is empty as well.
    if (password.IsEmpty() && !CheckPassword(password, false, m_EncryptKey, keyLength)) return false;
    m_bOwner = 1;
    return true;
  }
  return CheckPassword(password, false, m_EncryptKey, keyLength);
}

bool RIRE_StandardSecurityHandler::AuthenticateDocument(int32_t keyLength) {
  CQV_ByteString password;
  if (m_pParser) {
    password = m_pParser->GetPassword();
    if (password.IsEmpty()) {
      const CQV_WideString wide = m_pParser->GetWidePassword();
      if (!wide.IsEmpty() && !PreparePasswordLimited(wide.c_str(), wide.GetLength(), password)) return false;
    }
  }
  if (AuthenticatePassword(password.AsView(), keyLength)) return true;

  // Passwords typed with spaces where the file was protected with no-break spaces.
  bool replaced = false;
  const int32_t length = password.GetLength();
  for (int32_t i = 0; i < length; ++i) {
    if (password[i] == 0x20) {
      password.SetAt(i, static_cast<char>(0xA0));
      replaced = true;
    }
  }
  return replaced && AuthenticatePassword(password.AsView(), keyLength);
}

bool RIRE_StandardSecurityHandler::AuthorizeEmbeddedFiles(const CQV_ByteStringView& filterName) {
  if (m_V < 4) return true;
  CQV_ByteString name(filterName);
  if (name.IsEmpty()) {
    if (!m_pEncryptDict) return false;
    RIRE_Dictionary* filters = m_pEncryptDict->GetDict("CF");
    if (!filters) return false;
    name = m_pEncryptDict->GetString("EFF");
    if (name.IsEmpty()) return true;
    RIRE_Dictionary* filter = filters->GetDict(name.AsView());
    const CQV_ByteString event = filter ? filter->GetString("AuthEvent") : CQV_ByteString();
    // Authorised later, on a call with the filter's name.
    if (event != "DocOpen") return true;
  }
  return AuthorizeCryptFilter(m_CryptFilters, m_pEncryptDict, name,
                              [&](int32_t keyLength) { return AuthenticateDocument(keyLength); });
}

bool RIRE_StandardSecurityHandler::GetFilterCryptInfo(const CQV_ByteStringView& filterName, int32_t& cipher,
                                                      const uint8_t*& key, int32_t& keyLength) {
  return GetCryptFilterInfo(m_CryptFilters, filterName, m_EncryptKey, cipher, key, keyLength);
}

bool RIRE_StandardSecurityHandler::GetDefaultCryptInfo(int32_t& cipher, const uint8_t*& key,
                                                       int32_t& keyLength) {
  cipher = m_Cipher;
  key = m_EncryptKey;
  keyLength = m_KeyLength;
  return true;
}

bool RIRE_StandardSecurityHandler::EncryptsMetadata() {
  return !m_pEncryptDict || m_pEncryptDict->GetBoolean("EncryptMetadata", 1) != 0;
}

RIRE_CryptoHandler* RIRE_StandardSecurityHandler::CreateFilterCryptoHandler(
    const CQV_ByteStringView& filterName) {
  return CreateCryptFilterHandler(m_CryptFilters, filterName, m_pEncryptDict, this);
}

RIRE_CryptoHandler* RIRE_StandardSecurityHandler::CreateCryptoHandler() {
  return new RIRE_StandardCryptoHandler();
}
