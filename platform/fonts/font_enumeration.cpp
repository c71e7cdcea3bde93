/*
 * Turns fontconfig's font list into GDI-style enumeration callbacks. The narrow function does the
 * work: it lists the matching patterns, expands each into entries by character set and by vertical
 * or horizontal name, drops duplicates, sorts, and only then calls back. The wide function
 * converts its request to narrow, runs the same path with a thunk as callback, and has each result
 * converted back. Heights and character limits are fixed nominal values; weight, slant, pitch and
 * type come from the font.
 */
#include "platform/fonts/font_enumeration.h"
#include "platform/fonts/fontconfig_exit.h"

#include <fontconfig/fontconfig.h>
#include <strings.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/win32/utf16.h"

namespace {

// fontconfig keeps its configuration until FcFini; freeing it at exit keeps leak checkers quiet.
bool StartFontConfig() {
  KtwFinishFontConfigAtExit();
  // FcInit returns true without reloading when a configuration is already loaded, so calling this
  // on every enumeration is cheap.
  return FcInit() == FcTrue;
}

// What Windows reads from a font's code-page bits, approximated through the languages that
// fontconfig finds the font's character map covers. In the order Windows lists character sets.
struct CharSetLanguage {
  BYTE charSet;
  const char* language;
};
// Row order is the order in which a face's character sets reach the callback. Korean has two rows,
// so a font covering "ko" is reported under both. A requested set with no row, such as
// SYMBOL_CHARSET, yields no entries.
constexpr CharSetLanguage kCharSetLanguages[] = {
    {ANSI_CHARSET, "en"},   {EASTEUROPE_CHARSET, "pl"},     {RUSSIAN_CHARSET, "ru"},
    {GREEK_CHARSET, "el"},  {TURKISH_CHARSET, "tr"},        {HEBREW_CHARSET, "he"},
    {ARABIC_CHARSET, "ar"}, {BALTIC_CHARSET, "lt"},         {VIETNAMESE_CHARSET, "vi"},
    {THAI_CHARSET, "th"},   {SHIFTJIS_CHARSET, "ja"},       {GB2312_CHARSET, "zh-cn"},
    {HANGUL_CHARSET, "ko"}, {CHINESEBIG5_CHARSET, "zh-tw"}, {JOHAB_CHARSET, "ko"},
};

bool IsVerticalCapable(BYTE charSet) {
  return charSet == SHIFTJIS_CHARSET || charSet == GB2312_CHARSET || charSet == HANGUL_CHARSET ||
         charSet == CHINESEBIG5_CHARSET || charSet == JOHAB_CHARSET;
}

// Only FcLangEqual counts: a font that covers zh-cn alone compares to zh-tw as a different
// territory and is not taken for Big5. The language set belongs to the pattern and is not freed
// here.
bool Covers(FcPattern* font, BYTE charSet) {
  FcLangSet* languages = nullptr;
  if (FcPatternGetLangSet(font, FC_LANG, 0, &languages) != FcResultMatch || !languages) return false;
  for (const CharSetLanguage& entry : kCharSetLanguages) {
    if (entry.charSet == charSet &&
        FcLangSetHasLang(languages, reinterpret_cast<const FcChar8*>(entry.language)) == FcLangEqual)
      return true;
  }
  return false;
}

bool IsAscii(const char* text) {
  for (; *text; ++text)
    if (static_cast<unsigned char>(*text) >= 0x80) return false;
  return true;
}

// The family name to report: the one asked for, else the first plain-ASCII (English) name.
std::string FamilyName(FcPattern* font, const char* wanted) {
  // A match on the wanted name returns the font's own spelling, so a request for "arial" reports
  // "Arial". With no match and no ASCII name the result is empty, and the caller skips the font.
  std::string fallback;
  FcChar8* name = nullptr;
  for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
    const char* text = reinterpret_cast<const char*>(name);
    if (wanted && *wanted && strcasecmp(text, wanted) == 0) return text;
    if (fallback.empty() && IsAscii(text)) fallback = text;
  }
  return fallback;
}

// The format decides first, then the outline flag. 0 is left for outline fonts of other formats
// and for fonts that carry no outline property.
DWORD FontType(FcPattern* font) {
  FcChar8* format = nullptr;
  if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) == FcResultMatch) {
    const char* text = reinterpret_cast<const char*>(format);
    // OpenType fonts with either outline kind are listed as TrueType fonts.
    if (std::strcmp(text, "TrueType") == 0 || std::strcmp(text, "CFF") == 0) return TRUETYPE_FONTTYPE;
  }
  FcBool outline = FcFalse;
  if (FcPatternGetBool(font, FC_OUTLINE, 0, &outline) == FcResultMatch && !outline) return RASTER_FONTTYPE;
  return 0;
}

// Everything one callback needs, held by value so that it outlives the fontconfig set it was read
// from.
struct Entry {
  std::string face;
  std::string style;
  BYTE charSet;
  LOGFONTA logFont;
  TEXTMETRICA metrics;
  DWORD type;
};

