#include "platform/fonts/font_data.h"
#include "platform/fonts/fontconfig_exit.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H
#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/code_page_api.h"
#include "platform/win32/file_identity.h"
#include "platform/win32/utf16.h"

namespace {

struct CharSetLanguage {
  BYTE charSet;
  const char* language;
};
// In the order Windows lists character sets (as the enumeration does).
constexpr CharSetLanguage kLanguages[] = {
    {ANSI_CHARSET, "en"},   {EASTEUROPE_CHARSET, "pl"},     {RUSSIAN_CHARSET, "ru"},
    {GREEK_CHARSET, "el"},  {TURKISH_CHARSET, "tr"},        {HEBREW_CHARSET, "he"},
    {ARABIC_CHARSET, "ar"}, {BALTIC_CHARSET, "lt"},         {VIETNAMESE_CHARSET, "vi"},
    {THAI_CHARSET, "th"},   {SHIFTJIS_CHARSET, "ja"},       {GB2312_CHARSET, "zh-cn"},
    {HANGUL_CHARSET, "ko"}, {CHINESEBIG5_CHARSET, "zh-tw"}, {JOHAB_CHARSET, "ko"},
};

const char* LanguageOf(BYTE charSet) {
  for (const CharSetLanguage& entry : kLanguages)
    if (entry.charSet == charSet) return entry.language;
  return nullptr;
}

struct ChosenFont {
  std::string file;
  int index = 0;
  std::string face;  // as reported
  BYTE charSet = ANSI_CHARSET;
};

int FontconfigWeight(LONG weight) {
  if (weight <= 0) return FC_WEIGHT_REGULAR;
  return FcWeightFromOpenType(weight);
}

// True when family appears in the configured pattern's family list ahead of every weak
// (generic fallback) entry, i.e. fontconfig treats it as standing for the face asked for.
bool IsStrongAlias(FcPattern* configured, const char* family) {
  FcValue value;
  FcValueBinding binding;
  for (int i = 1; FcPatternGetWithBinding(configured, FC_FAMILY, i, &value, &binding) == FcResultMatch; ++i) {
    if (binding == FcValueBindingWeak) return false;
    if (value.type == FcTypeString && strcasecmp(reinterpret_cast<const char*>(value.u.s), family) == 0)
      return true;
  }
  return false;
}

// fontconfig keeps its configuration until FcFini; freeing it at exit keeps leak checkers quiet.
bool StartFontConfig() {
  KtwFinishFontConfigAtExit();
  return FcInit() == FcTrue;
}

bool Choose(const LOGFONTW& logFont, ChosenFont* chosen) {
  if (!StartFontConfig()) return false;
  size_t length = 0;
  while (length < LF_FACESIZE && logFont.lfFaceName[length]) ++length;
  const std::string face = KtwUtf16ToUtf8(std::u16string(logFont.lfFaceName, length));
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return false;
  if (!face.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, FontconfigWeight(logFont.lfWeight));
  FcPatternAddInteger(pattern, FC_SLANT, logFont.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  if (const char* language = LanguageOf(logFont.lfCharSet); language && logFont.lfCharSet != ANSI_CHARSET)
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(language));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  bool ok = false;
  if (match) {
    FcChar8* file = nullptr;
    FcChar8* family = nullptr;
    int index = 0;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
        FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch) {
      FcPatternGetInteger(match, FC_INDEX, 0, &index);
      chosen->file = reinterpret_cast<const char*>(file);
      chosen->index = index;
      const char* familyText = reinterpret_cast<const char*>(family);
      chosen->face = familyText;
      if (!face.empty() && strcasecmp(face.c_str(), familyText) != 0 && IsStrongAlias(pattern, familyText))
        chosen->face = face;
      chosen->charSet = ANSI_CHARSET;
      FcLangSet* languages = nullptr;
      if (FcPatternGetLangSet(match, FC_LANG, 0, &languages) == FcResultMatch && languages) {
        auto covers = [&](BYTE charSet) {
          const char* language = LanguageOf(charSet);
          return language &&
                 FcLangSetHasLang(languages, reinterpret_cast<const FcChar8*>(language)) == FcLangEqual;
        };
        if (logFont.lfCharSet == SYMBOL_CHARSET || covers(logFont.lfCharSet)) {
          chosen->charSet = logFont.lfCharSet == DEFAULT_CHARSET ? ANSI_CHARSET : logFont.lfCharSet;
        } else {
          for (const CharSetLanguage& entry : kLanguages) {
            if (covers(entry.charSet)) {
              chosen->charSet = entry.charSet;
              break;
            }
          }
        }
      }
      ok = true;
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return ok;
}

bool SelectedLogFont(HDC dc, LOGFONTW* logFont) {
  HGDIOBJ font = GetCurrentObject(dc, OBJ_FONT);
  return font && GetObjectW(font, sizeof(LOGFONTW), logFont) == sizeof(LOGFONTW);
}

bool ChooseSelected(HDC dc, ChosenFont* chosen) {
  LOGFONTW logFont;
  return SelectedLogFont(dc, &logFont) && Choose(logFont, chosen);
}

bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  bytes->clear();
  uint8_t block[65536];
  size_t count = 0;
  while ((count = std::fread(block, 1, sizeof block, file)) > 0)
    bytes->insert(bytes->end(), block, block + count);
  std::fclose(file);
  return true;
}

uint32_t BigEndian32(const std::vector<uint8_t>& bytes, size_t at) {
  if (at + 4 > bytes.size()) return 0;
  return (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) | (uint32_t{bytes[at + 2]} << 8) |
         bytes[at + 3];
}

// The last file read, kept because the engine asks for one font's tables one after another,
// with the file's identity when it was read: a font file rewritten in place is read again, or
// its tables would not match the metrics taken from the new program.
std::mutex g_CacheLock;
std::string g_CachedPath;
KtwFileIdentity g_CachedFile;
std::vector<uint8_t> g_CachedBytes;

// The code page whose bytes GDI's narrow calls take for a font of this character set.
UINT CodePageOfCharSet(BYTE charSet) {
  switch (charSet) {
    case SHIFTJIS_CHARSET:
      return 932;
    case HANGUL_CHARSET:
      return 949;
    case JOHAB_CHARSET:
      return 1361;
    case GB2312_CHARSET:
      return 936;
    case CHINESEBIG5_CHARSET:
      return 950;
    case GREEK_CHARSET:
      return 1253;
    case TURKISH_CHARSET:
      return 1254;
    case VIETNAMESE_CHARSET:
      return 1258;
    case HEBREW_CHARSET:
      return 1255;
    case ARABIC_CHARSET:
      return 1256;
    case BALTIC_CHARSET:
      return 1257;
    case RUSSIAN_CHARSET:
      return 1251;
    case THAI_CHARSET:
      return 874;
    case EASTEUROPE_CHARSET:
      return 1250;
    default:
      return 1252;
  }
}

// The face last opened by FreeType, kept open because the engine asks for one font's outline
// metrics and widths in calls one after another. A FreeType face serves one thread at a time, so
// whoever uses the face holds Lock() for as long as it does. Freed at exit.
class FaceCache {
 public:
  ~FaceCache() {
    Drop();
    if (m_Library) FT_Done_FreeType(m_Library);
  }

