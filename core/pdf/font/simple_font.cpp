/*
 * Maps the 8-bit codes of Type 1, TrueType and Type 3 fonts to glyphs, Unicode values, widths and
 * boxes. For fonts with a face, LoadCommon reads the widths, obtains a substitute where no font
 * file is embedded, reads the encoding and then has the subclass fill the code-to-glyph table.
 * Metrics are measured later, on first request, and kept in per-code tables under the font's lock.
 * Type 3 fonts bypass that path: their Load reads matrix, widths and names, and LoadGlyph parses
 * glyph procedures on demand through a registered callback table, caching the results by code.
 */
#include "core/pdf/font/simple_font.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "core/graphics/font/engine_font_lock.h"
#include "core/graphics/font/font_manager.h"
#include "core/graphics/font/glyph_names.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/render_caches.h"
#include "core/runtime/memory_manager.h"

#include FT_TRUETYPE_TABLES_H

namespace {

// The font keeps just a pointer to names[0] and casts it back to this struct to delete it. That
// cast holds only while names sits at the very start of the object, so add no member before it.
struct GlyphNameArray : public CQV_Object {
  CQV_ByteString names[256];
};

// The Unicode of a glyph name as the 16-bit encoding table holds it. A name past U+FFFF finds
// none: cut to 16 bits it would name an unrelated character and draw that character's glyph.
uint16_t UnicodeOfName(const char* name) {
  // A null name gives 0, the same answer as a name without Unicode. The variant mark is masked off
  // before the range test, so that it cannot count as part of the character value.
  if (!name) return 0;
  const uint32_t unicode = UnicodeFromGlyphName(name) & ~kGlyphNameVariantBit;
  return unicode > 0xFFFF ? 0 : static_cast<uint16_t>(unicode);
}

// The first non-zero glyph of code in a (3, 0) symbol charmap, where fonts place their codes
// at 0xF000, 0xF100 or 0xF200 plus the code as often as at the code itself.
uint32_t SymbolCharIndex(FT_Face face, uint32_t code) {
  // The plain code is tried first and the first hit wins. Code 0x41 is looked up as 0x41, 0xF041,
  // 0xF141 and 0xF241, in that order.
  for (uint32_t base : {0u, 0xF000u, 0xF100u, 0xF200u}) {
    const uint32_t glyph = CharIndex(face, base + code);
    if (glyph) return glyph;
  }
  return 0;
}

// lround rounds halves away from zero, so negative bearings round like positive ones: -25 at scale
// 0.5 becomes -13, where a plain cast would give -12.
int32_t Scaled(int32_t value, float scale) {
  return static_cast<int32_t>(std::lround(value * scale));
}

// Its callbacks are null until RegisterType3GlyphServices runs, which is why the users below test
// a callback before calling it.
RIRE_Type3GlyphServices g_Type3Services = {};

// The mark stored for a code whose glyph is being parsed.
void* const kGlyphInProgress = reinterpret_cast<void*>(~static_cast<uintptr_t>(0));

}  // namespace

// ---- simple fonts ----------------------------------------------------------------------------

RIRE_SimpleFont::RIRE_SimpleFont(int32_t fontType) : RIRE_Font(fontType) {
  // Filling with 0xFF bytes gives both sentinels at once: 0xFFFF in the glyph tables means no
  // glyph, and -1 in the width and box tables means not measured yet.
  CoreMemSet(m_GlyphIndex, 0xFF, sizeof(m_GlyphIndex));
  CoreMemSet(m_ExtGlyphIndex, 0xFF, sizeof(m_ExtGlyphIndex));
  CoreMemSet(m_Widths, 0xFF, sizeof(m_Widths));
  CoreMemSet(m_GlyphBoxes, 0xFF, sizeof(m_GlyphBoxes));
  CoreMemSet(m_FullBoxes, 0xFF, sizeof(m_FullBoxes));
}

// After LoadCommon the pointer is already null and this does nothing. It matters for Type 3 fonts,
// which keep their names for as long as they live.
RIRE_SimpleFont::~RIRE_SimpleFont() {
  delete reinterpret_cast<GlyphNameArray*>(m_pGlyphNames);
}

bool RIRE_SimpleFont::HasUnicodeMapping() const {
  return m_BaseEncoding != kEncodingBuiltin && m_BaseEncoding != kEncodingAdobeSymbol &&
         m_BaseEncoding != kEncodingZapfDingbats;
}

// Glyph 0 is passed on as a real index; only the 0xFFFF sentinel and codes past 255 become
// kNoGlyph. Simple fonts have no vertical forms, so the flag is cleared.
uint32_t RIRE_SimpleFont::GlyphFromCode(uint32_t code, int32_t* vertical) {
  if (vertical) *vertical = 0;
  if (code > 255) return kNoGlyph;
  return m_GlyphIndex[code] == 0xFFFF ? kNoGlyph : m_GlyphIndex[code];
}

// Measures on first use. If the width is still -1 afterwards, 0 is stored, so a code that cannot
// be measured is not tried again on later calls. Codes past 255 answer for code 0.
int32_t RIRE_SimpleFont::GetCharWidth(uint32_t code, int32_t) {
  CQV_LockScope scope(&m_Lock);
  if (code > 255) code = 0;
  if (m_Widths[code] == -1) ReadCharMetrics(code);
  if (m_Widths[code] == -1) m_Widths[code] = 0;
  return m_Widths[code];
}

