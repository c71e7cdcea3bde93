// The common base of every font a page's text refers to: made from a font dictionary of a
// document (or, for the 14 standard fonts, from a dictionary of its own), it keeps the
// descriptor values, the embedded or substituted face and the ToUnicode map, and answers the
// questions of the content parser, text objects, generator and text extraction: how a string
// splits into codes, and each code's glyph, width, box and Unicode.
#pragma once

#include <cstdint>

#include "core/graphics/font/font.h"
#include "core/runtime/byte_string.h"
#include "core/runtime/engine_object.h"
#include "core/runtime/geometry.h"
#include "core/runtime/lock.h"
#include "core/runtime/map.h"
#include "core/runtime/wide_string.h"

class RIRE_CMapRegistry;
class RIRE_Dictionary;
class RIRE_Document;
class RIRE_Font;
class RIRE_StreamLoader;
class RIRE_Stream;
class RIRE_UnicodeMap;

// Font kinds.
constexpr int32_t kFontTypeType1 = 1;
constexpr int32_t kFontTypeTrueType = 2;
constexpr int32_t kFontTypeType3 = 3;
constexpr int32_t kFontTypeCID = 4;

// Font flags beyond the descriptor bits of substitute_font.h.
constexpr uint32_t kFontFlagAllCap = 0x10000;
// Set when the descriptor gave every metric (Flags, ItalicAngle, Ascent, CapHeight, Descent,
// StemV and FontBBox).
constexpr uint32_t kFontFlagDescriptorComplete = 0x80000;
// An Identity-H/V composite font without a character collection: codes are CIDs.
constexpr uint32_t kFontFlagIdentityCID = 0x200000;

constexpr uint32_t kNoGlyph = 0xFFFFFFFFu;

// Bytes to text and back for callers that do not know the font kind.
struct RIRE_FontTextCodec {
  CQV_WideString (*m_Decode)(RIRE_Font* font, const CQV_ByteString& bytes);
  CQV_ByteString (*m_Encode)(RIRE_Font* font, const CQV_WideString& text);
  RIRE_Font* m_pFont;
};

class RIRE_Font : public CQV_Object {
 public:
  // A new font of the dictionary's kind, or null when its loader rejects it.
  static RIRE_Font* Create(RIRE_Document* document, RIRE_Dictionary* fontDict);
  // The standard font of a name for the document (made once, owned by the font globals), or
  // null when the name is none of the 14 standard names or their aliases.
  static RIRE_Font* GetStandardFont(RIRE_Document* document, const CQV_ByteStringView& name);

  virtual ~RIRE_Font();
  RIRE_Font(const RIRE_Font&) = delete;
  RIRE_Font& operator=(const RIRE_Font&) = delete;

  virtual bool IsVertical() const;
  virtual bool HasUnicodeMapping() const { return false; }
  virtual uint32_t NextCode(const uint8_t* string, int32_t size, int32_t& offset) const;
  virtual int32_t CountCodes(const uint8_t* string, int32_t size) const;
  virtual int32_t AppendCode(uint8_t* buffer, uint32_t code) const;
  virtual int32_t CodeSize(uint32_t code) const;
  // kNoGlyph when the code draws nothing; vertical (may be null) tells a vertical substitute.
  virtual uint32_t GlyphFromCode(uint32_t code, int32_t* vertical) = 0;
  virtual uint32_t GlyphFromCodeExt(uint32_t code) { return GlyphFromCode(code, nullptr); }
  // In 1000-unit glyph space; level counts nested Type 3 glyph parses.
  virtual int32_t GetCharWidth(uint32_t code, int32_t level = 0) = 0;
  virtual int32_t GetGlyphAdvance(uint32_t code);
  virtual void GetCharBox(uint32_t code, CQV_Rect& box, int32_t level = 0) = 0;
  virtual void GetCharFullBox(uint32_t code, CQV_Rect& box) = 0;
  virtual CQV_Font* GetFace(uint32_t glyph = kNoGlyph);
  virtual bool Load() = 0;
  virtual uint32_t UnicodeFromCodeBuiltin(uint32_t code) = 0;
  virtual uint32_t CodeFromUnicodeBuiltin(uint32_t unicode) = 0;

