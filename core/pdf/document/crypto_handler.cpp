#include "core/pdf/document/crypto_handler.h"

#include "core/crypto/aes.h"
#include "core/crypto/md5.h"
#include "core/crypto/rc4.h"
#include "core/pdf/document/security_handler.h"
#include "core/runtime/binary_buffer.h"
#include "core/runtime/memory_manager.h"
#include "core/runtime/random.h"

namespace {

constexpr uint32_t kAESBlock = 16;

// The state of one streamed AES object. The block buffer first collects the IV (decryption) or
// holds the fresh IV until it is written (encryption); afterwards it carries the block that is
// held back until more data or the end shows whether it is the padded final one.
struct AESStreamContext {
  AESContext aes;
  uint32_t ivPending;
  uint8_t block[kAESBlock];
  uint32_t count;
};

bool FillRandom(uint8_t* bytes, uint32_t count) {
  uint32_t words[8];
  const uint32_t wordCount = (count + 3) / 4;
  if (wordCount > 8 || !RandomFillSystem(words, wordCount)) return false;
  CoreMemCopy(bytes, words, count);
  CoreMemSet(words, 0, sizeof(words));
  return true;
}

bool Append(CQV_BinaryBuffer& output, const uint8_t* data, uint32_t size) {
  if (size == 0) return true;
  if (size > 0x7FFFFFFFu) return false;
  return output.AppendBlock(data, static_cast<int32_t>(size));
}

}  // namespace

RIRE_CryptoHandler::~RIRE_CryptoHandler() = default;

bool RIRE_CryptoHandler::DecryptString(uint32_t objNum, uint32_t genNum, CQV_ByteString& text) {
  void* context = DecryptBegin(objNum, genNum);
  if (!context) return false;
  const uint32_t length = static_cast<uint32_t>(text.GetLength());
  CQV_BinaryBuffer output;
  output.EstimateSize(static_cast<int32_t>(DecryptedSize(length)), 0);
  bool ok = DecryptStep(context, text.GetPtr(), length, output);
  // The end frees the context, so it runs whatever the step said.
  ok = DecryptEnd(context, output) && ok;
  if (!ok) return false;
  text = CQV_ByteString(output.GetBuffer(), output.GetSize());
  return true;
}

RIRE_StandardCryptoHandler::RIRE_StandardCryptoHandler()
    : m_Key{}, m_KeyLength(0), m_Cipher(kCipherNone), m_pAESContext(nullptr) {}

RIRE_StandardCryptoHandler::~RIRE_StandardCryptoHandler() {
  CoreMemSet(m_Key, 0, sizeof(m_Key));
  if (m_pAESContext) {
    CoreMemSet(m_pAESContext, 0, sizeof(AESContext));
    CoreMemFree(m_pAESContext);
  }
}

bool RIRE_StandardCryptoHandler::SetCryptInfo(int32_t cipher, const uint8_t* key, int32_t keyLength) {
  if (keyLength < 0 || keyLength > kMaxFileKeyLength) return false;
  if (cipher != kCipherNone && cipher != kCipherRC4 && cipher != kCipherAES) return false;
  if (cipher != kCipherNone && keyLength > 0 && !key) return false;
  m_Cipher = cipher;
  m_KeyLength = keyLength;
  CoreMemSet(m_Key, 0, sizeof(m_Key));
  if (cipher != kCipherNone && keyLength > 0) CoreMemCopy(m_Key, key, static_cast<size_t>(keyLength));
  if (cipher == kCipherAES && !m_pAESContext) {
    m_pAESContext = static_cast<AESContext*>(CoreMemAlloc(sizeof(AESContext), kCoreMemQuietFailure));
    if (!m_pAESContext) return false;
  }
  return true;
}

