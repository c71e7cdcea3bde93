// The single-byte fonts: 256 codes, each with a Unicode value, a glyph, a width and two boxes,
// loaded from the font dictionary and measured lazily from the (embedded or substituted) face.
// Type 1 and TrueType fonts map codes to glyphs of a FreeType face; Type 3 fonts draw each code
// with a content stream of their own, parsed by the page-content layer.
#pragma once

#include <cstdint>

#include "core/pdf/font/font.h"
#include "core/pdf/font/font_encoding.h"

class RIRE_Object;

class RIRE_SimpleFont : public RIRE_Font {
 public:
  ~RIRE_SimpleFont() override;

  bool HasUnicodeMapping() const override;
  uint32_t GlyphFromCode(uint32_t code, int32_t* vertical) override;
  int32_t GetCharWidth(uint32_t code, int32_t level = 0) override;
  void GetCharBox(uint32_t code, CQV_Rect& box, int32_t level = 0) override;
  void GetCharFullBox(uint32_t code, CQV_Rect& box) override;
  uint32_t UnicodeFromCodeBuiltin(uint32_t code) override;
  uint32_t CodeFromUnicodeBuiltin(uint32_t unicode) override;
  virtual void BuildGlyphIndexMap() = 0;

  int32_t GetBaseEncoding() const { return m_BaseEncoding; }
  const RIRE_EncodingTable& GetEncodingTable() const { return m_Encoding; }
  bool WidthsAbsent() const { return m_bWidthsAbsent != 0; }

 protected:
  explicit RIRE_SimpleFont(int32_t fontType);

  bool LoadCommon();
  void LoadSubstitute();
  // Reads the Encoding entry into the base encoding and the Differences names.
  void LoadEncoding(const RIRE_Object* encoding, bool embedded, bool trueType);
  void ReadCharMetrics(uint32_t code);
  // The Differences name of the code, else the base encoding's; null for none.
  const char* CharName(uint32_t code) const;

  RIRE_EncodingTable m_Encoding;
  uint16_t m_GlyphIndex[256];
  uint16_t m_ExtGlyphIndex[256];
  CQV_ByteString* m_pGlyphNames = nullptr;  // 256 names, while loading only
  int32_t m_BaseEncoding = kEncodingBuiltin;
  int16_t m_Widths[256];
  int16_t m_GlyphBoxes[256][4];
  int16_t m_FullBoxes[256][4];
  int32_t m_bWidthsAbsent = 0;
  int32_t m_FirstChar = 0;
  int32_t m_LastChar = 0;
};

class RIRE_Type1Font : public RIRE_SimpleFont {
 public:
  RIRE_Type1Font() : RIRE_SimpleFont(kFontTypeType1) {}
  uint32_t GlyphFromCodeExt(uint32_t code) override;
  bool Load() override;
  void BuildGlyphIndexMap() override;
  int32_t GetStandardIndex() const { return m_StandardIndex; }

 private:
  int32_t m_StandardIndex = -1;
};

class RIRE_TrueTypeFont : public RIRE_SimpleFont {
 public:
  RIRE_TrueTypeFont() : RIRE_SimpleFont(kFontTypeTrueType) {}
  bool Load() override { return LoadCommon(); }
  void BuildGlyphIndexMap() override;
  // "g57" gives 57: the glyph some producers name by its number; 0 for other names.
  virtual uint32_t GlyphFromGName(const char* name) const;
};

class RIRE_Type3Font;

// One glyph of a Type 3 font, parsed from its procedure.
struct RIRE_Type3Glyph : public CQV_Object {
  RIRE_Type3Glyph();
  ~RIRE_Type3Glyph();
  RIRE_Type3Glyph(const RIRE_Type3Glyph&) = delete;
  RIRE_Type3Glyph& operator=(const RIRE_Type3Glyph&) = delete;

  CQV_Lock m_Lock;
  int32_t m_bRanD = 0;  // the parser ran the glyph's d0/d1 operator
  int32_t m_bNeedsPageResources = 0;
  void* m_pForm = nullptr;  // page objects of the glyph, owned (null: draws nothing)
  float m_ImageMatrix[6] = {1, 0, 0, 1, 0, 0};
  void* m_pBitmap = nullptr;  // the renderer's cached bitmap, owned
  int32_t m_Width = 0;        // the parser stores d0/d1's width x 1000 here
  CQV_Rect m_Box;             // and d1's box x 1000 (left, top, right, bottom)
};

// What the page-content layer does for Type 3 glyphs; registered by it at start-up. Without
// it, glyphs are never parsed and Type 3 codes draw nothing (dictionary widths still hold).
struct RIRE_Type3GlyphServices {
  // Parses the procedure into glyph->m_pForm over the resources, at the nesting level given,
  // storing the d0/d1 width and box in the glyph.
  void (*m_ParseGlyph)(RIRE_Type3Font* font, RIRE_Type3Glyph* glyph, RIRE_Stream* procedure,
                       RIRE_Dictionary* resources, int32_t level);
  // The bounding box of the form's page objects in glyph space; false when it holds none.
  bool (*m_FormBounds)(void* form, CQV_FloatRect& bounds);
  void (*m_DestroyForm)(void* form);
  void (*m_DestroyBitmap)(void* bitmap);
};
void RegisterType3GlyphServices(const RIRE_Type3GlyphServices& services);

class RIRE_Type3Font : public RIRE_SimpleFont {
 public:
  RIRE_Type3Font();
  ~RIRE_Type3Font() override;

  int32_t GetCharWidth(uint32_t code, int32_t level = 0) override;
  int32_t GetGlyphAdvance(uint32_t code) override { return GetCharWidth(code, 0); }
  void GetCharBox(uint32_t code, CQV_Rect& box, int32_t level = 0) override;
  void GetCharFullBox(uint32_t code, CQV_Rect& box) override { GetCharBox(code, box, 0); }
  bool Load() override;
  void BuildGlyphIndexMap() override {}

  // The cached or newly parsed glyph of the code, or null (no procedure, too deep, in progress).
  RIRE_Type3Glyph* LoadGlyph(uint32_t code, int32_t level);
  void SetPageResources(RIRE_Dictionary* resources) { m_pPageResources = resources; }
  RIRE_Dictionary* GetPageResources() const { return m_pPageResources; }
  RIRE_Dictionary* GetFontResources() const { return m_pFontResources; }
  RIRE_Dictionary* GetCharProcs() const { return m_pCharProcs; }
  const float* GetFontMatrix() const { return m_FontMatrix; }

 private:
  int32_t m_T3Widths[256];
  RIRE_Dictionary* m_pCharProcs = nullptr;
  RIRE_Dictionary* m_pPageResources = nullptr;
  RIRE_Dictionary* m_pFontResources = nullptr;
  CQV_PtrMap m_Glyphs;  // code -> RIRE_Type3Glyph*, or the in-progress mark
  float m_FontMatrix[6] = {1, 0, 0, 1, 0, 0};
};