  std::mutex& Lock() { return m_Lock; }

  // The face of path and index (with Lock() held), opened again when another face was asked for
  // or the file changed since (a font file rewritten in place would leave a stale face, or one
  // whose mapped bytes are gone); null when FreeType cannot open it.
  FT_Face Open(const std::string& path, int index) {
    const KtwFileIdentity file = KtwFileIdentityOf(path);
    if (!file.present) return nullptr;
    if (m_Face && m_Path == path && m_Index == index && file == m_File) return m_Face;
    Drop();
    if (!m_Library && FT_Init_FreeType(&m_Library) != 0) {
      m_Library = nullptr;
      return nullptr;
    }
    if (FT_New_Face(m_Library, path.c_str(), index, &m_Face) != 0) {
      m_Face = nullptr;
      return nullptr;
    }
    m_Path = path;
    m_Index = index;
    m_File = file;
    return m_Face;
  }

 private:
  void Drop() {
    if (m_Face) FT_Done_Face(m_Face);
    m_Face = nullptr;
    m_Path.clear();
  }

  std::mutex m_Lock;
  FT_Library m_Library = nullptr;
  FT_Face m_Face = nullptr;
  std::string m_Path;
  int m_Index = 0;
  KtwFileIdentity m_File;
};
FaceCache g_Faces;

// The chosen font program opened by FreeType, with the pixel size of the selected font. Holds
// the face cache's lock while it lives.
class SelectedFace {
 public:
  explicit SelectedFace(HDC dc) : m_Hold(g_Faces.Lock(), std::defer_lock) {
    if (!SelectedLogFont(dc, &m_LogFont) || !Choose(m_LogFont, &m_Chosen)) return;
    m_Hold.lock();
    m_Face = g_Faces.Open(m_Chosen.file, m_Chosen.index);
    if (m_Face && (!FT_IS_SFNT(m_Face) || !FT_IS_SCALABLE(m_Face) || m_Face->units_per_EM == 0))
      m_Face = nullptr;
    if (!m_Face) return;
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(m_Face, FT_SFNT_OS2));
    const double cell = os2 ? static_cast<double>(os2->usWinAscent) + os2->usWinDescent : 0.0;
    // A negative height is the em itself, a positive one the cell (ascent and descent).
    if (m_LogFont.lfHeight < 0)
      m_Em = -static_cast<double>(m_LogFont.lfHeight);
    else if (m_LogFont.lfHeight > 0 && cell > 0)
      m_Em = m_LogFont.lfHeight * static_cast<double>(m_Face->units_per_EM) / cell;
  }
  SelectedFace(const SelectedFace&) = delete;
  SelectedFace& operator=(const SelectedFace&) = delete;

