// The ciphers and digests against the openssl program on the same inputs, and against the
// published vectors of RFC 1321, FIPS 180-4 (its example messages), FIPS 197 and RFC 6229.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/crypto/aes.h"
#include "core/crypto/md5.h"
#include "core/crypto/rc4.h"
#include "core/crypto/sha.h"

namespace {

// Reads two digits per byte and drops an unpaired last digit, so "abc" gives the single byte 0xab.
std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

std::string ToHex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  // The unsigned type matters: a byte such as 0xF0 held in a signed char would be negative and
  // index outside the digit table.
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

// Both overloads return a view of the string's own storage, valid until the string is resized or
// destroyed. The mutable one lets the ciphers and digests write straight into a string.
uint8_t* Bytes(std::string& s) {
  return reinterpret_cast<uint8_t*>(s.data());
}
const uint8_t* Bytes(const std::string& s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}

// Runs `openssl <arguments>` with the input on its standard input and returns its standard output.
bool RunOpenSSL(const std::string& arguments, const std::string& input, std::string* output) {
  // mkstemp overwrites the X characters with the chosen name, so this must be a writable array and
  // not a pointer to a literal.
  char path[] = "/tmp/ktw_crypto_oracle_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return false;
  // A partial write counts as a failure: the pipe then stays null, the command is not run, and the
  // status of -1 makes the function return false.
  bool written = write(fd, input.data(), input.size()) == static_cast<ssize_t>(input.size());
  close(fd);
  std::string command = "openssl " + arguments + " < " + path + " 2>/dev/null";
  FILE* pipe = written ? popen(command.c_str(), "r") : nullptr;
  output->clear();
  if (pipe) {
    // Output is appended by count and not as a C string, because raw digests and ciphertext may
    // contain zero bytes.
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0) output->append(buffer, got);
  }
  // pclose waits for the command and returns its exit status, so the input file is removed only
  // after the command has finished with it.
  int status = pipe ? pclose(pipe) : -1;
  unlink(path);
  return status == 0;
}

// The shell reports a missing program as a non-zero status, so this is false both when openssl is
// absent and when it fails to run.
bool HaveOpenSSL() {
  return std::system("openssl version >/dev/null 2>&1") == 0;
}

// Feeds the message in chunks of the given sizes (cycled), with an empty update between them.
template <typename Update>
void FeedInChunks(const std::string& message, std::vector<uint32_t> chunks, Update update) {
  // With sizes 1, 63, 64, 65 a 130-byte message goes in as 1, 63, 64 and 2 bytes. An empty message
  // causes no update at all, so start is followed directly by finish. The size list must not be
  // empty, and needs a non-zero entry for the loop to advance.
  size_t at = 0;
  for (size_t k = 0; at < message.size(); ++k) {
    size_t n = std::min<size_t>(chunks[k % chunks.size()], message.size() - at);
    update(message.data() + at, static_cast<uint32_t>(n));
    // The zero-length update must leave the buffered bytes and the running length unchanged.
    update(message.data() + at, 0);
    at += n;
  }
}

// One row per algorithm, letting the same checks run over all of them. The name serves both as the
// openssl option and as the key that the known vectors are matched by.
struct Digest {
  const char* opensslName;
  uint32_t size;
  // Sizes around the algorithm's block length: the first two add up to exactly one block, the
  // third is a whole block, and the last spills one byte into the next.
  std::vector<uint32_t> chunks;
  // Both callables write size bytes to the output pointer, which the caller must provide.
  std::function<void(const std::string&, uint8_t*)> oneShot;
  std::function<void(const std::string&, const std::vector<uint32_t>&, uint8_t*)> incremental;
};

// Wraps a start, update and finish triple as one callable that makes a fresh context on each call.
// Context is deduced from all three pointers, so a row compiles only if its functions share one
// context type.
template <typename Context>
std::function<void(const std::string&, const std::vector<uint32_t>&, uint8_t*)> Incremental(
    void (*start)(Context*), void (*update)(Context*, const void*, uint32_t),
    void (*finish)(Context*, uint8_t*)) {
  return [=](const std::string& m, const std::vector<uint32_t>& chunks, uint8_t* out) {
    Context context;
    start(&context);
    FeedInChunks(m, chunks, [&](const char* p, uint32_t n) { update(&context, p, n); });
    finish(&context, out);
  };
}

