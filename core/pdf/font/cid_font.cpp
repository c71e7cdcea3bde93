#include "core/pdf/font/cid_font.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "core/graphics/font/engine_font_lock.h"
#include "core/graphics/font/glyph_names.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/stream_loader.h"
#include "core/pdf/font/cmap_registry.h"
#include "core/pdf/font/cmap_table.h"
#include "core/pdf/font/font_encoding.h"
#include "core/pdf/font/gsub_table.h"
#include "core/runtime/code_page.h"
#include "core/runtime/memory_manager.h"

#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

namespace {

uint32_t CodePageOf(int32_t charsetOrCoding) {
  switch (charsetOrCoding) {
    case 1:
      return 936;
    case 2:
      return 950;
    case 3:
      return 932;
    case 4:
      return 949;
    case 5:
      return 1200;
    default:
      return 0;
  }
}

// Charsets GB1, CNS1, Japan1 and Korea1 share their numbers with the codings of their CMaps, so
// either names the encoding.
static_assert(kCharsetGB1 == kCMapCodingGB && kCharsetCNS1 == kCMapCodingBig5 &&
              kCharsetJapan1 == kCMapCodingJIS && kCharsetKorea1 == kCMapCodingKorean);
FT_Encoding FreeTypeEncodingOf(int32_t coding) {
  switch (coding) {
    case kCMapCodingGB:
      return FT_ENCODING_PRC;
    case kCMapCodingBig5:
      return FT_ENCODING_BIG5;
    case kCMapCodingJIS:
      return FT_ENCODING_SJIS;
    case kCMapCodingKorean:
      return FT_ENCODING_JOHAB;
    default:
      return FT_ENCODING_UNICODE;
  }
}

// One character of the code's bytes in the code page (one byte below 256, else two, high
// first); 0 when it does not convert to exactly one unit.
uint32_t UnicodeOfBytes(uint32_t codePage, uint32_t code) {
  if (!codePage) return 0;
  uint8_t bytes[2];
  int32_t count = 0;
  if (code < 256) {
    bytes[count++] = static_cast<uint8_t>(code);
  } else {
    bytes[count++] = static_cast<uint8_t>(code >> 8);
    bytes[count++] = static_cast<uint8_t>(code);
  }
  WCHAR units[4];
  int32_t unitCount = 4;
  if (CodePageToUnicode(codePage, bytes, &count, units, &unitCount) != 1 || unitCount != 1) return 0;
  return units[0];
}

// The code of one Unicode value in the code page: one byte, or first x 256 + second; 0 when it
// needs the default character or more bytes.
uint32_t CodeOfUnicode(uint32_t codePage, uint32_t unicode) {
  if (!codePage || unicode > 0xFFFF) return 0;
  const WCHAR unit = static_cast<WCHAR>(unicode);
  int32_t unitCount = 1;
  uint8_t bytes[8];
  int32_t byteCount = 8;
  if (UnicodeToCodePage(codePage, &unit, &unitCount, bytes, &byteCount) != 1 || unitCount != 1) return 0;
  if (byteCount == 1) return bytes[0] == '?' && unicode != '?' ? 0 : bytes[0];
  if (byteCount == 2) return (static_cast<uint32_t>(bytes[0]) << 8) | bytes[1];
  return 0;
}

// W (group 1) and W2 (group 3): entries of (first, last, values...).
void ParseMetricsArray(RIRE_Array* array, int32_t group, int32_t*& list, int32_t& entries) {
  if (!array) return;
  const int32_t width = 2 + group;
  int32_t pending[5];
  int32_t count = 0;
  // The list grows by doubling: a W array can list tens of thousands of CIDs one by one.
  int32_t capacity = entries;
  auto add = [&](int32_t first, int32_t last, const int32_t* values) {
    if (entries == capacity) {
      if (capacity >= (1 << 28)) return false;
      const int32_t wanted = capacity < 16 ? 16 : capacity * 2;
      int32_t* grown = static_cast<int32_t*>(CoreMemReallocArray(list, static_cast<uint64_t>(wanted) * width,
                                                                 sizeof(int32_t), kCoreMemQuietFailure));
      if (!grown) return false;
      list = grown;
      capacity = wanted;
    }
    int32_t* entry = list + static_cast<int64_t>(entries) * width;
    entry[0] = first;
    entry[1] = last;
    for (int32_t i = 0; i < group; ++i) entry[2 + i] = values[i];
    ++entries;
    return true;
  };
  for (int32_t i = 0; i < array->GetCount(); ++i) {
    RIRE_Object* item = array->GetResolvedItem(i);
    if (!item) continue;
    if (item->GetType() == kPDFObjArray) {
      if (count != 1) return;
      RIRE_Array* values = item->AsArray();
      int32_t cid = pending[0];
      for (int32_t j = 0; j + group <= values->GetCount(); j += group, ++cid) {
        int32_t group_values[3];
        for (int32_t k = 0; k < group; ++k) group_values[k] = values->GetInteger(j + k);
        if (!add(cid, cid, group_values)) return;
      }
      count = 0;
      continue;
    }
    pending[count++] = item->GetInteger();
    if (count == width) {
      if (!add(pending[0], pending[1], pending + 2)) return;
      count = 0;
    }
  }
}

bool CourierStdName(const CQV_ByteString& name) {
  for (const char* courier :
       {"CourierStd", "CourierStd-Bold", "CourierStd-BoldOblique", "CourierStd-Oblique"})
    if (name.Equal(courier)) return true;
  return false;
}

}  // namespace

