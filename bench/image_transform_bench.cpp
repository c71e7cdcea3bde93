// A 1024 x 1024 opaque image turned by 30 degrees with bilinear sampling: our image transformer
// beside pixman's transformed composite (bilinear filter, source operator) into the same box,
// each in Mpx/s of that box, and at the end ours over pixman's as a ratio of times with the goal.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bench/peer_ratios.h"
#include "core/graphics/dib.h"
#include "core/graphics/image/bitmap_transformer.h"
#include "core/graphics/scanline_composer.h"

namespace {

// pixels: the pixels one run of the body produces.
template <typename Body>
void Run(benchmark::State& state, int64_t pixels, Body body) {
  for (auto _ : state) body();
  state.counters["Mpx/s"] =
      benchmark::Counter(double(pixels) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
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
  Run(state, boxPixels, [&] {
    CQV_BitmapTransformer transformer;
    transformer.Start(&composer, &source, &turn.matrix, 0, nullptr);
    transformer.Continue(nullptr);
    benchmark::DoNotOptimize(composer.m_Frame.data());
  });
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
  Run(state, int64_t(width) * height, [&] {
    pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dest, 0, 0, 0, 0, 0, 0, width, height);
    benchmark::DoNotOptimize(frame.data());
  });
  pixman_image_unref(src);
  pixman_image_unref(dest);
}

BENCHMARK(BM_Transform30Bilinear)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PixmanTransform30Bilinear)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  PeerRatioReporter reporter(
      {
          {"BM_Transform30Bilinear", "BM_PixmanTransform30Bilinear",
           "transform 30 degrees bilinear, ours / pixman", "<= 1.00"},
      },
      {"Mpx/s"});
  return RunWithPeerRatios(argc, argv, reporter);
}