std::function<void(const std::string&, uint8_t*)> OneShot(void (*digest)(const void*, uint32_t, uint8_t*)) {
  return [=](const std::string& m, uint8_t* out) { digest(m.data(), static_cast<uint32_t>(m.size()), out); };
}

const std::vector<Digest>& Digests() {
  // Built once, on the first call. SHA-384 has its own start and finish but goes through
  // SHA512_Update, because the two algorithms process blocks alike and differ in their initial
  // state and output length.
  static const std::vector<Digest> kDigests = {
      {"md5", 16, {1, 63, 64, 65}, OneShot(MD5_Digest), Incremental(MD5_Start, MD5_Update, MD5_Finish)},
      {"sha1", 20, {1, 63, 64, 65}, OneShot(SHA1_Digest), Incremental(SHA1_Start, SHA1_Update, SHA1_Finish)},
      {"sha256",
       32,
       {1, 63, 64, 65},
       OneShot(SHA256_Digest),
       Incremental(SHA256_Start, SHA256_Update, SHA256_Finish)},
      {"sha384",
       48,
       {1, 127, 128, 129},
       OneShot(SHA384_Digest),
       Incremental(SHA384_Start, SHA512_Update, SHA384_Finish)},
      {"sha512",
       64,
       {1, 127, 128, 129},
       OneShot(SHA512_Digest),
       Incremental(SHA512_Start, SHA512_Update, SHA512_Finish)},
  };
  return kDigests;
}

std::string Ours(const Digest& d, const std::string& message) {
  std::string out(d.size, '\0');
  d.oneShot(message, Bytes(out));
  return out;
}

// Since 131 is odd, any 256 consecutive bytes are all different (the start is 7, 138, 13), so
// swapped, skipped or repeated blocks change the result where a constant fill could hide them.
std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + 7) & 0xFF);
  return s;
}

// Messages for every algorithm: the published inputs (with a million 'a's) and lengths at the
// padding boundaries of 64- and 128-byte blocks (55/56 and 111/112 bytes straddle a final block).
std::vector<std::string> Messages() {
  std::vector<std::string> m = {
      "",
      "a",
      "abc",
      "message digest",
      "abcdefghijklmnopqrstuvwxyz",
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
      "1234567890123456789012345678901234567890123456789012345678901234567890123456789012345"
      "6789012345678901234567890",
      "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
      "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmno"
      "pqrlmnopqrsmnopqrstnopqrstu",
      std::string(1000000, 'a')};
  // 119 and 120 repeat the 55/56 boundary one 64-byte block later, and 15 to 17 sit around the AES
  // block size.
  for (size_t n : {15, 16, 17, 31, 32, 55, 56, 63, 64, 65, 111, 112, 119, 120, 127, 128, 129, 1000, 4096}) {
    m.push_back(Pattern(n));
  }
  return m;
}

// Encrypts or decrypts, as RC4 is the same XOR both ways. With split, the second call has to pick
// up the key stream where the first stopped: 16 bytes go in as 5 and 11. Without split, the second
// call has length 0 and must change nothing.
std::string RC4(const std::string& key, std::string data, bool split) {
  RC4Context context;
  RC4_SetKey(&context, Bytes(key), static_cast<uint32_t>(key.size()));
  int32_t half = split ? static_cast<int32_t>(data.size() / 3) : static_cast<int32_t>(data.size());
  RC4_Crypt(&context, Bytes(data), half);
  RC4_Crypt(&context, Bytes(data) + half, static_cast<int32_t>(data.size()) - half);
  return data;
}

// CBC over whole blocks; with split, the data goes in two calls after one AES_SetIV.
std::string AESCBC(bool encrypt, const std::string& key, const std::string& iv, std::string data,
                   bool split) {
  AESContext context;
  EXPECT_TRUE(AES_SetKey(&context, 16, Bytes(key), static_cast<int32_t>(key.size())));
  AES_SetIV(&context, Bytes(iv));
  int32_t length = static_cast<int32_t>(data.size());
  // Half of the blocks, rounded down, so that the cut falls on a block boundary: 48 bytes split
  // into 16 and 32, while a single block splits into 0 and 16. The second call depends on the
  // chaining value left in the context by the first.
  int32_t first = split ? (length / 32) * 16 : length;
  auto run = encrypt ? AES_EncryptCBC : AES_DecryptCBC;
  run(&context, Bytes(data), Bytes(data), first);  // in place
  run(&context, Bytes(data) + first, Bytes(data) + first, length - first);
  return data;
}