bool RIRE_StandardCryptoHandler::Initialize(RIRE_Dictionary* encryptDict,
                                            RIRE_SecurityHandler* securityHandler) {
  (void)encryptDict;
  if (!securityHandler) return false;
  int32_t cipher = kCipherNone;
  const uint8_t* key = nullptr;
  int32_t keyLength = 0;
  if (!securityHandler->GetDefaultCryptInfo(cipher, key, keyLength)) return false;
  return SetCryptInfo(cipher, key, keyLength);
}

uint32_t RIRE_StandardCryptoHandler::DecryptedSize(uint32_t size) {
  if (m_Cipher != kCipherAES) return size;
  return size < kAESBlock ? 0 : size - kAESBlock;
}

void* RIRE_StandardCryptoHandler::DecryptBegin(uint32_t objNum, uint32_t genNum) {
  return CryptBegin(objNum, genNum, false);
}

bool RIRE_StandardCryptoHandler::DecryptStep(void* context, const uint8_t* data, uint32_t size,
                                             CQV_BinaryBuffer& output) {
  return CryptStep(context, data, size, output, false);
}

bool RIRE_StandardCryptoHandler::DecryptEnd(void* context, CQV_BinaryBuffer& output) {
  return CryptEnd(context, output, false);
}

uint32_t RIRE_StandardCryptoHandler::EncryptedSize(uint32_t objNum, uint32_t genNum, const uint8_t* data,
                                                   uint32_t size) {
  (void)objNum;
  (void)genNum;
  (void)data;
  if (m_Cipher != kCipherAES) return size;
  // The IV and at most one block of padding; saturated so that a huge size cannot wrap to a
  // small room (EncryptData then refuses it).
  return size > 0xFFFFFFFFu - 2 * kAESBlock ? 0xFFFFFFFFu : size + 2 * kAESBlock;
}

bool RIRE_StandardCryptoHandler::EncryptData(uint32_t objNum, uint32_t genNum, const uint8_t* data,
                                             uint32_t size, uint8_t* dest, uint32_t& destSize) {
  return CryptWhole(true, objNum, genNum, data, size, dest, destSize);
}

int32_t RIRE_StandardCryptoHandler::ObjectKey(uint32_t objNum, uint32_t genNum, uint8_t* key) const {
  if (m_Cipher == kCipherAES && m_KeyLength == kMaxFileKeyLength) {
    CoreMemCopy(key, m_Key, kMaxFileKeyLength);
    return kMaxFileKeyLength;
  }
  // Algorithm 1 of ISO 32000-1: the file key, the low 3 bytes of the object number and the low 2
  // of the generation, little-endian, and "sAlT" for AES.
  uint8_t material[kMaxFileKeyLength + 9];
  int32_t n = m_KeyLength;
  CoreMemCopy(material, m_Key, static_cast<size_t>(n));
  material[n++] = static_cast<uint8_t>(objNum);
  material[n++] = static_cast<uint8_t>(objNum >> 8);
  material[n++] = static_cast<uint8_t>(objNum >> 16);
  material[n++] = static_cast<uint8_t>(genNum);
  material[n++] = static_cast<uint8_t>(genNum >> 8);
  if (m_Cipher == kCipherAES) {
    material[n++] = 's';
    material[n++] = 'A';
    material[n++] = 'l';
    material[n++] = 'T';
  }
  uint8_t digest[16];
  MD5_Digest(material, static_cast<uint32_t>(n), digest);
  CoreMemSet(key, 0, kMaxFileKeyLength);
  CoreMemCopy(key, digest, 16);
  CoreMemSet(material, 0, sizeof(material));
  if (m_Cipher == kCipherAES) return 16;
  return m_KeyLength + 5 < 16 ? m_KeyLength + 5 : 16;
}

