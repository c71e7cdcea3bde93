// RSA with 1024-bit keys: the private-key operation (two half-size exponentiations and the
// recombination, what signing a settings file costs) and the public-key operation (e = 17).
// Peer, in the same run: `openssl speed -seconds 3 rsa1024` (its "sign/s" and "verify/s"
// columns; OpenSSL pads and blinds, this engine does neither, so read the ratio, not equality).
#include <benchmark/benchmark.h>

#include "core/crypto/rsa.h"
#include "core/runtime/byte_string.h"

namespace {

struct BenchKey {
  CQV_ByteString publicKey;
  CQV_ByteString privateKey;
  CQV_ByteString cipher;
  bool ok = false;
};

const BenchKey& Key() {
  static const BenchKey key = [] {
    BenchKey k;
    k.ok = RSAGenerateKeyPair(1024, CQV_ByteStringView("bench seed"), k.publicKey, k.privateKey) &&
           RSAEncrypt(CQV_ByteStringView("a short text of the cloud glue"), k.publicKey, k.cipher);
    return k;
  }();
  return key;
}

void BM_RSA1024PrivateOperation(benchmark::State& state) {
  const BenchKey& key = Key();
  if (!key.ok) {
    state.SkipWithError("key generation failed");
    return;
  }
  CQV_ByteString plain;
  for (auto _ : state) {
    RSADecrypt(key.cipher, key.privateKey, plain);
    benchmark::DoNotOptimize(plain.GetLength());
  }
}
BENCHMARK(BM_RSA1024PrivateOperation)->Unit(benchmark::kMicrosecond);

void BM_RSA1024PublicOperation(benchmark::State& state) {
  const BenchKey& key = Key();
  if (!key.ok) {
    state.SkipWithError("key generation failed");
    return;
  }
  CQV_ByteString cipher;
  for (auto _ : state) {
    RSAEncrypt(CQV_ByteStringView("a short text of the cloud glue"), key.publicKey, cipher);
    benchmark::DoNotOptimize(cipher.GetLength());
  }
}
BENCHMARK(BM_RSA1024PublicOperation)->Unit(benchmark::kMicrosecond);

void BM_RSA1024KeyGeneration(benchmark::State& state) {
  CQV_ByteString publicKey, privateKey;
  uint32_t seed = 0;
  for (auto _ : state) {
    ++seed;
    RSAGenerateKeyPair(1024, CQV_ByteStringView(reinterpret_cast<const char*>(&seed), 4), publicKey,
                       privateKey);
    benchmark::DoNotOptimize(publicKey.GetLength());
  }
}
BENCHMARK(BM_RSA1024KeyGeneration)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
