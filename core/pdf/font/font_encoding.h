// The predefined encodings of simple fonts (as Unicode tables and glyph-name tables), the
// conversions between FreeType character-set tags, codes and Unicode, the reading of a font's
// Encoding entry, and the 256-entry Unicode table every simple font keeps.
#pragma once

#include <cstdint>

#include "core/graphics/font/substitute_font.h"
#include "core/runtime/byte_string.h"

class RIRE_Object;

constexpr int32_t kEncodingBuiltin = 0;
constexpr int32_t kEncodingWinAnsi = 1;
constexpr int32_t kEncodingMacRoman = 2;
constexpr int32_t kEncodingMacExpert = 3;
constexpr int32_t kEncodingStandard = 4;
constexpr int32_t kEncodingAdobeSymbol = 5;
constexpr int32_t kEncodingZapfDingbats = 6;
constexpr int32_t kEncodingPdfDoc = 7;
constexpr int32_t kEncodingMsSymbol = 8;

// Font descriptor flags the encoding reading looks at (the symbolic bit is the graphics
// layer's kFontFlagSymbolic).
constexpr uint32_t kFontFlagNonSymbolic = 0x20;

// Generated tables (encoding_tables.cpp): Unicode by id 0..8 (id 0 all zero) and glyph names by
// id 0..7 (null where a code has no name).
extern const uint16_t kPredefinedEncodingUnicode[9][256];
extern const char* const kPredefinedEncodingNames[8][256];

// FreeType character-set tags as 32-bit numbers.
constexpr uint32_t MakeCharsetTag(char a, char b, char c, char d) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) |
         static_cast<uint32_t>(static_cast<uint8_t>(d));
}
constexpr uint32_t kCharsetTagUnicode = MakeCharsetTag('u', 'n', 'i', 'c');
constexpr uint32_t kCharsetTagAdobeStandard = MakeCharsetTag('A', 'D', 'O', 'B');
constexpr uint32_t kCharsetTagAdobeExpert = MakeCharsetTag('A', 'D', 'B', 'E');
constexpr uint32_t kCharsetTagAdobeCustom = MakeCharsetTag('A', 'D', 'B', 'C');
constexpr uint32_t kCharsetTagAppleRoman = MakeCharsetTag('a', 'r', 'm', 'n');
constexpr uint32_t kCharsetTagLatin1 = MakeCharsetTag('l', 'a', 't', '1');
constexpr uint32_t kCharsetTagMsSymbol = MakeCharsetTag('s', 'y', 'm', 'b');

// "WinAnsiEncoding" 1, "MacRomanEncoding" 2, "MacExpertEncoding" 3, "PDFDocEncoding" 7; any
// other name returns false and leaves id unchanged.
bool EncodingIdFromName(const CQV_ByteStringView& name, int32_t& id);
// The Unicode table of ids 1..8, else null.
const uint16_t* PredefinedEncodingTable(int32_t id);
// The glyph name of a code for ids 1..7, else null.
const char* GlyphNameInEncoding(int32_t id, uint32_t code);
uint32_t UnicodeInCharset(uint32_t tag, uint32_t code);
uint32_t CodeInCharset(uint32_t tag, uint32_t unicode);
// The Differences name of a code when non-empty, else the base encoding's name; null for none.
// names may be null (no Differences).
const char* CharNameOf(int32_t baseId, const CQV_ByteString* names, uint32_t code);

class RIRE_EncodingTable {
 public:
  RIRE_EncodingTable();
  explicit RIRE_EncodingTable(int32_t predefinedId);

  uint16_t UnicodeOf(uint32_t code) const { return code < 256 ? m_Unicodes[code] : 0; }
  void SetUnicode(uint32_t code, uint16_t unicode) {
    if (code < 256) m_Unicodes[code] = unicode;
  }
  // The first code with that value, else 0xFFFFFFFF.
  uint32_t CodeOf(uint16_t unicode) const;
  bool IsIdentical(const RIRE_EncodingTable& other) const;
  // The PDF Encoding object that gives this table to a written font: a predefined name, null
  // for StandardEncoding and the Symbol set (the font's own), else a WinAnsiEncoding-based
  // dictionary with one Differences pair per differing code. The caller owns it.
  RIRE_Object* ToEncodingObject() const;
  const uint16_t* GetUnicodes() const { return m_Unicodes; }

 private:
  uint16_t m_Unicodes[256];
};

// What a simple font's Encoding entry says: the base encoding (in/out, as the font's loader set
// it) and, for a Differences array, the names of 256 codes (names must hold 256 strings; set
// hasNames when the array was read).
struct RIRE_FontEncodingRequest {
  CQV_ByteStringView baseFontName;
  uint32_t flags = 0;
  bool embedded = false;
  bool trueType = false;
};
void ReadFontEncoding(const RIRE_Object* encoding, const RIRE_FontEncodingRequest& request, int32_t& baseId,
                      CQV_ByteString* names, bool& hasNames);