// ---- substitute glyphs -----------------------------------------------------------------------

RIRE_CIDSubstGlyphs::RIRE_CIDSubstGlyphs(RIRE_CIDFont* font, int32_t charset, uint32_t flags, int32_t weight,
                                         int32_t italicAngle)
    : m_pFont(font), m_Charset(charset), m_Flags(flags), m_Weight(weight), m_ItalicAngle(italicAngle) {}

RIRE_CIDSubstGlyphs::~RIRE_CIDSubstGlyphs() {
  delete m_pSecondFace;
}

CQV_Font* RIRE_CIDSubstGlyphs::GetSecondFace() {
  if (m_pSecondFace || m_bSecondFaceFailed) return m_pSecondFace;
  CQV_Font* face = new CQV_Font;
  if (!face || !face->LoadMultipleMasterSubstitute(m_Flags, m_Weight, m_ItalicAngle)) {
    delete face;
    m_bSecondFaceFailed = 1;
    return nullptr;
  }
  m_pSecondFace = face;
  return m_pSecondFace;
}

uint32_t RIRE_CIDSubstGlyphs::GlyphByUnicode(uint32_t unicode) {
  FT_Face face = m_pFont->GetFace()->GetFace();
  if (!face) return kNoGlyph;
  CQV_EngineFontLock lock;
  if (!face->charmap || face->charmap->encoding != FT_ENCODING_UNICODE) {
    if (face->charmap && face->charmap->encoding == FT_ENCODING_SJIS) return kNoGlyph;
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) return kNoGlyph;
  }
  const uint32_t glyph = FT_Get_Char_Index(face, unicode);
  return glyph ? glyph : kNoGlyph;
}

uint32_t RIRE_CIDSubstGlyphs::GlyphByCharset(uint32_t unicode) {
  FT_Face face = m_pFont->GetFace()->GetFace();
  if (!face) return kNoGlyph;
  const uint32_t code = CodeOfUnicode(CodePageOf(m_Charset), unicode);
  if (!code) return kNoGlyph;
  CQV_EngineFontLock lock;
  FT_CharMap previous = face->charmap;
  if (FT_Select_Charmap(face, FreeTypeEncodingOf(m_Charset)) != 0) return kNoGlyph;
  const uint32_t glyph = FT_Get_Char_Index(face, code);
  if (previous) FT_Set_Charmap(face, previous);
  return glyph ? glyph : kNoGlyph;
}