void RIRE_SimpleFont::GetCharBox(uint32_t code, CQV_Rect& box, int32_t) {
  CQV_LockScope scope(&m_Lock);
  if (code > 255) code = 0;
  if (m_GlyphBoxes[code][0] == -1) ReadCharMetrics(code);
  box.left = m_GlyphBoxes[code][0];
  box.top = m_GlyphBoxes[code][1];
  box.right = m_GlyphBoxes[code][2];
  box.bottom = m_GlyphBoxes[code][3];
}

void RIRE_SimpleFont::GetCharFullBox(uint32_t code, CQV_Rect& box) {
  CQV_LockScope scope(&m_Lock);
  if (code > 255) code = 0;
  if (m_FullBoxes[code][0] == -1) ReadCharMetrics(code);
  box.left = m_FullBoxes[code][0];
  box.top = m_FullBoxes[code][1];
  box.right = m_FullBoxes[code][2];
  box.bottom = m_FullBoxes[code][3];
}

// Keeps the low byte, so 0x141 reads as 0x41, unlike the metric getters, which fold large codes to
// 0.
uint32_t RIRE_SimpleFont::UnicodeFromCodeBuiltin(uint32_t code) {
  return m_Encoding.UnicodeOf(code & 0xFF);
}

uint32_t RIRE_SimpleFont::CodeFromUnicodeBuiltin(uint32_t unicode) {
  // Without this test the cast would cut the value to 16 bits and find the code of an unrelated
  // character.
  if (unicode > 0xFFFF) return kNoGlyph;
  return m_Encoding.CodeOf(static_cast<uint16_t>(unicode));
}

const char* RIRE_SimpleFont::CharName(uint32_t code) const {
  return CharNameOf(m_BaseEncoding, m_pGlyphNames, code);
}

// Expects m_pGlyphNames to be null on entry. The name array is kept only if the encoding supplied
// names, so a non-null m_pGlyphNames later tells the glyph mapping that the font names its own
// glyphs.
void RIRE_SimpleFont::LoadEncoding(const RIRE_Object* encoding, bool embedded, bool trueType) {
  RIRE_FontEncodingRequest request;
  request.baseFontName = m_BaseFont.AsView();
  request.flags = m_Flags;
  request.embedded = embedded;
  request.trueType = trueType;
  GlyphNameArray* names = new GlyphNameArray;
  bool hasNames = false;
  ReadFontEncoding(encoding, request, m_BaseEncoding, names ? names->names : nullptr, hasNames);
  if (hasNames) {
    m_pGlyphNames = names->names;
  } else {
    delete names;
  }
}

// The order of steps matters. LoadSubstitute inspects the widths, LoadEncoding needs to know
// whether the face finally in use is an sfnt, and BuildGlyphIndexMap needs face, flags, encoding
// and names together.
bool RIRE_SimpleFont::LoadCommon() {
  RIRE_Dictionary* descriptor = m_pFontDict->GetDict("FontDescriptor");
  if (descriptor) LoadDescriptor(descriptor);
  m_bWidthsAbsent = 1;
  if (RIRE_Array* widths = m_pFontDict->GetArray("Widths")) {
    m_bWidthsAbsent = 0;
    if (descriptor && descriptor->HasKey("MissingWidth")) {
      // The default goes into the whole table first, and the Widths entries then overwrite the
      // codes they cover.
      const int16_t missing = static_cast<int16_t>(descriptor->GetInteger("MissingWidth"));
      for (int16_t& width : m_Widths) width = missing;
    }
    m_FirstChar = m_pFontDict->GetInteger("FirstChar");
    m_LastChar = m_pFontDict->GetInteger("LastChar");
    if (m_FirstChar >= 0 && m_FirstChar <= 255) {
      const int32_t count = widths->GetCount();
      // LastChar is derived from the array when it is below 1 or reaches past the array's end.
      // With FirstChar 32 and 95 widths, a LastChar of 0 or 200 becomes 126. The sum is taken in
      // 64 bits so that it cannot overflow, and an empty array gives FirstChar - 1, which skips
      // the loop.
      if (m_LastChar < 1 || static_cast<int64_t>(count) + m_FirstChar <= m_LastChar)
        m_LastChar = m_FirstChar + count - 1;
      if (m_LastChar > 255) m_LastChar = 255;
      for (int32_t code = m_FirstChar; code <= m_LastChar; ++code)
        m_Widths[code] = static_cast<int16_t>(widths->GetInteger(code - m_FirstChar));
    }
  }
  if (!m_pFontFile) {
    LoadSubstitute();
  } else if (m_BaseFont.GetLength() > 8 && m_BaseFont[7] == '+') {
    m_BaseFont = m_BaseFont.Mid(8);
  }
  // Must come before LoadEncoding, which hands m_BaseEncoding to the encoding reader as its
  // starting value.
  if (!(m_Flags & kFontFlagSymbolic)) m_BaseEncoding = kEncodingStandard;
  LoadEncoding(m_pFontDict->GetResolvedItem("Encoding"), m_pFontFile != nullptr, m_Font.IsSfntFace());
  BuildGlyphIndexMap();
  // The names have served their purpose once the glyph table is built. Clearing the pointer keeps
  // the destructor from deleting them twice, and from here on CharName has just the base encoding
  // to go by.
  delete reinterpret_cast<GlyphNameArray*>(m_pGlyphNames);
  m_pGlyphNames = nullptr;
  // A font without a face still counts as loaded; it merely has no glyphs to remap or check.
  if (!m_Font.GetFace()) return true;
  if (m_Flags & kFontFlagAllCap) {
    // Lowercase ranges whose capitals lie 32 below: 0x61 takes the glyph of 0x41. 0xF7 is left out
    // because in Latin-1 it is the division sign, not a letter.
    static const uint32_t kRanges[][2] = {{0x61, 0x7A}, {0xE0, 0xF6}, {0xF8, 0xFD}};
    for (const auto& range : kRanges) {
      for (uint32_t code = range[0]; code <= range[1]; ++code) {
        // An embedded font's own lowercase glyph is kept. A substitute face has its lowercase
        // replaced even where it has one.
        if (m_GlyphIndex[code] != 0xFFFF && m_pFontFile) continue;
        m_GlyphIndex[code] = m_GlyphIndex[code - 32];
        // A capital of width 0 leaves the lowercase width alone. A width of -1 is copied like
        // others, and the lowercase code is then measured later through its new glyph.
        if (m_Widths[code - 32] != 0) {
          m_Widths[code] = m_Widths[code - 32];
          CoreMemCopy(m_GlyphBoxes[code], m_GlyphBoxes[code - 32], sizeof(m_GlyphBoxes[code]));
        }
      }
    }
  }
  CheckMetrics();
  return true;
}

