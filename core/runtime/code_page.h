// Conversion between byte text in a Windows code page and UTF-16.
//
// The default object (number 0) converts through the platform with the system's ANSI code page.
// The table objects (874, 932, 936, 949, 950, 1250-1258) read Windows's mapping tables, the same
// ones MultiByteToWideChar and WideCharToMultiByte use, so the results do not depend on the
// machine. The converters also take UTF-8 (65001) and UTF-16 (1200 little-endian, 1201
// big-endian). Unmappable characters never fail: a unit becomes the page's default byte ('?'),
// with Windows's best-fit replacements first (U+0100 -> 'A' on 1252); a byte code becomes the
// page's default unit (U+003F, U+30FB on 932).
#pragma once

#include <cstdint>

#include "core/runtime/byte_string.h"
#include "core/runtime/wide_string.h"
#include "platform/win32/types.h"

struct CQV_CodePage {
  CQV_WideString (*ToUnicode)(const CQV_ByteString& bytes);
  CQV_ByteString (*FromUnicode)(const CQV_WideString& text);
  // Null in the default object, whose page is the system's.
  uint32_t (*GetCodePage)();
};

constexpr uint32_t kCodePageUTF16LE = 1200;
constexpr uint32_t kCodePageUTF16BE = 1201;
constexpr uint32_t kCodePageUTF8 = 65001;

// 0 gives the default object, each table page its object, any other number null.
CQV_CodePage* GetCodePageObject(uint32_t number);

// The converters: on entry *byteCount / *unitCount hold the input length and the output room
// (ignored when the output is null: the call then measures). On return they hold what was
// consumed and what was produced. Result 1, or -1 (counts 0) for null counts, a null input or an
// unknown code page.
int32_t CodePageToUnicode(uint32_t codePage, const uint8_t* bytes, int32_t* byteCount, WCHAR* units,
                          int32_t* unitCount);
int32_t UnicodeToCodePage(uint32_t codePage, const WCHAR* units, int32_t* unitCount, uint8_t* bytes,
                          int32_t* byteCount);
// Lenient UTF-8: a stray continuation byte or 0xFE/0xFF ends the conversion; only completed
// characters count as consumed.
int32_t UTF8ToUTF16(const uint8_t* bytes, int32_t* byteCount, WCHAR* units, int32_t* unitCount);
// Surrogate pairs become one four-byte sequence; lone surrogates three bytes each.
int32_t UTF16ToUTF8(const WCHAR* units, int32_t* unitCount, uint8_t* bytes, int32_t* byteCount);

// Swaps the bytes of each unit; a count of -1 measures up to a zero unit.
void SwapUnitBytes(WCHAR* units, int32_t count);
void SwapUnitBytes(const WCHAR* source, WCHAR* destination, int32_t count);
