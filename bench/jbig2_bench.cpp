// JBIG2 decoding beside jbig2dec on the same files, in one run: a 300 dpi letter page coded as
// one generic region, and a symbol-mode text page (both JBIG2 files from our encoder). jbig2dec
// is timed as a process (its start-up included, writing its PBM to /dev/null); the figures
// printed at the end are medians and the ratio ours / jbig2dec.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/peer_ratios.h"
#include "core/codec/jbig2/jbig2_codec_module.h"
#include "core/codec/jbig2/jbig2_encoder.h"
#include "core/runtime/memory_manager.h"
#include "core/runtime/memory_stream.h"

namespace {

constexpr int32_t kWidth = 2550, kHeight = 3300;  // letter at 300 dpi

// Lines of a few glyph shapes, as a scanned text page has.
std::vector<uint8_t> TextPage(int32_t glyph) {
  const int32_t pitch = (kWidth + 7) / 8;
  std::vector<uint8_t> bits(size_t(pitch) * kHeight, 0);
  auto set = [&](int32_t x, int32_t y) { bits[size_t(y) * pitch + x / 8] |= uint8_t(0x80 >> (x % 8)); };
  for (int32_t top = 150; top + 2 * glyph < kHeight - 150; top += glyph * 2)
    for (int32_t left = 150, n = 0; left + glyph < kWidth - 150; left += glyph + glyph / 3, ++n) {
      if ((n * 13 + top) % 9 == 4) continue;
      const int32_t shape = (n * 7 + top / glyph) % 23;
      for (int32_t y = 0; y < glyph; ++y)
        for (int32_t x = 0; x < glyph * 3 / 4; ++x)
          if (((x * (shape + 3) + y * (shape % 5 + 1)) / 7 + shape) % 4 == 0 || x < 2 + shape % 3)
            set(left + x, top + y);
    }
  return bits;
}

std::string EncodeFile(bool generic) {
  const std::vector<uint8_t> page = TextPage(generic ? 30 : 34);
  ICodec_Jbig2Encoder* encoder = CreateJbig2Encoder(nullptr);
  uint8_t *data = nullptr, *globals = nullptr;
  uint32_t dataSize = 0, globalsSize = 0;
  encoder->Encode(page.data(), kWidth, kHeight, (kWidth + 7) / 8, 300, 300, 0, generic, &data, &dataSize,
                  &globals, &globalsSize);
  delete encoder;
  std::string file;
  if (globals) file.assign(reinterpret_cast<char*>(globals), globalsSize);
  if (data) file.append(reinterpret_cast<char*>(data), dataSize);
  CoreMemFree(data);
  CoreMemFree(globals);
  return file;
}

struct Input {
  std::string name, path, file;
};

std::vector<Input>& Inputs() {
  static std::vector<Input> inputs;
  if (inputs.empty()) {
    for (bool generic : {true, false}) {
      Input in{generic ? "generic_300dpi" : "symbol_text",
               "/tmp/ktw_jbig2_bench_" + std::string(generic ? "g" : "s") + ".jb2", EncodeFile(generic)};
      FILE* f = std::fopen(in.path.c_str(), "wb");
      if (f) {
        std::fwrite(in.file.data(), 1, in.file.size(), f);
        std::fclose(f);
      }
      inputs.push_back(in);
    }
  }
  return inputs;
}

bool DecodeOurs(const std::string& file) {
  CCodec_Jbig2Module module;
  CQV_MemoryStream* stream = CQV_MemoryStream::Create(
      reinterpret_cast<uint8_t*>(const_cast<char*>(file.data())), file.size(), false, nullptr);
  int32_t w = 0, h = 0, p = 0;
  uint8_t* buffer = nullptr;
  const bool ok = module.DecodeFile(stream, &w, &h, &p, &buffer) && w == kWidth && h == kHeight;
  CoreMemFree(buffer);
  stream->Release();
  return ok;
}

void BM_Jbig2Decode(benchmark::State& state) {
  const Input& in = Inputs()[size_t(state.range(0))];
  for (auto _ : state)
    if (!DecodeOurs(in.file)) state.SkipWithError("decoding failed");
  state.SetLabel(in.name);
}
BENCHMARK(BM_Jbig2Decode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // KTW_JBIG2_DECODE_ONCE=generic_300dpi (or symbol_text) decodes that input once and stops: run
  // it under valgrind --tool=callgrind --toggle-collect='*DecodeOurs*' for repeatable counts.
  if (const char* once = std::getenv("KTW_JBIG2_DECODE_ONCE")) {
    for (const Input& in : Inputs()) {
      std::remove(in.path.c_str());
      if (in.name == once) return DecodeOurs(in.file) ? 0 : 1;
    }
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::RunSpecifiedBenchmarks() == 0)
    return 0;  // a filter that runs none of ours skips the peer too
  if (std::system("command -v jbig2dec > /dev/null") != 0) {
    std::printf("jbig2dec is missing: install jbig2dec for the comparison\n");
    return 1;
  }
  std::printf("\nours / jbig2dec: 1.00 = as fast, lower is faster\n%-16s %12s %12s %15s\n", "input",
              "ours ms", "jbig2dec ms", "ours / jbig2dec");
  for (const Input& in : Inputs()) {
    // Ours and jbig2dec take turns, so that the load of a shared machine falls on both alike.
    // Ours is timed warm, on a decode right after an untimed one, as the runs of the benchmark
    // loop above are (jbig2dec, a process, starts cold every time, its start-up included).
    const std::string command = "jbig2dec -q -t pbm -o /dev/null " + in.path;
    std::vector<double> ours, theirs;
    for (int32_t round = 0; round < 15; ++round) {
      DecodeOurs(in.file);
      ours.push_back(MedianSeconds([&] { DecodeOurs(in.file); }, 1));
      theirs.push_back(MedianSeconds([&] { (void)std::system(command.c_str()); }, 1));
    }
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    const double oursMedian = ours[ours.size() / 2], theirsMedian = theirs[theirs.size() / 2];
    std::printf("%-16s %12.2f %12.2f %15.2f\n", in.name.c_str(), oursMedian * 1e3, theirsMedian * 1e3,
                oursMedian / theirsMedian);
    std::remove(in.path.c_str());
  }
  return 0;
}