// Reads face, charSet and type from the entry, so these must be set before the call.
void Describe(FcPattern* font, Entry& entry) {
  std::memset(&entry.logFont, 0, sizeof(entry.logFont));
  std::memset(&entry.metrics, 0, sizeof(entry.metrics));
  // The FcPatternGet calls write only on a match, so each initial value stands in for a property
  // the font lacks.
  int weight = FC_WEIGHT_REGULAR;
  FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
  int slant = FC_SLANT_ROMAN;
  FcPatternGetInteger(font, FC_SLANT, 0, &slant);
  int spacing = FC_PROPORTIONAL;
  FcPatternGetInteger(font, FC_SPACING, 0, &spacing);
  // Maps fontconfig's weight scale to the Windows one: 80 (regular) becomes 400, 200 (bold)
  // becomes 700.
  const LONG windowsWeight = static_cast<LONG>(FcWeightToOpenType(weight));
  // Dual-width spacing counts as variable. The text metrics below turn this value round: variable
  // 2 sets their low bit, fixed 1 clears it.
  const BYTE pitch = spacing == FC_MONO || spacing == FC_CHARCELL ? 1 : 2;  // fixed : variable

  LOGFONTA& lf = entry.logFont;
  lf.lfHeight = 16;
  lf.lfWeight = windowsWeight;
  lf.lfItalic = slant != FC_SLANT_ROMAN ? 1 : 0;
  lf.lfCharSet = entry.charSet;
  lf.lfOutPrecision = entry.type == TRUETYPE_FONTTYPE ? 3 : 1;  // stroke : string precision
  lf.lfClipPrecision = 2;
  lf.lfQuality = 1;
  lf.lfPitchAndFamily = pitch;
  // Copies at most 31 bytes; the terminator of a longer name comes from the memset above.
  std::strncpy(lf.lfFaceName, entry.face.c_str(), LF_FACESIZE - 1);

  TEXTMETRICA& tm = entry.metrics;
  tm.tmHeight = 16;
  tm.tmAscent = 13;
  tm.tmDescent = 3;
  tm.tmWeight = windowsWeight;
  tm.tmItalic = lf.lfItalic;
  tm.tmCharSet = entry.charSet;
  tm.tmFirstChar = 0x20;
  tm.tmLastChar = 0xFF;
  tm.tmDefaultChar = 0x1F;
  tm.tmBreakChar = 0x20;
  // Windows sets the low bit for variable pitch in TEXTMETRIC (the reverse of LOGFONT).
  tm.tmPitchAndFamily = static_cast<BYTE>((pitch == 2 ? 1 : 0) | (entry.type == TRUETYPE_FONTTYPE ? 4 : 0));
}

}  // namespace

// Initialises first, so this also works before any enumeration has run.
bool KtwReloadFontConfiguration() {
  return StartFontConfig() && FcInitReinitialize() == FcTrue;
}

int EnumFontFamiliesExA(HDC dc, LOGFONTA* logFont, FONTENUMPROCA callback, LPARAM data, DWORD flags) {
  (void)flags;
  if (!KtwIsDeviceContext(dc) || !logFont || !callback) return 0;
  if (!StartFontConfig()) return 1;

  // One byte longer than the field, so a name that fills all 32 bytes is still terminated.
  char wanted[LF_FACESIZE + 1] = {};
  std::memcpy(wanted, logFont->lfFaceName, LF_FACESIZE);
  bool verticalOnly = false;
  const char* family = wanted;
  // Fontconfig knows only the plain name, so the "@" is taken off for the query and remembered. A
  // lone "@" leaves the family empty and lists the vertical names of all families.
  if (family[0] == '@') {
    verticalOnly = true;
    ++family;
  }

  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return 1;
  if (*family) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  // Listed patterns carry only the properties named here; a helper that reads another one needs it
  // added to this list.
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FONTFORMAT, FC_OUTLINE, FC_LANG, FC_WEIGHT,
                                          FC_SLANT, FC_SPACING, static_cast<char*>(nullptr));
  FcFontSet* fonts = objects ? FcFontList(nullptr, pattern, objects) : nullptr;
  FcPatternDestroy(pattern);
  if (objects) FcObjectSetDestroy(objects);
  if (!fonts) return 1;

  std::vector<Entry> entries;
  // With no family asked for, style stays empty, so all styles of a family share one key per
  // character set and the first font listed supplies the weight and slant.
  std::set<std::tuple<std::string, std::string, BYTE>> seen;
  for (int i = 0; i < fonts->nfont; ++i) {
    FcPattern* font = fonts->fonts[i];
    const std::string face = FamilyName(font, family);
    if (face.empty()) continue;
    FcChar8* styleName = nullptr;
    std::string style;
    if (*family && FcPatternGetString(font, FC_STYLE, 0, &styleName) == FcResultMatch)
      style = reinterpret_cast<const char*>(styleName);
    for (const CharSetLanguage& candidate : kCharSetLanguages) {
      const BYTE charSet = candidate.charSet;
      if (logFont->lfCharSet != DEFAULT_CHARSET && logFont->lfCharSet != charSet) continue;
      if (!Covers(font, charSet)) continue;
      // Vertical comes first, so "@Face" precedes "Face" within a character set.
      for (int vertical = 1; vertical >= 0; --vertical) {
        if (vertical && !IsVerticalCapable(charSet)) continue;
        if (verticalOnly && !vertical) continue;
        Entry entry;
        entry.face = (vertical ? "@" : "") + face;
        entry.style = style;
        entry.charSet = charSet;
        entry.type = FontType(font);
        if (!seen.insert({entry.face, entry.style, charSet}).second) continue;
        Describe(font, entry);
        entries.push_back(entry);
      }
    }
  }
  // The entries hold copies, so the set can go before the callbacks run.
  FcFontSetDestroy(fonts);

  // A stable order: by face name as listed, then character set order, then style.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    // Without the "@", both names of a face compare equal and the stable sort keeps them in the
    // order they were built. The conditional yields a temporary string, kept alive by the const
    // reference.
    const std::string& left = a.face[0] == '@' ? a.face.substr(1) : a.face;
    const std::string& right = b.face[0] == '@' ? b.face.substr(1) : b.face;
    return left < right;
  });
  // Stays 1 when there are no entries; a callback returning 0 ends the loop and becomes the
  // result.
  int result = 1;
  for (const Entry& entry : entries) {
    result = callback(&entry.logFont, &entry.metrics, entry.type, data);
    if (result == 0) break;
  }
  return result;
}