  FT_Face Face() const { return m_Face; }
  const LOGFONTW& LogFont() const { return m_LogFont; }
  const ChosenFont& Chosen() const { return m_Chosen; }
  // Font units to pixels, rounded half away from zero as GDI's metrics are.
  LONG Scale(double units) const {
    const double pixels = units * m_Em / m_Face->units_per_EM;
    return static_cast<LONG>(pixels < 0 ? pixels - 0.5 : pixels + 0.5);
  }
  LONG Advance(FT_UInt glyph) const {
    FT_Fixed advance = 0;
    if (FT_Get_Advance(m_Face, glyph, FT_LOAD_NO_SCALE, &advance) != 0) return 0;
    return Scale(static_cast<double>(advance));
  }

 private:
  std::unique_lock<std::mutex> m_Hold;
  LOGFONTW m_LogFont = {};
  ChosenFont m_Chosen;
  FT_Face m_Face = nullptr;
  double m_Em = 16.0;  // the height GDI gives a font asked for with height 0
};

// A name of the font's name table as UTF-8: Windows-platform English first, then any
// Windows-platform entry, then a Macintosh Roman one.
std::string NameOf(FT_Face face, FT_UShort nameId) {
  std::string best;
  int bestRank = 0;
  const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName name;
    if (FT_Get_Sfnt_Name(face, i, &name) != 0 || name.name_id != nameId) continue;
    int rank = 0;
    std::string text;
    if (name.platform_id == TT_PLATFORM_MICROSOFT) {
      rank = name.language_id == 0x409 ? 3 : 2;
      std::u16string units;
      for (FT_UInt at = 0; at + 1 < name.string_len; at += 2)
        units.push_back(static_cast<char16_t>((name.string[at] << 8) | name.string[at + 1]));
      text = KtwUtf16ToUtf8(units);
    } else if (name.platform_id == TT_PLATFORM_MACINTOSH && name.encoding_id == TT_MAC_ID_ROMAN) {
      rank = 1;
      text.assign(reinterpret_cast<const char*>(name.string), name.string_len);
    }
    if (rank > bestRank) {
      bestRank = rank;
      best = text;
    }
  }
  return best;
}

}  // namespace

HFONT CreateFontIndirectA(const LOGFONTA* logFont) {
  if (!logFont) return nullptr;
  LOGFONTW wide = {};
  std::memcpy(&wide, logFont, offsetof(LOGFONTA, lfFaceName));
  char face[LF_FACESIZE + 1] = {};
  std::memcpy(face, logFont->lfFaceName, LF_FACESIZE);
  face[LF_FACESIZE - 1] = '\0';
  KtwCopyWide(wide.lfFaceName, LF_FACESIZE, KtwUtf8ToUtf16(face));
  return CreateFontIndirectW(&wide);
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCSTR faceName) {
  // The narrow name is cut to the record's 31 bytes before it turns wide, as
  // CreateFontIndirectA cuts it.
  const std::u16string face =
      faceName ? KtwUtf8ToUtf16(std::string_view(faceName, strnlen(faceName, LF_FACESIZE - 1))) : u"";
  return CreateFontW(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                     outPrecision, clipPrecision, quality, pitchAndFamily, faceName ? face.c_str() : nullptr);
}

