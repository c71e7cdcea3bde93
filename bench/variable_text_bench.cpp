// Layouts per second of a multi-line form field holding 10,000 characters (words of 1 to 9
// letters, a paragraph break every 40 words) with fixed metrics, so the figure is the engine's
// own: the layout alone, the automatic font size (its measuring probes and the final layout),
// and replacing the text then laying it out. No other program lays out field text by these
// rules, so there is no peer to set beside it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/pdf/text/variable_text.h"

namespace {

class BenchProvider : public IPDF_VariableText_Provider {
 public:
  int32_t GetCharWidth(int32_t, uint16_t word, int32_t) override { return 400 + (word % 7) * 50; }
  int32_t GetAscent(int32_t) override { return 750; }
  int32_t GetDescent(int32_t) override { return -250; }
  int32_t GetFontIndexForChar(uint16_t, int32_t, int32_t) override { return 0; }
  bool IsLatinLetter(uint16_t) override { return true; }
  int32_t GetDefaultFontIndex() override { return 0; }
};

std::vector<WCHAR> FieldText() {
  std::vector<WCHAR> text;
  uint32_t seed = 12345;
  int words = 0;
  while (text.size() < 10000) {
    seed = seed * 1103515245u + 12345u;
    const int length = 1 + static_cast<int>((seed >> 16) % 9);
    for (int i = 0; i < length && text.size() < 10000; ++i)
      text.push_back(static_cast<WCHAR>('a' + (seed >> (i + 3)) % 26));
    if (text.size() < 10000) text.push_back(++words % 40 == 0 ? u'\n' : u' ');
  }
  text.push_back(0);
  return text;
}

struct Field {
  explicit Field(bool autoSize) {
    vt.SetProvider(&provider);
    vt.SetMultiLine(true);
    vt.SetAutoWrap(true);
    vt.SetAutoFontSize(autoSize);
    vt.SetFontSize(10);
    vt.SetLayoutRect(CQV_FloatRect(0, 400, 0, 4000));
    vt.Initialize();
    vt.SetText(text.data(), 0, nullptr, nullptr);
  }
  std::vector<WCHAR> text = FieldText();
  BenchProvider provider;
  RIRE_VariableText vt;
};

void Report(benchmark::State& state) {
  state.counters["layouts/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_LayoutTenThousandCharacters(benchmark::State& state) {
  Field field(false);
  for (auto _ : state) benchmark::DoNotOptimize(field.vt.RearrangeAll());
  Report(state);
}
BENCHMARK(BM_LayoutTenThousandCharacters);

void BM_LayoutTenThousandCharactersAutoSize(benchmark::State& state) {
  Field field(true);
  for (auto _ : state) benchmark::DoNotOptimize(field.vt.RearrangeAll());
  Report(state);
}
BENCHMARK(BM_LayoutTenThousandCharactersAutoSize);

void BM_SetTextAndLayoutTenThousandCharacters(benchmark::State& state) {
  Field field(false);
  for (auto _ : state) {
    field.vt.SetText(field.text.data(), 0, nullptr, nullptr);
    benchmark::DoNotOptimize(field.vt.RearrangeAll());
  }
  Report(state);
}
BENCHMARK(BM_SetTextAndLayoutTenThousandCharacters);

}  // namespace

BENCHMARK_MAIN();