bool RIRE_StandardCryptoHandler::CryptWhole(bool encrypt, uint32_t objNum, uint32_t genNum,
                                            const uint8_t* src, uint32_t size, uint8_t* dest,
                                            uint32_t& destSize) {
  if (size > 0 && !src) return false;
  // AES always writes something (the IV and a padding block), even for no data.
  if (!dest && (size > 0 || (m_Cipher == kCipherAES && encrypt))) return false;
  if (m_Cipher != kCipherAES) {
    // The room is checked so that a short destination is refused rather than overrun.
    if (destSize < size) return false;
    if (size > 0 && dest != src) CoreMemMove(dest, src, size);
    if (m_Cipher == kCipherRC4 && size > 0) {
      uint8_t key[kMaxFileKeyLength];
      const int32_t keyLength = ObjectKey(objNum, genNum, key);
      RC4Context rc4;
      RC4_SetKey(&rc4, key, static_cast<uint32_t>(keyLength));
      RC4_Crypt(&rc4, dest, static_cast<int32_t>(size));
      CoreMemSet(key, 0, sizeof(key));
    }
    destSize = size;
    return true;
  }

  if (!m_pAESContext) return false;
  uint8_t key[kMaxFileKeyLength];
  const int32_t keyLength = ObjectKey(objNum, genNum, key);
  const bool keyed = AES_SetKey(m_pAESContext, kAESBlock, key, keyLength);
  CoreMemSet(key, 0, sizeof(key));
  if (!keyed) return false;

  if (encrypt) {
    const uint64_t needed = static_cast<uint64_t>(kAESBlock) * (size / kAESBlock + 2);
    if (needed > destSize) return false;
    uint8_t iv[kAESBlock];
    if (!FillRandom(iv, kAESBlock)) return false;
    const uint32_t whole = size & ~(kAESBlock - 1);
    const uint32_t rest = size & (kAESBlock - 1);
    // Moved first and ciphered in place, so a destination that overlaps the source works too.
    if (size > 0) CoreMemMove(dest + kAESBlock, src, size);
    CoreMemCopy(dest, iv, kAESBlock);
    AES_SetIV(m_pAESContext, iv);
    AES_EncryptCBC(m_pAESContext, dest + kAESBlock, dest + kAESBlock, static_cast<int32_t>(whole));
    uint8_t last[kAESBlock];
    CoreMemCopy(last, dest + kAESBlock + whole, rest);
    CoreMemSet(last + rest, static_cast<uint8_t>(kAESBlock - rest), kAESBlock - rest);
    AES_EncryptCBC(m_pAESContext, dest + kAESBlock + whole, last, kAESBlock);
    destSize = static_cast<uint32_t>(needed);
    return true;
  }

  // Decryption gives exactly what the streamed path gives: nothing without the IV and one whole
  // block; a trailing partial block is dropped and the whole blocks before it are kept as they
  // are; otherwise the final block loses its padding when the padding byte is at most 16 and is
  // dropped whole when it is larger. The length produced never exceeds DecryptedSize, so nothing
  // is read or written outside the buffers.
  if (size < 2 * kAESBlock) {
    destSize = 0;
    return true;
  }
  const uint32_t whole = (size - kAESBlock) & ~(kAESBlock - 1);
  if (destSize < whole) return false;
  uint8_t iv[kAESBlock];
  CoreMemCopy(iv, src, kAESBlock);
  CoreMemMove(dest, src + kAESBlock, whole);
  AES_SetIV(m_pAESContext, iv);
  AES_DecryptCBC(m_pAESContext, dest, dest, static_cast<int32_t>(whole));
  if (whole != size - kAESBlock) {
    destSize = whole;
    return true;
  }
  const uint8_t pad = dest[whole - 1];
  destSize = pad <= kAESBlock ? whole - pad : whole - kAESBlock;
  return true;
}

