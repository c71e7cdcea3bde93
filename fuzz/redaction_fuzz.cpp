// Redaction of arbitrary content under arbitrary areas. The first byte gives the number of
// areas (1 to 4), the next four bytes of each its left, bottom, width and height; the rest is
// the page's content (with the resources of page_fuzz_document.h). The areas are drawn as red
// marks before that content and the page is redacted. When the redaction answers success, the
// written page must parse whole, and no glyph our own text layout places (text objects, clip
// text, text inside forms) may have its centre inside an area. A survivor aborts.
// Seeds: small contents written by hand for this target (fuzz/corpus/fuzz_redaction).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/page/content_owner.h"
#include "core/pdf/page/page_objects.h"
#include "fuzz/page_fuzz_document.h"
#include "redaction/redaction.h"

namespace {

struct Area {
  float left, bottom, right, top;
};

void CheckText(const RIRE_TextObject* text, const CQV_Matrix& toPage, const Area* areas, int32_t count) {
  CQV_Matrix full;
  text->GetTextMatrix(full);
  full.Concat(toPage);
  int32_t glyph = -1;
  for (int32_t i = 0; i < text->m_nChars; ++i) {
    if (i > 0 && text->CodeAt(i) == kTextKerningMarker) continue;
    const CQV_FloatRect box = text->GetCharRect(++glyph);
    float x = (box.left + box.right) / 2, y = (box.bottom + box.top) / 2;
    full.TransformPoint(x, y);
    for (int32_t a = 0; a < count; ++a) {
      // One unit in from each side: written numbers are rounded.
      if (x > areas[a].left + 1 && x < areas[a].right - 1 && y > areas[a].bottom + 1 &&
          y < areas[a].top - 1) {
        std::fprintf(stderr, "a glyph (code %u) is left at %g %g under area %d\n", text->CodeAt(i), x, y, a);
        std::abort();
      }
    }
  }
}

void CheckHolder(const RIRE_ContentOwner* holder, const CQV_Matrix& toPage, const Area* areas, int32_t count,
                 int32_t level) {
  if (level > 8) return;
  for (CQV_ListPosition pos = holder->m_ObjectList.GetHeadPosition(); pos;
       pos = CQV_PointerList::GetNext(pos)) {
    const RIRE_PageObject* object = static_cast<const RIRE_PageObject*>(CQV_PointerList::GetAt(pos));
    if (!object) continue;
    if (const RIRE_ClipRecord* clip = object->m_ClipPath.Get()) {
      for (int32_t i = 0; i < clip->m_TextCount; ++i)
        if (clip->m_pTexts[i]) CheckText(clip->m_pTexts[i], toPage, areas, count);
    }
    if (object->m_Type == kPageObjectText) {
      CheckText(static_cast<const RIRE_TextObject*>(object), toPage, areas, count);
    } else if (object->m_Type == kPageObjectForm) {
      const RIRE_FormObject* form = static_cast<const RIRE_FormObject*>(object);
      if (!form->m_pForm) continue;
      CQV_Matrix inner = form->m_Matrix;
      inner.Concat(toPage);
      CheckHolder(form->m_pForm, inner, areas, count, level + 1);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const int32_t count = data[0] % 4 + 1;
  if (size < 1 + 4 * static_cast<size_t>(count)) return 0;
  Area areas[4];
  std::string content;
  for (int32_t a = 0; a < count; ++a) {
    const uint8_t* b = data + 1 + 4 * a;
    const int left = b[0] * 200 / 255, bottom = b[1] * 200 / 255;
    const int width = b[2] * 200 / 255 + 2, height = b[3] * 200 / 255 + 2;
    areas[a] = {float(left), float(bottom), float(left + width), float(bottom + height)};
    content += "1 0 0 rg " + std::to_string(left) + " " + std::to_string(bottom) + " " +
               std::to_string(width) + " " + std::to_string(height) + " re f\n";
  }
  const size_t used = 1 + 4 * static_cast<size_t>(count);
  content.append(reinterpret_cast<const char*>(data + used), size - used);
  RIRE_Parser parser;
  std::string bytes;
  RIRE_Document* document =
      page_fuzz::Open(parser, bytes, reinterpret_cast<const uint8_t*>(content.data()), content.size());
  if (!document) return 0;
  IRedaction* redaction = CreateRedaction();
  if (!redaction) return 0;
  redaction->SetMarkColor(0x0000FF);
  const int32_t result = redaction->Apply(document, nullptr, nullptr, 1, 1);
  redaction->Release();
  if (result == 1) {
    RIRE_Page page;
    page.Load(document, document->GetPage(0), 0);
    page.ParseContent(nullptr, 0);
    if (page.GetParseState() != kParseStateParsed) {
      std::fprintf(stderr, "the redacted page does not parse whole\n");
      std::abort();
    }
    CheckHolder(&page, CQV_Matrix(), areas, count, 0);
  }
  parser.CloseParser();
  return 0;
}