uint32_t RIRE_CIDSubstGlyphs::GlyphFromCID(uint32_t cid, uint32_t unicode, int32_t* substitute) {
  CQV_SubstituteFont* subst = m_pFont->GetFace()->GetSubstFont();
  const uint32_t substFlags = subst ? subst->m_Flags : 0;
  if (!(substFlags & kSubstExact) && (substFlags & kSubstCallerFlag) && cid >= 2 && cid <= 94) {
    if (cid >= 3 && !(m_Charset == kCharsetJapan1 && cid == 61)) {
      CQV_Font* second = GetSecondFace();
      uint32_t glyph = 0;
      if (second) {
        CQV_EngineFontLock lock;
        glyph = FT_Get_Char_Index(second->m_Face, unicode);
      }
      if (!glyph) return kNoGlyph;
      if (substitute) *substitute = 1;
      return glyph | 0x10000;
    }
    if (!unicode) return kNoGlyph;
    uint32_t glyph = GlyphByUnicode(unicode);
    if (glyph == kNoGlyph) glyph = GlyphByCharset(unicode);
    return glyph == 0 ? kNoGlyph : glyph;
  }
  if (!unicode) return kNoGlyph;
  uint32_t glyph = GlyphByUnicode(unicode);
  if (glyph == kNoGlyph) glyph = GlyphByCharset(unicode);
  if (glyph == 0 || glyph == kNoGlyph) {
    if (substitute) *substitute = 1;
    CQV_Font* second = GetSecondFace();
    if (!second || cid == 0) return kNoGlyph;
    CQV_EngineFontLock lock;
    const uint32_t secondGlyph = FT_Get_Char_Index(second->m_Face, unicode);
    return secondGlyph ? (secondGlyph | 0x10000) : kNoGlyph;
  }
  return glyph;
}

// ---- CID fonts -------------------------------------------------------------------------------

RIRE_CIDFont::RIRE_CIDFont() : RIRE_Font(kFontTypeCID) {
  CoreMemSet(m_BoxCache, 0xFF, sizeof(m_BoxCache));
  CoreMemSet(m_FullBoxCache, 0xFF, sizeof(m_FullBoxCache));
}

RIRE_CIDFont::~RIRE_CIDFont() {
  CoreMemFree(m_pAnsiWidths);
  delete m_pOwnCMap;
  delete m_pCIDToGIDMap;
  delete m_pGSUB;
  delete m_pSubstGlyphs;
  CoreMemFree(m_pWidthList);
  CoreMemFree(m_pWidthTable);
  CoreMemFree(m_pWidthCovered);
  CoreMemFree(m_pVertList);
}

bool RIRE_CIDFont::IsVertical() const {
  return m_pCMap && m_pCMap->IsVertical();
}

bool RIRE_CIDFont::HasUnicodeMapping() const {
  if (m_pCMap && m_pCMap->IsLoaded() && m_pCIDTable && m_pCIDTable->IsLoaded()) return true;
  return m_pCMap && m_pCMap->GetCoding() != kCMapCodingNone;
}

uint32_t RIRE_CIDFont::NextCode(const uint8_t* string, int32_t size, int32_t& offset) const {
  if (!m_pCMap) return RIRE_Font::NextCode(string, size, offset);
  return m_pCMap->NextCode(string, size, offset);
}

int32_t RIRE_CIDFont::CountCodes(const uint8_t* string, int32_t size) const {
  return m_pCMap ? m_pCMap->CountCodes(string, size) : size;
}

int32_t RIRE_CIDFont::AppendCode(uint8_t* buffer, uint32_t code) const {
  return m_pCMap ? m_pCMap->AppendCode(buffer, code) : RIRE_Font::AppendCode(buffer, code);
}

int32_t RIRE_CIDFont::CodeSize(uint32_t code) const {
  return m_pCMap ? m_pCMap->CodeSize(code) : 1;
}

CQV_Font* RIRE_CIDFont::GetFace(uint32_t glyph) {
  if (m_pSubstGlyphs && glyph != kNoGlyph && (glyph & 0x10000)) {
    if (CQV_Font* second = m_pSubstGlyphs->GetSecondFace()) return second;
  }
  return &m_Font;
}

uint16_t RIRE_CIDFont::CIDFromCode(uint32_t code) const {
  return m_pCMap ? m_pCMap->CIDFromCode(code) : static_cast<uint16_t>(code);
}

