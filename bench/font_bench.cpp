// Glyph-name to Unicode lookups per second over every name of the Adobe Glyph List, and the
// reverse lookup, beside fontTools' dictionary lookup (printed by the peer command below):
//   /usr/bin/python3 -m timeit -s "from fontTools import agl; n=list(agl.LEGACY_AGL2UV)"
//   "[agl.LEGACY_AGL2UV[x] for x in n]"
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/graphics/font/glyph_names.h"

namespace {

std::vector<std::string> Names() {
  std::vector<std::string> names;
  char buffer[kGlyphNameBufferSize];
  for (uint32_t code = 0x20; code < 0x10000; ++code) {
    GlyphNameFromUnicode(buffer, code);
    if (buffer[0]) names.push_back(buffer);
  }
  names.push_back("uni20AC");
  names.push_back("A.swash");
  return names;
}

void BM_UnicodeFromGlyphName(benchmark::State& state) {
  const std::vector<std::string> names = Names();
  uint32_t sum = 0;
  for (auto _ : state) {
    for (const std::string& name : names) sum += UnicodeFromGlyphName(name.c_str());
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(names.size()));
}
BENCHMARK(BM_UnicodeFromGlyphName);

void BM_GlyphNameFromUnicode(benchmark::State& state) {
  char buffer[kGlyphNameBufferSize];
  uint32_t code = 0x20;
  for (auto _ : state) {
    GlyphNameFromUnicode(buffer, code);
    benchmark::DoNotOptimize(buffer[0]);
    code = code == 0x7E ? 0x20 : code + 1;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_GlyphNameFromUnicode);

}  // namespace

BENCHMARK_MAIN();
