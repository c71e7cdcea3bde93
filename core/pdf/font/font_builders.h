// Connects the PDF fonts to the layers below that cannot name them: the page caches build and
// destroy fonts through them, the page module's font registry drops standard fonts and reloads
// CMaps through them, and the default form fonts add fonts through them.
#pragma once

#include <cstdint>

#include "core/runtime/byte_string.h"

class RIRE_Document;
class RIRE_Font;

// At start-up, before the page module is installed, on the start-up thread.
void RegisterFontBuilders();
// The graphics engine's font manager and system fonts, made when the engine start-up has not
// made them (the font manager belongs to the graphics root; this gives it one). Paired calls.
bool StartFontServices();
void StopFontServices();

// A standard 14 font (or alias) through the document's page caches: the cached plain font of
// that name and encoding (codes: 256 code points, null for the font's own), or a new Type1
// dictionary added to the document and loaded. Null for other names. The cache keeps the font.
RIRE_Font* AddStandard14Font(RIRE_Document* document, const CQV_ByteStringView& name, const uint16_t* codes);
