// Crypto handlers against outside implementations: AES through openssl, the object keys and RC4
// through python3; and the streamed and one-shot paths on well-formed and malformed data.
#include "core/pdf/document/crypto_handler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/runtime/binary_buffer.h"
#include "tests/core/pdf/document/security_test_support.h"

namespace {

// Gives a fixed cipher and key, for the default and for every named filter.
class FixedSecurityHandler final : public RIRE_SecurityHandler {
 public:
  // The reported length is the full size of the given key, even where the array can't hold it: a
  // 33-byte key is stored as its first 32 bytes and still reported as 33, which is how a test
  // offers a length out of range. A shorter key leaves zeros after it.
  FixedSecurityHandler(int32_t cipher, const std::string& key)
      : m_Cipher(cipher), m_KeyLength(static_cast<int32_t>(key.size())) {
    for (size_t i = 0; i < key.size() && i < sizeof(m_Key); ++i) m_Key[i] = static_cast<uint8_t>(key[i]);
  }
  bool Initialize(IPDF_SecurityParser*, RIRE_Dictionary*) override { return true; }
  int32_t GetPermissionFlags() override { return -1; }
  bool IsOwnerAccess() override { return false; }
  bool GetFilterCryptInfo(const CQV_ByteStringView& name, int32_t& cipher, const uint8_t*& key,
                          int32_t& keyLength) override {
    // This one name is refused, so that a test can drive the path where a filter isn't found;
    // other names fall through to the default cipher and key.
    if (CQV_ByteString(name) == "Missing") return false;
    return GetDefaultCryptInfo(cipher, key, keyLength);
  }
  bool GetDefaultCryptInfo(int32_t& cipher, const uint8_t*& key, int32_t& keyLength) override {
    cipher = m_Cipher;
    // The pointer leads into this object and is good only while the object lives, so whoever asks
    // for the key has to copy it if it is needed longer.
    key = m_Key;
    keyLength = m_KeyLength;
    return true;
  }
  RIRE_CryptoHandler* CreateCryptoHandler() override { return new RIRE_StandardCryptoHandler(); }