// Before asking for a substitute, infers fixed pitch from the declared widths: if the entries
// other than 0 and -1 agree on one value, the flag is set. A MissingWidth spread over the table
// takes part in this comparison.
void RIRE_SimpleFont::LoadSubstitute() {
  if (!m_bWidthsAbsent && !(m_Flags & kFontFlagFixedPitch)) {
    int32_t common = 0;
    bool fixed = true;
    for (int16_t width : m_Widths) {
      if (width == 0 || width == -1) continue;
      if (common == 0) {
        common = width;
      } else if (width != common) {
        fixed = false;
        break;
      }
    }
    if (fixed && common != 0) m_Flags |= kFontFlagFixedPitch;
  }
  // Estimates the weight from the stem width. The two slopes meet at 140, where both give 700; a
  // stem of 80 gives 400 and one of 200 gives 940.
  const int32_t weight = m_StemV < 140 ? m_StemV * 5 : m_StemV * 4 + 140;
  if (m_FontType == kFontTypeType1 && m_pFontDict->GetString("Subtype").Equal("MMType1")) {
    m_Font.LoadMultipleMasterSubstitute(m_Flags, weight, m_ItalicAngle);
    return;
  }
  m_Font.LoadSubstFont(m_BaseFont, m_FontType == kFontTypeTrueType, m_Flags, weight, m_ItalicAngle, 0, false);
}

// Fills width, glyph box and full box of one code together, in thousandths of the em. On failure
// it leaves the entries as they were, and the getters decide what to report. Callers hold m_Lock.
void RIRE_SimpleFont::ReadCharMetrics(uint32_t code) {
  FT_Face face = m_Font.GetFace();
  if (!face || code > 255) return;
  const uint16_t glyph = m_GlyphIndex[code];
  if (glyph == 0xFFFF) {
    // A substitute face lends the metrics of the space to codes without a glyph. The test for 32
    // ends the recursion when the space itself has none.
    if (!m_pFontFile && code != 32) {
      ReadCharMetrics(32);
      CoreMemCopy(m_GlyphBoxes[code], m_GlyphBoxes[32], sizeof(m_GlyphBoxes[code]));
      CoreMemCopy(m_FullBoxes[code], m_FullBoxes[32], sizeof(m_FullBoxes[code]));
      if (m_bWidthsAbsent) m_Widths[code] = m_Widths[32];
    }
    return;
  }
  // Loading a glyph overwrites the face's single glyph slot, so the lock has to stay held until
  // the metrics have been read from it.
  CQV_EngineFontLock lock;
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH) != 0) return;
  const FT_Glyph_Metrics& metrics = face->glyph->metrics;
  // Order is left, top, right, bottom with y pointing up. In a 1000-unit em a top bearing of 700
  // and a height of 900 put the bottom at -200.
  int32_t box[4] = {FontUnitsTo1000(metrics.horiBearingX, face), FontUnitsTo1000(metrics.horiBearingY, face),
                    FontUnitsTo1000(metrics.horiBearingX + metrics.width, face),
                    FontUnitsTo1000(metrics.horiBearingY - metrics.height, face)};
  const int32_t advance = FontUnitsTo1000(metrics.horiAdvance, face);
  int32_t full[4];
  full[0] = 0;
  // The full box runs from the origin to the larger of the advance and the declared width, or the
  // right edge of the outline if no width is declared. Vertically it covers at least ascender to
  // descender and grows with outlines that reach beyond them.
  const int32_t other = m_Widths[code] != -1 ? m_Widths[code] : box[2];
  full[2] = advance > other ? advance : other;
  const int32_t ascender = FontUnitsTo1000(face->ascender, face);
  const int32_t descender = FontUnitsTo1000(face->descender, face);
  full[1] = box[1] > ascender ? box[1] : ascender;
  full[3] = box[3] < descender ? box[3] : descender;
  CQV_SubstituteFont* subst = m_Font.GetSubstFont();
  const float scale = subst ? subst->m_WidthScale : 0;
  if (scale > 0) {
    for (int32_t i = 0; i < 4; ++i) {
      box[i] = Scaled(box[i], scale);
      full[i] = Scaled(full[i], scale);
    }
  }
  if (m_bWidthsAbsent || (static_cast<int32_t>(code) >= m_FirstChar &&
                          static_cast<int32_t>(code) <= m_LastChar && m_Widths[code] == -1)) {
    const int32_t w = scale > 0 ? Scaled(advance, scale) : advance;
    if (m_Widths[code] == -1) {
      m_Widths[code] = Clamp16(w);
    } else if (w != 0 && m_FontType != kFontTypeType3 && !m_pFontFile) {
      box[0] = static_cast<int32_t>(static_cast<int64_t>(box[0]) * m_Widths[code] / w);
      box[2] = static_cast<int32_t>(static_cast<int64_t>(box[2]) * m_Widths[code] / w);
    }
  }
  // The tables hold 16-bit values, so large results are clamped rather than wrapped round.
  for (int32_t i = 0; i < 4; ++i) {
    m_GlyphBoxes[code][i] = Clamp16(box[i]);
    m_FullBoxes[code][i] = Clamp16(full[i]);
  }
  // A box whose left reads as -1 would count as not measured and be loaded again and again.
  if (m_GlyphBoxes[code][0] == -1) m_GlyphBoxes[code][0] = 0;
  if (m_FullBoxes[code][0] == -1) m_FullBoxes[code][0] = 0;
}

