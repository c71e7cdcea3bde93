// Hot paths of the engine runtime. Each figure has a peer in the same run: std::string for
// string building and comparison, std::unordered_map for lookups, a std::vector append for
// memory-stream writes, and glibc iconv for code-page conversion.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "core/runtime/byte_string.h"
#include "core/runtime/byte_string_map.h"
#include "core/runtime/code_page.h"
#include "core/runtime/memory_stream.h"
#include "core/runtime/wide_string.h"

namespace {

// Pairs of benchmarks put an engine class and its standard counterpart through the same workload
// with the same argument, so their figures can be set side by side. The append and write pairs
// build and destroy their container inside the timed loop, while the comparison, lookup and
// conversion pairs prepare their data before it. Keys and Cp932Sample give both halves of a pair
// identical input.
void BM_ByteStringAppend(benchmark::State& state) {
  for (auto _ : state) {
    // Room reserved up front; appends then stay in place, as the writer uses it.
    CQV_ByteString s;
    s.GetBuffer(static_cast<int32_t>(state.range(0)));
    // The literal is 8 bytes long, so 65536 / 8 = 8192 appends fill exactly the bytes reported
    // below; an argument that is not a multiple of 8 would overstate the throughput.
    for (int64_t i = 0; i < state.range(0) / 8; ++i) s += "obj 12 0";
    benchmark::DoNotOptimize(s.GetLength());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ByteStringAppend)->Arg(1 << 16);

void BM_StdStringAppend(benchmark::State& state) {
  for (auto _ : state) {
    std::string s;
    s.reserve(state.range(0));
    for (int64_t i = 0; i < state.range(0) / 8; ++i) s += "obj 12 0";
    benchmark::DoNotOptimize(s.size());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StdStringAppend)->Arg(1 << 16);

void BM_ByteStringEqual(benchmark::State& state) {
  std::string text(state.range(0), 'x');
  // Equal contents leave no early mismatch to stop at.
  CQV_ByteString a(text.c_str()), b(text.c_str());
  for (auto _ : state) benchmark::DoNotOptimize(a.Equal(b));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ByteStringEqual)->Arg(16)->Arg(4096);

void BM_StdStringEqual(benchmark::State& state) {
  std::string a(state.range(0), 'x'), b(state.range(0), 'x');
  for (auto _ : state) benchmark::DoNotOptimize(a == b);
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StdStringEqual)->Arg(16)->Arg(4096);

// Distinct, repeatable keys: Key0, Key7919, Key15838 and so on. The product is an int, so it would
// overflow for counts above 271182.
std::vector<std::string> Keys(int count) {
  std::vector<std::string> keys;
  for (int i = 0; i < count; ++i) keys.push_back("Key" + std::to_string(i * 7919));
  return keys;
}

void BM_ByteStringMapFind(benchmark::State& state) {
  auto keys = Keys(static_cast<int>(state.range(0)));
  CQV_ByteStringMap map;
  map.SetBucketCount(static_cast<uint32_t>(state.range(0)));
  // The map's own address serves as a handy non-null value; nothing dereferences it.
  for (const auto& k : keys) *map.ValueSlot(CQV_ByteStringView(k.c_str())) = &map;
  size_t i = 0;
  for (auto _ : state) {
    void* value = nullptr;
    // The index wraps after the last key, so every lookup is for a key that was inserted. Building
    // the view is part of the timed work.
    benchmark::DoNotOptimize(map.Find(CQV_ByteStringView(keys[i++ % keys.size()].c_str()), value));
  }
}
BENCHMARK(BM_ByteStringMapFind)->Arg(1000);

void BM_StdUnorderedMapFind(benchmark::State& state) {
  auto keys = Keys(static_cast<int>(state.range(0)));
  std::unordered_map<std::string, void*> map;
  for (const auto& k : keys) map[k] = &map;
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(map.find(keys[i++ % keys.size()]));
}
BENCHMARK(BM_StdUnorderedMapFind)->Arg(1000);

void BM_MemoryStreamWrite(benchmark::State& state) {
  const std::vector<uint8_t> chunk(state.range(0), 0x5A);
  for (auto _ : state) {
    // A new stream each time keeps growth from empty in the figure; 256 chunks of 4096 bytes make
    // 1 MiB.
    CQV_MemoryStream* stream = CQV_MemoryStream::Create(true, nullptr);
    for (int i = 0; i < 256; ++i) stream->WriteBlock(chunk.data(), chunk.size());
    benchmark::DoNotOptimize(stream->GetSize());
    stream->Release();
  }
  state.SetBytesProcessed(state.iterations() * 256 * state.range(0));
}
BENCHMARK(BM_MemoryStreamWrite)->Arg(4096);

void BM_VectorAppend(benchmark::State& state) {
  const std::vector<uint8_t> chunk(state.range(0), 0x5A);
  for (auto _ : state) {
    std::vector<uint8_t> out;
    // No reserve here, so reallocation and copying are timed too.
    for (int i = 0; i < 256; ++i) out.insert(out.end(), chunk.begin(), chunk.end());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * 256 * state.range(0));
}
BENCHMARK(BM_VectorAppend)->Arg(4096);

// Mixed Japanese and ASCII text in code page 932, the heaviest table conversion.
std::string Cp932Sample() {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  std::string utf8;
  for (int i = 0; i < 2000; ++i) utf8 += "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e text ";
  std::string out(utf8.size() * 2, '\0');
  char* in = utf8.data();
  size_t inLeft = utf8.size(), outLeft = out.size();
  char* o = out.data();
  iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  // iconv lowers outLeft by what it wrote: 30000 bytes of UTF-8 get a 60000-byte buffer, 36000
  // stay unused, and the sample is cut to 24000.
  out.resize(out.size() - outLeft);
  return out;
}

void BM_CodePage932ToUnicode(benchmark::State& state) {
  const std::string sample = Cp932Sample();
  CQV_ByteString bytes(sample.data(), static_cast<int32_t>(sample.size()));
  CQV_CodePage* page = GetCodePageObject(932);
  for (auto _ : state) benchmark::DoNotOptimize(page->ToUnicode(bytes).GetLength());
  state.SetBytesProcessed(state.iterations() * sample.size());
}
BENCHMARK(BM_CodePage932ToUnicode);

void BM_Iconv932ToUtf16(benchmark::State& state) {
  std::string sample = Cp932Sample();
  // A code page 932 byte yields at most one two-byte UTF-16 unit, so double the input size always
  // suffices.
  std::vector<char> out(sample.size() * 2);
  iconv_t cd = iconv_open("UTF-16LE", "CP932");
  for (auto _ : state) {
    // iconv advances these pointers and counts, so they are set afresh; otherwise later iterations
    // would find no input left.
    char* in = sample.data();
    char* o = out.data();
    size_t inLeft = sample.size(), outLeft = out.size();
    // Null buffers return the reused descriptor to its initial state.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    iconv(cd, &in, &inLeft, &o, &outLeft);
    benchmark::DoNotOptimize(outLeft);
  }
  iconv_close(cd);
  // Input bytes are counted, as in the engine's figure, not the larger UTF-16 output.
  state.SetBytesProcessed(state.iterations() * sample.size());
}
BENCHMARK(BM_Iconv932ToUtf16);

}  // namespace

BENCHMARK_MAIN();
