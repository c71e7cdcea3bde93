/*
 * Picks the font and character code for each character of a widget's text and answers the layout's
 * metric questions from that font. The provider tries index 0 first, then hands the character to
 * the map and asks for index 1, at which point the map may load a fallback font and register it in
 * the form and the appearance resources. The current character and the single fallback slot are
 * state shared between these calls, so SetCurrentChar has to come before GetFont(1).
 */
#include "core/pdf/form/appearance_font_map.h"

#include "core/graphics/font/scanned_face.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/font/font.h"
#include "core/pdf/form/form_fonts.h"

int32_t CharCodeOfUnicode(RIRE_Font* font, uint16_t unicode) {
  if (!font) return -1;
  const uint32_t code = font->CodeFromUnicode(unicode);
  // The font layer answers 0 for "no code" and kNoGlyph-like all-ones for an unmapped CID.
  if (code == 0 || code == 0xFFFFFFFFu) return -1;
  return static_cast<int32_t>(code);
}

uint8_t CharsetOfUnicode(uint16_t unicode) {
  // One row per bit of ulCodePageRange1: the bit's value and its Windows charset.
  static const uint8_t kCharsetOfBit[32] = {0, 238, 204, 161, 162, 177, 178, 186, 163, 1,   1,
                                            1, 1,   1,   1,   1,   222, 128, 134, 129, 136, 130,
                                            1, 1,   1,   1,   1,   1,   1,   1,   255, 2};
  // Exactly one bit must be set: 0x20000 is bit 17 and gives 128, while a character with several
  // bits matches no row and gives 255. range2 is passed because the call takes it, and is not
  // used.
  uint32_t range2 = 0;
  const uint32_t bits = CodePageRangeOfUnicode(unicode, &range2);
  for (int bit = 0; bit < 32; ++bit)
    if (bits == (1u << bit)) return kCharsetOfBit[bit];
  return 255;
}

CPVT_FontMap::CPVT_FontMap(RIRE_Document* document, RIRE_Dictionary* resources, RIRE_Font* defaultFont,
                           const CQV_ByteString& defaultAlias)
    : m_pDocument(document),
      m_pResources(resources),
      m_pDefaultFont(defaultFont),
      m_DefaultAlias(defaultAlias) {}

RIRE_Font* CPVT_FontMap::GetFont(int32_t fontIndex) {
  if (fontIndex == 0) return m_pDefaultFont;
  if (fontIndex != 1) return nullptr;
  const bool hasChar = m_CurrentChar != 0xFFFF;
  const uint8_t charset = hasChar ? CharsetOfUnicode(m_CurrentChar) : 255;
  // The loaded fallback is kept while it can show the current character; otherwise a font for that
  // character's charset is sought for the slot. When loading fails the old pointer stays and is
  // returned, so callers still have to check for a code.
  if (m_pFallbackFont && (!hasChar || CharCodeOfUnicode(m_pFallbackFont, m_CurrentChar) >= 0))
    return m_pFallbackFont;
  LoadFallbackFont(charset);
  return m_pFallbackFont;
}

CQV_ByteString CPVT_FontMap::GetFontAlias(int32_t fontIndex) {
  if (fontIndex == 0) return m_DefaultAlias;
  if (fontIndex != 1) return CQV_ByteString();
  if (!m_pFallbackFont) LoadFallbackFont(255);
  return m_FallbackAlias;
}

void CPVT_FontMap::LoadFallbackFont(uint8_t charset) {
  if (!m_pDocument || !m_pResources) return;
  RIRE_Dictionary* catalog = m_pDocument->GetCatalog();
  RIRE_Dictionary* form = catalog ? catalog->GetDict("AcroForm") : nullptr;
  RIRE_Font* font = AddNativeFormFontForCharset(form, m_pDocument, charset, m_FallbackAlias);
  if (!font) return;
  RIRE_Dictionary* fonts = m_pResources->GetDict("Font");
  RIRE_Dictionary* fontDict = font->GetFontDict();
  // An appearance stream looks fonts up in its own resources, so the alias is needed there as well
  // as in the form's. An entry already under that alias is left as it is.
  if (fonts && fontDict && fontDict->GetObjNum() && !fonts->HasKey(m_FallbackAlias.AsView()))
    fonts->SetReference(m_FallbackAlias.AsView(), m_pDocument, fontDict->GetObjNum());
  m_pFallbackFont = font;
}

int32_t CPVT_Provider::GetCharWidth(int32_t fontIndex, uint16_t word, int32_t) {
  RIRE_Font* font = m_pFontMap ? m_pFontMap->GetFont(fontIndex) : nullptr;
  const int32_t code = CharCodeOfUnicode(font, word);
  // A null font also yields -1 from CharCodeOfUnicode, so font is dereferenced only when it
  // exists.
  return code < 0 ? 0 : font->GetCharWidth(static_cast<uint32_t>(code));
}

int32_t CPVT_Provider::GetAscent(int32_t fontIndex) {
  RIRE_Font* font = m_pFontMap ? m_pFontMap->GetFont(fontIndex) : nullptr;
  return font ? font->GetAscent() : 0;
}

int32_t CPVT_Provider::GetDescent(int32_t fontIndex) {
  RIRE_Font* font = m_pFontMap ? m_pFontMap->GetFont(fontIndex) : nullptr;
  return font ? font->GetDescent() : 0;
}

int32_t CPVT_Provider::GetFontIndexForChar(uint16_t word, int32_t, int32_t) {
  if (!m_pFontMap) return -1;
  if (CharCodeOfUnicode(m_pFontMap->GetFont(0), word) >= 0) return 0;
  m_pFontMap->SetCurrentChar(word);
  return CharCodeOfUnicode(m_pFontMap->GetFont(1), word) >= 0 ? 1 : -1;
}

bool CPVT_Provider::IsLatinLetter(uint16_t word) {
  return (word >= 'a' && word <= 'z') || (word >= 'A' && word <= 'Z') || word == '-' || word == '\'';
}