int GetTextFaceA(HDC dc, int count, LPSTR faceName) {
  ChosenFont chosen;
  if (!ChooseSelected(dc, &chosen)) return 0;
  if (!faceName || count <= 0) return static_cast<int>(chosen.face.size() + 1);
  const size_t copied = std::min(chosen.face.size(), static_cast<size_t>(count - 1));
  std::memcpy(faceName, chosen.face.data(), copied);
  faceName[copied] = '\0';
  return static_cast<int>(copied + 1);
}

BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics) {
  LOGFONTW logFont;
  ChosenFont chosen;
  if (!metrics || !SelectedLogFont(dc, &logFont) || !Choose(logFont, &chosen)) return FALSE;
  std::memset(metrics, 0, sizeof *metrics);
  metrics->tmHeight = logFont.lfHeight < 0 ? -logFont.lfHeight : logFont.lfHeight;
  metrics->tmWeight = logFont.lfWeight;
  metrics->tmItalic = logFont.lfItalic;
  metrics->tmCharSet = chosen.charSet;
  return TRUE;
}

bool KtwGetSelectedFontFile(HDC dc, char* path, int pathSize, int* faceIndex) {
  ChosenFont chosen;
  if (!path || pathSize <= 0 || !ChooseSelected(dc, &chosen) ||
      chosen.file.size() >= static_cast<size_t>(pathSize))
    return false;
  std::memcpy(path, chosen.file.c_str(), chosen.file.size() + 1);
  if (faceIndex) *faceIndex = chosen.index;
  return true;
}

DWORD GetFontData(HDC dc, DWORD table, DWORD offset, LPVOID buffer, DWORD size) {
  ChosenFont chosen;
  if (!ChooseSelected(dc, &chosen)) return GDI_ERROR;
  std::lock_guard<std::mutex> guard(g_CacheLock);
  // Looked at before reading, so the identity kept is never newer than the bytes.
  const KtwFileIdentity file = KtwFileIdentityOf(chosen.file);
  if (!file.present) return GDI_ERROR;
  if (g_CachedPath != chosen.file || file != g_CachedFile) {
    g_CachedPath.clear();
    if (!ReadFile(chosen.file, &g_CachedBytes)) return GDI_ERROR;
    g_CachedPath = chosen.file;
    g_CachedFile = file;
  }
  const std::vector<uint8_t>& bytes = g_CachedBytes;
  const bool collection = BigEndian32(bytes, 0) == 0x74746366;  // "ttcf"
  // GDI takes the tag in memory order: 'name' arrives as the bytes n a m e of a little-endian word.
  const uint32_t tag =
      ((table & 0xFF) << 24) | ((table & 0xFF00) << 8) | ((table >> 8) & 0xFF00) | (table >> 24);
  uint32_t faceStart = 0;
  if (collection) {
    const uint32_t faces = BigEndian32(bytes, 8);
    if (chosen.index < 0 || static_cast<uint32_t>(chosen.index) >= faces) return GDI_ERROR;
    faceStart = BigEndian32(bytes, 12 + 4 * static_cast<size_t>(chosen.index));
  }
  size_t start = 0;
  size_t length = 0;
  if (tag == 0) {
    start = faceStart;
    length = faceStart <= bytes.size() ? bytes.size() - faceStart : 0;
  } else if (tag == 0x74746366) {
    if (!collection) return GDI_ERROR;
    length = bytes.size();
  } else {
    // A table directory of sfnt fonts: 12 bytes, then 16 per table.
    if (faceStart + 12 > bytes.size()) return GDI_ERROR;
    const uint32_t tables = BigEndian32(bytes, faceStart + 4) >> 16;
    bool found = false;
    for (uint32_t i = 0; i < tables; ++i) {
      const size_t entry = faceStart + 12 + 16 * static_cast<size_t>(i);
      if (entry + 16 > bytes.size()) break;
      if (BigEndian32(bytes, entry) == tag) {
        start = BigEndian32(bytes, entry + 8);
        length = BigEndian32(bytes, entry + 12);
        found = true;
        break;
      }
    }
    if (!found || start > bytes.size() || length > bytes.size() - start) return GDI_ERROR;
  }
  if (offset > length) return GDI_ERROR;
  if (!buffer || size == 0) return static_cast<DWORD>(length - offset);
  const size_t copied = std::min(static_cast<size_t>(size), length - offset);
  std::memcpy(buffer, bytes.data() + start + offset, copied);
  return static_cast<DWORD>(copied);
}

