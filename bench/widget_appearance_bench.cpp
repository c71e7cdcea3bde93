// Appearance streams generated per second for text fields: a one-page form of 20 text fields
// (single-line, multi-line, comb and password, in Helvetica), every field's normal appearance
// regenerated per iteration, as the annotation list does when a form asks for appearances. No
// other program writes appearances by these rules, so there is no peer to set beside it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/engine/engine_startup.h"
#include "core/pdf/font/font_builders.h"
#include "core/pdf/form/widget_appearance.h"
#include "core/runtime/memory_stream.h"

namespace {

constexpr int kFields = 20;

std::string FormBytes() {
  std::map<int, std::string> objects;
  std::string annots;
  for (int i = 0; i < kFields; ++i) annots += std::to_string(10 + i) + " 0 R ";
  objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >>";
  objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Annots [" + annots + "] >>";
  objects[4] = "<< /Fields [" + annots + "] /NeedAppearances true /DR << /Font << /Helv 5 0 R >> >> >>";
  objects[5] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
  const char* kinds[] = {"", "/Ff 4096 ", "/Ff 16777216 /MaxLen 12 ", "/Ff 8192 "};
  for (int i = 0; i < kFields; ++i) {
    const int top = 780 - i * 38;
    objects[10 + i] = "<< /Subtype /Widget /FT /Tx " + std::string(kinds[i % 4]) + "/Rect [20 " +
                      std::to_string(top - 34) + " 580 " + std::to_string(top) +
                      "] /DA (/Helv 0 Tf 0 g) /MK << /BG [0.9] /BC [0] >> /V (Invoice " +
                      std::to_string(1000 + i) + " for the quarter, paid in full by transfer) >>";
  }
  std::string body = "%PDF-1.7\n";
  std::map<int, size_t> offsets;
  for (const auto& [number, text] : objects) {
    offsets[number] = body.size();
    body += std::to_string(number) + " 0 obj\n" + text + "\nendobj\n";
  }
  const int size = objects.rbegin()->first + 1;
  const size_t xref = body.size();
  body += "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
  for (int number = 1; number < size; ++number) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu %05d %c \n", offsets.count(number) ? offsets[number] : 0,
                  offsets.count(number) ? 0 : 65535, offsets.count(number) ? 'n' : 'f');
    body += line;
  }
  body += "trailer\n<< /Size " + std::to_string(size) + " /Root 1 0 R >>\nstartxref\n" +
          std::to_string(xref) + "\n%%EOF\n";
  return body;
}

void BM_TextFieldAppearances(benchmark::State& state) {
  if (!StartPdfEngine() || !StartFontServices()) {
    state.SkipWithError("the PDF engine did not start");
    return;
  }
  std::string bytes = FormBytes();
  IQV_FileRead* stream =
      CQV_MemoryStream::Create(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), false, nullptr);
  {
    RIRE_Parser parser;
    if (parser.StartParse(stream, false, false) != kParseSuccess) {
      state.SkipWithError("the form did not open");
    } else {
      RIRE_Document* document = parser.GetDocument();
      std::vector<RIRE_Dictionary*> widgets;
      for (int i = 0; i < kFields; ++i) widgets.push_back(document->GetObjectByNumber(10 + i)->GetDict());
      for (auto _ : state)
        for (RIRE_Dictionary* widget : widgets)
          benchmark::DoNotOptimize(GenerateWidgetAppearance(document, widget));
      state.SetItemsProcessed(state.iterations() * kFields);
    }
    parser.CloseParser();
  }
  stream->Release();
  StopFontServices();
  StopPdfEngine();
}
BENCHMARK(BM_TextFieldAppearances)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
