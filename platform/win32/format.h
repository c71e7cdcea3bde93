// The one printf-style formatter of the system, with the rules of the Windows runtime library,
// so texts written for Windows format the same here. Never hand such a format to glibc.
//
// Rules that differ from C99/glibc:
//  - Narrow format (char): %s, %hs, %hS take a narrow string; %S, %ls, %lS, %ws a wide one
//    (const WCHAR*). %c, %hc, %hC take a narrow character; %C, %lc, %lC, %wc a wide one.
//  - Wide format (WCHAR): the plain forms swap: %s is wide, %S narrow (%c / %C likewise).
//  - Sizes: l is 32 bits (long on Windows); ll, I64, j, z, t and I are 64 bits; I32 is 32 bits;
//    h is short, hh is char; L (long double) still takes a double. F and N before an integer,
//    character or string conversion are ignored; %F alone is %f in upper case ("INF").
//  - %p prints the pointer as 16 upper-case hexadecimal digits, without prefix.
//  - A null string argument prints "(null)", cut by the precision like any other string.
//  - %n consumes its argument and writes nothing through it.
//  - An unknown conversion character is printed as itself and takes no argument (so "%%" is "%").
//  - Wide text given to a narrow conversion keeps units up to U+00FF as bytes; a unit above
//    fails the whole call (-1) and a wide character above writes nothing. Narrow text given to a
//    wide conversion maps every byte to the unit of the same value (the "C" locale of the
//    Windows runtime library).
//  - The 0 flag pads strings and characters with zeros too ("%03c"); with a precision it is
//    ignored for integers.
//  - Floating conversions (e, E, f, F, g, G, a, A) are printed in the "C" numeric locale of the
//    calling thread only: the decimal point is always '.', whatever the process locale is.
//    Halves round to even (2.5 with "%.0f" is "2"). %a writes all thirteen fraction digits
//    unless a precision is given ("0x1.0000000000000p+0"), with a 0 lead digit and exponent
//    -1022 for subnormal values. NaN is "nan", "-nan(ind)" for the indeterminate value (sign
//    set, no payload) and "nan(snan)" for a signaling one, upper case for F, E, G and A.
//  - Positional arguments (%n$) are not supported.
//
// Truncation contract: the result is the length of the complete formatted text in units, not
// counting the terminator, whether or not it fitted (so result >= count means it was cut).
// When count is above 0, the first min(result, count - 1) units are written followed by a zero
// unit; when count is 0 nothing is written and buffer may be null (a measuring call). The result
// is -1, with an empty text written when count > 0, when the text would be longer than INT32_MAX
// units or memory for the digits of a floating conversion could not be had.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "platform/win32/types.h"

int FormatCountedV(char* buffer, size_t count, const char* format, va_list args);
int FormatCounted(char* buffer, size_t count, const char* format, ...);

int FormatCountedV(WCHAR* buffer, size_t count, const WCHAR* format, va_list args);
int FormatCounted(WCHAR* buffer, size_t count, const WCHAR* format, ...);

// The rules of user32's wsprintf family (wvsprintfW), for texts written for it:
//  - %[-][#][0][width][.precision][size]type, the flags in that order; no '+' or ' ' flag, no
//    '*' width, no positional arguments. A precision of 0 counts as none.
//  - Types c, C, s, S (wide and narrow as in the wide CRT rules above; narrow text and characters
//    come through the ANSI code page), d, i, u, x, X, and p (16 upper-case hexadecimal digits).
//    There is no o, n and no floating type.
//  - Sizes: h (16 bits for integers, narrow for texts), l (32 bits, wide for texts), w (wide),
//    I64 and I (64 bits), I32 (32 bits). There is no hh, ll, j, z, t or L.
//  - A character after the '%' and its size that is no type ('+', ' ', '*', 'f', a second 'h' or
//    'l', ...) ends the conversion without taking an argument: the spaces that right-align a
//    width are written (width minus precision of them) and the character is formatted again as
//    text. "%%" writes '%'.
//  - The precision of an integer counts its sign ("%.3d" of -1 is "-01"); the 0 flag pads to
//    the width even with a precision; '#' puts 0x/0X before hexadecimal digits, zero included,
//    outside the width.
// At most count - 1 units are written, then a zero unit; the result is the number of units
// written without the terminator (a cut text counts what was kept), or -1 when count is 0.
int FormatWindowsTextV(WCHAR* buffer, size_t count, const WCHAR* format, va_list args);
int FormatWindowsText(WCHAR* buffer, size_t count, const WCHAR* format, ...);