UINT GetOutlineTextMetricsA(HDC dc, UINT size, OUTLINETEXTMETRICA* metrics) {
  SelectedFace selected(dc);
  FT_Face face = selected.Face();
  if (!face) return 0;
  const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  const TT_Header* head = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD));
  const TT_HoriHeader* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
  const TT_Postscript* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
  if (!os2 || !head || !hhea || os2->version == 0xFFFF) return 0;

  // The family is the face as reported (the name asked for when fontconfig took an alias).
  const std::string names[4] = {selected.Chosen().face, NameOf(face, TT_NAME_ID_FULL_NAME),
                                NameOf(face, TT_NAME_ID_FONT_SUBFAMILY), NameOf(face, TT_NAME_ID_UNIQUE_ID)};
  size_t needed = sizeof(OUTLINETEXTMETRICA);
  for (const std::string& name : names) needed += name.size() + 1;
  if (!metrics || size < needed) return static_cast<UINT>(needed);

  std::memset(metrics, 0, needed);
  OUTLINETEXTMETRICA& m = *metrics;
  const LOGFONTW& logFont = selected.LogFont();
  m.otmSize = static_cast<UINT>(needed);
  TEXTMETRICA& tm = m.otmTextMetrics;
  tm.tmAscent = selected.Scale(os2->usWinAscent);
  tm.tmDescent = selected.Scale(os2->usWinDescent);
  tm.tmHeight = tm.tmAscent + tm.tmDescent;
  tm.tmInternalLeading = tm.tmHeight - selected.Scale(face->units_per_EM);
  const double externalGap = static_cast<double>(hhea->Ascender) - hhea->Descender + hhea->Line_Gap -
                             os2->usWinAscent - os2->usWinDescent;
  tm.tmExternalLeading = externalGap > 0 ? selected.Scale(externalGap) : 0;
  tm.tmAveCharWidth = selected.Scale(os2->xAvgCharWidth);
  tm.tmMaxCharWidth = selected.Scale(hhea->advance_Width_Max);
  tm.tmWeight = logFont.lfWeight > 0 ? logFont.lfWeight : os2->usWeightClass;
  tm.tmDigitizedAspectX = 96;
  tm.tmDigitizedAspectY = 96;
  const bool symbol = selected.Chosen().charSet == SYMBOL_CHARSET;
  tm.tmFirstChar = symbol ? 0x1E : 0x1F;
  tm.tmLastChar = 0xFF;
  tm.tmDefaultChar = 0x1F;
  tm.tmBreakChar = 0x20;
  tm.tmItalic = logFont.lfItalic;
  tm.tmUnderlined = logFont.lfUnderline;
  tm.tmStruckOut = logFont.lfStrikeOut;
  // TMPF_FIXED_PITCH set means a variable pitch; vector and TrueType outlines; the family from
  // the font's PANOSE numbers as GDI derives it.
  BYTE pitch = (FT_IS_FIXED_WIDTH(face) ? 0 : 0x01) | 0x02 | 0x04;
  const BYTE panoseFamily = os2->panose[0];
  const BYTE serif = os2->panose[1];
  if (panoseFamily == 3)
    pitch |= 0x40;  // FF_SCRIPT
  else if (panoseFamily == 4 || panoseFamily == 5)
    pitch |= 0x50;  // FF_DECORATIVE
  else if (FT_IS_FIXED_WIDTH(face))
    pitch |= 0x30;  // FF_MODERN
  else if (panoseFamily == 2 && serif >= 11 && serif <= 13)
    pitch |= 0x20;  // FF_SWISS (sans serif)
  else if (panoseFamily == 2)
    pitch |= 0x10;  // FF_ROMAN
  tm.tmPitchAndFamily = pitch;
  tm.tmCharSet = selected.Chosen().charSet;

  std::memcpy(&m.otmPanoseNumber, os2->panose, sizeof(PANOSE));
  m.otmfsSelection = os2->fsSelection;
  m.otmfsType = os2->fsType;
  m.otmsCharSlopeRise = hhea->caret_Slope_Rise;
  m.otmsCharSlopeRun = hhea->caret_Slope_Run;
  // post's italic angle is 16.16 degrees; GDI gives tenths of a degree.
  m.otmItalicAngle = post ? static_cast<int>(post->italicAngle * 10 / 65536) : 0;
  m.otmEMSquare = face->units_per_EM;
  m.otmAscent = selected.Scale(os2->sTypoAscender);
  m.otmDescent = selected.Scale(os2->sTypoDescender);
  m.otmLineGap = static_cast<UINT>(selected.Scale(os2->sTypoLineGap));
  m.otmsCapEmHeight = os2->version >= 2 ? static_cast<UINT>(selected.Scale(os2->sCapHeight)) : 0;
  m.otmsXHeight = os2->version >= 2 ? static_cast<UINT>(selected.Scale(os2->sxHeight)) : 0;
  m.otmrcFontBox.left = selected.Scale(head->xMin);
  m.otmrcFontBox.top = selected.Scale(head->yMax);
  m.otmrcFontBox.right = selected.Scale(head->xMax);
  m.otmrcFontBox.bottom = selected.Scale(head->yMin);
  m.otmMacAscent = selected.Scale(hhea->Ascender);
  m.otmMacDescent = selected.Scale(hhea->Descender);
  m.otmMacLineGap = static_cast<UINT>(selected.Scale(hhea->Line_Gap));
  m.otmusMinimumPPEM = head->Lowest_Rec_PPEM;
  m.otmptSubscriptSize = {selected.Scale(os2->ySubscriptXSize), selected.Scale(os2->ySubscriptYSize)};
  m.otmptSubscriptOffset = {selected.Scale(os2->ySubscriptXOffset), selected.Scale(os2->ySubscriptYOffset)};
  m.otmptSuperscriptSize = {selected.Scale(os2->ySuperscriptXSize), selected.Scale(os2->ySuperscriptYSize)};
  m.otmptSuperscriptOffset = {selected.Scale(os2->ySuperscriptXOffset),
                              selected.Scale(os2->ySuperscriptYOffset)};
  m.otmsStrikeoutSize = static_cast<UINT>(selected.Scale(os2->yStrikeoutSize));
  m.otmsStrikeoutPosition = selected.Scale(os2->yStrikeoutPosition);
  m.otmsUnderscoreSize = post ? selected.Scale(post->underlineThickness) : 0;
  m.otmsUnderscorePosition = post ? selected.Scale(post->underlinePosition) : 0;

  char* base = reinterpret_cast<char*>(metrics);
  size_t at = sizeof(OUTLINETEXTMETRICA);
  LPSTR* slots[4] = {&m.otmpFamilyName, &m.otmpFaceName, &m.otmpStyleName, &m.otmpFullName};
  for (int i = 0; i < 4; ++i) {
    std::memcpy(base + at, names[i].c_str(), names[i].size() + 1);
    *slots[i] = reinterpret_cast<LPSTR>(at);
    at += names[i].size() + 1;
  }
  return static_cast<UINT>(needed);
}

