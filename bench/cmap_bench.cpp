// CMap decoding of CJK text: Shift-JIS bytes split into codes by 90ms-RKSJ-H, each code mapped
// to its CID and the CID to Unicode through the Japan1 table of the CJK data file, the work a
// Type 0 font does for every shown string. The peer is glibc's iconv turning the same bytes
// (CP932) into UTF-16 in the same run; both report bytes per second.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "core/pdf/engine/engine_startup.h"
#include "core/pdf/font/cmap_registry.h"
#include "core/pdf/font/cmap_table.h"

namespace {

class BenchDataSource final : public IRIRE_CJKDataSource {
 public:
  CQV_ByteString GetDataFilePath() override { return CQV_ByteString(KTW_CJK_DATA_FILE); }
  int32_t RequestDataModule() override { return 0; }
};

// About 1 MB of Japanese text: hiragana, katakana, level-1 kanji and ASCII mixed as in prose.
const std::string& SampleText() {
  static const std::string text = [] {
    std::string out;
    uint32_t seed = 12345;
    while (out.size() < (1u << 20)) {
      seed = seed * 1103515245u + 12345u;
      const uint32_t pick = (seed >> 16) % 10;
      if (pick < 4) {  // hiragana 0x829F..0x82F1
        out += '\x82';
        out += static_cast<char>(0x9F + (seed >> 8) % 0x52);
      } else if (pick < 6) {  // katakana 0x8340..0x837E
        out += '\x83';
        out += static_cast<char>(0x40 + (seed >> 8) % 0x3F);
      } else if (pick < 9) {  // kanji 0x889F..0x88FC
        out += '\x88';
        out += static_cast<char>(0x9F + (seed >> 8) % 0x5E);
      } else {
        out += static_cast<char>('A' + (seed >> 8) % 26);
      }
    }
    return out;
  }();
  return text;
}

struct Engine {
  Engine() {
    StartPdfEngine();
    registry = new RIRE_CMapRegistry;
    registry->SetDataSource(&source);
    cmap = registry->GetCMap("90ms-RKSJ-H", false);
    table = registry->GetCIDUnicodeTable(kCharsetJapan1, false);
  }
  BenchDataSource source;
  RIRE_CMapRegistry* registry = nullptr;
  RIRE_CMapTable* cmap = nullptr;
  RIRE_CIDUnicodeTable* table = nullptr;
};

Engine& TheEngine() {
  static Engine engine;
  return engine;
}

void BM_CMapDecodeRksjToUnicode(benchmark::State& state) {
  Engine& engine = TheEngine();
  if (!engine.cmap || !engine.cmap->HasDirectMap() || !engine.table || !engine.table->IsLoaded()) {
    state.SkipWithError("the CJK data file did not load");
    return;
  }
  const std::string& text = SampleText();
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t size = static_cast<int32_t>(text.size());
  std::vector<uint16_t> out(text.size());
  for (auto _ : state) {
    int32_t offset = 0;
    size_t n = 0;
    while (offset < size)
      out[n++] =
          engine.table->UnicodeFromCID(engine.cmap->CIDFromCode(engine.cmap->NextCode(bytes, size, offset)));
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}

void BM_PeerIconvCp932ToUtf16(benchmark::State& state) {
  iconv_t converter = iconv_open("UTF-16LE", "CP932");
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    state.SkipWithError("iconv has no CP932");
    return;
  }
  const std::string& text = SampleText();
  std::vector<char> out(text.size() * 2 + 16);
  for (auto _ : state) {
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* dest = out.data();
    size_t outLeft = out.size();
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    iconv(converter, &in, &inLeft, &dest, &outLeft);
    benchmark::DoNotOptimize(out.data());
  }
  iconv_close(converter);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_CMapLoadPredefined(benchmark::State& state) {
  Engine& engine = TheEngine();
  for (auto _ : state) {
    RIRE_CMapTable cmap;
    cmap.LoadPredefined(engine.registry, "90ms-RKSJ-V", false);
    benchmark::DoNotOptimize(cmap.CIDFromCode(0x8141));
  }
}

}  // namespace

BENCHMARK(BM_CMapDecodeRksjToUnicode);
BENCHMARK(BM_PeerIconvCp932ToUtf16);
BENCHMARK(BM_CMapLoadPredefined);
BENCHMARK_MAIN();
