/*
 * Tests RSA key generation from a seed, encryption, signing and the hook through which envelope
 * decryption is reached. Keys travel as blobs of integers, each preceded by a four-byte big-endian
 * length, and several tests check or damage that layout directly. A single 1024-bit pair is shared
 * by most tests, and python3 recomputes the key relations and a signature independently.
 */
#include "core/crypto/rsa.h"

#include "core/crypto/pkcs7_envelope.h"

#include <gtest/gtest.h>

#include <string>

#include "core/runtime/byte_string.h"
#include "tests/core/crypto/big_integer_test_support.h"

namespace {

// The length is passed explicitly because blobs contain zero bytes, which would end a C string
// early.
std::string Bytes(const CQV_ByteString& s) {
  return std::string(s.c_str(), static_cast<size_t>(s.GetLength()));
}
// Several callers pass a temporary string. It lives until the end of the full expression, so it
// outlasts the call that uses the view, but a view must not be stored from one.
CQV_ByteStringView View(const std::string& s) {
  return CQV_ByteStringView(s.data(), static_cast<int32_t>(s.size()));
}
std::string HexBytes(const std::string& s) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  // Callers put "0x" in front, so empty input still has to give a readable number.
  return out.empty() ? "00" : out;
}

// One 1024-bit pair for the whole program: generating it is the slow part.
struct KeyPair {
  CQV_ByteString publicKey;
  CQV_ByteString privateKey;
  // The outcome is stored because ASSERT macros cannot be used in a function that returns a value.
  // Each test using the pair checks this first.
  bool ok = false;
};
const KeyPair& Key1024() {
  // A function-local static is built on first use and only once, so tests that do not need the
  // pair do not pay for it.
  static const KeyPair pair = [] {
    KeyPair k;
    k.ok = RSAGenerateKeyPair(1024, CQV_ByteStringView("00-1A-2B-3C-4D-5E"), k.publicKey, k.privateKey);
    return k;
  }();
  return pair;
}

// Small 256-bit keys cover the comparison between seeds, and one repeat at 1024 bits is compared
// with the shared pair.
TEST(RSA, SameSeedGivesTheSameBlobsAndAnotherSeedOthers) {
  CQV_ByteString pub1, priv1, pub2, priv2, pub3, priv3;
  ASSERT_TRUE(RSAGenerateKeyPair(256, CQV_ByteStringView("seed"), pub1, priv1));
  ASSERT_TRUE(RSAGenerateKeyPair(256, CQV_ByteStringView("seed"), pub2, priv2));
  ASSERT_TRUE(RSAGenerateKeyPair(256, CQV_ByteStringView("seeds"), pub3, priv3));
  EXPECT_TRUE(pub1 == pub2);
  EXPECT_TRUE(priv1 == priv2);
  EXPECT_FALSE(pub1 == pub3);
  EXPECT_FALSE(priv1 == priv3);
  const KeyPair& key = Key1024();
  ASSERT_TRUE(key.ok);
  CQV_ByteString pub, priv;
  ASSERT_TRUE(RSAGenerateKeyPair(1024, CQV_ByteStringView("00-1A-2B-3C-4D-5E"), pub, priv));
  EXPECT_TRUE(pub == key.publicKey);
  EXPECT_TRUE(priv == key.privateKey);
}

TEST(RSA, KeySizesBelow16BitsAreRefused) {
  // The old contents show that a refused size clears both outputs instead of leaving stale keys.
  CQV_ByteString pub("old"), priv("old");
  EXPECT_FALSE(RSAGenerateKeyPair(15, CQV_ByteStringView("seed"), pub, priv));
  EXPECT_TRUE(pub.IsEmpty());
  EXPECT_TRUE(priv.IsEmpty());
}