bool RIRE_CIDFont::Load() {
  if (m_pFontDict->GetString("Subtype").Equal("TrueType")) return LoadGBK();
  RIRE_Array* descendants = m_pFontDict->GetArray("DescendantFonts");
  if (!descendants || descendants->GetCount() != 1) return false;
  RIRE_Dictionary* descendant = descendants->GetDict(0);
  if (!descendant) return false;
  m_BaseFont = descendant->GetString("BaseFont");
  m_bCourier = CourierStdName(m_BaseFont) ? 1 : 0;
  if (RIRE_Dictionary* descriptor = descendant->GetDict("FontDescriptor")) LoadDescriptor(descriptor);
  RIRE_Object* encoding = m_pFontDict->GetResolvedItem("Encoding");
  if (!encoding) return false;
  m_bCFF = descendant->GetString("Subtype").Equal("CIDFontType0") ? 1 : 0;
  RIRE_CMapRegistry* registry = RIRE_CMapRegistry::Get();
  if (encoding->GetType() == kPDFObjName) {
    if (!registry) return false;
    m_pCMap = registry->GetCMap(encoding->GetStringView(), m_pFontFile && m_bCFF);
  } else if (encoding->GetType() == kPDFObjStream) {
    m_pOwnCMap = new RIRE_CMapTable;
    if (!m_pOwnCMap) return false;
    m_pOwnCMap->LoadEmbedded(encoding);
    m_pCMap = m_pOwnCMap;
  }
  if (!m_pCMap) return false;
  m_Charset = m_pCMap->GetCharset();
  if (m_Charset == kCharsetNone) {
    RIRE_Dictionary* info = descendant->GetDict("CIDSystemInfo");
    if (info) m_Charset = CharsetFromCollectionName(info->GetStringView("Ordering"));
  }
  if (m_Charset == kCharsetNone) {
    const CQV_ByteString name = encoding->GetType() == kPDFObjName ? encoding->GetString() : CQV_ByteString();
    if ((name.Equal("Identity-H") || name.Equal("Identity-V")) && m_pCMap->GetCoding() == kCMapCodingCID)
      m_Flags |= kFontFlagIdentityCID;
  } else if (registry) {
    const bool prompt = !m_pFontFile && (m_pCMap->GetCoding() == kCMapCodingCID || descendant->HasKey("W"));
    m_pCIDTable = registry->GetCIDUnicodeTable(m_Charset, prompt);
  }
  if (FT_Face face = m_Font.GetFace()) {
    CQV_EngineFontLock lock;
    if (m_bCFF) {
      FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    } else if (FT_Select_Charmap(face, FreeTypeEncodingOf(m_pCMap->GetCoding())) != 0 &&
               FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0 && face->num_charmaps > 0) {
      FT_Set_Charmap(face, face->charmaps[0]);
    }
  }
  m_DefaultWidth = static_cast<int16_t>(descendant->GetInteger("DW", 1000));
  ParseMetricsArray(descendant->GetArray("W"), 1, m_pWidthList, m_WidthCount);
  BuildWidthTable();
  if (!m_pFontFile) LoadSubstitute();
  CQV_SubstituteFont* subst = m_Font.GetSubstFont();
  if (m_pFontFile || (subst && (subst->m_Flags & kSubstExact))) {
    RIRE_Object* map = descendant->GetResolvedItem("CIDToGIDMap");
    if (!LoadCIDToGIDMap(map) && map && map->GetType() == kPDFObjName && map->GetString().Equal("Identity") &&
        m_Charset == 0) {
      m_bCIDIsGID = 1;
    }
  }
  CheckMetrics();
  if (IsVertical()) {
    ParseMetricsArray(descendant->GetArray("W2"), 3, m_pVertList, m_VertCount);
    if (RIRE_Array* dw2 = descendant->GetArray("DW2")) {
      m_DefaultVY = static_cast<int16_t>(dw2->GetInteger(0));
      m_DefaultVAdvance = static_cast<int16_t>(dw2->GetInteger(1));
    }
  }
  return true;
}

// A CIDToGIDMap stream's data (a stream that does not decode leaves no map); false when map is
// not a stream.
bool RIRE_CIDFont::LoadCIDToGIDMap(RIRE_Object* map) {
  if (!map || map->GetType() != kPDFObjStream) return false;
  m_pCIDToGIDMap = new RIRE_StreamLoader;
  if (m_pCIDToGIDMap && !m_pCIDToGIDMap->Load(map, 0, 0, 0)) {
    delete m_pCIDToGIDMap;
    m_pCIDToGIDMap = nullptr;
  }
  return true;
}

