// Parsing every page of the bench document into page objects (text laid out with its fonts'
// widths, Type 3 glyphs parsed), beside Ghostscript interpreting
// the same file to its null device (gs -sDEVICE=nullpage: interpretation only, no raster). Both
// figures are pages per second; the median rates and the time ratio (ours / gs) are printed at
// the end of the run. The peer's figure includes starting the process and reading the file.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/bench_document.h"
#include "bench/peer_ratios.h"
#include "core/pdf/document/page_caches.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/engine/engine_startup.h"
#include "core/pdf/font/font_builders.h"
#include "core/pdf/page/content_owner.h"
#include "core/pdf/page/page_objects.h"
#include "core/pdf/page/page_services.h"
#include "core/runtime/memory_stream.h"

namespace {

struct OpenDocument {
  std::string bytes;
  std::unique_ptr<RIRE_Parser> parser;
  RIRE_Document* document = nullptr;
  OpenDocument() {
    RegisterPageContentServices();
    if (!StartPdfEngine() || !StartFontServices()) return;
    bytes = ReadBenchFile(kBenchDocument);
    if (bytes.empty()) return;
    CQV_MemoryStream* file =
        CQV_MemoryStream::Create(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), false, nullptr);
    parser.reset(new RIRE_Parser);
    if (file && parser->StartParse(file, false, true) == 0) document = parser->GetDocument();
  }
};

OpenDocument& Document() {
  static OpenDocument* open = new OpenDocument;
  return *open;
}

void BM_ParseEveryPage(benchmark::State& state) {
  if (!HaveBenchDocument(state)) return;
  RIRE_Document* document = Document().document;
  if (!document) {
    state.SkipWithError("the bench document does not open");
    return;
  }
  const int pages = document->GetPageCount();
  int64_t objects = 0;
  int64_t glyphs = 0;
  for (auto _ : state) {
    for (int i = 0; i < pages; ++i) {
      RIRE_Page page;
      page.Load(document, document->GetPage(i), 0);
      page.ParseContent(nullptr, 0);
      objects += page.CountObjects();
      for (CQV_ListPosition pos = page.GetFirstObjectPosition(); pos;) {
        const RIRE_PageObject* object = page.GetNextObject(pos);
        if (object->m_Type == kPageObjectText)
          glyphs += static_cast<const RIRE_TextObject*>(object)->CountChars();
      }
    }
  }
  benchmark::DoNotOptimize(objects);
  state.counters["glyphs_per_page"] =
      static_cast<double>(glyphs) / (static_cast<double>(pages) * static_cast<double>(state.iterations()));
  state.counters["pages_per_second"] =
      benchmark::Counter(static_cast<double>(pages) * state.iterations(), benchmark::Counter::kIsRate);
  state.SetItemsProcessed(static_cast<int64_t>(pages) * state.iterations());
}

void BM_GhostscriptNullpage(benchmark::State& state) {
  if (!HaveBenchDocument(state)) return;
  RIRE_Document* document = Document().document;
  const int pages = document ? document->GetPageCount() : 0;
  RunPeerCommand(state, "gs",
                 std::string("-q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=nullpage ") + kBenchDocument);
  state.counters["pages_per_second"] =
      benchmark::Counter(static_cast<double>(pages) * state.iterations(), benchmark::Counter::kIsRate);
  state.SetItemsProcessed(static_cast<int64_t>(pages) * state.iterations());
}

}  // namespace

BENCHMARK(BM_ParseEveryPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_GhostscriptNullpage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char** argv) {
  PeerRatioReporter reporter(
      {{"BM_ParseEveryPage", "BM_GhostscriptNullpage", "every page parsed, ours / gs nullpage"}},
      {"pages_per_second"});
  return RunWithPeerRatios(argc, argv, reporter);
}
