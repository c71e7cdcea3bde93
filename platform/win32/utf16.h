// UTF-16 helpers for the Windows stand-in: conversions at the boundary to Linux calls, which
// take UTF-8, and the case-insensitive comparison Windows uses for registry and module names.
#pragma once

#include <string>
#include <string_view>

#include "platform/win32/types.h"

// Lone surrogates become their own three-byte sequence, so distinct wide names stay distinct
// and KtwUtf8ToUtf16 gives them back unchanged.
std::string KtwUtf16ToUtf8(std::u16string_view text);
std::string KtwUtf16ToUtf8(LPCWSTR text);  // null gives an empty text
// Ill-formed bytes become U+FFFD, one per byte.
std::u16string KtwUtf8ToUtf16(std::string_view text);

// A wide path for a Linux call: UTF-8 with '\' turned into '/'.
std::string KtwNativePath(std::u16string_view path);
std::string KtwNativePath(LPCWSTR path);

size_t KtwWideLength(LPCWSTR text);  // 0 for null

// Copies text into buffer of capacity units (terminator included), cutting it when it does not
// fit. Returns the units written without the terminator. Nothing is written when capacity is 0.
size_t KtwCopyWide(LPWSTR buffer, size_t capacity, std::u16string_view text);

// Upper-case mapping of the letters Windows folds in object names (ASCII, Latin-1, Latin
// Extended-A, Greek and Cyrillic); other units map to themselves.
char16_t KtwUpperCase(char16_t unit);
// <0, 0, >0 comparing the upper-cased units.
int KtwCompareNoCase(std::u16string_view a, std::u16string_view b);
bool KtwEqualNoCase(std::u16string_view a, std::u16string_view b);