bool RIRE_CIDFont::LoadGBK() {
  if (RIRE_Dictionary* descriptor = m_pFontDict->GetDict("FontDescriptor")) LoadDescriptor(descriptor);
  m_Charset = kCharsetGB1;
  m_bCFF = 0;
  RIRE_CMapRegistry* registry = RIRE_CMapRegistry::Get();
  if (!registry) return false;
  m_pCMap = registry->GetCMap("GBK-EUC-H", false);
  if (!m_pCMap) return false;
  m_pCIDTable = registry->GetCIDUnicodeTable(kCharsetGB1, false);
  if (m_pFontFile) {
    LoadCIDToGIDMap(m_pFontDict->GetResolvedItem("CIDToGIDMap"));
  } else {
    LoadSubstitute();
  }
  CheckMetrics();
  m_DefaultWidth = 1000;
  m_pAnsiWidths = static_cast<uint16_t*>(CoreMemAllocArray(128, sizeof(uint16_t), kCoreMemQuietFailure));
  if (!m_pAnsiWidths) return false;
  for (uint32_t code = 0; code < 128; ++code) m_pAnsiWidths[code] = code >= 32 && code <= 126 ? 500 : 0;
  return true;
}

void RIRE_CIDFont::LoadSubstitute() {
  m_Font.LoadSubstFont(m_BaseFont, !m_bCFF, m_Flags | 0x100000, m_StemV * 5, m_ItalicAngle,
                       static_cast<int>(CodePageOf(m_Charset)), IsVertical());
  CQV_SubstituteFont* subst = m_Font.GetSubstFont();
  if (subst && subst->m_ItalicAngle != 0) m_ItalicAngle = -12;
  if (m_Charset >= kCharsetGB1 && m_Charset <= kCharsetKorea1 && !m_pSubstGlyphs)
    m_pSubstGlyphs = new RIRE_CIDSubstGlyphs(this, m_Charset, m_Flags, m_StemV * 4, m_ItalicAngle);
}

void RIRE_CIDFont::BuildWidthTable() {
  // Text asks a width per glyph, and a W array lists from a few to thousands of triples, the first
  // covering a CID winning: the answers are laid out once, for the CIDs the triples reach, when
  // that costs little. Triples far apart or laid over each other many times keep the search.
  constexpr int32_t kMaxTableSize = 16384;
  CoreMemFree(m_pWidthTable);
  CoreMemFree(m_pWidthCovered);
  m_pWidthTable = nullptr;
  m_pWidthCovered = nullptr;
  m_WidthTableSize = 0;
  int64_t size = 0;
  int64_t cells = 0;
  for (int32_t i = 0; i < m_WidthCount; ++i) {
    const int32_t* entry = m_pWidthList + 3 * i;
    const int64_t first = entry[0] < 0 ? 0 : entry[0];
    const int64_t last = entry[1] > 0xFFFF ? 0xFFFF : entry[1];
    if (last < first) continue;
    if (last + 1 > size) size = last + 1;
    cells += last - first + 1;
  }
  if (size == 0 || size > kMaxTableSize || cells > 2 * kMaxTableSize) return;
  m_pWidthTable = static_cast<int32_t*>(
      CoreMemAllocArray(static_cast<uint64_t>(size), sizeof(int32_t), kCoreMemQuietFailure));
  m_pWidthCovered =
      static_cast<uint8_t*>(CoreMemAllocArray(static_cast<uint64_t>(size), 1, kCoreMemQuietFailure));
  if (!m_pWidthTable || !m_pWidthCovered) {
    CoreMemFree(m_pWidthTable);
    CoreMemFree(m_pWidthCovered);
    m_pWidthTable = nullptr;
    m_pWidthCovered = nullptr;
    return;
  }
  CoreMemSet(m_pWidthCovered, 0, static_cast<size_t>(size));
  for (int32_t i = 0; i < m_WidthCount; ++i) {
    const int32_t* entry = m_pWidthList + 3 * i;
    const int64_t first = entry[0] < 0 ? 0 : entry[0];
    const int64_t last = entry[1] > 0xFFFF ? 0xFFFF : entry[1];
    for (int64_t cid = first; cid <= last; ++cid) {
      if (m_pWidthCovered[cid]) continue;
      m_pWidthCovered[cid] = 1;
      m_pWidthTable[cid] = entry[2];
    }
  }
  m_WidthTableSize = static_cast<int32_t>(size);
}

int32_t RIRE_CIDFont::WidthOfCID(uint16_t cid) const {
  if (m_pWidthTable) {
    if (cid < m_WidthTableSize && m_pWidthCovered[cid]) return m_pWidthTable[cid];
    return m_DefaultWidth;
  }
  for (int32_t i = 0; i < m_WidthCount; ++i) {
    const int32_t* entry = m_pWidthList + 3 * i;
    if (cid >= entry[0] && cid <= entry[1]) return entry[2];
  }
  return m_DefaultWidth;
}

