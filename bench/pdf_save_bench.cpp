// Saving a large PDF: a full save with a classic table (flags 0) and one with object and
// cross-reference streams (flags 8), beside `qpdf in out` and `qpdf --object-streams=generate`
// on the same input in the same run (qpdf's figures include starting the process and reading
// the file; ours include opening it). The input is pgfmanual.pdf from texlive-pictures-doc when
// present, otherwise a generated file with 20,000 objects.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/large_pdf.h"
#include "core/codec/codec_module_set.h"
#include "core/pdf/document/pdf_creator.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/document/stream_filter_decoding.h"

namespace {

const char kManual[] = "/usr/share/doc/texlive-doc/generic/pgf/pgfmanual.pdf";

const std::string& InputPath() {
  static const std::string path = [] {
    if (std::ifstream(kManual).good()) return std::string(kManual);
    std::fprintf(stderr, "%s is absent (texlive-pictures-doc); using a generated file\n", kManual);
    const std::string generated = "/tmp/ktw_pdf_save_bench_input.pdf";
    std::ofstream(generated, std::ios::binary) << GenerateLargePdf(5000);
    return generated;
  }();
  return path;
}

class NullSink final : public IQV_StreamWrite {
 public:
  void Release() override {}
  int32_t WriteBlock(const void*, uint64_t size) override {
    m_Bytes += size;
    return 1;
  }
  int32_t Flush() override { return 1; }
  uint64_t m_Bytes = 0;
};

void SaveWithFlags(benchmark::State& state, uint32_t flags) {
  static CCodec_ModuleSet* modules = CreateCodecModuleSet();
  if (!GetStreamCodecModules()) SetStreamCodecModules(modules);
  const std::string& path = InputPath();
  const std::u16string wide(path.begin(), path.end());
  uint64_t bytes = 0;
  for (auto _ : state) {
    RIRE_Parser parser;
    if (parser.StartParse(reinterpret_cast<const WCHAR*>(wide.c_str())) != kParseSuccess) {
      state.SkipWithError("the input does not open");
      return;
    }
    RIRE_Creator creator(parser.GetDocument());
    NullSink sink;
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

void RunQpdf(benchmark::State& state, const char* options) {
  if (std::system("command -v qpdf >/dev/null 2>&1") != 0) {
    state.SkipWithError("qpdf is missing: install qpdf");
    return;
  }
  const std::string command = std::string("qpdf ") + options + " '" + InputPath() +
                              "' /tmp/ktw_pdf_save_bench_qpdf.pdf >/dev/null 2>&1";
  for (auto _ : state) benchmark::DoNotOptimize(std::system(command.c_str()));
}

void BM_QpdfRewrite(benchmark::State& state) {
  RunQpdf(state, "");
}
void BM_QpdfObjectStreams(benchmark::State& state) {
  RunQpdf(state, "--object-streams=generate");
}

}  // namespace

BENCHMARK(BM_SaveFull)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QpdfRewrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveObjectStreams)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QpdfObjectStreams)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
