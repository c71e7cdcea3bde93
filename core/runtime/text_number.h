// Locale-free conversions between text and numbers for the PDF parser and writer, the XML
// element and the buffer archive: ASCII digits, '.' as the decimal separator.
#pragma once

#include <cstdint>

#include "core/runtime/byte_string.h"
#include "platform/win32/types.h"

// The value of a hexadecimal digit of either case; -1 for any other byte.
inline int32_t HexDigitOrNone(uint8_t byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  return -1;
}

// Optional '-', then digits while they last, wrapping modulo 2^32 (2^64); null gives 0.
// '+' and white space are not accepted.
int32_t TextToInt(const char* text);
int32_t TextToInt(const WCHAR* text);
int64_t TextToInt64(const char* text);

// Writes the decimal text and a terminator (at most 21 bytes) and returns the buffer.
char* Int64ToText(int64_t value, char* buffer);

// Plain decimal text to float in single precision; no exponent form.
float TextToFloat(const CQV_ByteStringView& text);
// A plain decimal text ([+-] digits, one '.') read to the float nearest its value, so that
// FloatToRoundTripText gives the same float back; any other text, and a value beyond the float
// range, read as TextToFloat reads them.
float TextToNearestFloat(const CQV_ByteStringView& text);

// A text with a '.' is a float (stored as float); otherwise a signed 64-bit integer stored in
// 8 bytes when size is 8, else its low 32 bits. An overflowing integer reads as 0.
void TextToNumber(const CQV_ByteStringView& text, bool* isInteger, void* value, int32_t size);
