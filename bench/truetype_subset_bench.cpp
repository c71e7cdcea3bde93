// Subsetting a large CJK TrueType font (face 0 of wqy-zenhei.ttc, fonts-wqy-zenhei) to the
// glyphs of 3000 CJK ideographs, beside pyftsubset (python3-fonttools) on the same glyph set.
// Both sides open the font from bytes in memory (ours) or from the file (theirs) and write the
// subset; neither adds glyphs reached through layout features.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "bench/peer_ratios.h"
#include "core/graphics/font/font.h"
#include "core/graphics/font/font_manager.h"
#include "core/graphics/graphics_root.h"
#include "core/runtime/binary_buffer.h"
#include "core/truetype/truetype_subsetter.h"

namespace {

const char kFontPath[] = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
constexpr char32_t kFirstIdeograph = 0x4E00;
constexpr uint32_t kIdeographs = 3000;

struct Input {
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> glyphs;  // glyph 0, then the ideographs' glyphs
  std::string gidsPath;
};

const Input& TheInput() {
  static const Input input = [] {
    Input made;
    std::ifstream in(kFontPath, std::ios::binary);
    made.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (made.bytes.empty()) return made;
    CreateGraphicsRoot();
    GetGraphicsRoot()->m_pFontManager = new CQV_FontManager;
    CQV_Font font;
    if (!font.LoadEmbedded(made.bytes.data(), static_cast<uint32_t>(made.bytes.size()))) return made;
    made.glyphs.push_back(0);
    for (char32_t c = kFirstIdeograph; c < kFirstIdeograph + kIdeographs; ++c)
      if (FT_UInt glyph = FT_Get_Char_Index(font.GetFace(), c)) made.glyphs.push_back(glyph);
    made.gidsPath =
        std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/ktw_bench_gids.txt";
    std::ofstream gids(made.gidsPath);
    for (uint32_t glyph : made.glyphs) gids << glyph << "\n";
    return made;
  }();
  return input;
}

void SubsetCjkOurs(benchmark::State& state) {
  const Input& input = TheInput();
  if (input.glyphs.empty()) {
    state.SkipWithError("wqy-zenhei.ttc is missing: install fonts-wqy-zenhei");
    return;
  }
  for (auto _ : state) {
    CQV_Font font;
    CQV_BinaryBuffer subset;
    CQV_TrueTypeSubsetter subsetter(&font);
    if (!font.LoadEmbedded(input.bytes.data(), static_cast<uint32_t>(input.bytes.size())) ||
        !subsetter.Subset(input.glyphs.data(), static_cast<uint32_t>(input.glyphs.size()), 0, &subset)) {
      state.SkipWithError("the subset failed");
      return;
    }
    benchmark::DoNotOptimize(subset.GetBuffer());
  }
  state.counters["glyphs"] = static_cast<double>(input.glyphs.size());
}

void SubsetCjkPyftsubset(benchmark::State& state) {
  const Input& input = TheInput();
  if (input.glyphs.empty() || std::system("/usr/bin/python3 -c 'import fontTools.subset' 2>/dev/null") != 0) {
    state.SkipWithError("the font or fontTools is missing: install fonts-wqy-zenhei python3-fonttools");
    return;
  }
  const std::string command = std::string("/usr/bin/python3 -m fontTools.subset ") + kFontPath +
                              " --font-number=0 --gids-file=" + input.gidsPath +
                              " --no-layout-closure --notdef-outline --output-file=/dev/null 2>/dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("pyftsubset failed");
      return;
    }
  }
}

BENCHMARK(SubsetCjkOurs)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(SubsetCjkPyftsubset)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  PeerRatioReporter reporter({{"SubsetCjkOurs", "SubsetCjkPyftsubset",
                               "wqy-zenhei face 0 to 3000 ideographs, ours / pyftsubset", "<= 0.10"}});
  const int result = RunWithPeerRatios(argc, argv, reporter);
  if (!TheInput().gidsPath.empty()) std::remove(TheInput().gidsPath.c_str());
  return result;
}