int32_t RIRE_CIDFont::GetCharWidth(uint32_t code, int32_t) {
  if (m_pAnsiWidths && code < 128) return m_pAnsiWidths[code];
  return WidthOfCID(CIDFromCode(code));
}

int16_t RIRE_CIDFont::GetVertAdvance(uint16_t cid) const {
  for (int32_t i = 0; i < m_VertCount; ++i) {
    const int32_t* entry = m_pVertList + 5 * i;
    if (cid >= entry[0] && cid <= entry[1]) return static_cast<int16_t>(entry[2]);
  }
  return m_DefaultVAdvance;
}

void RIRE_CIDFont::GetVerticalOrigin(uint16_t cid, int16_t& vx, int16_t& vy) const {
  for (int32_t i = 0; i < m_VertCount; ++i) {
    const int32_t* entry = m_pVertList + 5 * i;
    if (cid >= entry[0] && cid <= entry[1]) {
      vx = static_cast<int16_t>(entry[3]);
      vy = static_cast<int16_t>(entry[4]);
      return;
    }
  }
  vx = static_cast<int16_t>(WidthOfCID(cid) / 2);
  vy = m_DefaultVY;
}

uint32_t RIRE_CIDFont::UnicodeFromCodeBuiltin(uint32_t code) {
  const int32_t coding = m_pCMap ? m_pCMap->GetCoding() : kCMapCodingNone;
  if (coding == kCMapCodingUCS2 || coding == kCMapCodingUTF16) return code & 0xFFFF;
  const bool table = m_pCIDTable && m_pCIDTable->IsLoaded();
  if (coding == kCMapCodingCID) return table ? m_pCIDTable->UnicodeFromCID(CIDFromCode(code)) : 0;
  if (m_pCMap && m_pCMap->IsLoaded() && table) return m_pCIDTable->UnicodeFromCID(CIDFromCode(code));
  return UnicodeOfBytes(CodePageOf(coding), code);
}

uint32_t RIRE_CIDFont::CodeFromUnicodeBuiltin(uint32_t unicode) {
  const int32_t coding = m_pCMap ? m_pCMap->GetCoding() : kCMapCodingNone;
  if (coding == kCMapCodingNone) return 0;
  if (coding == kCMapCodingUCS2 || coding == kCMapCodingUTF16) return unicode;
  if (coding == kCMapCodingCID) {
    if (!m_pCIDTable || !m_pCIDTable->IsLoaded()) return 0;
    for (uint32_t cid = 0; cid < 65536; ++cid)
      if (m_pCIDTable->UnicodeFromCID(static_cast<uint16_t>(cid)) == unicode) return cid;
    return 0;
  }
  return CodeOfUnicode(CodePageOf(coding), unicode);
}

uint32_t RIRE_CIDFont::GetVerticalGlyph(uint32_t value, int32_t* vertical) {
  FT_Face face = m_Font.GetFace();
  if (!face) return 0;
  CQV_EngineFontLock lock;
  const uint32_t glyph = face->charmap ? FT_Get_Char_Index(face, value) : 0;
  if (value == 0x2502 || glyph == 0 || !IsVertical()) return glyph;
  if (!m_bGSUBTried) {
    m_bGSUBTried = 1;
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(face, TTAG_GSUB, 0, nullptr, &length) == 0 && length > 0) {
      uint8_t* bytes = static_cast<uint8_t*>(CoreMemAlloc(length, kCoreMemQuietFailure));
      if (bytes && FT_Load_Sfnt_Table(face, TTAG_GSUB, 0, bytes, &length) == 0) {
        m_pGSUB = new CQV_CTTGSUBTable;
        if (m_pGSUB && !m_pGSUB->LoadGSUBTable(bytes, static_cast<uint32_t>(length))) {
          delete m_pGSUB;
          m_pGSUB = nullptr;
        }
      }
      CoreMemFree(bytes);
    }
  }
  uint32_t substitute = 0;
  if (m_pGSUB && m_pGSUB->GetVerticalGlyph(glyph, &substitute)) {
    if (vertical) *vertical = 1;
    return substitute;
  }
  return glyph;
}

