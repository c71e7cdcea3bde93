// The one printf-style formatter of the system, with the rules of the Windows runtime library,
// so texts written for Windows format the same here. Never hand such a format to glibc.
//
// Rules that differ from C99/glibc:
//  - Narrow format (char): %s, %hs, %hS take a narrow string; %S, %ls, %lS, %ws a wide one
//    (const WCHAR*). %c, %hc, %hC take a narrow character; %C, %lc, %lC, %wc a wide one.
//  - Wide format (WCHAR): the plain forms swap: %s is wide, %S narrow (%c / %C likewise).
//  - Sizes: l is 32 bits (long on Windows); ll, I64, j, z, t and I are 64 bits; I32 is 32 bits;
//    h is short, hh is char; L (long double) still takes a double. F and N are ignored.
//  - %p prints the pointer as 16 upper-case hexadecimal digits, without prefix.
//  - A null string argument prints "(null)", cut by the precision like any other string.
//  - %n consumes its argument and writes nothing through it.
//  - An unknown conversion character is printed as itself and takes no argument (so "%%" is "%").
//  - Wide text given to a narrow conversion keeps units up to U+00FF as bytes and writes '?' for
//    the others; narrow text given to a wide conversion maps every byte to the unit of the same
//    value (the "C" locale of the Windows runtime library).
//  - Floating conversions (e, E, f, F, g, G, a, A) are printed in the "C" numeric locale of the
//    calling thread only: the decimal point is always '.', whatever the process locale is.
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
