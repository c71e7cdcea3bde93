// Saving a large PDF: a full save with a classic table (flags 0) and one with object and
// cross-reference streams (flags 8), beside `qpdf in out` and `qpdf --object-streams=generate`
// on the same input in the same run (qpdf's figures include starting the process and reading
// the file; ours include opening it). The input is pgfmanual.pdf from texlive-pictures-doc when
// present, otherwise a generated file with 20,000 objects.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/codec/codec_module_set.h"
#include "core/pdf/document/pdf_creator.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/document/stream_filter_decoding.h"

namespace {

const char kManual[] = "/usr/share/doc/texlive-doc/generic/pgf/pgfmanual.pdf";

std::string GenerateLargeFile() {
  const int pages = 5000;
  std::string out = "%PDF-1.4\n";
  std::string xref;
  auto add = [&](int num, const std::string& body) {
    char entry[24];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", out.size());
    xref += entry;
    out += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
  };
  std::string kids;
  for (int p = 0; p < pages; ++p) kids += std::to_string(3 + 4 * p) + " 0 R ";
  add(1, "<< /Type /Catalog /Pages 2 0 R >>");
  add(2, "<< /Type /Pages /Count " + std::to_string(pages) + " /Kids [" + kids + "] >>");
  for (int p = 0; p < pages; ++p) {
    const int base = 3 + 4 * p;
    add(base, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(base + 1) +
                  " 0 R /Resources << /Font << /F1 " + std::to_string(base + 2) + " 0 R >> >> /Annots [" +
                  std::to_string(base + 3) + " 0 R] >>");
    const std::string content =
        "BT /F1 12 Tf 72 720 Td (Page " + std::to_string(p) + " of the benchmark) Tj ET";
    add(base + 1, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    add(base + 2, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    add(base + 3,
        "<< /Type /Annot /Subtype /Link /Rect [72 700 200 720] /A << /S /URI /URI (https://example.com/" +
            std::to_string(p) + ") >> >>");
  }
  const size_t start = out.size();
  out += "xref\n0 " + std::to_string(3 + 4 * pages) + "\n0000000000 65535 f \n" + xref;
  out += "trailer\n<< /Size " + std::to_string(3 + 4 * pages) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(start) + "\n%%EOF\n";
  return out;
}

const std::string& InputPath() {
  static const std::string path = [] {
    if (std::ifstream(kManual).good()) return std::string(kManual);
    std::fprintf(stderr, "%s is absent (texlive-pictures-doc); using a generated file\n", kManual);
    const std::string generated = "/tmp/ktw_pdf_save_bench_input.pdf";
    std::ofstream(generated, std::ios::binary) << GenerateLargeFile();
    return generated;
  }();
  return path;
}

class NullSink final : public IQV_StreamWrite {
 public:
  void Release() override {}
  int32_t WriteBlock(const void*, uint64_t size) override {
    m_Bytes += size;
    return 1;
  }
  int32_t Flush() override { return 1; }
  uint64_t m_Bytes = 0;
};

void SaveWithFlags(benchmark::State& state, uint32_t flags) {
  static CCodec_ModuleSet* modules = CreateCodecModuleSet();
  if (!GetStreamCodecModules()) SetStreamCodecModules(modules);
  const std::string& path = InputPath();
  const std::u16string wide(path.begin(), path.end());
  uint64_t bytes = 0;
  for (auto _ : state) {
    RIRE_Parser parser;
    if (parser.StartParse(reinterpret_cast<const WCHAR*>(wide.c_str())) != kParseSuccess) {
      state.SkipWithError("the input does not open");
      return;
    }
    RIRE_Creator creator(parser.GetDocument());
    NullSink sink;
    if (!creator.Create(&sink, flags)) {
      state.SkipWithError("the save failed");
      return;
    }
    bytes = sink.m_Bytes;
  }
  state.counters["output_bytes"] = static_cast<double>(bytes);
}

void BM_SaveFull(benchmark::State& state) {
  SaveWithFlags(state, 0);
}
void BM_SaveObjectStreams(benchmark::State& state) {
  SaveWithFlags(state, kCreateObjectStreams);
}

void RunQpdf(benchmark::State& state, const char* options) {
  if (std::system("command -v qpdf >/dev/null 2>&1") != 0) {
    state.SkipWithError("qpdf is missing: install qpdf");
    return;
  }
  const std::string command = std::string("qpdf ") + options + " '" + InputPath() +
                              "' /tmp/ktw_pdf_save_bench_qpdf.pdf >/dev/null 2>&1";
  for (auto _ : state) benchmark::DoNotOptimize(std::system(command.c_str()));
}

void BM_QpdfRewrite(benchmark::State& state) {
  RunQpdf(state, "");
}
void BM_QpdfObjectStreams(benchmark::State& state) {
  RunQpdf(state, "--object-streams=generate");
}

}  // namespace

BENCHMARK(BM_SaveFull)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QpdfRewrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveObjectStreams)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QpdfObjectStreams)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
