/*
 * Reports which 16-bit character codes a named face covers, as a GLYPHSET of contiguous ranges.
 * One call lists the family's styles, picks one, folds its character map into ranges and returns
 * the size needed. A caller can therefore measure with a null buffer and call again with one large
 * enough. Codes from 0x10000 up are left out.
 */
#include "platform/fonts/font_unicode_ranges.h"
#include "platform/fonts/fontconfig_exit.h"

#include <fontconfig/fontconfig.h>

#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32/utf16.h"

namespace {

bool StartFontConfig() {
  KtwFinishFontConfigAtExit();
  return FcInit() == FcTrue;
}

// The upright style of normal width nearest the weight (fontconfig's weight scale); a slanted
// style counts only when there is no upright one, a condensed or expanded one only when there is
// no upright one of normal width.
FcPattern* ChooseStyle(FcFontSet* fonts, int wantedWeight) {
  FcPattern* best = nullptr;
  long bestScore = 0;
  for (int i = 0; i < fonts->nfont; ++i) {
    FcPattern* font = fonts->fonts[i];
    int weight = FC_WEIGHT_REGULAR;
    FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
    int slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(font, FC_SLANT, 0, &slant);
    int width = FC_WIDTH_NORMAL;
    FcPatternGetInteger(font, FC_WIDTH, 0, &width);
    // The factors keep the criteria apart: weights differ by less than 1000 and widths by far less
    // than 1000 steps. For wanted weight 80, upright bold (200) scores 120, condensed regular
    // (width 75) 25000 and regular italic 1000000, so bold wins.
    const long score = std::labs(static_cast<long>(weight) - wantedWeight) +
                       std::labs(static_cast<long>(width) - FC_WIDTH_NORMAL) * 1000 +
                       (slant != FC_SLANT_ROMAN ? 1000000 : 0);
    // On a tie the style listed first stays.
    if (!best || score < bestScore) {
      best = font;
      bestScore = score;
    }
  }
  // Null for an empty set; otherwise the pattern still belongs to the set.
  return best;
}

std::vector<WCRANGE> RangesOf(const FcCharSet* charSet, DWORD& total) {
  std::vector<WCRANGE> ranges;
  total = 0;
  FcChar32 map[FC_CHARSET_MAP_SIZE];
  FcChar32 next = 0;
  // Each page is a bitmap of 256 codes, delivered in ascending order, so a run can continue from
  // one page into the next.
  for (FcChar32 base = FcCharSetFirstPage(charSet, map, &next); base != FC_CHARSET_DONE && base < 0x10000;
       base = FcCharSetNextPage(charSet, map, &next)) {
    for (int word = 0; word < FC_CHARSET_MAP_SIZE; ++word) {
      if (!map[word]) continue;
      for (int bit = 0; bit < 32; ++bit) {
        if (!(map[word] & (1u << bit))) continue;
        const FcChar32 code = base + static_cast<FcChar32>(word * 32 + bit);
        if (code >= 0x10000) break;
        ++total;
        // A run grows only when the code directly follows it: low 0x41 with 26 glyphs is extended
        // by 0x5B. The cap keeps the 16-bit count from wrapping.
        if (!ranges.empty() && ranges.back().cGlyphs < 0xFFFF &&
            static_cast<FcChar32>(ranges.back().wcLow) + ranges.back().cGlyphs == code) {
          ++ranges.back().cGlyphs;
        } else {
          ranges.push_back(WCRANGE{static_cast<WCHAR>(code), 1});
        }
      }
    }
  }
  return ranges;
}

}  // namespace

DWORD KtwGetFaceUnicodeRanges(LPCWSTR faceName, LONG weight, GLYPHSET* glyphSet, DWORD glyphSetSize) {
  if (!faceName || !*faceName || !StartFontConfig()) return 0;
  const std::string family = KtwUtf16ToUtf8(faceName);
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return 0;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcObjectSet* objects =
      FcObjectSetBuild(FC_FAMILY, FC_WEIGHT, FC_SLANT, FC_WIDTH, FC_CHARSET, static_cast<char*>(nullptr));
  FcFontSet* fonts = objects ? FcFontList(nullptr, pattern, objects) : nullptr;
  FcPatternDestroy(pattern);
  if (objects) FcObjectSetDestroy(objects);
  if (!fonts) return 0;

  DWORD size = 0;
  FcPattern* font =
      fonts->nfont > 0 ? ChooseStyle(fonts, FcWeightFromOpenType(weight > 0 ? weight : 400)) : nullptr;
  FcCharSet* charSet = nullptr;
  // The character set belongs to the pattern, so the font set is destroyed only after the ranges
  // are built.
  if (font && FcPatternGetCharSet(font, FC_CHARSET, 0, &charSet) == FcResultMatch && charSet) {
    DWORD total = 0;
    const std::vector<WCRANGE> ranges = RangesOf(charSet, total);
    if (!ranges.empty()) {
      // A 16-byte header plus 4 bytes per range: three ranges need 28.
      size = static_cast<DWORD>(offsetof(GLYPHSET, ranges) + ranges.size() * sizeof(WCRANGE));
      // A buffer that is too small is left untouched, and the needed size is still returned.
      if (glyphSet && glyphSetSize >= size) {
        glyphSet->cbThis = size;
        glyphSet->flAccel = 0;
        glyphSet->cGlyphsSupported = total;
        glyphSet->cRanges = static_cast<DWORD>(ranges.size());
        WCRANGE* out = glyphSet->ranges;  // the ranges run on past the declared one
        for (size_t i = 0; i < ranges.size(); ++i) out[i] = ranges[i];
      }
    }
  }
  FcFontSetDestroy(fonts);
  return size;
}