// ---- Type 1 ----------------------------------------------------------------------------------

uint32_t RIRE_Type1Font::GlyphFromCodeExt(uint32_t code) {
  if (code > 255) return kNoGlyph;
  return m_ExtGlyphIndex[code] == 0xFFFF ? kNoGlyph : m_ExtGlyphIndex[code];
}

// Settles flags, preset widths and base encoding for the standard fonts before LoadCommon, which
// depends on them. A name that is not standard gets a negative index and goes straight on.
bool RIRE_Type1Font::Load() {
  m_StandardIndex = CQV_FontManager::LookupStandardFontName(&m_BaseFont);
  if (m_StandardIndex >= 0) {
    RIRE_Dictionary* descriptor = m_pFontDict->GetDict("FontDescriptor");
    // Flags given by the descriptor win; otherwise indices 12 and 13 count as symbolic and lower
    // ones as non-symbolic.
    if (descriptor && descriptor->HasKey("Flags"))
      m_Flags = static_cast<uint32_t>(descriptor->GetInteger("Flags"));
    else
      m_Flags = m_StandardIndex > 11 ? kFontFlagSymbolic : kFontFlagNonSymbolic;
    // Presets a width of 600 for the first four standard fonts. A Widths array read in LoadCommon
    // still replaces it for the codes it covers.
    if (m_StandardIndex < 4)
      for (int16_t& width : m_Widths) width = 600;
    if (m_StandardIndex == 12)
      m_BaseEncoding = kEncodingAdobeSymbol;
    else if (m_StandardIndex == 13)
      m_BaseEncoding = kEncodingZapfDingbats;
    else if (m_Flags & kFontFlagNonSymbolic)
      m_BaseEncoding = kEncodingStandard;
  }
  return LoadCommon();
}

// Chooses one of three routes: an sfnt substitute goes through its charmaps, a non-symbolic font
// looks up glyph names first, and the rest use names where they exist and raw codes elsewhere.
// Without a face the table keeps its no-glyph marks.
void RIRE_Type1Font::BuildGlyphIndexMap() {
  FT_Face face = m_Font.GetFace();
  if (!face) return;
  // The test on the index also admits -1, so fonts with non-standard names take this route too.
  if (m_FontType != kFontTypeType3 && !m_pFontFile && m_StandardIndex < 12 && m_Font.IsSfntFace()) {
    if (SelectCharmap(face, 3, 0)) {
      bool found = false;
      for (uint32_t code = 0; code < 256; ++code) {
        const uint32_t glyph = SymbolCharIndex(face, code);
        if (glyph) {
          m_GlyphIndex[code] = static_cast<uint16_t>(glyph);
          found = true;
        }
      }
      // One glyph found is enough to settle on the symbol charmap. Codes it lacks keep 0xFFFF, and
      // m_Encoding is left untouched.
      if (found) return;
    }
    SelectUnicodeCharmap(face);
    // The builtin encoding would leave the loop below without base names to look up, so the
    // standard one stands in.
    if (m_BaseEncoding == kEncodingBuiltin) m_BaseEncoding = kEncodingStandard;
    for (uint32_t code = 0; code < 256; ++code) {
      const char* name = CharName(code);
      if (!name) continue;
      uint16_t unicode = UnicodeOfName(name);
      uint32_t glyph = CharIndex(face, unicode);
      // An undefined code is shown as a space instead of the face's missing-glyph shape.
      if (glyph == 0 && std::strcmp(name, ".notdef") == 0) {
        unicode = 32;
        glyph = CharIndex(face, 32);
      }
      m_Encoding.SetUnicode(code, unicode);
      m_GlyphIndex[code] = static_cast<uint16_t>(glyph);
    }
    return;
  }
  SelectFirstNonUnicodeCharmap(face);
  if (m_Flags & kFontFlagNonSymbolic) {
    const bool unicodeMap = SelectUnicodeCharmap(face);
    for (uint32_t code = 0; code < 256; ++code) {
      const char* name = CharName(code);
      if (!name) continue;
      uint16_t unicode = UnicodeOfName(name);
      uint32_t glyph = NameIndex(face, name);
      if (glyph == 0) {
        const bool space = std::strcmp(name, "space") == 0;
        if (std::strcmp(name, ".notdef") != 0 && !space) {
          // If no Unicode charmap could be selected, the Unicode value would mean nothing to the
          // charmap in use, so the raw code is looked up.
          glyph = CharIndex(face, unicodeMap ? unicode : code);
        } else if (space && unicodeMap && code == 32 && unicode == 32) {
          glyph = CharIndex(face, 32);
          if (glyph == 0) glyph = 0xFFFF;
        } else {
          // A .notdef, or a space that was not found, is recorded as U+0020 with no glyph. Storing
          // 0 instead would make GlyphFromCode hand out the missing-glyph shape.
          unicode = 32;
          glyph = 0xFFFF;
        }
      }
      m_Encoding.SetUnicode(code, unicode);
      m_GlyphIndex[code] = static_cast<uint16_t>(glyph);
    }
    return;
  }
  for (uint32_t code = 0; code < 256; ++code) {
    const char* name = CharName(code);
    if (name) {
      m_Encoding.SetUnicode(code, UnicodeOfName(name));
      m_GlyphIndex[code] = static_cast<uint16_t>(NameIndex(face, name));
      continue;
    }
    const uint32_t glyph = CharIndex(face, code);
    m_GlyphIndex[code] = static_cast<uint16_t>(glyph);
    if (!glyph) continue;
    // A code without a name takes its Unicode from the Adobe standard charset, then from the name
    // the face gives the glyph. The buffer starts zeroed, so a face without names leaves it empty
    // and the Unicode 0.
    uint32_t unicode = UnicodeInCharset(kCharsetTagAdobeStandard, code);
    if (unicode == 0) {
      char own[256] = {};
      {
        CQV_EngineFontLock lock;
        if (FT_HAS_GLYPH_NAMES(face)) FT_Get_Glyph_Name(face, glyph, own, sizeof(own));
      }
      if (own[0]) unicode = UnicodeOfName(own);
    }
    m_Encoding.SetUnicode(code, static_cast<uint16_t>(unicode));
  }
}