void* RIRE_StandardCryptoHandler::CryptBegin(uint32_t objNum, uint32_t genNum, bool encrypt) {
  if (m_Cipher == kCipherNone) return this;
  uint8_t key[kMaxFileKeyLength];
  const int32_t keyLength = ObjectKey(objNum, genNum, key);
  if (m_Cipher == kCipherRC4) {
    RC4Context* rc4 = static_cast<RC4Context*>(CoreMemAlloc(sizeof(RC4Context), kCoreMemQuietFailure));
    if (rc4) RC4_SetKey(rc4, key, static_cast<uint32_t>(keyLength));
    CoreMemSet(key, 0, sizeof(key));
    return rc4;
  }
  AESStreamContext* aes =
      static_cast<AESStreamContext*>(CoreMemAlloc(sizeof(AESStreamContext), kCoreMemQuietFailure));
  if (!aes) {
    CoreMemSet(key, 0, sizeof(key));
    return nullptr;
  }
  aes->ivPending = 1;
  aes->count = 0;
  bool keyed = AES_SetKey(&aes->aes, kAESBlock, key, keyLength);
  CoreMemSet(key, 0, sizeof(key));
  if (keyed && encrypt) {
    if (FillRandom(aes->block, kAESBlock))
      AES_SetIV(&aes->aes, aes->block);
    else
      keyed = false;
  }
  if (!keyed) {
    CoreMemFree(aes);
    return nullptr;
  }
  return aes;
}

bool RIRE_StandardCryptoHandler::CryptStep(void* context, const uint8_t* data, uint32_t size,
                                           CQV_BinaryBuffer& output, bool encrypt) {
  if (!context) return false;
  if (size > 0 && !data) return false;
  if (m_Cipher == kCipherNone) return Append(output, data, size);
  if (m_Cipher == kCipherRC4) {
    const int32_t start = output.GetSize();
    if (!Append(output, data, size)) return false;
    RC4_Crypt(static_cast<RC4Context*>(context), output.GetBuffer() + start, static_cast<int32_t>(size));
    return true;
  }

  AESStreamContext* aes = static_cast<AESStreamContext*>(context);
  if (encrypt && aes->ivPending) {
    if (!Append(output, aes->block, kAESBlock)) return false;
    aes->ivPending = 0;
  }
  uint32_t remaining = size;
  while (remaining > 0) {
    uint32_t n = kAESBlock - aes->count;
    if (n > remaining) n = remaining;
    CoreMemCopy(aes->block + aes->count, data, n);
    aes->count += n;
    data += n;
    remaining -= n;
    if (aes->count < kAESBlock) continue;
    if (!encrypt && aes->ivPending) {
      AES_SetIV(&aes->aes, aes->block);
      aes->ivPending = 0;
      aes->count = 0;
    } else if (remaining > 0) {
      // The last full block of the input so far is kept back: only the end knows whether it is
      // the padded final block.
      uint8_t out[kAESBlock];
      if (encrypt)
        AES_EncryptCBC(&aes->aes, out, aes->block, kAESBlock);
      else
        AES_DecryptCBC(&aes->aes, out, aes->block, kAESBlock);
      if (!Append(output, out, kAESBlock)) return false;
      aes->count = 0;
    }
  }
  return true;
}

bool RIRE_StandardCryptoHandler::CryptEnd(void* context, CQV_BinaryBuffer& output, bool encrypt) {
  if (!context) return false;
  if (m_Cipher == kCipherNone) return true;
  if (m_Cipher == kCipherRC4) {
    CoreMemSet(context, 0, sizeof(RC4Context));
    CoreMemFree(context);
    return true;
  }

  AESStreamContext* aes = static_cast<AESStreamContext*>(context);
  bool ok = true;
  uint8_t out[kAESBlock];
  if (encrypt) {
    // An object that had no step still gets its IV, or the result could not be decrypted.
    if (aes->ivPending) {
      ok = Append(output, aes->block, kAESBlock);
      aes->ivPending = 0;
    }
    if (ok && aes->count == kAESBlock) {
      AES_EncryptCBC(&aes->aes, out, aes->block, kAESBlock);
      ok = Append(output, out, kAESBlock);
      aes->count = 0;
    }
    if (ok) {
      const uint32_t pad = kAESBlock - aes->count;
      CoreMemSet(aes->block + aes->count, static_cast<uint8_t>(pad), pad);
      AES_EncryptCBC(&aes->aes, out, aes->block, kAESBlock);
      ok = Append(output, out, kAESBlock);
    }
  } else if (aes->count == kAESBlock) {
    AES_DecryptCBC(&aes->aes, out, aes->block, kAESBlock);
    const uint32_t pad = out[kAESBlock - 1];
    if (pad <= kAESBlock) ok = Append(output, out, kAESBlock - pad);
  }
  CoreMemSet(out, 0, sizeof(out));
  CoreMemSet(aes, 0, sizeof(AESStreamContext));
  CoreMemFree(aes);
  return ok;
}

