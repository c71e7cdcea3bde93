// The two hot paths of opening an encrypted PDF: one revision 6 password check (the iterated
// SHA-2/AES hash of ISO 32000-2, reported in ms per check) and the streamed AES-128 decryption
// of one object's stream with its own object key (MB/s on 1 MiB). The peer of the second is the
// cipher alone on the same data in the same run (BM_AES128CBCDecryptAlone) and `openssl speed
// -evp aes-128-cbc -decrypt`; the peer of the first is `qpdf --show-encryption --password=user`
// on a file encrypted with `qpdf --encrypt user owner 256 --`.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/crypto/aes.h"
#include "core/pdf/document/crypto_handler.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/standard_security_handler.h"
#include "core/pdf/document/syntax_parser.h"
#include "core/runtime/binary_buffer.h"
#include "core/runtime/memory_stream.h"

namespace {

// The Encrypt dictionary qpdf 11.3 wrote for `qpdf --encrypt user owner 256 --`.
const char kRevision6Dict[] =
    "<< /CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV3 /Length 32 >> >> /Filter /Standard /Length 256 "
    "/O <f2bec5c12dad1ff3c91f0152225d312e8ca60449e6b37e8c8410a2e80b423561dd62247399023a89ad7cdb317a472383> "
    "/OE <3c08abaad803be494fc1c4646dde01e2a1d1d84c9eccfaa42555a4deef979ccc> /P -4 "
    "/Perms <02c48b6a2484fbc546dbaaa98efd821d> /R 6 /StmF /StdCF /StrF /StdCF "
    "/U <6ec86bd6b394e61b809d5d3b5f95202ef8ba991b6b81afc2ab81d1ce69b13c1809267089bdab9f2835f18ee79fd4bed6> "
    "/UE <4af852a85ce0b953d1f1b92c092c6d660c0126bbf1558f0e3b53a1ad38872ab0> /V 5 >>";

RIRE_Dictionary* ParseDict(const char* text) {
  std::vector<uint8_t> bytes(text, text + std::strlen(text));
  CQV_MemoryStream* file = CQV_MemoryStream::Create(bytes.data(), bytes.size(), false, nullptr);
  RIRE_Dictionary* dict = nullptr;
  {
    RIRE_SyntaxParser syntax;
    if (syntax.InitParser(file, 0, nullptr)) {
      RIRE_Object* object = syntax.ReadObject(nullptr, 0, 0, nullptr, false);
      if (object && object->GetType() == kPDFObjDictionary)
        dict = static_cast<RIRE_Dictionary*>(object);
      else
        RIRE_Object::Release(object);
    }
  }
  file->Release();
  return dict;
}

void BM_Revision6PasswordCheck(benchmark::State& state) {
  RIRE_Dictionary* dict = ParseDict(kRevision6Dict);
  RIRE_StandardSecurityHandler handler;
  if (!dict || !handler.LoadEncryptDict(dict)) {
    state.SkipWithError("the Encrypt dictionary did not load");
    RIRE_Object::Release(dict);
    return;
  }
  uint8_t key[32];
  for (auto _ : state) {
    const bool ok = handler.CheckPassword("user", false, key, 32);
    if (!ok) state.SkipWithError("the password was refused");
    benchmark::DoNotOptimize(key);
  }
  RIRE_Object::Release(dict);
}
BENCHMARK(BM_Revision6PasswordCheck)->Unit(benchmark::kMillisecond);

// The peer of the password check: qpdf opening an empty document it encrypted the same way (its
// figure includes starting the process).
void BM_QpdfRevision6PasswordCheck(benchmark::State& state) {
  const char kFile[] = "/tmp/ktw_security_bench_r6.pdf";
  if (std::system(
          (std::string("qpdf --empty --encrypt user owner 256 -- ") + kFile + " >/dev/null 2>&1").c_str()) !=
      0) {
    state.SkipWithError("qpdf is missing: install qpdf");
    return;
  }
  const std::string command =
      std::string("qpdf --show-encryption --password=user ") + kFile + " >/dev/null 2>&1";
  for (auto _ : state) benchmark::DoNotOptimize(std::system(command.c_str()));
}
BENCHMARK(BM_QpdfRevision6PasswordCheck)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr uint32_t kStreamSize = 1 << 20;

// A security handler with a fixed AES-128 file key, as revision 4 gives.
class FixedAESHandler final : public RIRE_SecurityHandler {
 public:
  bool Initialize(IPDF_SecurityParser*, RIRE_Dictionary*) override { return true; }
  int32_t GetPermissionFlags() override { return -4; }
  bool IsOwnerAccess() override { return false; }
  bool GetDefaultCryptInfo(int32_t& cipher, const uint8_t*& key, int32_t& keyLength) override {
    cipher = kCipherAES;
    key = m_Key;
    keyLength = 16;
    return true;
  }
  RIRE_CryptoHandler* CreateCryptoHandler() override { return new RIRE_StandardCryptoHandler(); }

 private:
  uint8_t m_Key[32] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 11, 12, 13, 14, 15, 16};
};

void BM_Revision4StreamDecryption(benchmark::State& state) {
  FixedAESHandler security;
  RIRE_StandardCryptoHandler crypto;
  if (!crypto.Initialize(nullptr, &security)) {
    state.SkipWithError("no crypto handler");
    return;
  }
  std::vector<uint8_t> plain(kStreamSize);
  for (uint32_t i = 0; i < kStreamSize; ++i) plain[i] = static_cast<uint8_t>(i * 131 + 7);
  uint32_t encryptedSize = crypto.EncryptedSize(17, 0, plain.data(), kStreamSize);
  std::vector<uint8_t> encrypted(encryptedSize);
  crypto.EncryptData(17, 0, plain.data(), kStreamSize, encrypted.data(), encryptedSize);
  CQV_BinaryBuffer output;
  for (auto _ : state) {
    output.Clear();
    output.EstimateSize(static_cast<int32_t>(crypto.DecryptedSize(encryptedSize)), 0);
    void* context = crypto.DecryptBegin(17, 0);
    crypto.DecryptStep(context, encrypted.data(), encryptedSize, output);
    crypto.DecryptEnd(context, output);
    benchmark::DoNotOptimize(output.GetBuffer());
  }
  if (output.GetSize() != static_cast<int32_t>(kStreamSize) ||
      std::memcmp(output.GetBuffer(), plain.data(), kStreamSize))
    state.SkipWithError("the decrypted stream differs");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kStreamSize);
}
BENCHMARK(BM_Revision4StreamDecryption);

void BM_AES128CBCDecryptAlone(benchmark::State& state) {
  std::vector<uint8_t> data(kStreamSize);
  for (uint32_t i = 0; i < kStreamSize; ++i) data[i] = static_cast<uint8_t>(i * 131 + 7);
  std::vector<uint8_t> out(kStreamSize);
  const uint8_t key[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 11, 12, 13, 14, 15, 16};
  const uint8_t iv[16] = {};
  AESContext context;
  AES_SetKey(&context, 16, key, 16);
  for (auto _ : state) {
    AES_SetIV(&context, iv);
    AES_DecryptCBC(&context, out.data(), data.data(), static_cast<int32_t>(kStreamSize));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kStreamSize);
}
BENCHMARK(BM_AES128CBCDecryptAlone);

}  // namespace

BENCHMARK_MAIN();
