// The GDI font calls the engine's system font access makes, over fontconfig: narrow font
// creation, the face that "GDI" chose for a selected font, its character set and its file data.
//
// The chosen face is fontconfig's best match for the logical font (family, weight, slant, and a
// language for the character set), as `fc-match` gives it. When fontconfig reached that font
// through a metric-compatible alias of the face asked for (Arial -> Liberation Sans), the face is
// reported under the name asked for, as Windows reports a face listed under FontSubstitutes.
#pragma once

#include "platform/fonts/font_enumeration.h"
#include "platform/win32/gdi.h"
#include "platform/win32/types.h"
#include "platform/win32/window_types.h"

constexpr DWORD GDI_ERROR = 0xFFFFFFFF;
constexpr BYTE OUT_TT_ONLY_PRECIS = 7;

HFONT CreateFontIndirectA(const LOGFONTA* logFont);
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCSTR faceName);

// Copies the chosen face name (UTF-8 here, the stand-in's narrow text for names) of the font
// selected into dc; returns the bytes copied with the terminator, 0 when nothing is selected or
// no font matches.
int GetTextFaceA(HDC dc, int count, LPSTR faceName);

// tmCharSet is the character set asked for when the chosen font covers it, else the first the
// font covers in the order Windows lists them.
BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics);

// table 0: the font's bytes (in a collection, from its table directory to the end of the file);
// 'ttcf' (given in memory order, as GDI takes tags): the whole collection file, GDI_ERROR for a
// single font; any other tag: that table of the font. A null buffer or size 0 measures. Returns
// the bytes copied or GDI_ERROR.
DWORD GetFontData(HDC dc, DWORD table, DWORD offset, LPVOID buffer, DWORD size);

// Stand-in only: the file and face index fontconfig chose for the font selected into dc.
bool KtwGetSelectedFontFile(HDC dc, char* path, int pathSize, int* faceIndex);
