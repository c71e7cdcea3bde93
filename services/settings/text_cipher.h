// The short-text cipher of the utilities: AES-128 in CBC mode over zero-padded text, carried as
// Base64. The key is the first 16 bytes of the key text (zero-padded); the chaining value is
// fixed. Plain texts end at their first zero byte, which the padding relies on.
#pragma once

#include <cstdint>
#include <string>

#include "core/runtime/byte_string.h"
#include "core/runtime/wide_string.h"

constexpr int32_t kTextCipherEncrypt = 1;
constexpr int32_t kTextCipherDecrypt = 2;

// Mode 1: pad with 16 - (n mod 16) zero bytes, encrypt, Base64. Mode 2: decode (empty for text
// that is not Base64 or not whole blocks), decrypt, cut at the first zero byte. Any other mode:
// empty.
std::string AesTextCipher(int32_t mode, const std::string& keyText, const std::string& dataText);

// The plain text through the default code page, then mode 1. 0 (output emptied) for an empty text.
int32_t EncryptText(CQV_WideString plainText, CQV_ByteString key, CQV_ByteString& output);
// The cipher text as UTF-8, then mode 2. 0 (output emptied) for an empty text.
int32_t DecryptText(CQV_WideString cipherText, CQV_ByteString key, CQV_ByteString& output);

// The chaining value: 16 ASCII hexadecimal digits.
std::string TextCipherInitialisationVector();
