// Opens one PDF with our parser and saves it in one way, for scripts/corpus.sh: the script holds
// the result against qpdf, pdfinfo and pdftoppm.
//
//   corpus_driver <input.pdf> pages
//   corpus_driver <input.pdf> save <flags> <output.pdf>
//   corpus_driver <input.pdf> linearize <output.pdf>
//   corpus_driver <input.pdf> regenerate <output.pdf>
//
// regenerate parses every page into page objects, writes its content anew from them and saves
// with flags 0; it prints "regenerated <n> of <pages>" (pages whose parse stopped early keep
// their content) and fails (status 4) when a regenerated content is not q/Q balanced.
// Prints the page count (pages) or "saved"; exit status 0 on success, 2 when opening failed,
// 3 when the linearized writer could not prepare the file, 1 when the save failed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/codec/codec_module_set.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/stream_filter_decoding.h"
#include "core/pdf/engine/engine_startup.h"
#include "core/pdf/font/font_builders.h"
#include "core/pdf/page/content_generator.h"
#include "core/pdf/page/content_owner.h"
#include "core/pdf/page/page_services.h"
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
               "       corpus_driver <input.pdf> linearize <output.pdf>\n"
               "       corpus_driver <input.pdf> regenerate <output.pdf>\n");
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

// The nesting depth of q/Q in generated content (strings, hex strings and inline image data
// skipped); -1 when a Q comes without its q.
int QDepth(const uint8_t* data, uint64_t size) {
  int depth = 0;
  uint64_t i = 0;
  auto delimiter = [&](uint64_t at) {
    return at >= size || std::strchr(" \t\r\n\f()<>[]{}/%", data[at]) != nullptr || data[at] == 0;
  };
  while (i < size) {
    const uint8_t c = data[i];
    if (c == '(') {
      int nesting = 0;
      for (; i < size; ++i) {
        if (data[i] == '\\') {
          ++i;
        } else if (data[i] == '(') {
          ++nesting;
        } else if (data[i] == ')' && --nesting == 0) {
          break;
        }
      }
      ++i;
    } else if (c == '<' && i + 1 < size && data[i + 1] != '<') {
      while (i < size && data[i] != '>') ++i;
      ++i;
    } else if ((c == 'q' || c == 'Q') && (i == 0 || delimiter(i - 1)) && delimiter(i + 1)) {
      depth += c == 'q' ? 1 : -1;
      if (depth < 0) return -1;
      ++i;
    } else if (c == 'I' && i + 1 < size && data[i + 1] == 'D' && i > 0 && delimiter(i - 1) &&
               delimiter(i + 2)) {
      // Inline image data runs to the EI that the generator writes after a line feed.
      i += 3;
      while (i + 3 < size &&
             !(data[i] == '\n' && data[i + 1] == 'E' && data[i + 2] == 'I' && delimiter(i + 3)))
        ++i;
      i += 3;
    } else {
      ++i;
    }
  }
  return depth;
}

int Regenerate(RIRE_Parser& parser, const char* output) {
  RIRE_Document* document = parser.GetDocument();
  const int32_t pages = document->GetPageCount();
  int32_t regenerated = 0;
  for (int32_t i = 0; i < pages; ++i) {
    RIRE_Dictionary* dict = document->GetPage(i);
    if (!dict) continue;
    RIRE_Page page;
    page.Load(document, dict, 0);
    page.ParseContent(nullptr, 0);
    RIRE_ContentStreamWriter writer(&page);
    if (!writer.Start(nullptr)) continue;
    if (writer.Continue(nullptr) != kGenerateDone) {
      std::fprintf(stderr, "regenerate: page %d failed\n", i + 1);
      return 1;
    }
    ++regenerated;
    RIRE_Object* contents = dict->GetItem("Contents");
    RIRE_Object* stream = contents ? contents->Resolve() : nullptr;
    if (stream && stream->GetType() == kPDFObjStream) {
      const RIRE_Stream* s = static_cast<RIRE_Stream*>(stream);
      if (QDepth(s->GetMemoryData(), s->GetRawSize()) != 0) {
        std::fprintf(stderr, "regenerate: page %d: q and Q do not balance\n", i + 1);
        return 4;
      }
    }
  }
  const std::u16string path = Wide(output);
  RIRE_Creator creator(document);
  if (creator.Create(path.c_str(), 0) != 1) {
    std::fprintf(stderr, "regenerate: the save failed\n");
    return 1;
  }
  std::printf("regenerated %d of %d\n", regenerated, pages);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string action = argv[2];
  if (!(action == "pages" && argc == 3) && !(action == "save" && argc == 5) &&
      !(action == "linearize" && argc == 4) && !(action == "regenerate" && argc == 4))
    return Usage();

  // Page content needs the whole engine; the document layer alone does with the codecs.
  const bool engine = action == "regenerate";
  CCodec_ModuleSet* modules = nullptr;
  if (engine) {
    RegisterPageContentServices();
    if (!StartPdfEngine() || !StartFontServices()) {
      std::fprintf(stderr, "the engine does not start\n");
      return 1;
    }
  } else {
    modules = CreateCodecModuleSet();
    SetStreamCodecModules(modules);
  }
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
    } else if (action == "regenerate") {
      status = Regenerate(parser, argv[3]);
    } else {
      status = Linearize(parser, argv[3]);
    }
  }
  if (engine) {
    StopFontServices();
    StopPdfEngine();
  } else {
    SetStreamCodecModules(nullptr);
    DestroyCodecModuleSet(modules);
  }
  return status;
}
