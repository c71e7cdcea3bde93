// The fonts of one widget appearance, by the small indexes the variable text knows: index 0 is
// the field's default font (from its default appearance), index 1 a system font chosen per
// character the default font cannot show. The provider answers the layout's metric questions
// from them. Neither owns a font: fonts stay in the document's font cache.
#pragma once

#include <cstdint>

#include "core/pdf/text/variable_text.h"
#include "core/runtime/byte_string.h"
#include "core/runtime/engine_object.h"

class RIRE_Dictionary;
class RIRE_Document;
class RIRE_Font;

class IPVT_FontMap {
 public:
  virtual RIRE_Font* GetFont(int32_t fontIndex) = 0;
  virtual CQV_ByteString GetFontAlias(int32_t fontIndex) = 0;
  virtual ~IPVT_FontMap() = default;
};

class CPVT_FontMap : public IPVT_FontMap, public CQV_Object {
 public:
  // resources: the appearance stream's Resources, or null (then no fallback font is ever added).
  CPVT_FontMap(RIRE_Document* document, RIRE_Dictionary* resources, RIRE_Font* defaultFont,
               const CQV_ByteString& defaultAlias);
  ~CPVT_FontMap() override = default;
  CPVT_FontMap(const CPVT_FontMap&) = delete;
  CPVT_FontMap& operator=(const CPVT_FontMap&) = delete;

  RIRE_Font* GetFont(int32_t fontIndex) override;
  CQV_ByteString GetFontAlias(int32_t fontIndex) override;

  // The character the fallback font must show; the provider sets it before asking for index 1.
  void SetCurrentChar(uint16_t word) { m_CurrentChar = word; }

 private:
  void LoadFallbackFont(uint8_t charset);

  RIRE_Document* m_pDocument;
  RIRE_Dictionary* m_pResources;
  RIRE_Font* m_pDefaultFont;
  CQV_ByteString m_DefaultAlias;
  RIRE_Font* m_pFallbackFont = nullptr;
  CQV_ByteString m_FallbackAlias;
  uint16_t m_CurrentChar = 0xFFFF;  // none
};

class CPVT_Provider : public IPDF_VariableText_Provider, public CQV_Object {
 public:
  explicit CPVT_Provider(CPVT_FontMap* fontMap) : m_pFontMap(fontMap) {}

  int32_t GetCharWidth(int32_t fontIndex, uint16_t word, int32_t wordStyle) override;
  int32_t GetAscent(int32_t fontIndex) override;
  int32_t GetDescent(int32_t fontIndex) override;
  int32_t GetFontIndexForChar(uint16_t word, int32_t charset, int32_t preferredIndex) override;
  bool IsLatinLetter(uint16_t word) override;
  int32_t GetDefaultFontIndex() override { return 0; }

 private:
  CPVT_FontMap* m_pFontMap;
};

// The font's code of a character, -1 when it has none.
int32_t CharCodeOfUnicode(RIRE_Font* font, uint16_t unicode);
// The Windows charset a character's code-page-range bits stand for (255 when none).
uint8_t CharsetOfUnicode(uint16_t unicode);