// The blobs' integers, checked with python3: n = p q of 1024 bits, e = 17 unless 17 divides
// lambda, the private integers consistent with d = e^-1 mod lambda, primes that openssl accepts.
TEST(RSA, GeneratedKeyIsConsistentPerPython) {
  const KeyPair& key = Key1024();
  ASSERT_TRUE(key.ok);
  // 4 length bytes, 128 for the modulus, 4 more length bytes and 1 for the exponent make 137.
  EXPECT_EQ(key.publicKey.GetLength(), 137);
  // The blobs are handed over as integers, which loses their leading zero bytes, and each blob
  // starts with some in its first length field. The two lengths let the script restore them with
  // to_bytes before it splits the blob.
  const std::vector<std::string> out =
      RunIntegerOracle({{"0x" + HexBytes(Bytes(key.publicKey)), "0x" + HexBytes(Bytes(key.privateKey)),
                         Hex(CQV_BigInteger(static_cast<uint32_t>(key.publicKey.GetLength()))),
                         Hex(CQV_BigInteger(static_cast<uint32_t>(key.privateKey.GetLength())))}},
                       R"(
import subprocess
pub_value, priv_value, pub_len, priv_len = lines[0]
def ints(value, length):
    data = value.to_bytes(length, 'big')
    out = []
    while data:
        n = int.from_bytes(data[:4], 'big')
        raw = data[4:4 + n]
        assert n == 0 or raw[0] != 0, 'leading zero byte in a blob'
        out.append(int.from_bytes(raw, 'big'))
        data = data[4 + n:]
    return out
n, e = ints(pub_value, pub_len)
p, q, dp, dq, u = ints(priv_value, priv_len)
lam = (p - 1) * (q - 1) // math.gcd(p - 1, q - 1)
d = pow(e, -1, lam)
prime = lambda v: b'is prime' in subprocess.run(['openssl', 'prime', str(v)], capture_output=True).stdout
checks = [n == p * q, n.bit_length() == 1024, e == 17 or lam % 17 == 0, dp == d % (p - 1), dq == d % (q - 1),
          (u * q) % p == 1, prime(p), prime(q)]
print(' '.join('1' if c else '0' for c in checks))
)");
  ASSERT_EQ(out.size(), 1u);
  // One digit per check, in the order of the script's list, so a 0 shows which relation broke.
  EXPECT_EQ(out[0], "1 1 1 1 1 1 1 1");
}

TEST(RSA, EncryptionRoundTripsUpToTheLengthLimit) {
  const KeyPair& key = Key1024();
  ASSERT_TRUE(key.ok);
  std::mt19937_64 random(5);
  // 117 is the longest input for this 128-byte modulus, eleven bytes less than the modulus; 118 is
  // refused below.
  for (size_t length : {size_t(0), size_t(1), size_t(20), size_t(64), size_t(117)}) {
    std::string data;
    // Produces bytes from 1 to 255; zero bytes have a test of their own.
    for (size_t i = 0; i < length; ++i) data += static_cast<char>(1 + random() % 255);
    CQV_ByteString cipher, plain;
    ASSERT_TRUE(RSAEncrypt(View(data), key.publicKey, cipher)) << length;
    // The cipher text may be shorter than the modulus, so only the upper bound is checked.
    EXPECT_LE(cipher.GetLength(), 128);
    ASSERT_TRUE(RSADecrypt(cipher, key.privateKey, plain));
    EXPECT_EQ(Bytes(plain), data) << length;
  }
  CQV_ByteString untouched("before");
  EXPECT_FALSE(RSAEncrypt(View(std::string(118, 'x')), key.publicKey, untouched));
  EXPECT_EQ(Bytes(untouched), "before");
}

TEST(RSA, LeadingZeroBytesSurviveDecryption) {
  const KeyPair& key = Key1024();
  ASSERT_TRUE(key.ok);
  // The explicit lengths matter: read as a C string, "\0\0abc" would be empty. A message treated
  // as a plain number would lose these leading zeros, and 117 of them also fill the input to its
  // limit.
  for (const std::string& data : {std::string(1, '\0'), std::string("\0\0abc", 5), std::string(117, '\0'),
                                  std::string("\0\x01\x02", 3)}) {
    CQV_ByteString cipher, plain;
    ASSERT_TRUE(RSAEncrypt(View(data), key.publicKey, cipher));
    ASSERT_TRUE(RSADecrypt(cipher, key.privateKey, plain));
    EXPECT_EQ(Bytes(plain), data) << data.size();
  }
}

