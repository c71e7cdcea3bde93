// Regenerating every page of the bench document: the file opened, every page parsed into page
// objects and its content written anew from them, and the document saved (to a sink that only
// counts the bytes), beside `mutool clean -s`, which also parses and rewrites every content
// stream of the same file (and writes it to /tmp). Both figures are whole runs over the
// document and pages per second; the peer's includes starting its process.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_document.h"
#include "bench/peer_ratios.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/engine/engine_startup.h"
#include "core/pdf/font/font_builders.h"
#include "core/pdf/page/content_generator.h"
#include "core/pdf/page/content_owner.h"
#include "core/pdf/page/page_services.h"
#include "core/pdf/writer/pdf_creator.h"
#include "core/runtime/memory_stream.h"
#include "core/runtime/stream.h"

namespace {

bool StartEngine() {
  static const bool started = [] {
    RegisterPageContentServices();
    return StartPdfEngine() && StartFontServices();
  }();
  return started;
}

int32_t PageCount() {
  static int32_t pages = [] {
    std::string bytes = ReadBenchFile(kBenchDocument);
    CQV_MemoryStream* file =
        CQV_MemoryStream::Create(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), false, nullptr);
    RIRE_Parser parser;
    return file && parser.StartParse(file, false, true) == kParseSuccess
               ? parser.GetDocument()->GetPageCount()
               : 0;
  }();
  return pages;
}

void BM_RegenerateEveryPage(benchmark::State& state) {
  if (!HaveBenchDocument(state)) return;
  if (!StartEngine()) {
    state.SkipWithError("the engine does not start");
    return;
  }
  const std::string bytes = ReadBenchFile(kBenchDocument);
  int32_t pages = 0;
  int32_t regenerated = 0;
  for (auto _ : state) {
    std::string copy = bytes;
    CQV_MemoryStream* file =
        CQV_MemoryStream::Create(reinterpret_cast<uint8_t*>(copy.data()), copy.size(), false, nullptr);
    RIRE_Parser parser;
    if (!file || parser.StartParse(file, false, true) != kParseSuccess) {
      state.SkipWithError("the bench document does not open");
      return;
    }
    RIRE_Document* document = parser.GetDocument();
    pages = document->GetPageCount();
    regenerated = 0;
    for (int32_t i = 0; i < pages; ++i) {
      RIRE_Page page;
      page.Load(document, document->GetPage(i), 0);
      page.ParseContent(nullptr, 0);
      RIRE_ContentStreamWriter writer(&page);
      if (writer.Start(nullptr) && writer.Continue(nullptr) == kGenerateDone) ++regenerated;
    }
    RIRE_Creator creator(document);
    BenchNullSink sink;
    if (!creator.Create(&sink, 0)) {
      state.SkipWithError("the save failed");
      return;
    }
    parser.CloseParser();
  }
  state.counters["pages_regenerated"] = regenerated;
  state.counters["pages_per_second"] =
      benchmark::Counter(static_cast<double>(pages) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_MutoolCleanSanitize(benchmark::State& state) {
  if (!HaveBenchDocument(state)) return;
  RunPeerCommand(
      state, "mutool",
      std::string("clean -s '") + kBenchDocument + "' /tmp/ktw_content_generator_bench_mutool.pdf");
  state.counters["pages_per_second"] =
      benchmark::Counter(static_cast<double>(PageCount()) * state.iterations(), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_RegenerateEveryPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MutoolCleanSanitize)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv) {
  PeerRatioReporter reporter({{"BM_RegenerateEveryPage", "BM_MutoolCleanSanitize",
                               "every page regenerated, ours / mutool clean -s", "<= 1.00"}},
                             {"pages_per_second"});
  return RunWithPeerRatios(argc, argv, reporter);
}
