// Compositing throughput on a 4096 x 4096 ARGB frame: the engine's scalar rows (source-over and
// Multiply) beside pixman on the same pixels (premultiplied for pixman, as it requires). After
// the runs it prints each figure of ours over pixman's as a ratio.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/peer_ratios.h"
#include "core/graphics/raster/composite_rows.h"

namespace {

constexpr int32_t kSize = 4096;

struct Frame {
  std::vector<uint32_t> src, dest;
};

// A source with a spread of alphas over an opaque backdrop; pixman gets them premultiplied.
Frame MakeFrame(bool premultiplied) {
  Frame f;
  f.src.resize(size_t(kSize) * kSize);
  f.dest.resize(size_t(kSize) * kSize);
  uint32_t seed = 7;
  for (size_t i = 0; i < f.src.size(); ++i) {
    seed = seed * 1103515245 + 12345;
    uint32_t a = (seed >> 24) | 0x0F, r = (seed >> 16) & 0xFF, g = (seed >> 8) & 0xFF, b = i & 0xFF;
    if (premultiplied) r = r * a / 255, g = g * a / 255, b = b * a / 255;
    f.src[i] = a << 24 | r << 16 | g << 8 | b;
    f.dest[i] = 0xFF000000 | uint32_t(i * 2654435761u >> 8);
  }
  return f;
}

std::map<std::string, double>& Rates() {
  static std::map<std::string, double> rates;
  return rates;
}

template <typename Body>
void Run(benchmark::State& state, const char* key, Body body) {
  const auto start = std::chrono::steady_clock::now();
  int64_t frames = 0;
  for (auto _ : state) {
    body();
    ++frames;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double mpx = double(frames) * kSize * kSize / 1e6;
  state.counters["Mpx/s"] = benchmark::Counter(mpx / seconds);
  Rates()[key] = mpx / seconds;
}

void Ours(benchmark::State& state, int32_t blendType, const char* key) {
  Frame f = MakeFrame(false);
  Run(state, key, [&] {
    for (int32_t y = 0; y < kSize; ++y) {
      uint8_t* dest = reinterpret_cast<uint8_t*>(f.dest.data() + size_t(y) * kSize);
      const uint8_t* src = reinterpret_cast<const uint8_t*>(f.src.data() + size_t(y) * kSize);
      CompositeRow_Argb2Argb(dest, src, kSize, blendType, nullptr, nullptr, nullptr);
    }
    benchmark::DoNotOptimize(f.dest.data());
  });
}

void Pixman(benchmark::State& state, pixman_op_t op, const char* key) {
  Frame f = MakeFrame(true);
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSize, kSize, f.src.data(), kSize * 4);
  pixman_image_t* dest = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSize, kSize, f.dest.data(), kSize * 4);
  Run(state, key, [&] {
    pixman_image_composite32(op, src, nullptr, dest, 0, 0, 0, 0, 0, 0, kSize, kSize);
    benchmark::DoNotOptimize(f.dest.data());
  });
  pixman_image_unref(src);
  pixman_image_unref(dest);
}

void BM_CompositeSourceOver(benchmark::State& state) {
  Ours(state, 0, "over");
}
void BM_CompositeMultiply(benchmark::State& state) {
  Ours(state, 1, "multiply");
}
void BM_PixmanSourceOver(benchmark::State& state) {
  Pixman(state, PIXMAN_OP_OVER, "pixman over");
}
void BM_PixmanMultiply(benchmark::State& state) {
  Pixman(state, PIXMAN_OP_MULTIPLY, "pixman multiply");
}

BENCHMARK(BM_CompositeSourceOver)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PixmanSourceOver)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CompositeMultiply)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PixmanMultiply)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::map<std::string, double>& rates = Rates();
  bool heading = false;
  for (const char* mode : {"over", "multiply"}) {
    const std::string peer = std::string("pixman ") + mode;
    if (!rates.count(mode) || !rates.count(peer)) continue;
    std::printf("%-10s ours %8.1f Mpx/s   pixman %8.1f Mpx/s\n", mode, rates[mode], rates[peer]);
    if (!heading) PrintPeerRatioHeading();
    heading = true;
    // Rates compared as the times they stand for: pixman's rate over ours.
    PrintPeerRatio((std::string(mode) + ", ours / pixman").c_str(), 1 / rates[mode], 1 / rates[peer]);
  }
  return 0;
}
