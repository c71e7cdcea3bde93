// Reading a large PDF: the cross-reference and every object it names, beside `qpdf --check` on
// the same file in the same run (qpdf also reads every object; its figure includes starting the
// process). The input is pgfmanual.pdf from texlive-pictures-doc when present, otherwise a
// generated file with 20,000 objects, and qpdf's object-stream rewrite of it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/large_pdf.h"
#include "testing/test_doc_parser.h"

namespace {

const char kManual[] = "/usr/share/doc/texlive-doc/generic/pgf/pgfmanual.pdf";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Inputs {
  std::string classicPath;
  std::string objstmPath;
  std::string classic;
  std::string objstm;
};

const Inputs& GetInputs() {
  static Inputs inputs = [] {
    Inputs in;
    if (FILE* manual = std::fopen(kManual, "rb")) {
      std::fclose(manual);
      in.classicPath = kManual;
    } else {
      std::fprintf(stderr, "%s is absent (install texlive-pictures-doc); using a generated file\n", kManual);
      in.classicPath = "/tmp/pdf_parse_bench_large.pdf";
      std::ofstream(in.classicPath, std::ios::binary) << GenerateLargePdf(5000);
    }
    in.classic = ReadFile(in.classicPath);
    in.objstmPath = "/tmp/pdf_parse_bench_objstm.pdf";
    const std::string command =
        "qpdf --object-streams=generate '" + in.classicPath + "' " + in.objstmPath + " >/dev/null 2>&1";
    if (std::system(command.c_str()) == 0 || !ReadFile(in.objstmPath).empty())
      in.objstm = ReadFile(in.objstmPath);
    return in;
  }();
  return inputs;
}

int64_t LoadAll(const std::string& bytes) {
  TestDocParser parser;
  if (!parser.Open(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) return 0;
  return parser.LoadEveryObject();
}

void BM_LoadEveryObjectClassic(benchmark::State& state) {
  const Inputs& in = GetInputs();
  int64_t loaded = 0;
  for (auto _ : state) loaded = LoadAll(in.classic);
  state.counters["objects"] = static_cast<double>(loaded);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(in.classic.size()));
}
BENCHMARK(BM_LoadEveryObjectClassic)->Unit(benchmark::kMillisecond);

void BM_LoadEveryObjectObjectStreams(benchmark::State& state) {
  const Inputs& in = GetInputs();
  if (in.objstm.empty()) {
    state.SkipWithError("qpdf is missing: install qpdf");
    return;
  }
  int64_t loaded = 0;
  for (auto _ : state) loaded = LoadAll(in.objstm);
  state.counters["objects"] = static_cast<double>(loaded);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(in.objstm.size()));
}
BENCHMARK(BM_LoadEveryObjectObjectStreams)->Unit(benchmark::kMillisecond);

void QpdfCheck(benchmark::State& state, const std::string& path) {
  const std::string command = "qpdf --check '" + path + "' >/dev/null 2>&1";
  if (std::system("command -v qpdf >/dev/null 2>&1") != 0) {
    state.SkipWithError("qpdf is missing: install qpdf");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(std::system(command.c_str()));
}

void BM_QpdfCheckClassic(benchmark::State& state) {
  QpdfCheck(state, GetInputs().classicPath);
}
BENCHMARK(BM_QpdfCheckClassic)->Unit(benchmark::kMillisecond);

void BM_QpdfCheckObjectStreams(benchmark::State& state) {
  QpdfCheck(state, GetInputs().objstmPath);
}
BENCHMARK(BM_QpdfCheckObjectStreams)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