// The signature is SHA-1(message)^d mod n with nothing around the digest: python3 checks
// signature^e mod n against the digest.
TEST(RSA, SignatureVerifiesHereAndInPython) {
  const KeyPair& key = Key1024();
  ASSERT_TRUE(key.ok);
  const std::string message = "<Settings><Printer name=\"A4\"/></Settings>";
  CQV_ByteString signature;
  ASSERT_TRUE(RSASign(View(message), key.privateKey, signature));
  EXPECT_TRUE(RSAVerify(View(message), signature, key.publicKey));

  std::string changed = message;
  // Turns the first "t" of "Settings" into "u", a change of a single bit.
  changed[3] ^= 1;
  EXPECT_FALSE(RSAVerify(View(changed), signature, key.publicKey));
  std::string badSignature = Bytes(signature);
  badSignature[10] ^= 0x40;
  EXPECT_FALSE(RSAVerify(View(message), View(badSignature), key.publicKey));
  // Zero bytes in front do not change the signature's value as a number, so it is still accepted.
  EXPECT_TRUE(RSAVerify(View(message), View(std::string(3, '\0') + Bytes(signature)), key.publicKey));

  // The script relies on fixed offsets: the modulus fills bytes 4 to 131 and the one-byte exponent
  // is at 136. The message can be rebuilt from its bit length because it starts with "<" and not
  // with a zero byte.
  const std::vector<std::string> out = RunIntegerOracle(
      {{"0x" + HexBytes(message), "0x" + HexBytes(Bytes(signature)), "0x" + HexBytes(Bytes(key.publicKey))}},
      R"(
import hashlib
msg, sig, pub = lines[0]
pub = pub.to_bytes(137, 'big')
n = int.from_bytes(pub[4:132], 'big')
e = int.from_bytes(pub[136:], 'big')
digest = int.from_bytes(hashlib.sha1(msg.to_bytes((msg.bit_length() + 7) // 8, 'big')).digest(), 'big')
print('valid' if pow(sig, e, n) == digest else 'invalid')
)");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], "valid");
}

TEST(RSA, TruncatedOrOverlongKeyBlobsAreRefused) {
  const KeyPair& key = Key1024();
  ASSERT_TRUE(key.ok);
  const std::string pub = Bytes(key.publicKey);
  const std::string priv = Bytes(key.privateKey);
  CQV_ByteString out("kept");
  // The cuts leave nothing, part of the first length field, part of the modulus, and all but the
  // last byte.
  for (size_t cut : {size_t(0), size_t(3), size_t(100), pub.size() - 1}) {
    EXPECT_FALSE(RSAEncrypt(View("hi"), View(pub.substr(0, cut)), out)) << cut;
    EXPECT_FALSE(RSAVerify(View("hi"), View("sig"), View(pub.substr(0, cut)))) << cut;
  }
  for (size_t cut : {size_t(0), size_t(50), priv.size() - 1}) {
    EXPECT_FALSE(RSADecrypt(View("hi"), View(priv.substr(0, cut)), out)) << cut;
    EXPECT_FALSE(RSASign(View("hi"), View(priv.substr(0, cut)), out)) << cut;
  }
  std::string lying = priv;
  // The length then claims more than two billion bytes, so it must be compared with what the blob
  // really holds before use.
  lying[0] = '\x7F';  // a first length far beyond the blob
  EXPECT_FALSE(RSASign(View("hi"), View(lying), out));
  // One output served all the refused calls, so none of them wrote to it.
  EXPECT_EQ(Bytes(out), "kept");
}

// Copies its input so the test can recognise its work, and keeps the hook's contract: outLength is
// the capacity on entry and the written length on success.
bool FakeDecryptor(const uint8_t* data, uint32_t length, uint8_t* out, uint32_t& outLength) {
  if (length > outLength) return false;
  for (uint32_t i = 0; i < length; ++i) out[i] = data[i];
  outLength = length;
  return true;
}

TEST(RSA, EnvelopeDecryptionGoesThroughTheHookTable) {
  // The table is shared by the whole program, so the entry is saved and put back at the end. The
  // checks in between are EXPECTs, which do not leave the test before that happens.
  const EnvelopeStoreDecryptor previous = CryptoHookTable.systemStore;
  const uint8_t data[] = {1, 2, 3};
  uint8_t out[24] = {};
  uint32_t outLength = 24;
  // An empty entry must give 0 and leave the length alone, not be called.
  CryptoHookTable.systemStore = nullptr;
  EXPECT_EQ(DecryptEnvelopedData(data, 3, out, outLength), 0);
  EXPECT_EQ(outLength, 24u);
  CryptoHookTable.systemStore = FakeDecryptor;
  EXPECT_EQ(DecryptEnvelopedData(data, 3, out, outLength), 1);
  EXPECT_EQ(outLength, 3u);
  EXPECT_EQ(out[2], 3);
  CryptoHookTable.systemStore = previous;
}

}  // namespace
