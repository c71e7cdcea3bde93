// Linearizing a large PDF beside `qpdf --linearize` on the same input in the same run (qpdf's
// figure includes starting the process and reading the file; ours includes opening it). The
// input is generated (bench/large_pdf.h, 20,002 objects). The first run's output is checked with
// `qpdf --check-linearization` and the verdict printed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/large_pdf.h"
#include "core/codec/codec_module_set.h"
#include "core/pdf/document/linearization.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/document/stream_filter_decoding.h"
#include "core/runtime/file_access.h"
#include "core/runtime/file_stream.h"

namespace {

constexpr int kPages = 5000;
const char kInput[] = "/tmp/ktw_linearize_bench_input.pdf";
const char kOutput[] = "/tmp/ktw_linearize_bench_output.pdf";
const char kQpdfOutput[] = "/tmp/ktw_linearize_bench_qpdf.pdf";

void EnsureInput() {
  static const bool made = [] {
    std::ofstream(kInput, std::ios::binary) << GenerateLargePdf(kPages);
    return true;
  }();
  (void)made;
}

bool Linearize() {
  const std::string path = kInput;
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
  EnsureInput();
  for (auto _ : state) {
    if (!Linearize()) {
      state.SkipWithError("the linearized save failed");
      return;
    }
  }
  const std::string command = std::string("qpdf --check-linearization ") + kOutput + " >&2";
  std::fprintf(stderr, "qpdf --check-linearization exit status: %d\n", std::system(command.c_str()));
}

void BM_QpdfLinearize(benchmark::State& state) {
  if (std::system("command -v qpdf >/dev/null 2>&1") != 0) {
    state.SkipWithError("qpdf is missing: install qpdf");
    return;
  }
  EnsureInput();
  const std::string command =
      std::string("qpdf --linearize ") + kInput + " " + kQpdfOutput + " >/dev/null 2>&1";
  for (auto _ : state) benchmark::DoNotOptimize(std::system(command.c_str()));
}

}  // namespace

BENCHMARK(BM_Linearize)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QpdfLinearize)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
