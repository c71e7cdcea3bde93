// Feeds arbitrary bytes to the readers of outside RSA data: the Base64 text of a settings
// file's signature, and key blobs whose length prefixes may lie. The first byte chooses the
// operation; the rest is the input. Inputs are capped so that a fuzzed modulus stays small
// enough for the exponentiation to finish quickly.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/crypto/rsa.h"
#include "core/runtime/base64.h"
#include "core/runtime/byte_string.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// A small fixed pair, so that fuzzed messages and signatures meet a valid key too.
const CQV_ByteString& PublicKey() {
  static CQV_ByteString publicKey;
  static CQV_ByteString privateKey;
  static const bool made = RSAGenerateKeyPair(256, CQV_ByteStringView("fuzz"), publicKey, privateKey);
  Check(made);
  return publicKey;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 700) return 0;
  const uint8_t mode = data[0] % 4;
  const CQV_ByteStringView input(data + 1, static_cast<int32_t>(size - 1));
  CQV_ByteString output("untouched");
  switch (mode) {
    case 0: {
      // Base64 decoding: the size query bounds what is written.
      std::vector<WCHAR> units;
      for (size_t i = 1; i + 1 < size; i += 2)
        units.push_back(static_cast<WCHAR>(data[i] | data[i + 1] << 8));
      const CQV_Base64Decoder decoder(u'=');
      const int32_t count = static_cast<int32_t>(units.size());
      const int32_t need = decoder.Decode(units.data(), count, nullptr);
      std::vector<uint8_t> bytes(static_cast<size_t>(need) + 1, 0xA5);
      Check(decoder.Decode(units.data(), count, bytes.data()) == need);
      Check(bytes[static_cast<size_t>(need)] == 0xA5);
      CQV_ByteString decoded;
      Check(decoder.Decode(input, decoded) >= 0);
      break;
    }
    case 1:
      // A fuzzed public key blob.
      if (!RSAEncrypt(CQV_ByteStringView("data"), input, output)) Check(output == "untouched");
      (void)RSAVerify(CQV_ByteStringView("message"), CQV_ByteStringView("sig"), input);
      break;
    case 2:
      // A fuzzed private key blob.
      if (!RSASign(CQV_ByteStringView("message"), input, output)) Check(output == "untouched");
      if (!RSADecrypt(CQV_ByteStringView("data"), input, output)) Check(output == "untouched");
      break;
    default:
      // A fuzzed signature against a valid key.
      (void)RSAVerify(CQV_ByteStringView("message"), input, PublicKey());
      break;
  }
  return 0;
}
