/*
 * Fills the callback tables through which the page caches, render caches, font registry and
 * default form fonts handle PDF fonts they see only as opaque pointers. RegisterFontBuilders hands
 * over the tables, while StartFontServices and StopFontServices give the graphics root a font
 * manager when it has none and take back only one made here. AddStandard14Font is the way in for
 * code that wants a standard font: it goes through the document's page caches, so the cache and
 * not the caller holds the font.
 */
#include "core/pdf/font/font_builders.h"

#include "core/graphics/font/font_cache.h"
#include "core/graphics/font/font_manager.h"
#include "core/graphics/font/system_font_info.h"
#include "core/graphics/graphics_root.h"
#include "core/pdf/document/font_registry.h"
#include "core/pdf/document/page_caches.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/render_caches.h"
#include "core/pdf/font/cmap_registry.h"
#include "core/pdf/font/default_form_fonts.h"
#include "core/pdf/font/font.h"
#include "core/pdf/font/font_encoding.h"
#include "core/pdf/font/simple_font.h"
#include "core/pdf/font/system_font.h"

namespace {

void* BuildFont(RIRE_Document* document, RIRE_Dictionary* fontDict) {
  return RIRE_Font::Create(document, fontDict);
}

// The pointer must be one that BuildFont returned: it left there as a RIRE_Font*, so casting back
// to that same type is exact and the virtual destructor reaches the real font kind.
void DestroyFont(void* font) {
  delete static_cast<RIRE_Font*>(font);
}

// Answers 1 only for a plain font of that name: Type1, not embedded and without its own Widths,
// since any of these would make it draw or measure differently from the standard one. With codes
// given, all 256 entries of its encoding must match too.
int32_t IsStandardFont(void* object, const CQV_ByteStringView& name, const uint16_t* codes) {
  RIRE_Font* font = static_cast<RIRE_Font*>(object);
  if (font->GetFontType() != kFontTypeType1 || font->IsEmbedded()) return 0;
  if (font->GetFontDict() && font->GetFontDict()->HasKey("Widths")) return 0;
  if (!font->GetBaseFont().Equal(name)) return 0;
  if (!codes) return 1;
  // The cast relies on the Type1 test above, so that test has to stay ahead of it.
  const RIRE_EncodingTable& table = static_cast<RIRE_SimpleFont*>(font)->GetEncodingTable();
  return CoreMemCompare(table.GetUnicodes(), codes, 256 * sizeof(uint16_t)) == 0 ? 1 : 0;
}

RIRE_Object* MakeEncodingObject(const uint16_t* codes) {
  RIRE_EncodingTable table;
  for (uint32_t code = 0; code < 256; ++code) table.SetUnicode(code, codes[code]);
  return table.ToEncodingObject();
}

RIRE_Dictionary* AddStandardFontService(RIRE_Document* document, const CQV_ByteStringView& name,
                                        const uint16_t* codes) {
  RIRE_Font* font = AddStandard14Font(document, name, codes);
  return font ? font->GetFontDict() : nullptr;
}

// The caller's buffer must hold 256 entries.
void WinAnsiTable(uint16_t* codes) {
  CoreMemCopy(codes, PredefinedEncodingTable(kEncodingWinAnsi), 256 * sizeof(uint16_t));
}

RIRE_Dictionary* AddWindowsFontService(RIRE_Document* document, const LOGFONTA* logFont, int32_t vertical,
                                       int32_t translateFaceName) {
  if (!logFont) return nullptr;
  // The font is made from a copy: its height and width are rewritten on the way.
  LOGFONTA copy = *logFont;
  RIRE_Font* font = AddSystemFont(document, &copy, vertical, translateFaceName);
  return font ? font->GetFontDict() : nullptr;
}

const RIRE_FormFontServices kFontServices = {
    AddStandardFontService,
    AddWindowsFontService,
    WinAnsiTable,
};

void DropDocumentFonts(RIRE_Document* document) {
  // Null when the globals could not be made (memory ran out): no font was stored then either.
  if (RIRE_PageFontGlobals* globals = RIRE_PageFontGlobals::Get()) globals->ClearDocument(document);
}

void ReloadCMapData() {
  if (RIRE_CMapRegistry* registry = RIRE_CMapRegistry::Get()) registry->ReloadAll(true);
}

// Each document's render caches own one glyph and face cache of the graphics engine.
void* MakeFontCache() {
  return new CQV_FontCache;
}

void ReleaseUnusedFontEntries(void* cache) {
  static_cast<CQV_FontCache*>(cache)->FreeCache(false);
}

void DestroyFontCache(void* cache) {
  delete static_cast<CQV_FontCache*>(cache);
}

// True only while the font manager in the graphics root is one made here; StopFontServices leaves
// any other alone.
bool g_bMadeFontManager = false;

}  // namespace

