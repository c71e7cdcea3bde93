// Linearizing a large PDF beside `mutool clean -l` and `qpdf --linearize` on the same input in
// the same run (the peers' figures include starting the process and reading the file; ours
// includes opening it). The input is the bench document (bench/bench_document.h). The output is
// checked with `qpdf --check-linearization` and the verdict printed.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/bench_document.h"
#include "core/codec/codec_module_set.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/document/stream_filter_decoding.h"
#include "core/pdf/writer/linearization.h"
#include "core/runtime/file_access.h"
#include "core/runtime/file_stream.h"

namespace {

const char kOutput[] = "/tmp/ktw_linearize_bench_output.pdf";

bool Linearize() {
  const std::string path = kBenchDocument;
  const std::u16string wide(path.begin(), path.end());
  RIRE_Parser parser;
  if (parser.StartParse(reinterpret_cast<const WCHAR*>(wide.c_str())) != kParseSuccess) return false;
  RIRE_StandardLinearization writer(parser.GetDocument());
  if (writer.Prepare(1) != 1) return false;
  CQV_CRTFileStream* file = CQV_CRTFileStream::Create(kOutput, kFileModeTruncate, nullptr);
  if (!file) return false;
  const int32_t result = writer.Create(static_cast<IQV_FileWrite*>(file), 0);
  file->Release();
  return result == 1;
}

void BM_Linearize(benchmark::State& state) {
  static CCodec_ModuleSet* modules = CreateCodecModuleSet();
  if (!GetStreamCodecModules()) SetStreamCodecModules(modules);
  if (!HaveBenchDocument(state)) return;
  for (auto _ : state) {
    if (!Linearize()) {
      state.SkipWithError("the linearized save failed");
      return;
    }
  }
  const std::string command = std::string("qpdf --check-linearization ") + kOutput + " >/dev/null 2>&1";
  state.counters["qpdf_check_linearization_exit"] = std::system(command.c_str());
}

void BM_MutoolCleanLinearize(benchmark::State& state) {
  if (HaveBenchDocument(state))
    RunPeerCommand(state, "mutool",
                   std::string("clean -l '") + kBenchDocument + "' /tmp/ktw_linearize_bench_mutool.pdf");
}

void BM_QpdfLinearize(benchmark::State& state) {
  if (HaveBenchDocument(state))
    RunPeerCommand(state, "qpdf",
                   std::string("--linearize '") + kBenchDocument + "' /tmp/ktw_linearize_bench_qpdf.pdf");
}

}  // namespace

BENCHMARK(BM_Linearize)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MutoolCleanLinearize)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QpdfLinearize)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