  bool Initialize();
  void LoadDescriptor(RIRE_Dictionary* descriptor);
  void LoadToUnicode();
  CQV_WideString UnicodeFromCode(uint32_t code);
  uint32_t CodeFromUnicode(WCHAR unicode);
  CQV_WideString DecodeText(const CQV_ByteString& bytes);
  CQV_ByteString EncodeText(const CQV_WideString& text);
  void AppendCodeToString(CQV_ByteString& string, uint32_t code) const;
  int32_t GetStringWidth(const uint8_t* string, int32_t size);
  void CheckMetrics();

  int32_t GetFontType() const { return m_FontType; }
  const CQV_ByteString& GetBaseFont() const { return m_BaseFont; }
  RIRE_Dictionary* GetFontDict() const { return m_pFontDict; }
  RIRE_Document* GetDocument() const { return m_pDocument; }
  bool IsEmbedded() const { return m_pFontFile != nullptr; }
  uint32_t GetFlags() const { return m_Flags; }
  const CQV_Rect& GetFontBox() const { return m_FontBox; }
  int32_t GetAscent() const { return m_Ascent; }
  int32_t GetDescent() const { return m_Descent; }
  int32_t GetItalicAngle() const { return m_ItalicAngle; }
  int32_t GetStemV() const { return m_StemV; }
  const CQV_ByteString& GetPanose() const { return m_Panose; }
  RIRE_FontTextCodec* GetTextCodec() const { return m_pTextCodec; }
  CQV_Lock* GetLock() { return &m_Lock; }

 protected:
  explicit RIRE_Font(int32_t fontType);

  RIRE_Document* m_pDocument = nullptr;
  CQV_Font m_Font;
  CQV_ByteString m_Panose;
  RIRE_FontTextCodec* m_pTextCodec = nullptr;
  int32_t m_FontType;
  CQV_ByteString m_BaseFont;
  RIRE_StreamLoader* m_pFontFile = nullptr;
  RIRE_Stream* m_pFontFileStream = nullptr;
  bool m_bOwnFontFile = false;  // loaded without the document's cache
  RIRE_Dictionary* m_pFontDict = nullptr;
  RIRE_UnicodeMap* m_pToUnicode = nullptr;
  bool m_bToUnicodeLoaded = false;
  CQV_Lock m_Lock;
  uint32_t m_Flags = 0;
  CQV_Rect m_FontBox;
  int32_t m_StemV = 0;
  int32_t m_Ascent = 0;
  int32_t m_Descent = 0;
  int32_t m_ItalicAngle = 0;

 private:
  void ReleaseFontFile();
};

// Glyph-space units of the face to thousandths of an em.
int32_t FontUnitsTo1000(int64_t value, FT_Face face);
// Widths and boxes are kept in 16 bits; larger values stop at the ends.
inline int16_t Clamp16(int64_t value) {
  if (value > INT16_MAX) return INT16_MAX;
  if (value < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(value);
}
// Each holds the engine font lock.
bool SelectCharmap(FT_Face face, int platform, int encoding);
bool SelectFirstNonUnicodeCharmap(FT_Face face);
bool SelectUnicodeCharmap(FT_Face face);
uint32_t CharIndex(FT_Face face, uint32_t code);
uint32_t NameIndex(FT_Face face, const char* name);

// The font part of the page module's globals: the standard fonts made per document and the
// built-in CMap data others may fill. Process-wide, like the CMap registry.
class RIRE_PageFontGlobals : public CQV_Object {
 public:
  static RIRE_PageFontGlobals* Get();
  static void DestroyProcessGlobals();

  RIRE_PageFontGlobals();
  ~RIRE_PageFontGlobals();
  RIRE_PageFontGlobals(const RIRE_PageFontGlobals&) = delete;
  RIRE_PageFontGlobals& operator=(const RIRE_PageFontGlobals&) = delete;

  RIRE_Font* Find(RIRE_Document* document, int32_t index);
  void Store(RIRE_Document* document, int32_t index, RIRE_Font* font);
  void ClearDocument(RIRE_Document* document);
  void ClearAll();

  RIRE_CMapRegistry* GetCMapRegistry();
  CQV_Lock* GetLock() { return &m_Lock; }

  struct BuiltinCharsetData {
    const void* m_pCMaps = nullptr;
    uint32_t m_CMapCount = 0;
    const uint16_t* m_pCIDToUnicode = nullptr;
    uint32_t m_CIDToUnicodeCount = 0;
  };
  BuiltinCharsetData m_Builtin[5];

 private:
  CQV_PtrMap m_StandardFonts;  // document -> RIRE_Font*[14]
  CQV_Lock m_Lock;
};
