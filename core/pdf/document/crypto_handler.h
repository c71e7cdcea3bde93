// Crypto handlers: encrypt and decrypt the bytes of single PDF strings and streams with the file
// key a security handler established. The standard handler derives a key per object (ISO
// 32000-1, algorithm 1: RC4 or AES-128-CBC) or, for a 32-byte key, uses the file key itself
// (AES-256, ISO 32000-2); the embedded-file handler serves one named crypt filter and uses the
// file key for every object.
//
// Streamed work runs DecryptBegin (or CryptBegin), any number of steps and the matching end,
// which frees the context. AES output of a decryption never exceeds DecryptedSize of the input.
// Stream contexts are independent, but the one-shot calls share the handler's AES context: one
// thread at a time per handler.
#pragma once

#include <cstdint>

#include "core/runtime/byte_string.h"
#include "core/runtime/engine_object.h"

class CQV_BinaryBuffer;
class RIRE_Dictionary;
class RIRE_SecurityHandler;
struct AESContext;

class RIRE_CryptoHandler : public CQV_Object {
 public:
  virtual ~RIRE_CryptoHandler();

  virtual bool Initialize(RIRE_Dictionary* encryptDict, RIRE_SecurityHandler* securityHandler) = 0;
  // Upper bound of the plain length of size encrypted bytes.
  virtual uint32_t DecryptedSize(uint32_t size) = 0;
  virtual void* DecryptBegin(uint32_t objNum, uint32_t genNum) = 0;
  virtual bool DecryptStep(void* context, const uint8_t* data, uint32_t size, CQV_BinaryBuffer& output) = 0;
  virtual bool DecryptEnd(void* context, CQV_BinaryBuffer& output) = 0;
  // The room a caller allocates for the encrypted form of size bytes.
  virtual uint32_t EncryptedSize(uint32_t objNum, uint32_t genNum, const uint8_t* data, uint32_t size) = 0;
  // destSize: the room of dest on entry, the length produced on return.
  virtual bool EncryptData(uint32_t objNum, uint32_t genNum, const uint8_t* data, uint32_t size,
                           uint8_t* dest, uint32_t& destSize) = 0;

  // Decrypts text with the key of (objNum, genNum); on failure the text is left as it was.
  bool DecryptString(uint32_t objNum, uint32_t genNum, CQV_ByteString& text);
};

class RIRE_StandardCryptoHandler : public RIRE_CryptoHandler {
 public:
  RIRE_StandardCryptoHandler();
  ~RIRE_StandardCryptoHandler() override;
  RIRE_StandardCryptoHandler(const RIRE_StandardCryptoHandler&) = delete;
  RIRE_StandardCryptoHandler& operator=(const RIRE_StandardCryptoHandler&) = delete;

  bool Initialize(RIRE_Dictionary* encryptDict, RIRE_SecurityHandler* securityHandler) override;
  uint32_t DecryptedSize(uint32_t size) override;
  void* DecryptBegin(uint32_t objNum, uint32_t genNum) override;
  bool DecryptStep(void* context, const uint8_t* data, uint32_t size, CQV_BinaryBuffer& output) override;
  bool DecryptEnd(void* context, CQV_BinaryBuffer& output) override;
  uint32_t EncryptedSize(uint32_t objNum, uint32_t genNum, const uint8_t* data, uint32_t size) override;
  bool EncryptData(uint32_t objNum, uint32_t genNum, const uint8_t* data, uint32_t size, uint8_t* dest,
                   uint32_t& destSize) override;

  // A new handler of the same class with the same cipher and key; null when memory runs out.
  virtual RIRE_StandardCryptoHandler* Clone();
  // One-shot work on a whole object. destSize: the room of dest on entry (the source size for RC4
  // and no cipher, EncryptedSize for AES encryption, DecryptedSize for AES decryption), the
  // length produced on return. False, with nothing written, when the room is too small or the
  // key cannot be set up; malformed AES input decrypts as the streamed path does (see the
  // source).
  virtual bool CryptWhole(bool encrypt, uint32_t objNum, uint32_t genNum, const uint8_t* src, uint32_t size,
                          uint8_t* dest, uint32_t& destSize);
  // Null when memory or the random source fails (or, for the embedded-file handler, when the
  // cipher is none); otherwise a context that CryptEnd frees.
  virtual void* CryptBegin(uint32_t objNum, uint32_t genNum, bool encrypt);
  virtual bool CryptStep(void* context, const uint8_t* data, uint32_t size, CQV_BinaryBuffer& output,
                         bool encrypt);
  virtual bool CryptEnd(void* context, CQV_BinaryBuffer& output, bool encrypt);

  int32_t GetCipher() const { return m_Cipher; }
  int32_t GetKeyLength() const { return m_KeyLength; }
  const uint8_t* GetKey() const { return m_Key; }

 protected:
  // Takes the cipher and key the security handler gives; false when the key length is outside
  // 0 to 32 or the AES context cannot be had.
  bool SetCryptInfo(int32_t cipher, const uint8_t* key, int32_t keyLength);
  // Cipher, key and a copy of the one-shot AES context; false when memory runs out.
  bool CopyStateTo(RIRE_StandardCryptoHandler* other) const;
  // The key that ciphers the data of one object, into key[32]; its length in bytes.
  virtual int32_t ObjectKey(uint32_t objNum, uint32_t genNum, uint8_t* key) const;

  uint8_t m_Key[32];
  int32_t m_KeyLength;
  int32_t m_Cipher;
  AESContext* m_pAESContext;  // owned; one-shot AES work
};

// The handler of one named crypt filter (the embedded-file filter): no object keys.
class RIRE_EFFStandardCryptoHandler : public RIRE_StandardCryptoHandler {
 public:
  explicit RIRE_EFFStandardCryptoHandler(const CQV_ByteStringView& filterName);
  ~RIRE_EFFStandardCryptoHandler() override;

  bool Initialize(RIRE_Dictionary* encryptDict, RIRE_SecurityHandler* securityHandler) override;
  RIRE_StandardCryptoHandler* Clone() override;
  void* CryptBegin(uint32_t objNum, uint32_t genNum, bool encrypt) override;

  const CQV_ByteString& GetFilterName() const { return m_FilterName; }

 protected:
  int32_t ObjectKey(uint32_t objNum, uint32_t genNum, uint8_t* key) const override;

  CQV_ByteString m_FilterName;
};
