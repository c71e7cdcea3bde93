// Opening a large real PDF and loading every object it names, beside `mutool clean` (which
// parses every object and writes the whole file) and `qpdf --check` (which reads every object)
// on the same file in the same run; the peers' figures include starting the process. The inputs
// are the bench document (bench/bench_document.h) and qpdf's object-stream rewrite of it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/bench_document.h"
#include "testing/test_doc_parser.h"

namespace {

const char kObjectStreamsCopy[] = "/tmp/ktw_pdf_parse_bench_objstm.pdf";

struct Inputs {
  std::string classic;
  std::string objstm;
};

const Inputs& GetInputs() {
  static Inputs inputs = [] {
    Inputs in;
    in.classic = ReadBenchFile(kBenchDocument);
    if (in.classic.empty()) return in;
    const std::string command = std::string("qpdf --object-streams=generate '") + kBenchDocument + "' " +
                                kObjectStreamsCopy + " >/dev/null 2>&1";
    if (std::system(command.c_str()) == 0 || !ReadBenchFile(kObjectStreamsCopy).empty())
      in.objstm = ReadBenchFile(kObjectStreamsCopy);
    return in;
  }();
  return inputs;
}

int64_t LoadAll(const std::string& bytes) {
  TestDocParser parser;
  if (!parser.Open(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) return 0;
  return parser.LoadEveryObject();
}

void LoadEvery(benchmark::State& state, const std::string& bytes) {
  if (!HaveBenchDocument(state)) return;
  if (bytes.empty()) {
    state.SkipWithError("qpdf's object-stream copy of the bench document is missing: install qpdf");
    return;
  }
  int64_t loaded = 0;
  for (auto _ : state) loaded = LoadAll(bytes);
  state.counters["objects"] = static_cast<double>(loaded);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void BM_LoadEveryObject(benchmark::State& state) {
  LoadEvery(state, GetInputs().classic);
}
BENCHMARK(BM_LoadEveryObject)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadEveryObjectQpdfCopy(benchmark::State& state) {
  LoadEvery(state, GetInputs().objstm);
}
BENCHMARK(BM_LoadEveryObjectQpdfCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MutoolClean(benchmark::State& state) {
  if (HaveBenchDocument(state))
    RunPeerCommand(state, "mutool", std::string("clean '") + kBenchDocument + "' /tmp/ktw_pdf_parse_bench_mutool.pdf");
}
BENCHMARK(BM_MutoolClean)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MutoolCleanQpdfCopy(benchmark::State& state) {
  if (HaveBenchDocument(state) && !GetInputs().objstm.empty())
    RunPeerCommand(state, "mutool", std::string("clean ") + kObjectStreamsCopy + " /tmp/ktw_pdf_parse_bench_mutool.pdf");
}
BENCHMARK(BM_MutoolCleanQpdfCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QpdfCheck(benchmark::State& state) {
  if (HaveBenchDocument(state)) RunPeerCommand(state, "qpdf", std::string("--check '") + kBenchDocument + "'");
}
BENCHMARK(BM_QpdfCheck)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QpdfCheckQpdfCopy(benchmark::State& state) {
  if (HaveBenchDocument(state) && !GetInputs().objstm.empty())
    RunPeerCommand(state, "qpdf", std::string("--check ") + kObjectStreamsCopy);
}
BENCHMARK(BM_QpdfCheckQpdfCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