BOOL GetCharWidthA(HDC dc, UINT first, UINT last, int* widths) {
  if (!widths || last < first) return FALSE;
  SelectedFace selected(dc);
  FT_Face face = selected.Face();
  if (!face) return FALSE;
  const BYTE charSet = selected.Chosen().charSet;
  const UINT codePage = CodePageOfCharSet(charSet);
  for (UINT code = first; code <= last; ++code) {
    FT_UInt glyph = 0;
    if (charSet == SYMBOL_CHARSET) {
      // Symbol fonts map their codes at U+F000 in the (3,0) table, or as they are.
      glyph = FT_Get_Char_Index(face, 0xF000 + code);
      if (!glyph) glyph = FT_Get_Char_Index(face, code);
    } else {
      char bytes[2];
      int count = 0;
      if (code > 0xFF) bytes[count++] = static_cast<char>(code >> 8);
      bytes[count++] = static_cast<char>(code & 0xFF);
      WCHAR units[2] = {};
      const int unitCount = code > 0xFFFF ? 0 : MultiByteToWideChar(codePage, 0, bytes, count, units, 2);
      if (unitCount == 1) glyph = FT_Get_Char_Index(face, units[0]);
    }
    widths[code - first] = selected.Advance(glyph);
  }
  return TRUE;
}
