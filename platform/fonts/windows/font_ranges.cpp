// A face's Unicode coverage from GDI (sdk_font_ranges.h), in place of the stand-in's fontconfig.
#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/fonts/font_unicode_ranges.h"
#include "platform/fonts/windows/sdk_font_ranges.h"

static_assert(sizeof(GLYPHSET) == KtwSdk::kGlyphSetSize);

DWORD KtwGetFaceUnicodeRanges(LPCWSTR faceName, LONG weight, GLYPHSET* glyphSet, DWORD glyphSetSize) {
  if (!faceName || !*faceName) return 0;
  const wchar_t* face = reinterpret_cast<const wchar_t*>(faceName);
  const DWORD full = KtwSdk::GetFaceUnicodeRanges(face, weight, nullptr, 0);
  if (full < sizeof(GLYPHSET)) return 0;
  std::vector<DWORD> words((full + sizeof(DWORD) - 1) / sizeof(DWORD));
  GLYPHSET* set = reinterpret_cast<GLYPHSET*>(words.data());
  if (KtwSdk::GetFaceUnicodeRanges(face, weight, set, full) != full) return 0;
  // Wine goes on past U+FFFF with the characters' low 16 bits, so that its last runs start over
  // below the others and name characters the face lacks: the set ends where its runs stop
  // ascending, and its size is that of what is kept, whether it is asked for or written.
  const WCRANGE* ranges = set->ranges;  // the ranges run on past the declared one
  DWORD kept = 0, glyphs = 0, next = 0;
  for (; kept < set->cRanges && ranges[kept].wcLow >= next; ++kept) {
    next = static_cast<DWORD>(ranges[kept].wcLow) + ranges[kept].cGlyphs;
    glyphs += ranges[kept].cGlyphs;
  }
  if (kept == 0) return 0;
  set->cRanges = kept;
  set->cGlyphsSupported = glyphs;
  set->cbThis = static_cast<DWORD>(offsetof(GLYPHSET, ranges) + kept * sizeof(WCRANGE));
  if (glyphSet && glyphSetSize >= set->cbThis) std::memcpy(glyphSet, set, set->cbThis);
  return set->cbThis;
}
