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

struct PANOSE {
  BYTE bFamilyType;
  BYTE bSerifStyle;
  BYTE bWeight;
  BYTE bProportion;
  BYTE bContrast;
  BYTE bStrokeVariation;
  BYTE bArmStyle;
  BYTE bLetterform;
  BYTE bMidline;
  BYTE bXHeight;
};

// The name pointers hold byte offsets from the start of the record to the names, which follow
// the record in the same buffer (as GDI gives them).
struct OUTLINETEXTMETRICA {
  UINT otmSize;
  TEXTMETRICA otmTextMetrics;
  BYTE otmFiller;
  PANOSE otmPanoseNumber;
  UINT otmfsSelection;
  UINT otmfsType;
  int otmsCharSlopeRise;
  int otmsCharSlopeRun;
  int otmItalicAngle;
  UINT otmEMSquare;
  int otmAscent;
  int otmDescent;
  UINT otmLineGap;
  UINT otmsCapEmHeight;
  UINT otmsXHeight;
  RECT otmrcFontBox;
  int otmMacAscent;
  int otmMacDescent;
  UINT otmMacLineGap;
  UINT otmusMinimumPPEM;
  POINT otmptSubscriptSize;
  POINT otmptSubscriptOffset;
  POINT otmptSuperscriptSize;
  POINT otmptSuperscriptOffset;
  UINT otmsStrikeoutSize;
  int otmsStrikeoutPosition;
  int otmsUnderscoreSize;
  int otmsUnderscorePosition;
  LPSTR otmpFamilyName;
  LPSTR otmpFaceName;
  LPSTR otmpStyleName;
  LPSTR otmpFullName;
};
static_assert(sizeof(void*) != 8 || sizeof(OUTLINETEXTMETRICA) == 232,
              "OUTLINETEXTMETRICA keeps its Windows size");

// The outline metrics of the font selected into dc, in the font's pixel size (a height of -1000
// gives thousandths of the em), read from the font program fontconfig chose. With a null buffer
// (or a size below what is needed) the size needed; else the bytes written. 0 when nothing is
// selected, no font matches or the font is not an outline (sfnt) font.
UINT GetOutlineTextMetricsA(HDC dc, UINT size, OUTLINETEXTMETRICA* metrics);

// Advance widths of codes first..last of the font selected into dc, in its pixel size. Codes
// are in the code page of the font's character set (double-byte codes, lead byte high, for the
// East-Asian sets; symbol fonts take the code itself); a code the font has no glyph for gets the
// width of glyph 0.
BOOL GetCharWidthA(HDC dc, UINT first, UINT last, int* widths);

// Stand-in only: the file and face index fontconfig chose for the font selected into dc.
bool KtwGetSelectedFontFile(HDC dc, char* path, int pathSize, int* faceIndex);
