// Arbitrary bytes as a page's content stream, tokenised and interpreted into page objects with
// a fixed resource dictionary (an ExtGState, colour spaces, a pattern, a shading, an image, a
// form that draws itself, properties, Helvetica, a Type 3 font whose glyph shows itself and a
// vertical CID font). Each input is parsed twice: whole, and with the object
// limit and a reparse, so that stopping part-way and clearing run too.
// Seeds: small content streams written by hand for this target (fuzz/corpus/fuzz_page_content).
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/pdf/document/page_caches.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/engine/engine_startup.h"
#include "core/pdf/font/font_builders.h"
#include "core/pdf/page/content_owner.h"
#include "core/pdf/page/page_objects.h"
#include "core/pdf/page/page_services.h"
#include "core/runtime/memory_stream.h"
#include "fuzz/page_fuzz_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes;
  RIRE_Parser parser;
  RIRE_Document* document = page_fuzz::Open(parser, bytes, data, size);
  if (!document) return 0;
  {
    RIRE_Page page;
    page.Load(document, document->GetPage(0), 0);
    page.ParseContent(nullptr, 0);
    page.ComputeBounds();
    RIRE_ParseSettings merged;
    merged.m_bSeparateForms = 0;
    page.ParseContent(&merged, 1);
    if (page.CountObjects() > 0) delete page.GetObjectAt(0)->Clone();
  }
  {
    RIRE_Page page;
    page.Load(document, document->GetPage(0), 0);
    RIRE_ProgressiveParser parser2;
    parser2.Start(&page, nullptr);
    parser2.Continue(nullptr, 3);
  }
  if (RIRE_PageCaches* caches = document->GetPageCaches()) caches->Clear(0);
  parser.CloseParser();
  return 0;
}