// Adds between 1 and 16 bytes, each holding the count. 15 bytes gain one byte of value 1, while an
// empty or block-aligned message gains a full block of sixteens, which is why openssl's padded
// output is longer than such input.
std::string PadPKCS7(std::string data) {
  size_t pad = 16 - data.size() % 16;
  data.append(pad, static_cast<char>(pad));
  return data;
}

TEST(CryptoPrimitives, DigestsAndCiphersMatchOpenSSLAndPublishedVectors) {
  ASSERT_TRUE(HaveOpenSSL()) << "the openssl program is missing: apt-get install -y openssl";
  // RC4 lives in OpenSSL's legacy provider, so a trial encryption reports a missing module before
  // the long comparisons begin. The default provider is named too, because loading one explicitly
  // stops it from being loaded automatically.
  std::string probe;
  ASSERT_TRUE(RunOpenSSL(
      "enc -rc4 -provider legacy -provider default -nosalt -K 000102030405060708090a0b0c0d0e0f", "x", &probe))
      << "openssl cannot load its legacy provider (RC4): install the openssl package with its ossl-modules";

  // Published digests: RFC 1321 appendix A.5, FIPS 180-4 examples.
  struct Known {
    const char* algorithm;
    std::string message;
    const char* hex;
  };
  const std::string kTwoBlock = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  const std::string kTwoBlock1024 =
      "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqr"
      "stnopq"
      "rstu";
  const Known kKnown[] = {
      {"md5", "", "d41d8cd98f00b204e9800998ecf8427e"},
      {"md5", "a", "0cc175b9c0f1b6a831c399e269772661"},
      {"md5", "abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"md5", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"md5", "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"md5", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"md5", "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      {"sha1", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"sha1", kTwoBlock, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {"sha1", std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      {"sha256", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"sha256", kTwoBlock, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"sha384", "abc",
       "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
      {"sha384", kTwoBlock1024,
       "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712fcc7c71a557e2db966c3e9fa91746039"},
      {"sha512", "abc",
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4"
       "423643c"
       "e80e2a9ac94fa54ca49f"},
      {"sha512", kTwoBlock1024,
       "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec4b5433ac7d32"
       "9eeb6dd"
       "26545e96e55b874be909"},
  };
  // The algorithm must be spelled as in Digests(), since a vector that matches no row is passed
  // over without an assertion.
  for (const Known& k : kKnown) {
    for (const Digest& d : Digests()) {
      if (std::string(d.opensslName) == k.algorithm) {
        EXPECT_EQ(ToHex(Ours(d, k.message)), k.hex)
            << k.algorithm << " of \"" << k.message.substr(0, 20) << "\"";
      }
    }
  }

  // Every digest of every message: one call, chunks, the digest written over the data, openssl.
  for (const std::string& message : Messages()) {
    for (const Digest& d : Digests()) {
      SCOPED_TRACE(std::string(d.opensslName) + " of " + std::to_string(message.size()) + " bytes");
      std::string expected;
      ASSERT_TRUE(RunOpenSSL(std::string("dgst -") + d.opensslName + " -binary", message, &expected));
      EXPECT_EQ(ToHex(Ours(d, message)), ToHex(expected));
      std::string chunks(d.size, '\0');
      d.incremental(message, d.chunks, Bytes(chunks));
      EXPECT_EQ(ToHex(chunks), ToHex(expected));
      // The message has to be at least as long as the digest for the buffer to hold it; for sha512
      // that means 64 bytes or more.
      if (message.size() >= d.size) {
        // Works on a copy because the next algorithm needs the message intact. Overlap is correct
        // only if the digest has read all its input before it writes the output.
        std::string buffer = message;
        d.oneShot(buffer, Bytes(buffer));  // the data buffer receives its own digest
        EXPECT_EQ(ToHex(buffer.substr(0, d.size)), ToHex(expected));
      }
    }
  }

  // RC4: RFC 6229's first key-stream bytes, then openssl's 40- and 128-bit RC4.
  const std::string zeros(16, '\0');
  EXPECT_EQ(ToHex(RC4(FromHex("0102030405"), zeros, false)), "b2396305f03dc027ccc3524a0a1118a8");
  EXPECT_EQ(ToHex(RC4(FromHex("0102030405060708090a0b0c0d0e0f10"), zeros, false)),
            "9ac7cc9a609d1ef7b2932899cde41b97");
  struct RC4Key {
    const char* cipher;
    const char* hex;
  };
  for (const RC4Key& key :
       {RC4Key{"rc4-40", "0102030405"}, RC4Key{"rc4", "2b7e151628aed2a6abf7158809cf4f3c"}}) {
    for (const std::string& message : Messages()) {
      if (message.empty()) continue;
      SCOPED_TRACE(std::string(key.cipher) + " of " + std::to_string(message.size()) + " bytes");
      std::string expected;
      ASSERT_TRUE(RunOpenSSL(
          std::string("enc -") + key.cipher + " -provider legacy -provider default -nosalt -K " + key.hex,
          message, &expected));
      std::string ours = RC4(FromHex(key.hex), message, false);
      EXPECT_EQ(ToHex(ours), ToHex(expected));
      // Splitting the data must give the same bytes as one call, and applying the cipher again
      // with the same key must restore the message.
      EXPECT_EQ(RC4(FromHex(key.hex), message, true), ours);
      EXPECT_EQ(RC4(FromHex(key.hex), ours, false), message);
    }
  }

  // AES: FIPS 197 appendix C (one block, zero IV), then openssl's CBC with and without padding.
  const std::string plain = FromHex("00112233445566778899aabbccddeeff");
  const std::string key32 = FromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
  const char* kFips197[] = {"69c4e0d86a7b0430d8cdb78070b4c55a", "dda97ca4864cdfe06eaf70a0ec0d7191",
                            "8ea2b7ca516745bfeafc49904b496089"};
  for (int i = 0; i < 3; ++i) {
    // The 16-, 24- and 32-byte keys are prefixes of one 32-byte key.
    std::string key = key32.substr(0, 16 + 8 * i);
    EXPECT_EQ(ToHex(AESCBC(true, key, zeros, plain, false)), kFips197[i]);
    EXPECT_EQ(AESCBC(false, key, zeros, FromHex(kFips197[i]), false), plain);
  }
  const std::string iv = FromHex("f0e1d2c3b4a5968778695a4b3c2d1e0f");
  for (int bits : {128, 192, 256}) {
    std::string key = key32.substr(0, bits / 8);
    std::string cipher = "enc -aes-" + std::to_string(bits) + "-cbc -K " + ToHex(key) + " -iv " + ToHex(iv);
    for (const std::string& message : Messages()) {
      SCOPED_TRACE("aes-" + std::to_string(bits) + " of " + std::to_string(message.size()) + " bytes");
      std::string expected;
      // Padded: our CBC over the PKCS#7-padded message equals openssl's default mode.
      ASSERT_TRUE(RunOpenSSL(cipher, message, &expected));
      std::string padded = PadPKCS7(message);
      EXPECT_EQ(ToHex(AESCBC(true, key, iv, padded, false)), ToHex(expected));
      // Decrypts openssl's own ciphertext in two calls. AESCBC does not strip padding, so the
      // result is compared with the padded message.
      EXPECT_EQ(AESCBC(false, key, iv, expected, true), padded);
      // Without padding, CBC accepts whole blocks only. The empty message passes this filter as
      // well, giving empty output on both sides.
      if (message.size() % 16 != 0) continue;
      ASSERT_TRUE(RunOpenSSL(cipher + " -nopad", message, &expected));
      std::string ours = AESCBC(true, key, iv, message, false);
      EXPECT_EQ(ToHex(ours), ToHex(expected));
      EXPECT_EQ(AESCBC(true, key, iv, message, true), ours);
      EXPECT_EQ(AESCBC(false, key, iv, ours, false), message);
    }
  }
}

// The round count is the key length in 32-bit words plus 6: 16 bytes are 4 words and give 10
// rounds, 24 give 12 and 32 give 14.
TEST(CryptoPrimitives, AESKeySizesGiveTheirRoundCountsAndBadSizesAreRefused) {
  uint8_t key[32] = {1, 2, 3};
  AESContext context;
  struct Case {
    int32_t blockSize;
    int32_t keyLength;
    bool ok;
    uint32_t rounds;
  };
  // One context serves all cases in order, so the refused sizes also show that the 14 rounds of
  // the preceding valid key are reset to 0.
  for (const Case& c :
       {Case{16, 16, true, 10}, Case{16, 24, true, 12}, Case{16, 32, true, 14}, Case{16, 20, false, 0},
        Case{16, 0, false, 0}, Case{16, -16, false, 0}, Case{24, 16, false, 0}}) {
    EXPECT_EQ(AES_SetKey(&context, c.blockSize, key, c.keyLength), c.ok) << c.keyLength;
    EXPECT_EQ(context.rounds, c.rounds);
  }
  // A refused key leaves the context unusable: the data is not touched, nothing is read.
  uint8_t data[16] = {9};
  // This relies on the table ending with a refused size; a valid case placed last would leave a
  // working key in the context.
  AES_EncryptCBC(&context, data, data, 16);
  EXPECT_EQ(data[0], 9);
}

TEST(CryptoPrimitives, AESNewKeyKeepsTheChainingValueAndShortTailsStayUntouched) {
  const std::string key1(16, 'k');
  const std::string key2(16, 'K');
  const std::string iv(16, 'v');
  std::string data(32, 'd');
  data.push_back('t');  // a tail shorter than a block
  AESContext context;
  AES_SetKey(&context, 16, Bytes(key1), 16);
  AES_SetIV(&context, Bytes(iv));
  AES_EncryptCBC(&context, Bytes(data), Bytes(data), 16);
  AES_SetKey(&context, 16, Bytes(key2), 16);  // continues from the first block's ciphertext
  // 17 bytes are one whole block and a one-byte tail; the block is encrypted and the tail must
  // come back as it was.
  AES_EncryptCBC(&context, Bytes(data) + 16, Bytes(data) + 16, 17);
  EXPECT_EQ(data[32], 't');

  std::string expected;
  ASSERT_TRUE(HaveOpenSSL()) << "the openssl program is missing: apt-get install -y openssl";
  // The first 16 bytes of data are already ciphertext, as encryption ran in place. Passing them as
  // the IV for the second key reproduces what the context should have carried across the key
  // change.
  ASSERT_TRUE(RunOpenSSL("enc -aes-128-cbc -nopad -K " + ToHex(key2) + " -iv " + ToHex(data.substr(0, 16)),
                         std::string(16, 'd'), &expected));
  EXPECT_EQ(ToHex(data.substr(16, 16)), ToHex(expected));
}

TEST(CryptoPrimitives, RC4UsesOnlyTheFirst256KeyBytesAndAnEmptyKeyRepeatsItsFirstByte) {
  std::string longKey = Pattern(300);
  std::string data = Pattern(64);
  // The key schedule takes 256 steps, one key byte each, so bytes 256 to 299 of the longer key are
  // not reached.
  EXPECT_EQ(RC4(longKey, data, false), RC4(longKey.substr(0, 256), data, false));
  // A key length of 0 must behave like a one-byte key made of the byte pointed to, so the pointer
  // has to be readable even then.
  EXPECT_EQ(RC4(std::string("\x5a", 1), data, false), [&] {
    std::string copy = data;
    uint8_t key = 0x5a;
    RC4_CryptOnce(Bytes(copy), static_cast<int32_t>(copy.size()), &key, 0);
    return copy;
  }());
  std::string untouched = data;
  // A negative length must be treated as nothing to do, not converted to a huge unsigned count.
  RC4_CryptOnce(Bytes(untouched), -5, Bytes(longKey), 16);
  EXPECT_EQ(untouched, data);
}

TEST(CryptoPrimitives, SHA384IsNotATruncatedSHA512) {
  uint8_t d384[48];
  uint8_t d512[64];
  SHA384_Digest("abc", 3, d384);
  SHA512_Digest("abc", 3, d512);
  // The two algorithms start from different initial values, so the first 48 bytes of a SHA-512
  // digest are not the SHA-384 digest. Equal output here would mean that SHA384_Start had set up
  // the SHA-512 state.
  EXPECT_NE(std::string(reinterpret_cast<char*>(d384), 48), std::string(reinterpret_cast<char*>(d512), 48));
  SHA384_Start(nullptr);  // ignored
  SHA512_Start(nullptr);
}

}  // namespace
