// GDI's Unicode coverage of a face, in the manner of platform/win32/windows/sdk.h: only
// sdk_font_ranges.cpp includes the SDK's headers and everything crosses as plain C++ types.
#pragma once

#include <cstddef>
#include <cstdint>

namespace KtwSdk {

constexpr std::size_t kGlyphSetSize = 20;

// GetFontUnicodeRanges of a font of the face at the weight: the size of its glyph set, written
// into glyphSet (the SDK's GLYPHSET) when glyphSetSize holds it. 0 when GDI would select another
// face for the name, or the font covers nothing.
uint32_t GetFaceUnicodeRanges(const wchar_t* faceName, int32_t weight, void* glyphSet, uint32_t glyphSetSize);

}  // namespace KtwSdk
