// Polygon fill calls per millisecond: the engine's rasterizer and span renderer beside AGG
// (Debian's libagg-dev) on the same 40-point polygon into the same 256x256 BGR bitmap; and whole
// path fills through the software driver (path conversion, curve flattening, rasterizing and
// blending, the polygon and a curved path) beside AGG's path storage, curve converter and
// rasterizer on the same paths. Prints the rates and their ratios after the benchmarks.
#include <benchmark/benchmark.h>

#include <agg_conv_curve.h>
#include <agg_path_storage.h>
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
#include "core/graphics/device/agg_device_driver.h"
#include "core/graphics/dib.h"
#include "core/graphics/path_data.h"
#include "core/graphics/raster/path_rasterizer.h"
#include "core/graphics/raster/span_renderer.h"

namespace {

// Draws the same two shapes through the engine and through AGG and sets their speeds side by side.
// The shapes are flat x, y float lists built once on first use; the engine's whole-path fill gets
// its list through EnginePath, while the other fills walk it directly. Each benchmark fills one
// square bitmap of this side over and over. Results leave through the global rates: the reporter
// turns each run's time into fills per millisecond and stores it, and main reads the rates once
// all runs are over.
constexpr int kSize = 256;

// Forty x, y pairs on a wavy ring round (128, 128). The radius 90 + 30 sin(7a) stays within 60 to
// 120, so no point leaves the bitmap and clipping cuts nothing off. Point 0 has a = 0 and r = 90,
// which gives (218, 128).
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

// Eight cubic segments round the centre: a flower whose petals the flattener must split finely.
const std::vector<float>& Curve() {
  static const std::vector<float> points = [] {
    // The start point, 100 above the centre. Each pass then adds six floats, two control points
    // and an end point, so the list holds 2 + 8 * 6 = 50 floats, or 25 points. The last segment
    // ends at angle 2 pi, back at the start.
    std::vector<float> p = {128, 28};
    for (int i = 0; i < 8; ++i) {
      const double a0 = 2 * M_PI * i / 8, a1 = 2 * M_PI * (i + 1) / 8;
      const double r0 = 100, rc = 125;
      // The first control point lies at radius 125 just past the segment's start, the second at
      // radius 40 just before its end; the uneven pull bends each petal. Even 128 + 125 = 253 is
      // inside the bitmap.
      p.push_back(float(128 + rc * std::sin(a0 + 0.3)));
      p.push_back(float(128 - rc * std::cos(a0 + 0.3)));
      p.push_back(float(128 + 40 * std::sin(a1 - 0.3)));
      p.push_back(float(128 - 40 * std::cos(a1 - 0.3)));
      p.push_back(float(128 + r0 * std::sin(a1)));
      p.push_back(float(128 - r0 * std::cos(a1)));
    }
    return p;
  }();
  return points;
}

CQV_PathData EnginePath(bool curved) {
  CQV_PathData path;
  const std::vector<float>& p = curved ? Curve() : Polygon();
  const int32_t count = int32_t(p.size() / 2);
  path.SetPointCount(count);
  for (int32_t i = 0; i < count; ++i)
    path.SetPoint(i, p[2 * i], p[2 * i + 1], i == 0 ? kPathMoveTo : curved ? kPathBezierTo : kPathLineTo);
  // The close flag is or-ed in so that the last point keeps its line or curve type. This needs at
  // least one point, which both shapes have.
  path.GetWritablePoints()[count - 1].m_Flag |= kPathCloseFigure;
  return path;
}

// Fills per millisecond as the reporter leaves them. In the arrays index 0 is the polygon and 1
// the curved path. A rate still 0 means the benchmark did not run, for instance because a filter
// left it out, and main then prints no ratio for it.
double g_EngineRate = 0;
double g_AggRate = 0;
double g_DriverRate[2] = {0, 0};
double g_AggPathRate[2] = {0, 0};

// state.range(0): 0 the polygon, 1 the curved path.
void BM_DriverPathFill(benchmark::State& state) {
  CQV_DIBitmap bitmap;
  bitmap.Create(kSize, kSize, kDibRgb);
  CQV_AggDeviceDriver driver(&bitmap, 0, false, nullptr, false);
  const CQV_PathData path = EnginePath(state.range(0) != 0);
  for (auto _ : state) {
    driver.DrawPath(&path, nullptr, nullptr, 0xFF3366CC, 0, kFillRuleWinding, 0, nullptr, 0);
    benchmark::DoNotOptimize(bitmap.m_pBuffer[kSize * 128 * 3]);
  }
  // A rate counter is divided by elapsed seconds, so iterations / 1000 comes out per millisecond:
  // 50,000 fills in one second show as 50. Without UseRealTime the library divides by CPU time,
  // whereas the reporter's rates come from real time.
  state.counters["fills_per_ms"] =
      benchmark::Counter(double(state.iterations()) / 1000, benchmark::Counter::kIsRate);
}

// AGG's 256x256 BGR bitmap with its renderer and scanline.
struct AggTarget {
  std::vector<uint8_t> buffer = std::vector<uint8_t>(kSize * kSize * 3);
  agg::rendering_buffer rbuf{buffer.data(), kSize, kSize, kSize * 3};
  agg::pixfmt_bgr24 pixf{rbuf};
  agg::renderer_base<agg::pixfmt_bgr24> base{pixf};
  agg::scanline_u8 sl;
};

// One fill, out of line so that an instruction count (valgrind --tool=callgrind) can be read per
// call, as it can for the driver's DrawPath.
__attribute__((noinline)) void AggPathFillOnce(agg::renderer_base<agg::pixfmt_bgr24>& base,
                                               agg::scanline_u8& sl, const std::vector<float>& p,
                                               bool curved) {
  agg::path_storage path;
  path.move_to(p[0], p[1]);
  // Floats 0 and 1 went to move_to. A curve takes six floats a step (i = 2, 8, ... 44, eight
  // segments), a line two (i = 2 to 78, 39 lines).
  for (size_t i = 2; i < p.size(); i += curved ? 6 : 2) {
    if (curved)
      path.curve4(p[i], p[i + 1], p[i + 2], p[i + 3], p[i + 4], p[i + 5]);
    else
      path.line_to(p[i], p[i + 1]);
  }
  path.close_polygon();
  // The converter only refers to path and flattens the curves as add_path pulls vertices from it,
  // so path must outlive it.
  agg::conv_curve<agg::path_storage> curve(path);
  agg::rasterizer_scanline_aa<> ras;
  ras.clip_box(0, 0, kSize, kSize);
  ras.add_path(curve);
  agg::render_scanlines_aa_solid(ras, sl, base, agg::rgba8(0x33, 0x66, 0xCC, 0xFF));
}

void BM_AggPathFill(benchmark::State& state) {
  AggTarget target;
  agg::renderer_base<agg::pixfmt_bgr24>& base = target.base;
  agg::scanline_u8& sl = target.sl;
  std::vector<uint8_t>& buffer = target.buffer;
  const bool curved = state.range(0) != 0;
  const std::vector<float>& p = curved ? Curve() : Polygon();
  for (auto _ : state) {
    AggPathFillOnce(base, sl, p, curved);
    benchmark::DoNotOptimize(buffer[kSize * 128 * 3]);
  }
  state.counters["fills_per_ms"] =
      benchmark::Counter(double(state.iterations()) / 1000, benchmark::Counter::kIsRate);
}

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
  // Only an iteration count; the reporter replaces it with fills per millisecond when the run is
  // reported.
  g_EngineRate = double(state.iterations());
}

