// Compositing throughput on a 4096 x 4096 ARGB frame: the engine's rows (source-over and
// Multiply) through the vector context the compositor hands wide rows to and through the scalar
// rows, beside pixman on the same pixels (premultiplied for pixman, as it requires) and memcpy of
// the frame for the machine's bandwidth. Each figure is printed in Mpx/s, and at the end ours
// over the peer's as a ratio of times with the goal beside it.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <vector>

#include "bench/peer_ratios.h"
#include "core/graphics/dib.h"
#include "core/graphics/raster/composite_rows.h"
#include "core/graphics/raster/scanline_compositor.h"
#include "core/simd/simd_context.h"

namespace {

constexpr int32_t kSize = 4096;
constexpr int32_t kArgb2ArgbContext = 1;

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

template <typename Body>
void Run(benchmark::State& state, Body body) {
  for (auto _ : state) body();
  state.counters["Mpx/s"] =
      benchmark::Counter(double(kSize) * kSize / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

uint8_t* Row(std::vector<uint32_t>& pixels, int32_t y) {
  return reinterpret_cast<uint8_t*>(pixels.data() + size_t(y) * kSize);
}

// The rows as the bitmap composer runs them: the compositor with a vector context.
void Ours(benchmark::State& state, int32_t blendType) {
  if (!IsSimdLevelAtLeast(64)) {
    state.SkipWithError("the vector path is off on this processor or by KTW_FORCE_SCALAR");
    return;
  }
  Frame f = MakeFrame(false);
  CQV_ScanlineCompositor compositor;
  compositor.Init(kDibArgb, kDibArgb, kSize, nullptr, 0, blendType, false, false, 0, nullptr);
  CQVHAL_SIMDContext* context = CreateSIMDContext(kArgb2ArgbContext, blendType, kSize, 4, 4, nullptr);
  Run(state, [&] {
    for (int32_t y = 0; y < kSize; ++y)
      compositor.CompositeRgbLine(context, Row(f.dest, y), Row(f.src, y), kSize, nullptr, nullptr, nullptr,
                                  true);
    benchmark::DoNotOptimize(f.dest.data());
  });
  context->ReleaseBuffers();
  delete context;
}

void Scalar(benchmark::State& state, int32_t blendType) {
  Frame f = MakeFrame(false);
  Run(state, [&] {
    for (int32_t y = 0; y < kSize; ++y)
      CompositeRow_Argb2Argb(Row(f.dest, y), Row(f.src, y), kSize, blendType, nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(f.dest.data());
  });
}

void Pixman(benchmark::State& state, pixman_op_t op) {
  Frame f = MakeFrame(true);
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSize, kSize, f.src.data(), kSize * 4);
  pixman_image_t* dest = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSize, kSize, f.dest.data(), kSize * 4);
  Run(state, [&] {
    pixman_image_composite32(op, src, nullptr, dest, 0, 0, 0, 0, 0, 0, kSize, kSize);
    benchmark::DoNotOptimize(f.dest.data());
  });
  pixman_image_unref(src);
  pixman_image_unref(dest);
}

void BM_CompositeSourceOver(benchmark::State& state) {
  Ours(state, 0);
}
void BM_CompositeMultiply(benchmark::State& state) {
  Ours(state, 1);
}
void BM_ScalarSourceOver(benchmark::State& state) {
  Scalar(state, 0);
}
void BM_ScalarMultiply(benchmark::State& state) {
  Scalar(state, 1);
}
void BM_PixmanSourceOver(benchmark::State& state) {
  Pixman(state, PIXMAN_OP_OVER);
}
void BM_PixmanMultiply(benchmark::State& state) {
  Pixman(state, PIXMAN_OP_MULTIPLY);
}
// The frame's bytes copied once: what the memory system allows for a pass that reads one frame
// and writes another.
void BM_MemcpyFrame(benchmark::State& state) {
  Frame f = MakeFrame(false);
  Run(state, [&] {
    std::memcpy(f.dest.data(), f.src.data(), f.src.size() * sizeof(uint32_t));
    benchmark::DoNotOptimize(f.dest.data());
  });
}

BENCHMARK(BM_CompositeSourceOver)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScalarSourceOver)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PixmanSourceOver)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CompositeMultiply)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScalarMultiply)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PixmanMultiply)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  PeerRatioReporter reporter(
      {
          {"BM_CompositeSourceOver", "BM_PixmanSourceOver", "source-over, ours / pixman", "<= 1.00"},
          {"BM_CompositeMultiply", "BM_PixmanMultiply", "multiply, ours / pixman", "<= 0.50"},
          {"BM_ScalarSourceOver", "BM_PixmanSourceOver", "source-over, scalar rows / pixman"},
          {"BM_ScalarMultiply", "BM_PixmanMultiply", "multiply, scalar rows / pixman"},
          {"BM_CompositeSourceOver", "BM_MemcpyFrame", "source-over, ours / memcpy of the frame"},
      },
      {"Mpx/s"});
  return RunWithPeerRatios(argc, argv, reporter);
}
