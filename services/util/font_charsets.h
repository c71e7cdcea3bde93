// Questions about fonts and character sets that the dialogs and the PDF settings ask: which GDI
// character set suits a character, which face serves a character set, and whether a face covers
// a character. Faces come from the fonts the system has (platform/fonts).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/fonts/font_enumeration.h"
#include "platform/fonts/font_unicode_ranges.h"
#include "platform/win32/types.h"

// The character set of the last font the screen's enumeration reports for the face; -1 when the
// face has no font or there is no screen device context.
int32_t GetFontCharset(const WCHAR* faceName);

// 0 "Helvetica", 128 "MS Gothic", 129 "Batang", 134 "SimSun", 136 "MingLiU", 178 and 204 "Arial",
// 238 "Tahoma"; an empty text for any other set.
const WCHAR* GetDefaultFontForCharset(int32_t charset);

// ASCII is 0; a CJK character follows the ANSI code page when that is a CJK one (932, 936, 949,
// 950); everything else goes by the first Unicode block that names a set, else 0.
int32_t GuessCharsetForChar(WCHAR character);

// One of the fourteen standard PDF fonts' five base names (case-sensitive).
bool IsBaseFontName(const WCHAR* name);

struct GlyphSetDeleter {
  void operator()(GLYPHSET* glyphSet) const;
};
using GlyphSetBlock = std::unique_ptr<GLYPHSET, GlyphSetDeleter>;

// The glyph set of the face's normal-weight font, in a block the caller owns whose first field
// holds its size. False (block emptied) when the face has no font or covers nothing.
bool GetFontUnicodeRangesOf(std::u16string faceName, GlyphSetBlock& glyphSet);
// Some range has first <= character < first + count.
bool IsCharInGlyphSet(const GLYPHSET* glyphSet, WCHAR character);
bool IsCharInFont(std::u16string faceName, WCHAR character);