// ---- TrueType --------------------------------------------------------------------------------

uint32_t RIRE_TrueTypeFont::GlyphFromGName(const char* name) const {
  if (!name || name[0] != 'g' || name[1] == 0) return 0;
  uint32_t value = 0;
  for (const char* p = name + 1; *p; ++p) {
    if (*p < '0' || *p > '9') return 0;
    value = value * 10 + static_cast<uint32_t>(*p - '0');
    if (value > 0xFFFF) return 0;
  }
  return value;
}

// Path A goes from code through name and Unicode to a glyph. Path B tries charmaps in turn and
// accepts the first that yields a glyph; each attempt rewrites the glyph table, so a failed one
// leaves nothing there that matters.
void RIRE_TrueTypeFont::BuildGlyphIndexMap() {
  FT_Face face = m_Font.GetFace();
  if (!face) return;
  int32_t base = m_BaseEncoding;
  const bool embedded = m_pFontFile != nullptr;
  if (embedded && (m_Flags & kFontFlagSymbolic) && (base == kEncodingWinAnsi || base == kEncodingMacRoman) &&
      face->num_charmaps > 0) {
    bool windows = false;
    bool mac = false;
    for (int i = 0; i < face->num_charmaps; ++i) {
      const int platform = face->charmaps[i]->platform_id;
      if (platform == 0 || platform == 3) windows = true;
      if (platform == 1) mac = true;
    }
    // Swaps an encoding that has no matching charmap for the one that has: WinAnsi with just a
    // platform 1 charmap becomes MacRoman, and with neither kind becomes builtin. The change stays
    // in the local base; m_BaseEncoding is not altered.
    if (base == kEncodingWinAnsi && !windows) base = mac ? kEncodingMacRoman : kEncodingBuiltin;
    if (base == kEncodingMacRoman && !mac) base = windows ? kEncodingWinAnsi : kEncodingBuiltin;
  }
  const bool hasNames = m_pGlyphNames != nullptr;
  if ((m_Flags & kFontFlagNonSymbolic) ||
      ((base == kEncodingWinAnsi || base == kEncodingMacRoman) && !hasNames)) {
    // Path A: the font says which Unicode each code stands for.
    if (!FT_HAS_GLYPH_NAMES(face) && face->num_charmaps == 0) {
      // With neither names nor charmaps, glyphs are taken to follow code order, starting at index
      // 3 for FirstChar. With FirstChar 32, code 65 gets glyph 36, and codes below 32 get 0.
      if (m_FirstChar >= 0 && m_FirstChar <= 255) {
        for (int32_t code = 0; code < 256; ++code)
          m_GlyphIndex[code] = static_cast<uint16_t>(code < m_FirstChar ? 0 : 3 + code - m_FirstChar);
      }
      return;
    }
    const bool msUnicode = SelectCharmap(face, 3, 1);
    bool macRoman = false;
    bool msSymbol = false;
    if (!msUnicode) {
      // The flag decides which fallback goes first: Mac Roman for non-symbolic fonts, the symbol
      // charmap for others.
      if (m_Flags & kFontFlagNonSymbolic) {
        macRoman = SelectCharmap(face, 1, 0);
        if (!macRoman) msSymbol = SelectCharmap(face, 3, 0);
      } else {
        msSymbol = SelectCharmap(face, 3, 0);
        if (!msSymbol) macRoman = SelectCharmap(face, 1, 0);
      }
    }
    const bool hasToUnicode = m_pFontDict->HasKey("ToUnicode");
    for (uint32_t code = 0; code < 256; ++code) {
      const char* name = CharNameOf(base, m_pGlyphNames, code);
      uint32_t glyph = 0;
      if (!name) {
        // A nameless code in an embedded font is looked up by its raw value, while a substitute
        // face gets no glyph for it.
        glyph = embedded ? (msSymbol ? SymbolCharIndex(face, code) : CharIndex(face, code)) : 0xFFFF;
        m_GlyphIndex[code] = static_cast<uint16_t>(glyph);
        continue;
      }
      uint16_t unicode = UnicodeOfName(name);
      m_Encoding.SetUnicode(code, unicode);
      if (msSymbol) {
        glyph = SymbolCharIndex(face, code);
      } else if (unicode) {
        if (msUnicode) {
          glyph = CharIndex(face, unicode);
        } else if (macRoman) {
          // This charmap is keyed by Mac codes, so the Unicode value is translated first. A
          // character outside the Mac set is looked up by name.
          const uint32_t mac = CodeInCharset(kCharsetTagAppleRoman, unicode);
          glyph = mac ? CharIndex(face, mac) : NameIndex(face, name);
        }
      }
      if (glyph == 0 || glyph == 0xFFFF) {
        if (std::strcmp(name, ".notdef") == 0) {
          glyph = CharIndex(face, 32);
        } else {
          // Fallbacks for a named code the charmap missed run from the gNNN form through the
          // face's glyph names to ToUnicode. The ToUnicode text also replaces the recorded
          // Unicode, even when a name has already supplied the glyph.
          glyph = GlyphFromGName(name);
          if (!glyph) glyph = NameIndex(face, name);
          if (hasToUnicode) {
            const CQV_WideString text = UnicodeFromCode(code);
            if (!text.IsEmpty()) {
              if (glyph == 0) glyph = CharIndex(face, text[0]);
              m_Encoding.SetUnicode(code, text[0]);
            }
          }
        }
        // The raw code is the last resort. It is skipped when the font names its glyphs and the
        // Unicode is known, since an unrelated glyph might then be drawn.
        if ((m_Encoding.UnicodeOf(code) == 0 || !hasNames) && glyph == 0) glyph = CharIndex(face, code);
      }
      m_GlyphIndex[code] = static_cast<uint16_t>(glyph);
    }
    return;
  }
  // Path B: symbolic fonts and fonts whose Differences name their glyphs.
  const uint16_t* baseTable = PredefinedEncodingTable(base);
  // An embedded font reaches this pass only with the Adobe symbol encoding; others go on to the
  // symbol and Mac charmaps below.
  if (SelectCharmap(face, 3, 1) && (!embedded || base == kEncodingAdobeSymbol)) {
    bool found = false;
    for (uint32_t code = 0; code < 256; ++code) {
      const char* name = CharNameOf(base, m_pGlyphNames, code);
      const uint16_t unicode = name ? UnicodeOfName(name) : (baseTable ? baseTable[code] : 0);
      m_Encoding.SetUnicode(code, unicode);
      uint32_t glyph = CharIndex(face, unicode);
      if ((glyph == 0 || glyph == 0xFFFF) && name)
        glyph = std::strcmp(name, ".notdef") == 0 ? CharIndex(face, 32) : NameIndex(face, name);
      m_GlyphIndex[code] = static_cast<uint16_t>(glyph);
      if (glyph) found = true;
    }
    if (found) return;
  }
  if (SelectCharmap(face, 3, 0)) {
    bool found = false;
    for (uint32_t code = 0; code < 256; ++code) {
      const uint32_t glyph = SymbolCharIndex(face, code);
      m_GlyphIndex[code] = static_cast<uint16_t>(glyph);
      if (glyph) found = true;
    }
    if (found) {
      if (base != kEncodingBuiltin) {
        for (uint32_t code = 0; code < 256; ++code)
          if (const char* name = CharNameOf(base, m_pGlyphNames, code))
            m_Encoding.SetUnicode(code, UnicodeOfName(name));
      } else {
        uint32_t tag = 0;
        if (SelectCharmap(face, 3, 0))
          tag = kCharsetTagLatin1;
        else if (SelectCharmap(face, 1, 0))
          tag = kCharsetTagAppleRoman;
        for (uint32_t code = 0; code < 256; ++code)
          m_Encoding.SetUnicode(code, static_cast<uint16_t>(tag ? UnicodeInCharset(tag, code) : 0));
      }
      return;
    }
  }
  if (SelectCharmap(face, 1, 0)) {
    bool found = false;
    for (uint32_t code = 0; code < 256; ++code) {
      const uint32_t glyph = CharIndex(face, code);
      m_GlyphIndex[code] = static_cast<uint16_t>(glyph);
      m_Encoding.SetUnicode(code, static_cast<uint16_t>(UnicodeInCharset(kCharsetTagAppleRoman, code)));
      if (glyph) found = true;
    }
    // An embedded font stops here even if no glyph was found. A substitute goes on to the Unicode
    // charmap.
    if (embedded || found) return;
  }
  if (SelectUnicodeCharmap(face)) {
    bool found = false;
    for (uint32_t code = 0; code < 256; ++code) {
      // Starts from the Unicode that earlier passes recorded. For a substitute, that value
      // survives when neither a Differences name nor a base table supplies another.
      uint16_t unicode = m_Encoding.UnicodeOf(code);
      if (embedded) {
        unicode = static_cast<uint16_t>(code);
      } else {
        const char* difference =
            m_pGlyphNames && !m_pGlyphNames[code].IsEmpty() ? m_pGlyphNames[code].c_str() : nullptr;
        if (difference)
          unicode = UnicodeOfName(difference);
        else if (baseTable)
          unicode = baseTable[code];
      }
      m_Encoding.SetUnicode(code, unicode);
      const uint32_t glyph = CharIndex(face, unicode);
      m_GlyphIndex[code] = static_cast<uint16_t>(glyph);
      if (glyph) found = true;
    }
    if (found) return;
  }
  // Nothing matched, so codes serve directly as glyph indices.
  for (uint32_t code = 0; code < 256; ++code) m_GlyphIndex[code] = static_cast<uint16_t>(code);
}

