// Loading every font of the bench document (bench/bench_document.h): each font dictionary of
// the file made into a font (descriptor, embedded program through FreeType or a substitute face,
// encoding and glyph map) and its 256 widths read, beside `pdffonts` on the same file, which
// lists every font (its figure includes starting the process and parsing the file; ours does
// not include parsing, done once before timing).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/bench_document.h"
#include "bench/peer_ratios.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/engine/engine_startup.h"
#include "core/pdf/font/cmap_registry.h"
#include "core/pdf/font/font.h"
#include "core/pdf/font/font_builders.h"
#include "core/runtime/file_stream.h"

namespace {

// Tells the CMap registry where the CJK data file lies; the path is fixed at build time.
class DataFile : public IRIRE_CJKDataSource {
 public:
  CQV_ByteString GetDataFilePath() override { return CQV_ByteString(KTW_CJK_DATA_FILE); }
  int32_t RequestDataModule() override { return 0; }
};

// The font dictionaries are borrowed from the parser's document, so the parser has to live as long
// as the list is used.
struct Document {
  RIRE_Parser parser;
  std::vector<RIRE_Dictionary*> fonts;
  bool open = false;
};

// Opens the file and collects its fonts once, on the first call, outside any timed loop. Each
// early return leaves open false, which BM_LoadEveryFont reports. The object is never deleted, so
// no teardown order matters at exit.
Document& TheDocument() {
  static DataFile source;
  static Document* document = [] {
    Document* made = new Document;
    if (!StartPdfEngine() || !StartFontServices()) return made;
    // The registry keeps using this source when fonts load later, which is why it is a static
    // object and not a local one.
    RIRE_CMapRegistry::Get()->SetDataSource(&source);
    if (made->parser.StartParse(CreateFileRead(kBenchDocument), false, true) != kParseSuccess) return made;
    RIRE_Document* doc = made->parser.GetDocument();
    const uint32_t last = doc->GetLastNumber();
    // Object 0 heads the free list in a PDF, so the walk starts at 1 and includes the last number.
    for (uint32_t number = 1; number <= last; ++number) {
      RIRE_Object* object = doc->GetObjectByNumber(number);
      // A missing object or one of another type becomes null here and is passed over.
      RIRE_Dictionary* dict = object && object->GetType() == kPDFObjDictionary ? object->GetDict() : nullptr;
      if (!dict || !dict->GetString("Type").Equal("Font")) continue;
      const CQV_ByteString subtype = dict->GetString("Subtype");
      // These are parts of a Type0 font and are loaded through it; listing them too would load
      // them a second time.
      if (subtype.Equal("CIDFontType0") || subtype.Equal("CIDFontType2")) continue;  // descendants
      made->fonts.push_back(dict);
    }
    made->open = true;
    return made;
  }();
  return *document;
}

void BM_LoadEveryFont(benchmark::State& state) {
  if (!HaveBenchDocument(state)) return;
  Document& document = TheDocument();
  if (!document.open) {
    state.SkipWithError("the bench document does not open");
    return;
  }
  int64_t loaded = 0;
  int64_t embedded = 0;
  for (auto _ : state) {
    // The counts restart in each iteration, so the counters describe one pass over the file and
    // not the sum of all passes.
    loaded = 0;
    embedded = 0;
    for (RIRE_Dictionary* dict : document.fonts) {
      RIRE_Font* font = RIRE_Font::Create(nullptr, dict);
      // A dictionary that yields no font is left out, so "loaded" can be lower than "fonts".
      if (!font) continue;
      ++loaded;
      embedded += font->IsEmbedded() ? 1 : 0;
      int64_t widths = 0;
      // The widths are summed so that the reads have a result the compiler must keep.
      for (uint32_t code = 0; code < 256; ++code) widths += font->GetCharWidth(code);
      benchmark::DoNotOptimize(widths);
      delete font;
    }
  }
  state.counters["fonts"] = static_cast<double>(document.fonts.size());
  state.counters["loaded"] = static_cast<double>(loaded);
  state.counters["embedded"] = static_cast<double>(embedded);
  // loaded covers one pass, so this rate multiplies it by the iterations before dividing by the
  // time: 40 fonts, 10 iterations and 2 s give 200 fonts/s.
  state.counters["fonts/s"] =
      benchmark::Counter(static_cast<double>(loaded), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LoadEveryFont)->Unit(benchmark::kMillisecond)->UseRealTime();

// The single quotes keep a path with spaces together as one argument.
void BM_Pdffonts(benchmark::State& state) {
  if (HaveBenchDocument(state)) RunPeerCommand(state, "pdffonts", std::string("'") + kBenchDocument + "'");
}
BENCHMARK(BM_Pdffonts)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // The names must match the registered functions, or the ratio has nothing to compare.
  PeerRatioReporter reporter({{"BM_LoadEveryFont", "BM_Pdffonts", "every font loaded, ours / pdffonts"}});
  return RunWithPeerRatios(argc, argv, reporter);
}
