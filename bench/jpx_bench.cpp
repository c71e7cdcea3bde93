// JPEG 2000 decoding beside opj_decompress -threads 1 on the same files, in one run: a 4096 x 3072
// RGB image coded lossless (5/3) and lossy (9/7, 20:1) by opj_compress at bench time. Both are
// decoded to 8-bit samples of the whole image: ours through the JPX module into a bitmap,
// OpenJPEG as a process writing a raw file (its start-up and write included). Peak memory of
// both is the maximum resident set size of a process doing one decode (/usr/bin/time), ours by
// running this program again with --decode-once. Printed at the end: our median and OpenJPEG's of
// seven runs each taken in turns, Mpx/s, the speed ratio (our time over OpenJPEG's) and the memory
// ratio (ours over OpenJPEG's).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/peer_ratios.h"
#include "core/codec/jpx_module.h"
#include "core/runtime/memory_manager.h"

namespace {

constexpr int32_t kWidth = 4096, kHeight = 3072;

// Smooth shading, edges and grain, so neither coder meets a trivially flat image.
void WritePpm(const std::string& path) {
  std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
  uint32_t seed = 12345;
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      seed = seed * 1103515245u + 12345u;
      const int32_t grain = int32_t(seed >> 28) - 8;
      const bool edge = ((x / 97) + (y / 61)) % 3 == 0;
      uint8_t* p = &rgb[(size_t(y) * kWidth + x) * 3];
      p[0] = uint8_t(std::clamp((x * 255) / kWidth + grain + (edge ? 40 : 0), 0, 255));
      p[1] = uint8_t(std::clamp((y * 255) / kHeight + grain, 0, 255));
      p[2] = uint8_t(std::clamp(((x + y) * 127) / (kWidth + kHeight) + grain + (edge ? 0 : 60), 0, 255));
    }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fprintf(f, "P6\n%d %d\n255\n", kWidth, kHeight);
  std::fwrite(rgb.data(), 1, rgb.size(), f);
  std::fclose(f);
}

struct Input {
  std::string name, path;
  std::vector<uint8_t> file;
};

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  return bytes;
}

std::vector<Input>& Inputs() {
  static std::vector<Input> inputs;
  if (inputs.empty()) {
    const std::string ppm = "/tmp/ktw_jpx_bench.ppm";
    WritePpm(ppm);
    const struct {
      const char* name;
      const char* options;
    } kinds[] = {{"lossless_53", ""}, {"lossy_97", "-I -r 20"}};
    for (const auto& k : kinds) {
      Input in{k.name, std::string("/tmp/ktw_jpx_bench_") + k.name + ".j2k", {}};
      const std::string command =
          "opj_compress -i " + ppm + " -o " + in.path + " " + k.options + " > /dev/null 2>&1";
      if (std::system(command.c_str()) == 0) in.file = ReadFile(in.path);
      inputs.push_back(in);
    }
    std::remove(ppm.c_str());
  }
  return inputs;
}

// any: a file of any size (a profiling run), not only the benchmark's own.
bool DecodeOurs(const std::vector<uint8_t>& file, bool any = false) {
  CCodec_JpxModule module;
  CCodec_JpxContext* context = module.CreateDecoder(file.data(), uint32_t(file.size()), 0);
  if (!context) return false;
  uint32_t w = 0, h = 0, components = 0, colours = 0;
  bool ok = module.GetImageInfo(context, &w, &h, &components, &colours, nullptr) &&
            (any || (w == kWidth && h == kHeight));
  if (ok) {
    const int32_t pitch = int32_t(w * colours);
    uint8_t* bitmap = static_cast<uint8_t*>(CoreMemAlloc(uint64_t(pitch) * h, 1));
    const uint8_t bgr[3] = {2, 1, 0};
    ok = bitmap && module.Decode(context, bitmap, pitch, 1, colours == 3 ? bgr : nullptr);
    CoreMemFree(bitmap);
  }
  module.DestroyDecoder(context);
  return ok;
}