// ---- Type 3 ----------------------------------------------------------------------------------

void RegisterType3GlyphServices(const RIRE_Type3GlyphServices& services) {
  // Copies the table. Until a parse callback is registered, LoadGlyph returns null without caching
  // anything, so glyphs requested too early can still load later. The destroy callbacks must stay
  // usable as long as glyphs exist.
  g_Type3Services = services;
}

RIRE_Type3Glyph::RIRE_Type3Glyph() {
  m_Lock.Init();
}

// The glyph owns its form and bitmap but cannot free them itself; both go back through the
// registered callbacks.
RIRE_Type3Glyph::~RIRE_Type3Glyph() {
  if (m_pForm && g_Type3Services.m_DestroyForm) g_Type3Services.m_DestroyForm(m_pForm);
  if (m_pBitmap && g_Type3Services.m_DestroyBitmap) g_Type3Services.m_DestroyBitmap(m_pBitmap);
  m_Lock.Destroy();
}

RIRE_Type3Font::RIRE_Type3Font() : RIRE_SimpleFont(kFontTypeType3), m_Glyphs(10) {
  // Zero stands for a width not given and makes GetCharWidth fall back on the glyph itself.
  CoreMemSet(m_T3Widths, 0, sizeof(m_T3Widths));
}

RIRE_Type3Font::~RIRE_Type3Font() {
  // Only looked at, never made here: a document being torn down must not grow caches again.
  if (m_pDocument && m_pDocument->m_pRenderCaches) m_pDocument->m_pRenderCaches->DropType3Cache(this);
  void* position = m_Glyphs.FirstPosition();
  while (position) {
    void* key = nullptr;
    void* value = nullptr;
    m_Glyphs.NextEntry(position, key, value);
    // The in-progress mark is not an object and must not reach delete.
    if (value != kGlyphInProgress) delete static_cast<RIRE_Type3Glyph*>(value);
  }
  m_Glyphs.Clear();
}

