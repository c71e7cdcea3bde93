/*
 * Connects the font layer's glyph services to RIRE_FormContent: a glyph's procedure is parsed into
 * a form kept in the glyph, and that form later comes back as an untyped pointer to be measured or
 * deleted.
 */
#include "core/graphics/dib.h"
#include "core/pdf/font/simple_font.h"
#include "core/pdf/page/content_owner.h"
#include "core/pdf/page/page_services.h"

namespace {

void ParseGlyph(RIRE_Type3Font* font, RIRE_Type3Glyph* glyph, RIRE_Stream* procedure,
                RIRE_Dictionary* resources, int32_t level) {
  RIRE_FormContent* form =
      new RIRE_FormContent(font->GetDocument(), font->GetPageResources(), procedure, resources);
  if (!form) return;
  form->ParseContent(nullptr, nullptr, glyph, nullptr, level);
  glyph->m_pForm = form;
}

bool FormBounds(void* form, CQV_FloatRect& bounds) {
  const RIRE_FormContent* content = static_cast<const RIRE_FormContent*>(form);
  // A null or empty form has no bounds, and the caller's rectangle is left as it was.
  if (!content || content->CountObjects() == 0) return false;
  bounds = content->ComputeBounds();
  return true;
}

void DestroyForm(void* form) {
  delete static_cast<RIRE_FormContent*>(form);
}

void DestroyBitmap(void* bitmap) {
  delete static_cast<CQV_DIBSource*>(bitmap);
}

}  // namespace

void RegisterPageContentServices() {
  RIRE_Type3GlyphServices services = {};
  services.m_ParseGlyph = ParseGlyph;
  services.m_FormBounds = FormBounds;
  services.m_DestroyForm = DestroyForm;
  services.m_DestroyBitmap = DestroyBitmap;
  RegisterType3GlyphServices(services);
}
