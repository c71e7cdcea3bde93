// Redaction beside a plain parse and save of the same file: a 200-page LibreOffice export of a
// workbook (a CSV sheet converted by soffice at start-up) with ten marks added on every page.
// Both figures open the file and save it whole into a counting sink; the redaction also finds
// the marks and cuts and covers every area. A third figure parses every page's content too, the
// part of the redaction's work a plain save skips. pages_per_second counts the file's pages.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "bench/bench_document.h"
#include "bench/peer_ratios.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/engine/engine_startup.h"
#include "core/pdf/font/font_builders.h"
#include "core/pdf/page/content_owner.h"
#include "core/pdf/page/page_services.h"
#include "core/pdf/writer/pdf_creator.h"
#include "redaction/redaction.h"

namespace {

constexpr int kRows = 10600;  // about 200 pages of five columns
constexpr int kMarksPerPage = 10;

std::string g_Dir;     // the input's folder, removed at the end
std::string g_Marked;  // the export with its marks, or empty when it could not be made
int32_t g_Pages = 0;

std::u16string Wide(const std::string& path) {
  return std::u16string(path.begin(), path.end());
}

// Adds ten red rectangles over the cells of every page, as the workbook's marking draws them.
bool AddMarks(const std::string& in, const std::string& out) {
  RIRE_Parser parser;
  const std::u16string wide = Wide(in);
  if (parser.StartParse(reinterpret_cast<const WCHAR*>(wide.c_str())) != kParseSuccess) return false;
  RIRE_Document* document = parser.GetDocument();
  g_Pages = document->GetPageCount();
  for (int32_t i = 0; i < g_Pages; ++i) {
    RIRE_Dictionary* page = document->GetPage(i);
    RIRE_Object* contents = page ? page->GetItem("Contents") : nullptr;
    RIRE_Object* resolved = contents ? contents->Resolve() : nullptr;
    if (!resolved) return false;
    std::string marks = "\nq 1 0 0 1 0 0 cm 1 0 0 rg\n";
    for (int k = 0; k < kMarksPerPage; ++k) {
      char line[64];
      std::snprintf(line, sizeof(line), "%d %d 70 10 re f\n", 80 + 200 * (k % 2), 740 - 65 * k);
      marks += line;
    }
    marks += "Q\n";
    RIRE_Stream* stream = RIRE_Stream::Create(nullptr, 0, RIRE_Dictionary::Create());
    if (!stream || !stream->SetMemoryData(reinterpret_cast<uint8_t*>(marks.data()), marks.size(), 0, 0))
      return false;
    const uint32_t number = document->AddNumberedObject(stream);
    RIRE_Array* list = resolved->GetType() == kPDFObjArray ? static_cast<RIRE_Array*>(resolved) : nullptr;
    if (!list) {
      if (!resolved->GetObjNum()) return false;
      list = RIRE_Array::Create();
      list->AppendReference(document, resolved->GetObjNum());
      page->SetAt("Contents", list);
    }
    list->AppendReference(document, number);
  }
  RIRE_Creator creator(document);
  const std::u16string target = Wide(out);
  return creator.Create(reinterpret_cast<const WCHAR*>(target.c_str()), 0) == 1;
}

bool MakeInput() {
  char pattern[] = "/tmp/ktw_redaction_bench_XXXXXX";
  if (!mkdtemp(pattern)) return false;
  const std::string dir = pattern;
  g_Dir = dir;
  {
    std::ofstream csv(dir + "/sheet.csv");
    for (int r = 0; r < kRows; ++r)
      csv << "Row " << r << ",Name " << (r * 7919) % 100000 << "," << (r * 37) % 1000 << ".25,Item " << r % 97
          << ",Note " << (r * 7) % 1000 << "\n";
  }
  const std::string convert =
      "soffice --headless --convert-to pdf --outdir '" + dir + "' '" + dir + "/sheet.csv' >/dev/null 2>&1";
  if (std::system(convert.c_str()) != 0) return false;
  if (!AddMarks(dir + "/sheet.pdf", dir + "/marked.pdf")) return false;
  g_Marked = dir + "/marked.pdf";
  return true;
}

bool Ready(benchmark::State& state) {
  static const bool made = [] {
    RegisterPageContentServices();
    if (!StartPdfEngine() || !StartFontServices()) return false;
    if (std::system("command -v soffice >/dev/null 2>&1") != 0) return false;
    return MakeInput();
  }();
  if (!made) state.SkipWithError("the input could not be made: install libreoffice-calc-nogui");
  return made;
}

// Opens the marked export, runs work on it (false: the message is the error) and saves it whole
// into a counting sink, once per iteration.
template <class Work>
void OpenWorkSave(benchmark::State& state, Work work) {
  if (!Ready(state)) return;
  const std::u16string wide = Wide(g_Marked);
  for (auto _ : state) {
    RIRE_Parser parser;
    if (parser.StartParse(reinterpret_cast<const WCHAR*>(wide.c_str())) != kParseSuccess) {
      state.SkipWithError("the input does not open");
      return;
    }
    const char* error = nullptr;
    IRedaction* redaction = work(parser.GetDocument(), error);
    RIRE_Creator creator(parser.GetDocument());
    BenchNullSink sink;
    if (!error && !creator.Create(&sink, 0)) error = "the save failed";
    if (redaction) redaction->Release();
    if (error) {
      state.SkipWithError(error);
      return;
    }
  }
  state.counters["pages_per_second"] =
      benchmark::Counter(static_cast<double>(g_Pages), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ParseAndSave(benchmark::State& state) {
  OpenWorkSave(state, [](RIRE_Document*, const char*&) -> IRedaction* { return nullptr; });
}

// Every page's content parsed into page objects as well: what redaction must read anyway.
void BM_ParsePagesAndSave(benchmark::State& state) {
  OpenWorkSave(state, [](RIRE_Document* document, const char*&) -> IRedaction* {
    for (int32_t i = 0; i < document->GetPageCount(); ++i) {
      RIRE_Page page;
      page.Load(document, document->GetPage(i), 0);
      page.ParseContent(nullptr, 0);
      benchmark::DoNotOptimize(page.CountObjects());
    }
    return nullptr;
  });
}

void BM_RedactAndSave(benchmark::State& state) {
  int32_t areas = 0;
  OpenWorkSave(state, [&areas](RIRE_Document* document, const char*& error) -> IRedaction* {
    // Released after the save: the document's changed pages refer to it until then.
    IRedaction* redaction = CreateRedaction();
    redaction->SetMarkColor(0x0000FF);
    if (redaction->Apply(document, nullptr, nullptr, 1, 1) != 1) error = "the redaction failed";
    areas = redaction->GetReport().m_Areas;
    return redaction;
  });
  state.counters["areas"] = areas;
  state.counters["pages"] = g_Pages;
}

}  // namespace

BENCHMARK(BM_ParseAndSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_ParsePagesAndSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_RedactAndSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

int main(int argc, char** argv) {
  PeerRatioReporter reporter(
      {{"BM_RedactAndSave", "BM_ParseAndSave", "redaction / parse and save", "<= 3.00"},
       {"BM_RedactAndSave", "BM_ParsePagesAndSave", "redaction / parse with page contents and save"}},
      {"pages_per_second"});
  const int result = RunWithPeerRatios(argc, argv, reporter);
  if (!g_Dir.empty()) std::system(("rm -rf '" + g_Dir + "'").c_str());
  return result;
}
