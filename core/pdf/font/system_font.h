// Fonts described from an installed system font: metrics, widths and names through the
// platform's GDI calls, written as a simple TrueType font or, for the four East-Asian character
// sets, a Type0 font over a CIDFontType2 descendant. No font program is embedded.
#pragma once

#include <cstdint>

#include "core/runtime/byte_string.h"
#include "platform/fonts/font_data.h"

class RIRE_Array;
class RIRE_Document;
class RIRE_Font;

// The record's height and width are overwritten (-1000 and 0) so that metrics come in
// thousandths of the em. Null for a font without outline metrics, leaving nothing in the
// document. The document's page caches keep the font.
RIRE_Font* AddSystemFont(RIRE_Document* document, LOGFONTA* logFont, int32_t vertical,
                         int32_t postScriptName);

// Appends the widths of codes first..last of the font selected into dc to a W array whose last
// element is the run's starting CID: "last-CID width" when all are equal, else "[widths]".
void AppendWidthRun(HDC dc, uint32_t first, uint32_t last, RIRE_Array* widths);

// Name 6 of the selected font's name table; empty when it has none.
CQV_ByteString GetPostScriptNameFromFont(HDC dc);