void BM_JpxDecode(benchmark::State& state) {
  const Input& in = Inputs()[size_t(state.range(0))];
  for (auto _ : state)
    if (in.file.empty() || !DecodeOurs(in.file)) state.SkipWithError("decoding failed");
  state.SetLabel(in.name);
  state.counters["Mpx/s"] =
      benchmark::Counter(double(kWidth) * kHeight * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_JpxDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Maximum resident set size in KiB of one run of the command, or -1.
long PeakKib(const std::string& command) {
  const std::string report = "/tmp/ktw_jpx_bench_rss.txt";
  const std::string timed = "/usr/bin/time -f %M -o " + report + " " + command + " > /dev/null 2>&1";
  if (std::system(timed.c_str()) != 0) return -1;
  long kib = -1;
  FILE* f = std::fopen(report.c_str(), "r");
  if (f) {
    if (std::fscanf(f, "%ld", &kib) != 1) kib = -1;
    std::fclose(f);
  }
  std::remove(report.c_str());
  return kib;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--decode-once") == 0) return DecodeOurs(ReadFile(argv[2])) ? 0 : 1;
  if (argc == 3 && std::strcmp(argv[1], "--decode-any") == 0)
    return DecodeOurs(ReadFile(argv[2]), true) ? 0 : 1;
  benchmark::Initialize(&argc, argv);
  if (std::system("command -v opj_decompress > /dev/null && command -v opj_compress > /dev/null") != 0) {
    std::printf("opj_compress/opj_decompress are missing: install libopenjp2-tools for the comparison\n");
    return 1;
  }
  // Our time is the benchmark's own (its mean over the iterations it ran), kept by the reporter;
  // only the peer is timed here.
  PeerRatioReporter reporter({});
  if (benchmark::RunSpecifiedBenchmarks(&reporter) == 0)
    return 0;  // a filter that runs none of ours skips the peer too
  const double mpx = double(kWidth) * kHeight * 1e-6;
  std::printf("\n%-12s %9s %9s %10s %10s %7s %10s %10s %7s\n", "input", "ours ms", "opj ms", "ours Mpx/s",
              "opj Mpx/s", "speed", "ours MiB", "opj MiB", "memory");
  for (size_t i = 0; i < Inputs().size(); ++i) {
    const Input& in = Inputs()[i];
    if (in.file.empty()) {
      std::printf("%-12s opj_compress failed\n", in.name.c_str());
      continue;
    }
    if (reporter.Median("BM_JpxDecode/" + std::to_string(i)) <= 0) continue;  // the filter left it out
    const std::string raw = "/tmp/ktw_jpx_bench_out.raw";
    const std::string peer = "opj_decompress -threads 1 -i " + in.path + " -o " + raw;
    // Ours and OpenJPEG's runs take turns, so that both meet the same load of this shared machine;
    // each figure is the median of its seven runs.
    std::vector<double> oursRuns, theirsRuns;
    for (int run = 0; run < 7; ++run) {
      oursRuns.push_back(MedianSeconds([&] { (void)DecodeOurs(in.file); }, 1));
      theirsRuns.push_back(
          MedianSeconds([&] { (void)std::system((peer + " > /dev/null 2>&1").c_str()); }, 1));
    }
    std::sort(oursRuns.begin(), oursRuns.end());
    std::sort(theirsRuns.begin(), theirsRuns.end());
    const double ours = oursRuns[oursRuns.size() / 2], theirs = theirsRuns[theirsRuns.size() / 2];
    const long oursKib = PeakKib(std::string(argv[0]) + " --decode-once " + in.path);
    const long theirsKib = PeakKib(peer);
    std::remove(raw.c_str());
    std::printf("%-12s %9.1f %9.1f %10.2f %10.2f %7.2f %10.1f %10.1f %7.2f\n", in.name.c_str(), ours * 1e3,
                theirs * 1e3, mpx / ours, mpx / theirs, ours / theirs, oursKib / 1024.0, theirsKib / 1024.0,
                theirsKib > 0 ? double(oursKib) / theirsKib : 0.0);
    std::remove(in.path.c_str());
  }
  std::printf(
      "speed: our time over OpenJPEG's (1.00 = as fast, lower is faster; goal <= 0.83);\n"
      "memory: our peak over OpenJPEG's.\n");
  return 0;
}
