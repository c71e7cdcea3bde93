// PostScript glyph names to Unicode and back, by the Adobe Glyph List and its uniXXXX / uXXXX
// naming conventions. Used by the PDF fonts to read and write simple-font encodings.
#pragma once

#include <cstdint>

// Set on a value whose name had a suffix after a dot (a small-cap or swash variant and the
// like); callers mask it off to get the code point.
constexpr uint32_t kGlyphNameVariantBit = 0x80000000u;

// Room for the longest name of the glyph list and its terminator.
constexpr int kGlyphNameBufferSize = 48;

// The code point of a glyph name, with kGlyphNameVariantBit for a suffixed name; 0 (or the bit
// alone for a suffixed name) when the name is neither a uni/u name nor in the glyph list.
uint32_t UnicodeFromGlyphName(const char* name);

// The glyph-list value of exactly the characters [start, end), or 0.
uint32_t AglLookup(const char* start, const char* end);

// Writes into buffer (kGlyphNameBufferSize bytes) the first glyph-list name, in alphabetical
// order, whose value is codePoint; an empty string when there is none (no uni name is made).
void GlyphNameFromUnicode(char* buffer, uint32_t codePoint);
