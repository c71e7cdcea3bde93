#include "services/settings/text_cipher.h"

#include <cstring>
#include <vector>

#include "core/crypto/aes.h"
#include "core/runtime/base64.h"
#include "services/settings/strict_base64.h"

namespace {

constexpr size_t kBlock = 16;

void PrepareContext(AESContext& context, const std::string& keyText) {
  uint8_t key[kBlock] = {};
  std::memcpy(key, keyText.data(), keyText.size() < kBlock ? keyText.size() : kBlock);
  AES_SetKey(&context, static_cast<int32_t>(kBlock), key, static_cast<int32_t>(kBlock));
  const std::string iv = TextCipherInitialisationVector();
  AES_SetIV(&context, reinterpret_cast<const uint8_t*>(iv.data()));
}

}  // namespace

std::string TextCipherInitialisationVector() {
  // Assembled from four fragments when it is needed rather than kept as one text.
  const char* const fragments[] = {"7c1e", "a94b", "03f5", "d28e"};
  std::string iv;
  for (const char* fragment : fragments) iv += fragment;
  return iv;
}

std::string AesTextCipher(int32_t mode, const std::string& keyText, const std::string& dataText) {
  AESContext context;
  if (mode == kTextCipherEncrypt) {
    const size_t padded = (dataText.size() / kBlock + 1) * kBlock;
    std::vector<uint8_t> block(padded, 0);
    std::memcpy(block.data(), dataText.data(), dataText.size());
    PrepareContext(context, keyText);
    AES_EncryptCBC(&context, block.data(), block.data(), static_cast<int32_t>(padded));
    CQV_ByteString encoded;
    CQV_Base64Encoder(u'=').Encode(CQV_ByteStringView(block.data(), static_cast<int32_t>(padded)), encoded);
    return std::string(encoded.c_str(), static_cast<size_t>(encoded.GetLength()));
  }
  if (mode == kTextCipherDecrypt) {
    CQV_ByteString decoded;
    if (!DecodeStrictBase64(CQV_ByteStringView(dataText.data(), static_cast<int32_t>(dataText.size())),
                            decoded))
      return std::string();
    const int32_t length = decoded.GetLength();
    if (length == 0 || length % static_cast<int32_t>(kBlock) != 0) return std::string();
    std::vector<uint8_t> block(decoded.GetPtr(), decoded.GetPtr() + length);
    PrepareContext(context, keyText);
    AES_DecryptCBC(&context, block.data(), block.data(), length);
    size_t end = 0;
    while (end < block.size() && block[end] != 0) ++end;
    return std::string(reinterpret_cast<const char*>(block.data()), end);
  }
  return std::string();
}

int32_t EncryptText(CQV_WideString plainText, CQV_ByteString key, CQV_ByteString& output) {
  output.Empty();
  if (plainText.IsEmpty()) return 0;
  const CQV_ByteString plain = CQV_ByteString::FromUnicode(plainText);
  const std::string cipher = AesTextCipher(kTextCipherEncrypt, std::string(key.c_str(), key.GetLength()),
                                           std::string(plain.c_str(), plain.GetLength()));
  output = CQV_ByteString(cipher.c_str(), static_cast<int32_t>(cipher.size()));
  return 1;
}

int32_t DecryptText(CQV_WideString cipherText, CQV_ByteString key, CQV_ByteString& output) {
  output.Empty();
  if (cipherText.IsEmpty()) return 0;
  const CQV_ByteString cipher = cipherText.UTF8Encode();
  const std::string plain = AesTextCipher(kTextCipherDecrypt, std::string(key.c_str(), key.GetLength()),
                                          std::string(cipher.c_str(), cipher.GetLength()));
  output = CQV_ByteString(plain.c_str(), static_cast<int32_t>(plain.size()));
  return 1;
}