bool RIRE_StandardCryptoHandler::CopyStateTo(RIRE_StandardCryptoHandler* other) const {
  CoreMemCopy(other->m_Key, m_Key, sizeof(m_Key));
  other->m_KeyLength = m_KeyLength;
  other->m_Cipher = m_Cipher;
  if (!m_pAESContext) return true;
  other->m_pAESContext = static_cast<AESContext*>(CoreMemAlloc(sizeof(AESContext), kCoreMemQuietFailure));
  if (!other->m_pAESContext) return false;
  CoreMemCopy(other->m_pAESContext, m_pAESContext, sizeof(AESContext));
  return true;
}

RIRE_StandardCryptoHandler* RIRE_StandardCryptoHandler::Clone() {
  RIRE_StandardCryptoHandler* clone = new RIRE_StandardCryptoHandler();
  if (clone && !CopyStateTo(clone)) {
    delete clone;
    return nullptr;
  }
  return clone;
}

RIRE_EFFStandardCryptoHandler::RIRE_EFFStandardCryptoHandler(const CQV_ByteStringView& filterName)
    : m_FilterName(filterName) {}

RIRE_EFFStandardCryptoHandler::~RIRE_EFFStandardCryptoHandler() = default;

bool RIRE_EFFStandardCryptoHandler::Initialize(RIRE_Dictionary* encryptDict,
                                               RIRE_SecurityHandler* securityHandler) {
  (void)encryptDict;
  if (!securityHandler) return false;
  int32_t cipher = kCipherNone;
  const uint8_t* key = nullptr;
  int32_t keyLength = 0;
  if (!securityHandler->GetFilterCryptInfo(m_FilterName.AsView(), cipher, key, keyLength)) return false;
  // The file key is the AES key here, so it must have a length AES accepts.
  if (cipher == kCipherAES && keyLength != 16 && keyLength != 24 && keyLength != 32) return false;
  return SetCryptInfo(cipher, key, keyLength);
}

int32_t RIRE_EFFStandardCryptoHandler::ObjectKey(uint32_t objNum, uint32_t genNum, uint8_t* key) const {
  (void)objNum;
  (void)genNum;
  CoreMemCopy(key, m_Key, kMaxFileKeyLength);
  // RC4 takes 16 bytes whatever the key length (the bytes past it are zero).
  return m_Cipher == kCipherAES ? m_KeyLength : 16;
}

void* RIRE_EFFStandardCryptoHandler::CryptBegin(uint32_t objNum, uint32_t genNum, bool encrypt) {
  if (m_Cipher == kCipherNone) return nullptr;
  return RIRE_StandardCryptoHandler::CryptBegin(objNum, genNum, encrypt);
}

RIRE_StandardCryptoHandler* RIRE_EFFStandardCryptoHandler::Clone() {
  RIRE_EFFStandardCryptoHandler* clone = new RIRE_EFFStandardCryptoHandler(m_FilterName.AsView());
  if (clone && !CopyStateTo(clone)) {
    delete clone;
    return nullptr;
  }
  return clone;
}