uint32_t RIRE_CIDFont::LatinGlyphForCourier(uint32_t code) {
  const uint32_t latin = code + 31;
  FT_Face face = m_Font.GetFace();
  int32_t base = kEncodingStandard;
  if (SelectCharmap(face, 3, 1))
    base = kEncodingWinAnsi;
  else if (SelectCharmap(face, 1, 0))
    base = kEncodingMacRoman;
  const char* name = GlyphNameInEncoding(base, latin & 0xFF);
  const uint32_t unicode = name ? (UnicodeFromGlyphName(name) & ~kGlyphNameVariantBit) : 0;
  uint32_t glyph = 0;
  if (unicode) {
    if (base == kEncodingMacRoman) {
      const uint32_t mac = CodeInCharset(kCharsetTagAppleRoman, unicode);
      glyph = mac ? CharIndex(face, mac) : NameIndex(face, name);
    } else {
      glyph = CharIndex(face, unicode);
    }
  }
  if (glyph) return glyph;
  return latin ? latin : kNoGlyph;
}

uint32_t RIRE_CIDFont::GlyphFromCodeSubst(uint32_t code, int32_t* vertical, int32_t* substitute) {
  if (vertical) *vertical = 0;
  if (substitute) *substitute = 0;
  FT_Face face = m_Font.GetFace();
  if (!m_pFontFile && !m_pCIDToGIDMap) {
    const uint16_t cid = CIDFromCode(code);
    if (m_bCIDIsGID) return cid;
    uint32_t unicode = 0;
    if (cid && m_pCIDTable && m_pCIDTable->IsLoaded()) unicode = m_pCIDTable->UnicodeFromCID(cid);
    if (!unicode) unicode = UnicodeFromCodeBuiltin(code);
    CQV_SubstituteFont* subst = m_Font.GetSubstFont();
    if (!unicode && !(subst && (subst->m_Flags & kSubstExact))) {
      const CQV_WideString text = UnicodeFromCode(code);
      if (!text.IsEmpty()) unicode = text[0];
    }
    if (!unicode) {
      if (!m_bCourier) {
        if (m_pSubstGlyphs) {
          const uint32_t glyph = m_pSubstGlyphs->GlyphFromCID(cid, 0, substitute);
          if (glyph != kNoGlyph) return glyph;
        }
        return code ? code : kNoGlyph;
      }
      return face ? LatinGlyphForCourier(code) : (code + 31 ? code + 31 : kNoGlyph);
    }
    if (m_Charset == kCharsetJapan1) {
      if (unicode == 0x5C)
        unicode = 0x2F;
      else if (unicode == 0xA5)
        unicode = 0x5C;
    }
    if (!face) return unicode;
    if (m_pSubstGlyphs) return m_pSubstGlyphs->GlyphFromCID(cid, unicode, substitute);
    uint32_t value = unicode;
    {
      CQV_EngineFontLock lock;
      if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
        bool found = false;
        for (int i = 0; i < face->num_charmaps; ++i) {
          const uint32_t tag = static_cast<uint32_t>(face->charmaps[i]->encoding);
          const uint32_t converted = CodeInCharset(tag, code & 0xFFFF);
          if (converted) {
            FT_Set_Charmap(face, face->charmaps[i]);
            value = converted;
            found = true;
            break;
          }
        }
        if (!found && face->num_charmaps > 0) {
          FT_Set_Charmap(face, face->charmaps[0]);
          value = code & 0xFFFF;
        }
      }
      if (!face->charmap) return kNoGlyph;
    }
    const uint32_t glyph = GetVerticalGlyph(value, vertical);
    return glyph ? glyph : kNoGlyph;
  }
  if (!face) return kNoGlyph;
  const uint16_t cid = CIDFromCode(code);
  auto fromMap = [this](uint16_t id) -> uint32_t {
    const uint64_t at = static_cast<uint64_t>(id) * 2;
    if (!m_pCIDToGIDMap->GetData() || at + 2 > m_pCIDToGIDMap->GetSize()) return kNoGlyph;
    const uint8_t* data = m_pCIDToGIDMap->GetData();
    return (static_cast<uint32_t>(data[at]) << 8) | data[at + 1];
  };
  if (m_bCFF) return m_pCIDToGIDMap ? fromMap(cid) : cid;
  if (m_pCIDToGIDMap) return fromMap(cid);
  if (m_pFontFile && !m_pCMap->HasDirectMap()) return cid;
  FT_Encoding encoding;
  {
    CQV_EngineFontLock lock;
    if (m_pCMap->GetCoding() == kCMapCodingNone || !face->charmap) return cid;
    encoding = face->charmap->encoding;
  }
  if (encoding != FT_ENCODING_UNICODE) return GetVerticalGlyph(code, vertical);
  const CQV_WideString text = UnicodeFromCode(code);
  if (text.IsEmpty()) return kNoGlyph;
  return GetVerticalGlyph(text[0], vertical);
}

