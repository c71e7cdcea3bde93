// Polygon fill calls per millisecond: the engine's rasterizer and span renderer beside AGG
// (Debian's libagg-dev) on the same 40-point polygon into the same 256x256 BGR bitmap. Prints
// both rates and their ratio (engine / AGG) after the benchmarks.
#include <benchmark/benchmark.h>

#include <agg_pixfmt_rgb.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_u.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/peer_ratios.h"
#include "core/graphics/dib.h"
#include "core/graphics/raster/path_rasterizer.h"
#include "core/graphics/raster/span_renderer.h"

namespace {

constexpr int kSize = 256;

const std::vector<float>& Polygon() {
  static const std::vector<float> points = [] {
    std::vector<float> p;
    for (int i = 0; i < 40; ++i) {
      const double a = 2 * M_PI * i / 40;
      const double r = 90 + 30 * std::sin(7 * a);
      p.push_back(float(128 + r * std::cos(a)));
      p.push_back(float(128 + r * std::sin(a)));
    }
    return p;
  }();
  return points;
}

double g_EngineRate = 0;
double g_AggRate = 0;

void BM_EngineFill(benchmark::State& state) {
  CQV_DIBitmap bitmap;
  bitmap.Create(kSize, kSize, kDibRgb);
  CQV_Scanline scanline;
  const std::vector<float>& p = Polygon();
  for (auto _ : state) {
    CQV_PathRasterizer rasterizer;
    rasterizer.SetClipBox(0, 0, kSize, kSize);
    for (size_t i = 0; i < p.size(); i += 2)
      rasterizer.AddVertex(p[i], p[i + 1], i ? kPathCmdLineTo : kPathCmdMoveTo);
    CQV_SpanRenderer renderer;
    renderer.Init(&bitmap, nullptr, nullptr, 0xFF3366CC, false, false, 0, nullptr);
    rasterizer.RenderScanlines(scanline, renderer, false);
    benchmark::DoNotOptimize(bitmap.m_pBuffer[kSize * 128 * 3]);
  }
  state.counters["fills_per_ms"] =
      benchmark::Counter(double(state.iterations()) / 1000, benchmark::Counter::kIsRate);
  g_EngineRate = double(state.iterations());
}

void BM_AggFill(benchmark::State& state) {
  std::vector<uint8_t> buffer(kSize * kSize * 3);
  agg::rendering_buffer rbuf(buffer.data(), kSize, kSize, kSize * 3);
  agg::pixfmt_bgr24 pixf(rbuf);
  agg::renderer_base<agg::pixfmt_bgr24> base(pixf);
  agg::scanline_u8 sl;
  const std::vector<float>& p = Polygon();
  for (auto _ : state) {
    agg::rasterizer_scanline_aa<> ras;
    ras.clip_box(0, 0, kSize, kSize);
    for (size_t i = 0; i < p.size(); i += 2) {
      if (i)
        ras.line_to_d(p[i], p[i + 1]);
      else
        ras.move_to_d(p[i], p[i + 1]);
    }
    agg::render_scanlines_aa_solid(ras, sl, base, agg::rgba8(0x33, 0x66, 0xCC, 0xFF));
    benchmark::DoNotOptimize(buffer[kSize * 128 * 3]);
  }
  state.counters["fills_per_ms"] =
      benchmark::Counter(double(state.iterations()) / 1000, benchmark::Counter::kIsRate);
  g_AggRate = double(state.iterations());
}

class RateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const double perMs = double(run.iterations) / (run.real_accumulated_time * 1000);
      if (run.benchmark_name().find("Engine") != std::string::npos) g_EngineRate = perMs;
      if (run.benchmark_name().find("Agg") != std::string::npos) g_AggRate = perMs;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

BENCHMARK(BM_EngineFill);
BENCHMARK(BM_AggFill);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (g_AggRate > 0 && g_EngineRate > 0) {
    std::printf("polygon fills per ms: engine %.1f, AGG %.1f\n", g_EngineRate, g_AggRate);
    PrintPeerRatioHeading();
    PrintPeerRatio("polygon fill, ours / AGG", 1 / g_EngineRate, 1 / g_AggRate);
  }
  return 0;
}
