// Saving a large PDF: a full save with a classic table (flags 0) and one with object and
// cross-reference streams (flags 8), beside `qpdf in out`, `mutool clean in out` and
// `qpdf --object-streams=generate` on the same input in the same run (the peers' figures include
// starting the process and reading the file; ours include opening it). The input is the bench
// document (bench/bench_document.h).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_document.h"
#include "core/codec/codec_module_set.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/document/stream_filter_decoding.h"
#include "core/pdf/writer/pdf_creator.h"

namespace {

void SaveWithFlags(benchmark::State& state, uint32_t flags) {
  static CCodec_ModuleSet* modules = CreateCodecModuleSet();
  if (!GetStreamCodecModules()) SetStreamCodecModules(modules);
  if (!HaveBenchDocument(state)) return;
  const std::string path = kBenchDocument;
  const std::u16string wide(path.begin(), path.end());
  uint64_t bytes = 0;
  for (auto _ : state) {
    RIRE_Parser parser;
    if (parser.StartParse(reinterpret_cast<const WCHAR*>(wide.c_str())) != kParseSuccess) {
      state.SkipWithError("the input does not open");
      return;
    }
    RIRE_Creator creator(parser.GetDocument());
    BenchNullSink sink;
    if (!creator.Create(&sink, flags)) {
      state.SkipWithError("the save failed");
      return;
    }
    bytes = sink.m_Bytes;
  }
  state.counters["output_bytes"] = static_cast<double>(bytes);
}

void BM_SaveFull(benchmark::State& state) {
  SaveWithFlags(state, 0);
}
void BM_SaveObjectStreams(benchmark::State& state) {
  SaveWithFlags(state, kCreateObjectStreams);
}

void BM_QpdfRewrite(benchmark::State& state) {
  if (HaveBenchDocument(state))
    RunPeerCommand(state, "qpdf", std::string("'") + kBenchDocument + "' /tmp/ktw_pdf_save_bench_qpdf.pdf");
}
void BM_MutoolClean(benchmark::State& state) {
  if (HaveBenchDocument(state))
    RunPeerCommand(state, "mutool",
                   std::string("clean '") + kBenchDocument + "' /tmp/ktw_pdf_save_bench_mutool.pdf");
}
void BM_QpdfObjectStreams(benchmark::State& state) {
  if (HaveBenchDocument(state))
    RunPeerCommand(
        state, "qpdf",
        std::string("--object-streams=generate '") + kBenchDocument + "' /tmp/ktw_pdf_save_bench_qpdf.pdf");
}

}  // namespace

BENCHMARK(BM_SaveFull)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QpdfRewrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MutoolClean)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveObjectStreams)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QpdfObjectStreams)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
