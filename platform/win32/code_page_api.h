// Code-page conversions of the Windows stand-in: MultiByteToWideChar, WideCharToMultiByte and
// GetACP for the ANSI code pages the engine meets (874, 932, 936, 949, 950, 1250-1258) and UTF-8.
//
// The system ANSI code page is 1252 unless the environment variable KTW_ACP names another of
// the pages above. Conversions follow the Windows rules for flags 0 with Windows's own tables
// (code_page_tables.h): units take the best-fit replacement when the page has one (U+0100 -> 'A'
// on 1252) and the default character ('?' or the caller's) otherwise; a byte the page leaves
// undefined maps to the C1 control of its value (1252: 0x81 -> U+0081). After a lead byte any
// byte but zero is its trail: an undefined pair is one default unit (U+30FB on 932, U+003F
// elsewhere), as is a lead byte at the end or before a zero. UTF-8 that is not well formed gives
// U+FFFD, one per maximal ill-formed subpart. Flags are ignored.
#pragma once

#include "platform/win32/handle.h"
#include "platform/win32/types.h"

constexpr UINT CP_ACP = 0;
constexpr UINT CP_UTF8 = 65001;

constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;

// The code page CP_ACP stands for.
UINT GetACP();

// Bytes to UTF-16 units. cbMultiByte -1 converts up to and including the terminating zero.
// cchWideChar 0 measures. Returns the units written (or needed), 0 on failure with the last
// error ERROR_INVALID_PARAMETER (bad arguments, unknown code page) or ERROR_INSUFFICIENT_BUFFER.
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar);

// UTF-16 units to bytes, with the same conventions. lpDefaultChar (null: the page's '?') replaces
// units the page cannot hold, best-fit replacements aside, and *lpUsedDefaultChar tells whether
// that happened; both must be null for CP_UTF8.
int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar, BOOL* lpUsedDefaultChar);
