// Composite fonts: a Type0 dictionary with a CMap and one descendant CIDFont. Strings split by
// the CMap; codes map to CIDs and CIDs to glyphs (CIDToGIDMap, the face's charmaps, or a
// substitute face); widths come from W/DW and vertical metrics from W2/DW2; Unicode from the
// ToUnicode map or the registry's CID-to-Unicode tables. TrueType fonts with Chinese face
// names that the font base reads as GBK fonts load here too.
#pragma once

#include <cstdint>

#include "core/pdf/font/font.h"

class CQV_CTTGSUBTable;
class RIRE_CIDFont;
class RIRE_CIDUnicodeTable;
class RIRE_CMapTable;
class RIRE_Object;

// Glyphs of a non-embedded CJK font drawn from its substitute face (by Unicode or by the
// collection's native code page) and, for proportional Latin CIDs, from a second face.
class RIRE_CIDSubstGlyphs : public CQV_Object {
 public:
  RIRE_CIDSubstGlyphs(RIRE_CIDFont* font, int32_t charset, uint32_t flags, int32_t weight,
                      int32_t italicAngle);
  ~RIRE_CIDSubstGlyphs();
  RIRE_CIDSubstGlyphs(const RIRE_CIDSubstGlyphs&) = delete;
  RIRE_CIDSubstGlyphs& operator=(const RIRE_CIDSubstGlyphs&) = delete;

  // kNoGlyph when none; a glyph of the second face carries bit 0x10000 and sets substitute.
  uint32_t GlyphFromCID(uint32_t cid, uint32_t unicode, int32_t* substitute);
  CQV_Font* GetSecondFace();

 private:
  uint32_t GlyphByUnicode(uint32_t unicode);
  uint32_t GlyphByCharset(uint32_t unicode);

  RIRE_CIDFont* m_pFont;
  int32_t m_Charset;
  uint32_t m_Flags;
  int32_t m_Weight;
  int32_t m_ItalicAngle;
  CQV_Font* m_pSecondFace = nullptr;
  int32_t m_bSecondFaceFailed = 0;
};

class RIRE_CIDFont : public RIRE_Font {
 public:
  RIRE_CIDFont();
  ~RIRE_CIDFont() override;

  bool IsVertical() const override;
  bool HasUnicodeMapping() const override;
  uint32_t NextCode(const uint8_t* string, int32_t size, int32_t& offset) const override;
  int32_t CountCodes(const uint8_t* string, int32_t size) const override;
  int32_t AppendCode(uint8_t* buffer, uint32_t code) const override;
  int32_t CodeSize(uint32_t code) const override;
  uint32_t GlyphFromCode(uint32_t code, int32_t* vertical) override {
    return GlyphFromCodeSubst(code, vertical, nullptr);
  }
  uint32_t GlyphFromCodeSubst(uint32_t code, int32_t* vertical, int32_t* substitute);
  int32_t GetCharWidth(uint32_t code, int32_t level = 0) override;
  void GetCharBox(uint32_t code, CQV_Rect& box, int32_t level = 0) override;
  void GetCharFullBox(uint32_t code, CQV_Rect& box) override;
  CQV_Font* GetFace(uint32_t glyph = kNoGlyph) override;
  bool Load() override;
  uint32_t UnicodeFromCodeBuiltin(uint32_t code) override;
  uint32_t CodeFromUnicodeBuiltin(uint32_t unicode) override;
  virtual bool IsCIDFont() const { return true; }

  uint16_t CIDFromCode(uint32_t code) const;
  int16_t GetVertAdvance(uint16_t cid) const;
  void GetVerticalOrigin(uint16_t cid, int16_t& vx, int16_t& vy) const;
  uint32_t GetVerticalGlyph(uint32_t value, int32_t* vertical);

  RIRE_CMapTable* GetCMap() const { return m_pCMap; }
  int32_t GetCharset() const { return m_Charset; }
  bool IsCFF() const { return m_bCFF != 0; }
  int16_t GetDefaultWidth() const { return m_DefaultWidth; }

 private:
  bool LoadGBK();
  bool LoadCIDToGIDMap(RIRE_Object* map);
  void LoadSubstitute();
  int32_t WidthOfCID(uint16_t cid) const;
  void BuildWidthTable();
  void ComputeBoxes(uint32_t code, CQV_Rect& box, CQV_Rect& full);
  uint32_t LatinGlyphForCourier(uint32_t code);

  RIRE_CMapTable* m_pCMap = nullptr;
  RIRE_CMapTable* m_pOwnCMap = nullptr;
  RIRE_CIDUnicodeTable* m_pCIDTable = nullptr;
  int32_t m_Charset = 0;
  int32_t m_bCFF = 0;
  RIRE_StreamLoader* m_pCIDToGIDMap = nullptr;
  int32_t m_bCIDIsGID = 0;
  int16_t m_DefaultWidth = 1000;
  uint16_t* m_pAnsiWidths = nullptr;
  int16_t m_BoxCache[256][4];
  int16_t m_FullBoxCache[256][4];
  int32_t* m_pWidthList = nullptr;  // triples
  int32_t m_WidthCount = 0;
  // The list's answer for each CID below m_WidthTableSize, when the list is small enough to be
  // laid out so; a CID no triple covers has m_pWidthCovered 0 and takes the default width.
  int32_t* m_pWidthTable = nullptr;
  uint8_t* m_pWidthCovered = nullptr;
  int32_t m_WidthTableSize = 0;
  int16_t m_DefaultVY = 880;
  int16_t m_DefaultVAdvance = -1000;
  int32_t* m_pVertList = nullptr;  // groups of five
  int32_t m_VertCount = 0;
  RIRE_CIDSubstGlyphs* m_pSubstGlyphs = nullptr;
  int32_t m_bCourier = 0;
  CQV_CTTGSUBTable* m_pGSUB = nullptr;
  int32_t m_bGSUBTried = 0;
};
