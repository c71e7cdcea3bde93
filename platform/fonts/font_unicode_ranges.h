// The Unicode coverage of a face, as GDI's GetFontUnicodeRanges reports it for a font of that
// face, through the fonts fontconfig knows. Record layouts keep their Windows sizes.
#pragma once

#include "platform/win32/types.h"

struct WCRANGE {
  WCHAR wcLow;
  USHORT cGlyphs;
};

// Followed in memory by cRanges - 1 further ranges.
struct GLYPHSET {
  DWORD cbThis;
  DWORD flAccel;
  DWORD cGlyphsSupported;
  DWORD cRanges;
  WCRANGE ranges[1];
};
static_assert(sizeof(GLYPHSET) == 20, "GLYPHSET keeps its Windows size");

// The size of the glyph set of the face's style nearest the weight (400 normal, 700 bold) that
// is upright where the face has such a style, for the characters of the 16-bit range in
// ascending runs. With a glyph set of at least that size (its cbThis need not be set) the set is
// also written. 0 when no installed font has the face's name or it covers nothing; unlike GDI no
// other face stands in, so the answer speaks of the face asked for.
DWORD KtwGetFaceUnicodeRanges(LPCWSTR faceName, LONG weight, GLYPHSET* glyphSet, DWORD glyphSetSize);
