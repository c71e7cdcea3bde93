#include "platform/fonts/font_data.h"

#include <fontconfig/fontconfig.h>
#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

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

bool Choose(const LOGFONTW& logFont, ChosenFont* chosen) {
  if (FcInit() != FcTrue) return false;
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

// The last file read, kept because the engine asks for one font's tables one after another.
std::mutex g_CacheLock;
std::string g_CachedPath;
std::vector<uint8_t> g_CachedBytes;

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
  LOGFONTA lf = {};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = static_cast<BYTE>(italic);
  lf.lfUnderline = static_cast<BYTE>(underline);
  lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
  lf.lfCharSet = static_cast<BYTE>(charSet);
  lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  if (faceName) std::strncpy(lf.lfFaceName, faceName, LF_FACESIZE - 1);
  return CreateFontIndirectA(&lf);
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
  if (g_CachedPath != chosen.file) {
    g_CachedPath.clear();
    if (!ReadFile(chosen.file, &g_CachedBytes)) return GDI_ERROR;
    g_CachedPath = chosen.file;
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
