// Compositing throughput on a 4096 x 4096 ARGB frame: the engine's scalar rows (source-over and
// Multiply) beside pixman on the same pixels (premultiplied for pixman, as it requires); and a
// 1024 x 1024 opaque image turned by 30 degrees with bilinear sampling, our image transformer
// beside pixman's transformed composite (bilinear filter, source operator) into the same box.
// After the runs it prints each figure of ours over pixman's as a ratio.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/peer_ratios.h"
#include "core/graphics/dib.h"
#include "core/graphics/image/bitmap_transformer.h"
#include "core/graphics/raster/composite_rows.h"
#include "core/graphics/scanline_composer.h"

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

// pixels: the pixels one run of the body produces.
template <typename Body>
void Run(benchmark::State& state, const char* key, Body body, int64_t pixels = int64_t(kSize) * kSize) {
  const auto start = std::chrono::steady_clock::now();
  int64_t frames = 0;
  for (auto _ : state) {
    body();
    ++frames;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double mpx = double(frames) * double(pixels) / 1e6;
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

constexpr int32_t kTurnSize = 1024;
constexpr double kTurnDegrees = 30;

// The device box of the turned image and its matrix: the image's top left corner at (x0, 0).
struct Turn {
  CQV_Matrix matrix;
  CQV_Rect box;
  double cosValue, sinValue, x0;
};

Turn MakeTurn() {
  Turn t;
  const double r = kTurnDegrees * M_PI / 180;
  t.cosValue = std::cos(r);
  t.sinValue = std::sin(r);
  t.x0 = kTurnSize * t.sinValue;
  const double W = kTurnSize, H = kTurnSize;
  t.matrix = CQV_Matrix(float(W * t.cosValue), float(W * t.sinValue), float(H * t.sinValue),
                        float(-H * t.cosValue), float(t.x0 - H * t.sinValue), float(H * t.cosValue));
  t.box = t.matrix.UnitSquareBounds().NearestIntRect();
  return t;
}

std::vector<uint32_t> TurnSource() {
  std::vector<uint32_t> pixels(size_t(kTurnSize) * kTurnSize);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
  return pixels;
}

// Keeps the transformer's rows in a frame, as a device bitmap would.
class FrameComposer final : public IQV_ScanlineComposer {
 public:
  bool SetInfo(int32_t width, int32_t height, uint32_t, const uint32_t*) override {
    m_Width = width;
    m_Frame.resize(size_t(width) * height);
    return true;
  }
  void ComposeScanline(int32_t line, const uint8_t* scanline, const uint8_t*) override {
    std::memcpy(m_Frame.data() + size_t(line) * m_Width, scanline, size_t(m_Width) * 4);
  }
  std::vector<uint32_t> m_Frame;
  int32_t m_Width = 0;
};

void BM_Transform30Bilinear(benchmark::State& state) {
  const Turn turn = MakeTurn();
  std::vector<uint32_t> pixels = TurnSource();
  CQV_DIBitmap source;
  source.Create(kTurnSize, kTurnSize, kDibRgb32, reinterpret_cast<uint8_t*>(pixels.data()));
  FrameComposer composer;
  const int64_t boxPixels = int64_t(turn.box.right - turn.box.left) * (turn.box.bottom - turn.box.top);
  Run(
      state, "transform",
      [&] {
        CQV_BitmapTransformer transformer;
        transformer.Start(&composer, &source, &turn.matrix, 0, nullptr);
        transformer.Continue(nullptr);
        benchmark::DoNotOptimize(composer.m_Frame.data());
      },
      boxPixels);
}

void BM_PixmanTransform30Bilinear(benchmark::State& state) {
  const Turn turn = MakeTurn();
  std::vector<uint32_t> pixels = TurnSource();
  const int32_t width = turn.box.right - turn.box.left, height = turn.box.bottom - turn.box.top;
  std::vector<uint32_t> frame(size_t(width) * height);
  pixman_image_t* src =
      pixman_image_create_bits(PIXMAN_x8r8g8b8, kTurnSize, kTurnSize, pixels.data(), kTurnSize * 4);
  pixman_image_t* dest = pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, frame.data(), width * 4);
  // Destination pixel to image pixel: back through the turn about the corner at (x0, 0).
  pixman_f_transform f;
  pixman_f_transform_init_identity(&f);
  pixman_f_transform_translate(&f, nullptr, turn.box.left - turn.x0, turn.box.top);
  pixman_f_transform_rotate(&f, nullptr, turn.cosValue, -turn.sinValue);
  pixman_transform t;
  pixman_transform_from_pixman_f_transform(&t, &f);
  pixman_image_set_transform(src, &t);
  pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  Run(
      state, "pixman transform",
      [&] {
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dest, 0, 0, 0, 0, 0, 0, width, height);
        benchmark::DoNotOptimize(frame.data());
      },
      int64_t(width) * height);
  pixman_image_unref(src);
  pixman_image_unref(dest);
}

BENCHMARK(BM_CompositeSourceOver)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PixmanSourceOver)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CompositeMultiply)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PixmanMultiply)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Transform30Bilinear)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PixmanTransform30Bilinear)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::map<std::string, double>& rates = Rates();
  bool heading = false;
  for (const char* mode : {"over", "multiply", "transform"}) {
    const std::string peer = std::string("pixman ") + mode;
    if (!rates.count(mode) || !rates.count(peer)) continue;
    std::printf("%-10s ours %8.1f Mpx/s   pixman %8.1f Mpx/s\n", mode, rates[mode], rates[peer]);
    if (!heading) PrintPeerRatioHeading();
    heading = true;
    // Rates compared as the times they stand for: pixman's rate over ours.
    const bool transform = std::strcmp(mode, "transform") == 0;
    PrintPeerRatio(transform ? "transform 30 degrees bilinear, ours / pixman"
                             : (std::string(mode) + ", ours / pixman").c_str(),
                   1 / rates[mode], 1 / rates[peer], transform ? "<= 1.00" : nullptr);
  }
  return 0;
}
