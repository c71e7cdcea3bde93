// Arbitrary bytes as a page's content stream (with the resources of page_fuzz_document.h): parsed
// into page objects, written anew by the content generator, and the new content parsed again.
// The two object lists must agree in what numbers cannot round: the kinds in order, the codes
// of every text object and its font, how every path is painted, and which image, form or
// shading each draws; and the new content must parse to its end. A disagreement aborts.
// Objects that draw nothing (an image without area, text without codes, a path of one point)
// are not written, so they are left out of the comparison.
// Seeds: small content streams written by hand for this target (fuzz/corpus/fuzz_content_generator).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/pdf/document/page_caches.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/engine/engine_startup.h"
#include "core/pdf/font/font.h"
#include "core/pdf/font/font_builders.h"
#include "core/pdf/image/image.h"
#include "core/pdf/page/content_generator.h"
#include "core/pdf/page/content_owner.h"
#include "core/pdf/page/page_objects.h"
#include "core/pdf/page/page_services.h"
#include "core/runtime/memory_stream.h"
#include "fuzz/page_fuzz_document.h"

namespace {

// What of an object survives writing: its kind and the parts no rounding touches.
struct Summary {
  int32_t kind;
  std::vector<uint32_t> codes;
  const void* target;
  int32_t paint;
  std::string
      font;  // by name: a font a name does not find is replaced by a standard one, written by its own name
  bool operator==(const Summary& other) const {
    return kind == other.kind && codes == other.codes && target == other.target && paint == other.paint &&
           font == other.font;
  }
};

const void* Target(const RIRE_PageObject* object) {
  switch (object->m_Type) {
    case kPageObjectImage: {
      const RIRE_Image* image = static_cast<const RIRE_ImageObject*>(object)->GetImage();
      // An inline image is parsed into a new stream each time; only XObjects keep theirs.
      return image && !image->IsInline() ? image->GetStream() : nullptr;
    }
    case kPageObjectForm: {
      const RIRE_FormContent* form = static_cast<const RIRE_FormObject*>(object)->m_pForm;
      return form ? form->m_pFormStream : nullptr;
    }
    default:
      return nullptr;
  }
}

bool DrawsNothing(const RIRE_PageObject* object) {
  switch (object->m_Type) {
    case kPageObjectText:
      return static_cast<const RIRE_TextObject*>(object)->m_nChars == 0;
    case kPageObjectPath: {
      const CQV_PathData* path = static_cast<const RIRE_PathObject*>(object)->m_Path.Get();
      return !path || path->GetPointCount() < 2;
    }
    case kPageObjectImage: {
      const CQV_Matrix& m = static_cast<const RIRE_ImageObject*>(object)->m_Matrix;
      return (m.a == 0 && m.b == 0) || (m.c == 0 && m.d == 0);
    }
    default:
      return false;
  }
}

std::vector<Summary> Summarize(const RIRE_Page& page) {
  std::vector<Summary> summaries;
  for (CQV_ListPosition position = page.GetFirstObjectPosition(); position;) {
    const RIRE_PageObject* object = page.GetNextObject(position);
    if (DrawsNothing(object)) continue;
    Summary summary{object->m_Type, {}, Target(object), 0, {}};
    if (object->m_Type == kPageObjectText) {
      const RIRE_TextObject* text = static_cast<const RIRE_TextObject*>(object);
      const RIRE_TextParams* params = text->m_TextState.Get();
      if (params && params->m_pFont) summary.font = params->m_pFont->GetBaseFont().c_str();
      for (int32_t i = 0; i < text->CountChars(); ++i)
        if (text->CodeAt(i) != kTextKerningMarker) summary.codes.push_back(text->CodeAt(i));
    } else if (object->m_Type == kPageObjectPath) {
      const RIRE_PathObject* path = static_cast<const RIRE_PathObject*>(object);
      summary.paint = (path->m_FillType & 3) * 2 + (path->m_bStroke ? 1 : 0);
    }
    summaries.push_back(summary);
  }
  return summaries;
}

// Both lists on stderr before the abort, for whoever reads the crash.
[[noreturn]] void Disagree(const char* what, const std::vector<Summary>& before,
                           const std::vector<Summary>& after, const RIRE_Page& page) {
  std::fprintf(stderr, "regenerated content %s\n", what);
  for (const auto* list : {&before, &after}) {
    std::fprintf(stderr, list == &before ? "before:" : "after:");
    for (const Summary& s : *list) std::fprintf(stderr, " %d/%zu/%d", s.kind, s.codes.size(), s.paint);
    std::fprintf(stderr, "\n");
  }
  RIRE_Object* contents = page.m_pDict->GetItem("Contents");
  const RIRE_Object* stream = contents ? contents->Resolve() : nullptr;
  if (stream && stream->GetType() == kPDFObjStream) {
    const RIRE_Stream* s = static_cast<const RIRE_Stream*>(stream);
    if (s->GetMemoryData())
      std::fprintf(stderr, "%.*s\n", static_cast<int>(s->GetRawSize()), s->GetMemoryData());
  }
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes;
  RIRE_Parser parser;
  RIRE_Document* document = page_fuzz::Open(parser, bytes, data, size);
  if (!document) return 0;
  {
    RIRE_Page page;
    page.Load(document, document->GetPage(0), 0);
    page.ParseContent(nullptr, 0);
    const std::vector<Summary> before = Summarize(page);
    RIRE_ContentStreamWriter writer(&page);
    if (writer.Start(nullptr)) {
      if (writer.Continue(nullptr) != kGenerateDone) Disagree("was not stored", before, {}, page);
      RIRE_Page again;
      again.Load(document, document->GetPage(0), 0);
      again.ParseContent(nullptr, 0);
      const std::vector<Summary> after = Summarize(again);
      if (again.GetParseState() != kParseStateParsed)
        Disagree("does not parse to its end", before, after, again);
      if (after != before) Disagree("draws other objects", before, after, again);
    }
  }
  if (RIRE_PageCaches* caches = document->GetPageCaches()) caches->Clear(0);
  parser.CloseParser();
  return 0;
}