 private:
  int32_t m_Cipher;
  uint8_t m_Key[32] = {};
  int32_t m_KeyLength;
};

// The loop variable is unsigned on purpose: with a signed char, a byte such as 0xA7 would shift to
// a negative index. As written it gives "a7".
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

std::string Bytes(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// Deterministic key bytes, cut to 8 bits by the cast: 07, 38, 69, 9a and so on. A shorter key is a
// prefix of a longer one.
std::string TestKey(size_t length) {
  std::string key;
  for (size_t i = 0; i < length; ++i) key += static_cast<char>(0x31 * i + 7);
  return key;
}

// Deterministic data: 11, 48, 85 and so on. Since 37 is odd, the bytes run through all 256 values
// before they repeat, and shorter data is a prefix of longer data.
std::string TestData(size_t length) {
  std::string data;
  for (size_t i = 0; i < length; ++i) data += static_cast<char>((i * 37 + 11) & 0xFF);
  return data;
}

// The security handler is a local that is gone when this returns, so the tests rely on Initialize
// having taken over the cipher and key bytes rather than the pointer into it.
std::unique_ptr<RIRE_StandardCryptoHandler> MakeHandler(int32_t cipher, const std::string& key) {
  FixedSecurityHandler security(cipher, key);
  std::unique_ptr<RIRE_StandardCryptoHandler> handler(new RIRE_StandardCryptoHandler());
  EXPECT_TRUE(handler->Initialize(nullptr, &security));
  return handler;
}

std::string Encrypt(RIRE_CryptoHandler* handler, uint32_t objNum, uint32_t genNum, const std::string& plain) {
  const uint32_t room = handler->EncryptedSize(objNum, genNum, nullptr, static_cast<uint32_t>(plain.size()));
  // One byte more than needed, so that data() points at real storage even when the room is 0, as
  // for empty data without a cipher. The extra byte isn't counted in the size passed on.
  std::vector<uint8_t> out(room + 1);
  // Goes in as the room available and comes back as the bytes written; the result is cut to the
  // latter.
  uint32_t size = room;
  EXPECT_TRUE(handler->EncryptData(objNum, genNum, reinterpret_cast<const uint8_t*>(plain.data()),
                                   static_cast<uint32_t>(plain.size()), out.data(), size));
  return Bytes(out.data(), size);
}

// Streamed decryption fed in chunks of the given size (0: one chunk).
std::string DecryptStreamed(RIRE_CryptoHandler* handler, uint32_t objNum, uint32_t genNum,
                            const std::string& data, size_t chunk = 0) {
  // Bytes gather here over the steps and the end call, and they are complete only after
  // DecryptEnd, so nothing is compared before that.
  CQV_BinaryBuffer output;
  void* context = handler->DecryptBegin(objNum, genNum);
  EXPECT_NE(context, nullptr);
  if (!context) return std::string();
  // Empty data gives a chunk of 1 to keep the step above zero; the loop then doesn't run at all,
  // and the context goes straight from begin to end.
  if (chunk == 0) chunk = data.size() ? data.size() : 1;
  for (size_t at = 0; at < data.size(); at += chunk) {
    // The last chunk may be short: 300 bytes in chunks of 7 make 42 full ones and one of 6.
    const size_t n = std::min(chunk, data.size() - at);
    EXPECT_TRUE(handler->DecryptStep(context, reinterpret_cast<const uint8_t*>(data.data()) + at,
                                     static_cast<uint32_t>(n), output));
  }
  EXPECT_TRUE(handler->DecryptEnd(context, output));
  // DecryptedSize is an upper bound and not the exact size, since it can't know the padding: 48
  // encrypted bytes allow 32, while the plain data may be only 20.
  EXPECT_LE(static_cast<uint32_t>(output.GetSize()),
            handler->DecryptedSize(static_cast<uint32_t>(data.size())));
  return Bytes(output.GetBuffer(), static_cast<size_t>(output.GetSize()));
}

// What python3 computes for the object key (ISO 32000-1 algorithm 1) and for RC4 with it.
std::string PythonObjectCrypt(const std::string& fileKey, uint32_t objNum, uint32_t genNum, bool aes,
                              const std::string& data) {
  TestScratchFolder folder;
  // With aes set the script prints the 16-byte object key and never looks at the data; otherwise
  // it prints the data run through RC4. Both come out as hex. The RC4 key is the digest cut to the
  // file key's length plus 5, at most 16: 10 bytes for a 5-byte file key. Little-endian slices
  // pick the low bytes, so object 0x123456 adds 56 34 12.
  const std::string script =
      "import hashlib,sys\n"
      "key=bytes.fromhex(sys.argv[1]);o=int(sys.argv[2]);g=int(sys.argv[3]);aes=sys.argv[4]=='1'\n"
      "m=key+o.to_bytes(8,'little')[:3]+g.to_bytes(8,'little')[:2]+(b'sAlT' if aes else b'')\n"
      "k=hashlib.md5(m).digest()[:min(len(key)+5,16) if not aes else 16]\n"
      "if aes: sys.stdout.write(k.hex()); sys.exit(0)\n"
      "S=list(range(256));j=0\n"
      "for i in range(256): j=(j+S[i]+k[i%len(k)])%256; S[i],S[j]=S[j],S[i]\n"
      "d=bytes.fromhex(sys.argv[5]);i=j=0;out=bytearray()\n"
      "for c in d:\n"
      "  i=(i+1)%256; j=(j+S[i])%256; S[i],S[j]=S[j],S[i]; out.append(c^S[(S[i]+S[j])%256])\n"
      "sys.stdout.write(out.hex())\n";
  WriteWholeFile(folder.File("crypt.py"), script);
  const int status = RunProgram({"/usr/bin/python3", folder.File("crypt.py"), Hex(fileKey),
                                 std::to_string(objNum), std::to_string(genNum), aes ? "1" : "0", Hex(data)},
                                folder.File("out"));
  EXPECT_EQ(status, 0) << "python3 is missing: install it (apt-get install -y python3)";
  return ReadWholeFile(folder.File("out"));
}

// openssl's AES-CBC with PKCS#7 padding; the first 16 bytes of data are the IV.
std::string OpenSSLDecrypt(const std::string& keyHex, const std::string& data) {
  TestScratchFolder folder;
  // The data must hold at least the 16 bytes of the IV, because substr throws when it starts past
  // the end.
  WriteWholeFile(folder.File("in"), data.substr(16));
  // 64 hex digits are a 32-byte key; the other keys passed here have 16 bytes.
  const std::string cipher = keyHex.size() == 64 ? "-aes-256-cbc" : "-aes-128-cbc";
  const int status = RunProgram({"openssl", "enc", "-d", cipher, "-K", keyHex, "-iv", Hex(data.substr(0, 16)),
                                 "-in", folder.File("in")},
                                folder.File("out"));
  // openssl also exits with an error when the final padding is wrong, so status 0 checks the
  // padding as well as the key.
  EXPECT_EQ(status, 0) << "openssl failed or is missing: install it (apt-get install -y openssl)";
  return ReadWholeFile(folder.File("out"));
}

std::string OpenSSLEncrypt(const std::string& keyHex, const std::string& iv, const std::string& plain) {
  TestScratchFolder folder;
  WriteWholeFile(folder.File("in"), plain);
  const std::string cipher = keyHex.size() == 64 ? "-aes-256-cbc" : "-aes-128-cbc";
  const int status =
      RunProgram({"openssl", "enc", "-e", cipher, "-K", keyHex, "-iv", Hex(iv), "-in", folder.File("in")},
                 folder.File("out"));
  EXPECT_EQ(status, 0) << "openssl failed or is missing: install it (apt-get install -y openssl)";
  // With the key and IV given outright, openssl writes only the cipher blocks. Putting the IV in
  // front gives the layout the handler reads.
  return iv + ReadWholeFile(folder.File("out"));
}

TEST(CryptoHandler, AESObjectsMatchOpenSSLBothWays) {
  // The 5-byte key works for AES here because the object key derived from it has 16 bytes whatever
  // the file key's length.
  for (size_t keyLength : {16u, 32u, 5u}) {
    const std::string fileKey = TestKey(keyLength);
    auto handler = MakeHandler(kCipherAES, fileKey);
    const uint32_t objNum = 12, genNum = 3;
    // A 32-byte key is used as it is, with no object key derived, so python isn't asked.
    const std::string keyHex =
        keyLength == 32 ? Hex(fileKey) : PythonObjectCrypt(fileKey, objNum, genNum, true, "");
    // Sizes on both sides of a block boundary: 15 plain bytes become 32 encrypted, 16 and 17
    // become 48, and 100 become 128.
    for (size_t size : {0u, 15u, 16u, 17u, 100u}) {
      SCOPED_TRACE("key " + std::to_string(keyLength) + " size " + std::to_string(size));
      const std::string plain = TestData(size);
      const std::string encrypted = Encrypt(handler.get(), objNum, genNum, plain);
      // The IV and the data padded to whole blocks (a full block when it ends on a boundary).
      EXPECT_EQ(encrypted.size(), 16 * (size / 16 + 2));
      EXPECT_EQ(OpenSSLDecrypt(keyHex, encrypted), plain);
      const std::string theirs = OpenSSLEncrypt(keyHex, TestData(16).substr(0, 16), plain);
      EXPECT_EQ(DecryptStreamed(handler.get(), objNum, genNum, theirs), plain);
      // The length is passed explicitly because encrypted bytes may contain zeros. DecryptString
      // replaces the text in place, so its length has to shrink to that of the plain data.
      CQV_ByteString text(reinterpret_cast<const uint8_t*>(theirs.data()),
                          static_cast<int32_t>(theirs.size()));
      ASSERT_TRUE(handler->DecryptString(objNum, genNum, text));
      EXPECT_EQ(Bytes(text.GetPtr(), static_cast<size_t>(text.GetLength())), plain);
    }
  }
}

TEST(CryptoHandler, RC4ObjectKeysMatchPython) {
  // File keys of 5 and 7 bytes give object keys of 10 and 12; those of 16 and 32 reach the cap of
  // 16. The numbers 0x123456 and 0x1234 put a different value in each byte that enters the key,
  // which would show a wrong byte order.
  struct {
    size_t keyLength;
    uint32_t objNum;
    uint32_t genNum;
  } cases[] = {{5, 7, 0}, {16, 7, 0}, {7, 0x123456, 0x1234}, {32, 1, 65535}};
  // More than 256 bytes, so that RC4's running index wraps within the data.
  const std::string plain = TestData(300);
  for (const auto& c : cases) {
    SCOPED_TRACE("key " + std::to_string(c.keyLength));
    const std::string fileKey = TestKey(c.keyLength);
    auto handler = MakeHandler(kCipherRC4, fileKey);
    const std::string expected = PythonObjectCrypt(fileKey, c.objNum, c.genNum, false, plain);
    EXPECT_EQ(Hex(Encrypt(handler.get(), c.objNum, c.genNum, plain)), expected);
    // Only the low 3 bytes of the object number and the low 2 of the generation count.
    EXPECT_EQ(Hex(Encrypt(handler.get(), c.objNum | 0x5000000, c.genNum | 0x70000, plain)), expected);
    // RC4 is its own inverse, but the keystream must go on from one chunk to the next: a context
    // that started again every 7 bytes would fail after the first chunk.
    EXPECT_EQ(DecryptStreamed(handler.get(), c.objNum, c.genNum,
                              Encrypt(handler.get(), c.objNum, c.genNum, plain), 7),
              plain);
  }
}

TEST(CryptoHandler, StreamedDecryptionDoesNotDependOnChunks) {
  for (int32_t cipher : {kCipherRC4, kCipherAES}) {
    auto handler = MakeHandler(cipher, TestKey(16));
    // Under AES these become 32, 32, 48, 48, 64 and 352 bytes. Chunks of 1, 5 and 17 don't line up
    // with the blocks, so the context has to hold back partial blocks and a partly received IV.
    for (size_t size : {0u, 1u, 16u, 31u, 32u, 333u}) {
      const std::string encrypted = Encrypt(handler.get(), 4, 0, TestData(size));
      const std::string whole = DecryptStreamed(handler.get(), 4, 0, encrypted);
      // Checked against the plain data first, so that the chunked runs below aren't compared with
      // a wrong result.
      EXPECT_EQ(whole, TestData(size));
      for (size_t chunk : {1u, 5u, 16u, 17u})
        EXPECT_EQ(DecryptStreamed(handler.get(), 4, 0, encrypted, chunk), whole);
    }
  }
}

TEST(CryptoHandler, StreamedEncryptionDecryptsWithOpenSSL) {
  // With 32 bytes the file key is also the key of the object, so openssl can be given it directly.
  const std::string fileKey = TestKey(32);
  auto handler = MakeHandler(kCipherAES, fileKey);
  for (size_t size : {0u, 16u, 40u}) {
    const std::string plain = TestData(size);
    CQV_BinaryBuffer output;
    void* context = handler->CryptBegin(9, 0, true);
    ASSERT_NE(context, nullptr);
    // Steps of 3 bytes straddle the 16-byte blocks; for 40 bytes the 14th step carries the single
    // byte left.
    for (size_t at = 0; at < size; at += 3)
      ASSERT_TRUE(handler->CryptStep(context, reinterpret_cast<const uint8_t*>(plain.data()) + at,
                                     static_cast<uint32_t>(std::min<size_t>(3, size - at)), output, true));
    // For size 0 no step has run, yet 32 bytes are expected: by the end call both the IV and a
    // full block of padding must have been written.
    ASSERT_TRUE(handler->CryptEnd(context, output, true));
    const std::string encrypted = Bytes(output.GetBuffer(), static_cast<size_t>(output.GetSize()));
    EXPECT_EQ(encrypted.size(), 16 * (size / 16 + 2));
    EXPECT_EQ(OpenSSLDecrypt(Hex(fileKey), encrypted), plain);
  }
}

// Malformed AES input: the one-shot and the streamed path agree and stay inside the data.
TEST(CryptoHandler, MalformedAESInputIsCutNotOverread) {
  auto handler = MakeHandler(kCipherAES, TestKey(32));
  const std::string keyHex = Hex(TestKey(32));
  const std::string iv = TestData(16);
  // Raw blocks with a chosen last plain byte, made with openssl without padding.
  auto withLastByte = [&](uint8_t last, size_t blocks) {
    // At least one block is needed, as back() requires a non-empty string. Since openssl adds no
    // padding here, the chosen byte is what the handler reads as the padding count.
    std::string plain = TestData(16 * blocks);
    plain.back() = static_cast<char>(last);
    TestScratchFolder folder;
    WriteWholeFile(folder.File("in"), plain);
    EXPECT_EQ(RunProgram({"openssl", "enc", "-e", "-aes-256-cbc", "-nopad", "-K", keyHex, "-iv", Hex(iv),
                          "-in", folder.File("in")},
                         folder.File("out")),
              0);
    return iv + ReadWholeFile(folder.File("out"));
  };
  const std::string good = Encrypt(handler.get(), 1, 0, TestData(20));  // 16 + 32 bytes
  // A padding count of 1 to 16 is taken off, so 3 leaves 13 of 16 bytes. The row cut to 40 bytes
  // holds the IV, one whole block and 8 bytes more. That block ends in the plain byte 54, which
  // would drop it if read as padding; the expected 16 shows that padding isn't looked for when the
  // data ends within a block.
  struct {
    const char* name;
    std::string data;
    size_t plainSize;
  } cases[] = {
      {"empty", "", 0},
      {"shorter than the IV", good.substr(0, 5), 0},
      {"the IV alone", good.substr(0, 16), 0},
      {"IV and a partial block", good.substr(0, 30), 0},
      {"a trailing partial block is dropped", good.substr(0, 40), 16},
      {"padding byte 0 keeps the block", withLastByte(0, 2), 32},
      {"padding byte 16 drops the block", withLastByte(16, 2), 16},
      {"padding byte above 16 drops the block", withLastByte(17, 2), 16},
      {"padding byte 255", withLastByte(255, 1), 0},
      {"padding byte 3", withLastByte(3, 1), 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string streamed = DecryptStreamed(handler.get(), 1, 0, c.data);
    EXPECT_EQ(streamed.size(), c.plainSize);
    std::vector<uint8_t> dest(c.data.size() + 1, 0xEE);
    uint32_t destSize = static_cast<uint32_t>(c.data.size());
    // Success is expected on all rows, even the empty one: cut input makes the output shorter and
    // isn't an error.
    ASSERT_TRUE(handler->CryptWhole(false, 1, 0, reinterpret_cast<const uint8_t*>(c.data.data()),
                                    static_cast<uint32_t>(c.data.size()), dest.data(), destSize));
    EXPECT_EQ(Bytes(dest.data(), destSize), streamed);
  }
}

TEST(CryptoHandler, AES256UsesTheFileKeyForEveryObject) {
  auto handler = MakeHandler(kCipherAES, TestKey(32));
  const std::string encrypted = Encrypt(handler.get(), 1, 0, TestData(50));
  // Decrypting under other object numbers works only because the numbers don't enter a 32-byte
  // key.
  EXPECT_EQ(DecryptStreamed(handler.get(), 9999, 7, encrypted), TestData(50));
  auto aes128 = MakeHandler(kCipherAES, TestKey(16));
  // The counterpart: a 16-byte file key is mixed with the object number, so object 2 can't read
  // what was encrypted for object 1.
  EXPECT_NE(DecryptStreamed(aes128.get(), 2, 0, Encrypt(aes128.get(), 1, 0, TestData(50))), TestData(50));
}

TEST(CryptoHandler, NoCipherPassesDataThrough) {
  auto handler = MakeHandler(kCipherNone, "");
  EXPECT_EQ(Encrypt(handler.get(), 1, 0, "plain"), "plain");
  EXPECT_EQ(DecryptStreamed(handler.get(), 1, 0, "plain", 2), "plain");
  // The embedded-file handler of an identity filter has no streamed context.
  FixedSecurityHandler security(kCipherNone, "");
  RIRE_EFFStandardCryptoHandler embedded("EmbF");
  ASSERT_TRUE(embedded.Initialize(nullptr, &security));
  EXPECT_EQ(embedded.DecryptBegin(1, 0), nullptr);
  CQV_BinaryBuffer output;
  // Steps on the null context must report failure without touching the output, since a caller may
  // pass on what DecryptBegin gave it.
  EXPECT_FALSE(embedded.DecryptStep(nullptr, nullptr, 0, output));
  EXPECT_FALSE(embedded.DecryptEnd(nullptr, output));
  CQV_ByteString text("kept");
  EXPECT_FALSE(embedded.DecryptString(1, 0, text));
  EXPECT_EQ(text, "kept");
}

TEST(CryptoHandler, EmbeddedFileHandlerUsesTheFileKeyDirectly) {
  const std::string fileKey = TestKey(16);
  FixedSecurityHandler security(kCipherAES, fileKey);
  RIRE_EFFStandardCryptoHandler embedded("EmbF");
  ASSERT_TRUE(embedded.Initialize(nullptr, &security));
  // openssl gets the file key itself. The standard handler would derive an object key from these
  // same 16 bytes, so this is where the two handlers differ.
  EXPECT_EQ(OpenSSLDecrypt(Hex(fileKey), Encrypt(&embedded, 5, 0, TestData(33))), TestData(33));
  std::unique_ptr<RIRE_StandardCryptoHandler> clone(embedded.Clone());
  ASSERT_NE(clone, nullptr);
  // The cast holds only if Clone gives an object of the embedded-file type, with the filter name
  // carried over.
  EXPECT_EQ(static_cast<RIRE_EFFStandardCryptoHandler*>(clone.get())->GetFilterName(), "EmbF");
  EXPECT_EQ(DecryptStreamed(clone.get(), 6, 1, Encrypt(&embedded, 5, 0, TestData(33))), TestData(33));

  RIRE_EFFStandardCryptoHandler missing("Missing");
  EXPECT_FALSE(missing.Initialize(nullptr, &security));
  // AES with the file key needs a key length AES accepts.
  FixedSecurityHandler odd(kCipherAES, TestKey(5));
  RIRE_EFFStandardCryptoHandler oddEmbedded("EmbF");
  // The same 5 bytes are accepted by the standard handler, which stretches them into a 16-byte
  // object key; here no such step comes in between.
  EXPECT_FALSE(oddEmbedded.Initialize(nullptr, &odd));
}

TEST(CryptoHandler, RefusesBadKeysAndShortRoom) {
  FixedSecurityHandler tooLong(kCipherRC4, std::string(32, 'k') + "x");
  RIRE_StandardCryptoHandler handler;
  // FixedSecurityHandler keeps 32 bytes but reports 33.
  EXPECT_FALSE(handler.Initialize(nullptr, &tooLong));
  EXPECT_FALSE(handler.Initialize(nullptr, nullptr));

  auto aes = MakeHandler(kCipherAES, TestKey(16));
  const std::string plain = TestData(20);
  std::vector<uint8_t> dest(64);
  uint32_t room = 47;  // 48 are needed
  EXPECT_FALSE(aes->EncryptData(1, 0, reinterpret_cast<const uint8_t*>(plain.data()), 20, dest.data(), room));
  auto rc4 = MakeHandler(kCipherRC4, TestKey(5));
  // RC4 adds nothing to the data, so 20 bytes need exactly 20, and this is one short.
  room = 19;
  EXPECT_FALSE(rc4->EncryptData(1, 0, reinterpret_cast<const uint8_t*>(plain.data()), 20, dest.data(), room));
  // Fewer bytes than an IV can hold no data; from 48 the IV's 16 are taken off.
  EXPECT_EQ(aes->DecryptedSize(10), 0u);
  EXPECT_EQ(aes->DecryptedSize(48), 32u);
  // The true size, 0x100000010, doesn't fit 32 bits and would wrap to 16, a far too small buffer.
  // The size stops at the largest value instead.
  EXPECT_EQ(aes->EncryptedSize(0, 0, nullptr, 0xFFFFFFF0u), 0xFFFFFFFFu);

  std::unique_ptr<RIRE_StandardCryptoHandler> clone(aes->Clone());
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(DecryptStreamed(clone.get(), 1, 0, Encrypt(aes.get(), 1, 0, plain)), plain);
}

}  // namespace
