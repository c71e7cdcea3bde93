// Throughput of the engine's own ciphers and digests on 1 MiB. The peer is the openssl program
// on the same block size in the same run (its figures are printed after ours, in 1000s of bytes
// per second); openssl's AES also runs with AES-NI masked off, the fair peer for a table-driven
// cipher.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/crypto/aes.h"
#include "core/crypto/md5.h"
#include "core/crypto/rc4.h"
#include "core/crypto/sha.h"

namespace {

// 1048576 bytes, the same block as the -bytes value given to openssl in main; the two must change
// together for the figures to stay comparable.
constexpr int32_t kSize = 1 << 20;

// A fixed pattern, the same in every run: the first bytes are 7, 138, then 269 - 256 = 13. As 131
// is odd, each stretch of 256 bytes holds every byte value once. The largest product is about 137
// million, so int32_t does not overflow.
std::vector<uint8_t> Data() {
  std::vector<uint8_t> data(kSize);
  for (int32_t i = 0; i < kSize; ++i) data[i] = static_cast<uint8_t>(i * 131 + 7);
  return data;
}

// The key and IV are set once, outside the loop, so only the CBC pass is timed. It works in place,
// so each iteration encrypts the output of the one before. kSize is a whole number of 16-byte
// blocks, 65536 of them.
void BM_AES128CBCEncrypt(benchmark::State& state) {
  std::vector<uint8_t> data = Data();
  const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const uint8_t iv[16] = {};
  AESContext context;
  AES_SetKey(&context, 16, key, 16);
  AES_SetIV(&context, iv);
  for (auto _ : state) {
    AES_EncryptCBC(&context, data.data(), data.data(), kSize);
    benchmark::DoNotOptimize(data.data());
  }
  // The iteration count is 64 bits wide, so the product holds: 5000 iterations already make
  // 5242880000 bytes, more than 32 bits can carry.
  state.SetBytesProcessed(state.iterations() * kSize);
}
BENCHMARK(BM_AES128CBCEncrypt);

// The input was never encrypted. The plain CBC pass takes any whole number of blocks, so pattern
// bytes serve as well as ciphertext.
void BM_AES128CBCDecrypt(benchmark::State& state) {
  std::vector<uint8_t> data = Data();
  const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const uint8_t iv[16] = {};
  AESContext context;
  AES_SetKey(&context, 16, key, 16);
  AES_SetIV(&context, iv);
  for (auto _ : state) {
    AES_DecryptCBC(&context, data.data(), data.data(), kSize);
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(state.iterations() * kSize);
}
BENCHMARK(BM_AES128CBCDecrypt);

void BM_RC4(benchmark::State& state) {
  std::vector<uint8_t> data = Data();
  const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  RC4Context context;
  // The key setup stays outside the loop, which leaves only the keystream and its XOR in the
  // measurement.
  RC4_SetKey(&context, key, 16);
  for (auto _ : state) {
    RC4_Crypt(&context, data.data(), kSize);
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(state.iterations() * kSize);
}
BENCHMARK(BM_RC4);

// The input is left unchanged, so each iteration computes the same digest; DoNotOptimize keeps the
// compiler from dropping the repeated work.
void BM_MD5(benchmark::State& state) {
  std::vector<uint8_t> data = Data();
  uint8_t digest[16];
  for (auto _ : state) {
    MD5_Digest(data.data(), kSize, digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(state.iterations() * kSize);
}
BENCHMARK(BM_MD5);

void BM_SHA256(benchmark::State& state) {
  std::vector<uint8_t> data = Data();
  uint8_t digest[32];
  for (auto _ : state) {
    SHA256_Digest(data.data(), kSize, digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(state.iterations() * kSize);
}
BENCHMARK(BM_SHA256);

// The flush puts the heading out before the child writes to the same stdout; otherwise buffered
// text could appear after the peer's figures.
void RunPeer(const char* label, const char* command) {
  std::printf("\npeer: %s\n$ %s\n", label, command);
  std::fflush(stdout);
  if (std::system(command) != 0) std::printf("(openssl is missing or failed: apt-get install -y openssl)\n");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Any value of the variable, even an empty one, leaves the peers out.
  if (std::getenv("KTW_BENCH_NO_PEER")) return 0;
  // Appended to each peer command: one second per measurement, progress messages dropped, and just
  // the last line, the row of figures, kept.
  const char* kTail = " -seconds 1 -bytes 1048576 2>/dev/null | tail -1";
  struct Peer {
    const char* label;
    const char* arguments;
  };
  // The arguments go through a shell, so a variable assignment may stand before the program name.
  // RC4 lives in openssl's legacy provider, and naming a provider stops the default one from
  // loading by itself, hence both are named.
  const Peer kPeers[] = {
      {"AES-128-CBC encrypt (AES-NI)", "openssl speed -evp aes-128-cbc"},
      {"AES-128-CBC encrypt (AES-NI masked off)",
       "OPENSSL_ia32cap='~0x200000200000000' openssl speed -evp aes-128-cbc"},
      {"RC4", "openssl speed -provider legacy -provider default -evp rc4"},
      {"MD5", "openssl speed -evp md5"},
      {"SHA-256", "openssl speed -evp sha256"},
  };
  for (const Peer& peer : kPeers) {
    std::string command = std::string(peer.arguments) + kTail;
    RunPeer(peer.label, command.c_str());
  }
  return 0;
}
