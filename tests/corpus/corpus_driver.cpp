// Opens one PDF with our parser and saves it in one way, for scripts/corpus.sh: the script holds
// the result against qpdf, pdfinfo and pdftoppm.
//
//   corpus_driver <input.pdf> pages
//   corpus_driver <input.pdf> save <flags> <output.pdf>
//   corpus_driver <input.pdf> linearize <output.pdf>
//
// Prints the page count (pages) or "saved"; exit status 0 on success, 2 when opening failed,
// 3 when the linearized writer could not prepare the file, 1 when the save failed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/codec/codec_module_set.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/document/stream_filter_decoding.h"
#include "core/pdf/writer/linearization.h"
#include "core/pdf/writer/pdf_creator.h"
#include "core/runtime/file_stream.h"

namespace {

std::u16string Wide(const char* path) {
  const std::string narrow(path);
  return std::u16string(narrow.begin(), narrow.end());
}

int Usage() {
  std::fprintf(stderr,
               "usage: corpus_driver <input.pdf> pages\n"
               "       corpus_driver <input.pdf> save <flags> <output.pdf>\n"
               "       corpus_driver <input.pdf> linearize <output.pdf>\n");
  return 64;
}

int Linearize(RIRE_Parser& parser, const char* output) {
  RIRE_StandardLinearization writer(parser.GetDocument());
  if (writer.Prepare(1) != 1) {
    std::fprintf(stderr, "linearize: not prepared\n");
    return 3;
  }
  CQV_CRTFileStream* file = CQV_CRTFileStream::Create(output, kFileModeTruncate, nullptr);
  if (!file) return 1;
  const int32_t result = writer.Create(static_cast<IQV_FileWrite*>(file), 0);
  file->Release();
  if (result != 1) {
    std::fprintf(stderr, "linearize: the save failed\n");
    return 1;
  }
  std::printf("saved\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string action = argv[2];
  if (!(action == "pages" && argc == 3) && !(action == "save" && argc == 5) &&
      !(action == "linearize" && argc == 4))
    return Usage();

  CCodec_ModuleSet* modules = CreateCodecModuleSet();
  SetStreamCodecModules(modules);
  int status = 0;
  {
    RIRE_Parser parser;
    const std::u16string input = Wide(argv[1]);
    const int32_t opened = parser.StartParse(input.c_str());
    if (opened != kParseSuccess) {
      std::fprintf(stderr, "open: error %d\n", opened);
      status = 2;
    } else if (action == "pages") {
      std::printf("%d\n", parser.GetDocument()->GetPageCount());
    } else if (action == "save") {
      const uint32_t flags = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
      const std::u16string output = Wide(argv[4]);
      RIRE_Creator creator(parser.GetDocument());
      if (creator.Create(output.c_str(), flags) == 1) {
        std::printf("saved\n");
      } else {
        std::fprintf(stderr, "save: failed with flags %u\n", flags);
        status = 1;
      }
    } else {
      status = Linearize(parser, argv[3]);
    }
  }
  SetStreamCodecModules(nullptr);
  DestroyCodecModuleSet(modules);
  return status;
}
