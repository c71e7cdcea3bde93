/*
 * Compares the AES text cipher with the openssl command line and pins down its edge cases.
 * OpensslCipher rebuilds the expected Base64 text by padding the input and fitting the key itself,
 * so both sides must agree on these rules as well as on the cipher. The remaining tests cover
 * refused input and the wide-text wrappers EncryptText and DecryptText, which add a code-page
 * conversion. Both python-free comparisons need openssl on the path.
 */
#include "services/settings/text_cipher.h"

#include "tests/services/settings/settings_test_support.h"

using namespace settings_test;

namespace {

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  // The bytes must be taken as unsigned: where char is signed, 0xc3 would be negative and index
  // before the digits.
  for (unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

// The peer: openssl over the same text padded with zero bytes to the next whole block (a full
// block when it is one already), with the key text cut or zero-padded to 16 bytes.
std::string OpensslCipher(const std::string& key, const std::string& plain) {
  // Fifteen characters get 1 zero byte, while sixteen get 16 and the empty text gets 16, so there
  // is always at least one.
  std::string padded = plain + std::string(16 - plain.size() % 16, '\0');
  std::string key16 = key.substr(0, 16);
  key16.resize(16, '\0');
  const fs::path input = Machine::root / "cipher-input.bin";
  WriteBytes(input, padded);
  int status = -1;
  // The -nopad option stops openssl from adding padding of its own to the padded input, and -A
  // keeps the Base64 text on one line.
  std::string output = RunCommand("openssl enc -aes-128-cbc -nosalt -nopad -K " + Hex(key16) + " -iv " +
                                      Hex(TextCipherInitialisationVector()) + " -in " +
                                      input.generic_string() + " | openssl base64 -A",
                                  &status);
  EXPECT_EQ(status, 0) << "openssl is missing: apt-get install -y openssl";
  fs::remove(input);
  return output;
}

}  // namespace

TEST(TextCipher, OutputEqualsOpensslAesCbcOnZeroPaddedInput) {
  ASSERT_EQ(TextCipherInitialisationVector().size(), 16u);
  const std::string keys[] = {"k", "0123456789abcdef", "0123456789abcdefLONGER"};
  const std::string texts[] = {"",
                               "a",
                               "fifteen bytes..",
                               "sixteen bytes..!",
                               "seventeen bytes..",
                               "caf\xc3\xa9 and a much longer text that runs over three blocks"};
  for (const std::string& key : keys) {
    for (const std::string& text : texts) {
      const std::string cipher = AesTextCipher(kTextCipherEncrypt, key, text);
      EXPECT_EQ(cipher, OpensslCipher(key, text)) << key << " / " << text;
      // Decryption drops the zero padding again, so each text comes back at its first length.
      EXPECT_EQ(AesTextCipher(kTextCipherDecrypt, key, cipher), text) << key << " / " << text;
    }
  }
  // Sixteen characters and 16 zero bytes make 32 bytes, and Base64 turns every 3 bytes or part of
  // them into 4 characters: 11 * 4 = 44.
  EXPECT_EQ(AesTextCipher(kTextCipherEncrypt, "k", "sixteen bytes..!").size(), 44u);
  // A longer key acts as its first 16 bytes, a shorter one as itself followed by zero bytes.
  EXPECT_EQ(AesTextCipher(kTextCipherEncrypt, "0123456789abcdefLONGER", "x"),
            AesTextCipher(kTextCipherEncrypt, "0123456789abcdef", "x"));
  // The explicit length 3 keeps the zero bytes in the string; without it the key would be just
  // "k".
  EXPECT_EQ(AesTextCipher(kTextCipherEncrypt, "k", "x"),
            AesTextCipher(kTextCipherEncrypt, std::string("k\0\0", 3), "x"));
}

// A refusal gives the empty text, which is also what the cipher of an empty text decrypts to, so
// the result alone does not tell the two apart.
TEST(TextCipher, DecryptionRefusesWhatIsNotWholeBlocksOfBase64) {
  EXPECT_EQ(AesTextCipher(kTextCipherDecrypt, "k", "AAAAAAAAAAAAAAAAAAAAAAAAAAA="), "");  // 20 bytes
  EXPECT_EQ(AesTextCipher(kTextCipherDecrypt, "k", "not base64 at all!!!!!!!"), "");
  EXPECT_EQ(AesTextCipher(kTextCipherDecrypt, "k", ""), "");
  EXPECT_EQ(AesTextCipher(3, "k", "text"), "");
  // A plain text with a zero byte comes back cut there.
  const std::string cipher = AesTextCipher(kTextCipherEncrypt, "k", std::string("ab\0cd", 5));
  EXPECT_EQ(AesTextCipher(kTextCipherDecrypt, "k", cipher), "ab");
}

TEST(TextCipher, WideTextsGoThroughTheCodePageAndUtf8) {
  // Starting with "stale" shows that a refused call clears the output instead of leaving the old
  // text.
  CQV_ByteString output("stale");
  EXPECT_EQ(EncryptText(CQV_WideString(), CQV_ByteString("key"), output), 0);
  EXPECT_TRUE(output.IsEmpty());
  ASSERT_EQ(EncryptText(CQV_WideString(u"caf\u00e9"), CQV_ByteString("key"), output), 1);
  // The letter U+00E9 is enciphered as the single code-page byte 0xE9, not as its two UTF-8 bytes.
  EXPECT_EQ(std::string(output.c_str()), AesTextCipher(kTextCipherEncrypt, "key", "caf\xe9"));
  CQV_ByteString plain;
  ASSERT_EQ(DecryptText(CQV_WideString::FromUTF8(output.c_str()), CQV_ByteString("key"), plain), 1);
  // The decrypted bytes stay in the code page; a caller who wants wide text has to convert them.
  EXPECT_EQ(std::string(plain.c_str(), plain.GetLength()), "caf\xe9");
  EXPECT_EQ(DecryptText(CQV_WideString(), CQV_ByteString("key"), plain), 0);
  EXPECT_TRUE(plain.IsEmpty());
}