// Does not call LoadCommon: there is no face to map codes to, and the names must outlive loading
// because LoadGlyph finds procedures by them.
bool RIRE_Type3Font::Load() {
  m_pFontResources = m_pFontDict->GetDict("Resources");
  if (RIRE_Array* matrix = m_pFontDict->GetArray("FontMatrix")) {
    for (int32_t i = 0; i < 6; ++i) m_FontMatrix[i] = matrix->GetNumber(i);
  }
  const float sx = m_FontMatrix[0];
  const float sy = m_FontMatrix[3];
  if (RIRE_Array* box = m_pFontDict->GetArray("FontBBox")) {
    auto scaled = [](float value) {
      const double v = static_cast<double>(value) * 1000.0;
      // Written as a negated range test so that NaN fails it as well and gives 0 instead of an
      // undefined cast.
      if (!(v > -2147483648.0 && v < 2147483647.0)) return 0;
      return static_cast<int32_t>(v);
    };
    m_FontBox.left = scaled(box->GetNumber(0) * sx);
    m_FontBox.bottom = scaled(box->GetNumber(1) * sy);
    m_FontBox.right = scaled(box->GetNumber(2) * sx);
    m_FontBox.top = scaled(box->GetNumber(3) * sy);
  }
  RIRE_Array* widths = m_pFontDict->GetArray("Widths");
  const int32_t first = m_pFontDict->GetInteger("FirstChar");
  if (widths && first >= 0 && first <= 255) {
    int32_t count = widths->GetCount();
    if (count > 256) count = 256;
    // Keeps first + i within the 256 entries: a FirstChar of 200 leaves room for 56 widths.
    if (count > 256 - first) count = 256 - first;
    for (int32_t i = 0; i < count; ++i) {
      const double value = std::round(static_cast<double>(widths->GetNumber(i)) * sx * 1000.0);
      m_T3Widths[first + i] = value >= 2147483647.0    ? INT32_MAX
                              : value <= -2147483648.0 ? INT32_MIN
                                                       : static_cast<int32_t>(value);
    }
  }
  m_pCharProcs = m_pFontDict->GetDict("CharProcs");
  if (const RIRE_Object* encoding = m_pFontDict->GetResolvedItem("Encoding")) {
    LoadEncoding(encoding, false, false);
    // The predefined table goes in first so that the glyph names can override it below. A name
    // without Unicode falls back on the code itself.
    if (const uint16_t* table = PredefinedEncodingTable(m_BaseEncoding))
      for (uint32_t code = 0; code < 256; ++code) m_Encoding.SetUnicode(code, table[code]);
    if (m_pGlyphNames) {
      for (uint32_t code = 0; code < 256; ++code) {
        const char* name = CharName(code);
        if (!name) continue;
        const uint16_t unicode = UnicodeOfName(name);
        m_Encoding.SetUnicode(code, unicode ? unicode : static_cast<uint16_t>(code));
      }
    }
  }
  return true;
}