void RIRE_CIDFont::ComputeBoxes(uint32_t code, CQV_Rect& box, CQV_Rect& full) {
  box = CQV_Rect();
  full = CQV_Rect();
  int32_t vertical = 0;
  int32_t substitute = 0;
  const uint32_t glyph = GlyphFromCodeSubst(code, &vertical, &substitute);
  CQV_Font* font = substitute && m_pSubstGlyphs ? m_pSubstGlyphs->GetSecondFace() : &m_Font;
  FT_Face face = font ? font->GetFace() : nullptr;
  if (!face) return;
  {
    CQV_EngineFontLock lock;
    if (glyph == kNoGlyph ||
        FT_Load_Glyph(face, glyph & ~0x10000u, FT_LOAD_NO_SCALE | FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH) != 0)
      return;
    const FT_Glyph_Metrics& metrics = face->glyph->metrics;
    box.left = FontUnitsTo1000(metrics.horiBearingX, face);
    box.right = FontUnitsTo1000(metrics.horiBearingX + metrics.width, face);
    box.top = FontUnitsTo1000(metrics.horiBearingY + metrics.horiBearingY / 64, face);
    box.bottom = FontUnitsTo1000(metrics.horiBearingY - metrics.height, face);
  }
  full.left = 0;
  full.right = GetCharWidth(code);
  full.top = box.top > m_Ascent ? box.top : m_Ascent;
  full.bottom = box.bottom < m_Descent ? box.bottom : m_Descent;
  CQV_SubstituteFont* subst = m_Font.GetSubstFont();
  if (subst && subst->m_WidthScale > 0) {
    const float scale = subst->m_WidthScale;
    for (int32_t* value :
         {&box.left, &box.top, &box.right, &box.bottom, &full.left, &full.top, &full.right, &full.bottom})
      *value = static_cast<int32_t>(std::lround(*value * scale));
  }
}

void RIRE_CIDFont::GetCharBox(uint32_t code, CQV_Rect& box, int32_t) {
  CQV_LockScope scope(&m_Lock);
  if (code < 256 && m_BoxCache[code][0] != -1) {
    box = CQV_Rect();
    box.left = m_BoxCache[code][0];
    box.top = m_BoxCache[code][1];
    box.right = m_BoxCache[code][2];
    box.bottom = m_BoxCache[code][3];
    return;
  }
  CQV_Rect full;
  ComputeBoxes(code, box, full);
  if (code < 256) {
    const int16_t values[8] = {Clamp16(box.left),   Clamp16(box.top),    Clamp16(box.right),
                               Clamp16(box.bottom), Clamp16(full.left),  Clamp16(full.top),
                               Clamp16(full.right), Clamp16(full.bottom)};
    for (int32_t i = 0; i < 4; ++i) {
      m_BoxCache[code][i] = values[i];
      m_FullBoxCache[code][i] = values[4 + i];
    }
    if (m_BoxCache[code][0] == -1) m_BoxCache[code][0] = 0;
    if (m_FullBoxCache[code][0] == -1) m_FullBoxCache[code][0] = 0;
  }
}

void RIRE_CIDFont::GetCharFullBox(uint32_t code, CQV_Rect& box) {
  CQV_LockScope scope(&m_Lock);
  if (code < 256) {
    if (m_FullBoxCache[code][0] == -1) {
      CQV_Rect glyph;
      GetCharBox(code, glyph, 0);
    }
    box = CQV_Rect();
    box.left = m_FullBoxCache[code][0];
    box.top = m_FullBoxCache[code][1];
    box.right = m_FullBoxCache[code][2];
    box.bottom = m_FullBoxCache[code][3];
    return;
  }
  CQV_Rect glyph;
  ComputeBoxes(code, glyph, box);
}