void BM_AggFill(benchmark::State& state) {
  AggTarget target;
  agg::renderer_base<agg::pixfmt_bgr24>& base = target.base;
  agg::scanline_u8& sl = target.sl;
  std::vector<uint8_t>& buffer = target.buffer;
  const std::vector<float>& p = Polygon();
  for (auto _ : state) {
    agg::rasterizer_scanline_aa<> ras;
    ras.clip_box(0, 0, kSize, kSize);
    // The outline is not closed here: AGG's rasterizer closes an open polygon itself before it
    // sweeps the scanlines.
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
      // With repetitions only the median counts; the other aggregates are no times.
      if (run.error_occurred || (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median"))
        continue;
      // A fill of 20,000 ns gives 1e6 / 20,000 = 50 per millisecond. Registering a benchmark with
      // another Unit would make this figure wrong.
      const double perMs = 1e6 / run.GetAdjustedRealTime();  // the benchmarks' unit is ns
      const std::string name = run.run_name.function_name + "/" + run.run_name.args;
      // The name ends in the argument, as in "BM_DriverPathFill/1", so this is the array index. It
      // works because 0 and 1 are the only arguments registered.
      const int32_t curved = name.find("/1") != std::string::npos;
      if (name.find("DriverPathFill") != std::string::npos)
        g_DriverRate[curved] = perMs;
      else if (name.find("AggPathFill") != std::string::npos)
        g_AggPathRate[curved] = perMs;
      else if (name.find("Engine") != std::string::npos)
        g_EngineRate = perMs;
      else if (name.find("Agg") != std::string::npos)
        g_AggRate = perMs;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

BENCHMARK(BM_EngineFill);
BENCHMARK(BM_AggFill);
BENCHMARK(BM_DriverPathFill)->Arg(0)->Arg(1);
BENCHMARK(BM_AggPathFill)->Arg(0)->Arg(1);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (g_AggRate > 0 && g_EngineRate > 0) {
    std::printf("polygon fills per ms: engine %.1f, AGG %.1f\n", g_EngineRate, g_AggRate);
    PrintPeerRatioHeading();
    // PrintPeerRatio takes times, so the rates are inverted: 50 against AGG's 40 gives 0.02 /
    // 0.025 = 0.80, faster than AGG. The check above keeps zero out of the divisions.
    PrintPeerRatio("polygon fill, ours / AGG", 1 / g_EngineRate, 1 / g_AggRate);
  }
  const char* shapes[2] = {"polygon", "curved path"};
  for (int32_t i = 0; i < 2; ++i) {
    if (g_DriverRate[i] <= 0 || g_AggPathRate[i] <= 0) continue;
    std::printf("%s fills per ms through the driver: ours %.1f, AGG %.1f\n", shapes[i], g_DriverRate[i],
                g_AggPathRate[i]);
    const std::string label = std::string(shapes[i]) + " fill through the driver, ours / AGG";
    PrintPeerRatio(label.c_str(), 1 / g_DriverRate[i], 1 / g_AggPathRate[i], "<= 1.00");
  }
  return 0;
}
