// Linearizing a large PDF beside `qpdf --linearize` on the same input in the same run (qpdf's
// figure includes starting the process and reading the file; ours includes opening it). The
// input is generated: 5,000 pages sharing one font, each with a content stream and a link
// annotation, 15,000+ objects in all. The first run's output is checked with
// `qpdf --check-linearization` and the verdict printed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/codec/codec_module_set.h"
#include "core/pdf/document/linearization.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/document/stream_filter_decoding.h"
#include "core/runtime/file_access.h"
#include "core/runtime/file_stream.h"

namespace {

constexpr int kPages = 5000;
const char kInput[] = "/tmp/ktw_linearize_bench_input.pdf";
const char kOutput[] = "/tmp/ktw_linearize_bench_output.pdf";
const char kQpdfOutput[] = "/tmp/ktw_linearize_bench_qpdf.pdf";

std::string GenerateLargeFile() {
  std::string out = "%PDF-1.4\n";
  std::string xref;
  auto add = [&](int num, const std::string& body) {
    char entry[24];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", out.size());
    xref += entry;
    out += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
  };
  std::string kids;
  for (int p = 0; p < kPages; ++p) kids += std::to_string(4 + 3 * p) + " 0 R ";
  add(1, "<< /Type /Catalog /Pages 2 0 R >>");
  add(2, "<< /Type /Pages /MediaBox [0 0 612 792] /Count " + std::to_string(kPages) + " /Kids [" + kids +
             "] >>");
  add(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (int p = 0; p < kPages; ++p) {
    const int base = 4 + 3 * p;
    add(base, "<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(base + 1) +
                  " 0 R /Resources << /Font << /F1 3 0 R >> >> /Annots [" + std::to_string(base + 2) +
                  " 0 R] >>");
    const std::string content =
        "BT /F1 12 Tf 72 720 Td (Page " + std::to_string(p) + " of the benchmark) Tj ET";
    add(base + 1, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    add(base + 2,
        "<< /Type /Annot /Subtype /Link /Rect [72 700 200 720] /A << /S /URI /URI (https://example.com/" +
            std::to_string(p) + ") >> >>");
  }
  const size_t start = out.size();
  const int size = 4 + 3 * kPages;
  out += "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n" + xref;
  out += "trailer\n<< /Size " + std::to_string(size) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(start) + "\n%%EOF\n";
  return out;
}

void EnsureInput() {
  static const bool made = [] {
    std::ofstream(kInput, std::ios::binary) << GenerateLargeFile();
    return true;
  }();
  (void)made;
}

bool Linearize() {
  const std::string path = kInput;
  const std::u16string wide(path.begin(), path.end());
  RIRE_Parser parser;
  if (parser.StartParse(reinterpret_cast<const WCHAR*>(wide.c_str())) != kParseSuccess) return false;
  RIRE_StandardLinearization writer(parser.GetDocument());
  if (writer.Prepare(1) != 1) return false;
  CQV_CRTFileStream* file = CQV_CRTFileStream::Create(kOutput, kFileModeTruncate, nullptr);
  if (!file) return false;
  const int32_t result = writer.Create(static_cast<IQV_FileWrite*>(file), 0);
  file->Release();
  return result == 1;
}

void BM_Linearize(benchmark::State& state) {
  static CCodec_ModuleSet* modules = CreateCodecModuleSet();
  if (!GetStreamCodecModules()) SetStreamCodecModules(modules);
  EnsureInput();
  for (auto _ : state) {
    if (!Linearize()) {
      state.SkipWithError("the linearized save failed");
      return;
    }
  }
  const std::string command = std::string("qpdf --check-linearization ") + kOutput + " >&2";
  std::fprintf(stderr, "qpdf --check-linearization exit status: %d\n", std::system(command.c_str()));
}

void BM_QpdfLinearize(benchmark::State& state) {
  if (std::system("command -v qpdf >/dev/null 2>&1") != 0) {
    state.SkipWithError("qpdf is missing: install qpdf");
    return;
  }
  EnsureInput();
  const std::string command =
      std::string("qpdf --linearize ") + kInput + " " + kQpdfOutput + " >/dev/null 2>&1";
  for (auto _ : state) benchmark::DoNotOptimize(std::system(command.c_str()));
}

}  // namespace

BENCHMARK(BM_Linearize)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QpdfLinearize)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