void RegisterFontBuilders() {
  RIRE_PageCacheBuilders builders = {};
  builders.m_BuildFont = BuildFont;
  builders.m_DestroyFont = DestroyFont;
  builders.m_IsStandardFont = IsStandardFont;
  builders.m_MakeEncodingObject = MakeEncodingObject;
  RIRE_PageCaches::RegisterBuilders(builders);
  RIRE_RenderCacheServices renderServices = {};
  renderServices.m_MakeFontCache = MakeFontCache;
  renderServices.m_ReleaseUnusedFontEntries = ReleaseUnusedFontEntries;
  renderServices.m_DestroyFontCache = DestroyFontCache;
  RIRE_RenderCaches::RegisterServices(renderServices);
  // Filled by position, so the two functions must stay in the order of the struct's members.
  RIRE_FontRegistryHooks hooks = {DropDocumentFonts, ReloadCMapData};
  RIRE_FontRegistry::RegisterHooks(hooks);
  // Passed by address; the table is a constant with static lifetime, so the pointer stays good
  // after this call.
  InstallFormFontServices(&kFontServices);
}

bool StartFontServices() {
  CQV_GraphicsRoot* root = GetGraphicsRoot();
  if (!root) return false;
  // Starts are not counted: a second call finds the manager, changes nothing and still answers
  // true, and the first stop removes it.
  if (!root->m_pFontManager) {
    root->m_pFontManager = new CQV_FontManager;
    if (!root->m_pFontManager) return false;
    InitPlatformFonts(root);
    g_bMadeFontManager = true;
  }
  return true;
}

void StopFontServices() {
  CQV_GraphicsRoot* root = GetGraphicsRoot();
  // Runs ahead of the early return, so the font globals go even when the manager belongs to
  // someone else, and ahead of the delete, so the standard fonts they own do not outlive the
  // manager.
  RIRE_PageFontGlobals::DestroyProcessGlobals();
  if (!root || !g_bMadeFontManager) return;
  delete root->m_pFontManager;
  root->m_pFontManager = nullptr;
  ReleasePlatformFonts(root);
  g_bMadeFontManager = false;
}

RIRE_Font* AddStandard14Font(RIRE_Document* document, const CQV_ByteStringView& name, const uint16_t* codes) {
  if (!document) return nullptr;
  CQV_ByteString standard(name);
  // The look-up gets the address of the local copy and may rewrite it; that copy, not the caller's
  // name, is what the cache is asked for, so an alias and its standard name can share one font.
  if (CQV_FontManager::LookupStandardFontName(&standard) < 0) return nullptr;
  RIRE_PageCaches* caches = document->GetPageCaches();
  if (!caches) return nullptr;
  RIRE_Font* font = static_cast<RIRE_Font*>(caches->AcquireStandardFont(standard.AsView(), codes));
  // The cache keeps the font for the document; the caller holds only the dictionary.
  if (font) caches->ReleaseFont(font->GetFontDict(), 0);
  return font;
}