namespace {

// Carries the caller's callback and data through the narrow enumeration's single LPARAM. It lives
// on the wide function's stack, which suffices because all callbacks finish before that function
// returns.
struct WideEnumeration {
  FONTENUMPROCW callback;
  LPARAM data;
};

int WideThunk(const LOGFONTA* narrow, const TEXTMETRICA* metrics, DWORD fontType, LPARAM data) {
  const auto* enumeration = reinterpret_cast<const WideEnumeration*>(data);
  LOGFONTW wide = {};
  // Copies the 28 bytes before the face name, which relies on both records having the same layout
  // up to there.
  std::memcpy(&wide, narrow, offsetof(LOGFONTA, lfFaceName));
  KtwCopyWide(wide.lfFaceName, LF_FACESIZE, KtwUtf8ToUtf16(narrow->lfFaceName));
  // Copied by name because the wide record's character fields are wider, which shifts the later
  // offsets. Fields not copied stay zero, as Describe leaves them.
  TEXTMETRICW wideMetrics = {};
  wideMetrics.tmHeight = metrics->tmHeight;
  wideMetrics.tmAscent = metrics->tmAscent;
  wideMetrics.tmDescent = metrics->tmDescent;
  wideMetrics.tmInternalLeading = metrics->tmInternalLeading;
  wideMetrics.tmExternalLeading = metrics->tmExternalLeading;
  wideMetrics.tmAveCharWidth = metrics->tmAveCharWidth;
  wideMetrics.tmMaxCharWidth = metrics->tmMaxCharWidth;
  wideMetrics.tmWeight = metrics->tmWeight;
  wideMetrics.tmFirstChar = metrics->tmFirstChar;
  wideMetrics.tmLastChar = metrics->tmLastChar;
  wideMetrics.tmDefaultChar = metrics->tmDefaultChar;
  wideMetrics.tmBreakChar = metrics->tmBreakChar;
  wideMetrics.tmItalic = metrics->tmItalic;
  wideMetrics.tmPitchAndFamily = metrics->tmPitchAndFamily;
  wideMetrics.tmCharSet = metrics->tmCharSet;
  return enumeration->callback(&wide, &wideMetrics, fontType, enumeration->data);
}

}  // namespace

int EnumFontFamiliesExW(HDC dc, LOGFONTW* logFont, FONTENUMPROCW callback, LPARAM data, DWORD flags) {
  if (!logFont || !callback) return 0;
  LOGFONTA narrow = {};
  std::memcpy(&narrow, logFont, offsetof(LOGFONTA, lfFaceName));
  // Stops at 31 units, so an unterminated name is not read past its field.
  size_t length = 0;
  while (length < LF_FACESIZE - 1 && logFont->lfFaceName[length]) ++length;
  const std::u16string face(logFont->lfFaceName, length);
  const std::string utf8 = KtwUtf16ToUtf8(face);
  // The limit is in UTF-8 bytes: ten characters of three bytes each fit.
  std::strncpy(narrow.lfFaceName, utf8.c_str(), LF_FACESIZE - 1);
  WideEnumeration enumeration{callback, data};
  return EnumFontFamiliesExA(dc, &narrow, &WideThunk, reinterpret_cast<LPARAM>(&enumeration), flags);
}