// Returns a glyph that the cache owns, or null. The lock is entered again by the recursion here
// and by procedures that show glyphs of this font. The level limit stops chains of nested glyphs,
// and the in-progress mark stops a glyph that draws itself.
RIRE_Type3Glyph* RIRE_Type3Font::LoadGlyph(uint32_t code, int32_t level) {
  CQV_LockScope scope(&m_Lock);
  if (level >= 4) return nullptr;
  // Code 0 would be a null key.
  void* key = reinterpret_cast<void*>(static_cast<uintptr_t>(code) + 1);
  void* cached = nullptr;
  if (m_Glyphs.Find(key, cached)) {
    if (cached == kGlyphInProgress) return nullptr;
    RIRE_Type3Glyph* glyph = static_cast<RIRE_Type3Glyph*>(cached);
    // A glyph marked as needing page resources is dropped and parsed anew once they are present,
    // so a pointer obtained earlier must not be kept across this call. Clearing the mark
    // afterwards lets the next request use the cached copy.
    if (!(glyph->m_bNeedsPageResources && m_pPageResources)) return glyph;
    m_Glyphs.Remove(key);
    delete glyph;
    RIRE_Type3Glyph* again = LoadGlyph(code, level + 1);
    if (again) again->m_bNeedsPageResources = 0;
    return again;
  }
  // Type 3 fonts keep their Differences names for the glyph procedures.
  const char* name = CharName(code);
  RIRE_Stream* procedure = name && m_pCharProcs ? m_pCharProcs->GetStream(name) : nullptr;
  if (!procedure || !g_Type3Services.m_ParseGlyph) return nullptr;
  RIRE_Type3Glyph* glyph = new RIRE_Type3Glyph;
  if (!glyph) return nullptr;
  void** slot = m_Glyphs.ValueSlot(key);
  if (!slot) {
    delete glyph;
    return nullptr;
  }
  *slot = kGlyphInProgress;
  // The font's own resources take precedence over the page's. Passing level + 1 lets nested glyph
  // loads count towards the limit.
  g_Type3Services.m_ParseGlyph(this, glyph, procedure, m_pFontResources ? m_pFontResources : m_pPageResources,
                               level + 1);
  // The length of the transformed x unit, so a rotated matrix keeps the width. With a matrix of
  // 0.001 a parsed width of 500000 becomes 500.
  const double unit = std::hypot(static_cast<double>(m_FontMatrix[0]), static_cast<double>(m_FontMatrix[1]));
  glyph->m_Width = static_cast<int32_t>(glyph->m_Width * unit + 0.5);
  CQV_FloatRect box;
  const bool given = glyph->m_Box.right > glyph->m_Box.left && glyph->m_Box.bottom < glyph->m_Box.top;
  // The parsed box is in thousandths of a glyph unit. A right edge of 750000 is 750 units, 0.75
  // after a 0.001 matrix, and is stored as 750.
  if (given) {
    box.left = glyph->m_Box.left / 1000.0f;
    box.right = glyph->m_Box.right / 1000.0f;
    box.bottom = glyph->m_Box.bottom / 1000.0f;
    box.top = glyph->m_Box.top / 1000.0f;
  }
  CQV_FloatRect bounds;
  const bool drawn =
      glyph->m_pForm && g_Type3Services.m_FormBounds && g_Type3Services.m_FormBounds(glyph->m_pForm, bounds);
  // Without a usable box from the procedure, the bounds of the drawn form serve, and failing those
  // an empty box.
  if (!given) box = drawn ? bounds : CQV_FloatRect();
  const CQV_Matrix matrix(m_FontMatrix[0], m_FontMatrix[1], m_FontMatrix[2], m_FontMatrix[3], m_FontMatrix[4],
                          m_FontMatrix[5]);
  matrix.TransformRect(box);
  glyph->m_Box.left = static_cast<int32_t>(std::lround(box.left * 1000));
  glyph->m_Box.right = static_cast<int32_t>(std::lround(box.right * 1000));
  glyph->m_Box.top = static_cast<int32_t>(std::lround(box.top * 1000));
  glyph->m_Box.bottom = static_cast<int32_t>(std::lround(box.bottom * 1000));
  // Looked up again because parsing may have added other glyphs to the map, after which the
  // earlier slot pointer may no longer be valid.
  slot = m_Glyphs.ValueSlot(key);
  if (slot) *slot = glyph;
  // A form without bounds has nothing to draw. It is released, while the glyph stays for its width
  // and box.
  if (!drawn && glyph->m_pForm) {
    if (g_Type3Services.m_DestroyForm) g_Type3Services.m_DestroyForm(glyph->m_pForm);
    glyph->m_pForm = nullptr;
  }
  return glyph;
}

// A width from the dictionary avoids parsing the procedure. The result is 0 if the glyph cannot be
// loaded either.
int32_t RIRE_Type3Font::GetCharWidth(uint32_t code, int32_t level) {
  if (code > 255) code = 0;
  if (m_T3Widths[code]) return m_T3Widths[code];
  RIRE_Type3Glyph* glyph = LoadGlyph(code, level);
  return glyph ? glyph->m_Width : 0;
}

void RIRE_Type3Font::GetCharBox(uint32_t code, CQV_Rect& box, int32_t level) {
  RIRE_Type3Glyph* glyph = LoadGlyph(code, level);
  if (glyph)
    box = glyph->m_Box;
  else
    box = CQV_Rect();
}
