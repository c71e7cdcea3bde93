// PDF syntax shared by readers and writers: the byte classes, the number-sign
// escapes of names, and clamping to the unit range.
#pragma once

#include <cstdint>

#include "core/runtime/byte_string.h"

// Byte classes of PDF syntax (ISO 32000-1, 7.2.2); 0x80 and 0xFF count as whitespace here.
// The table holds one of the class letters below for each byte.
constexpr char kPdfWhitespace = 'W';
constexpr char kPdfDelimiter = 'D';
constexpr char kPdfNumeric = 'N';  // digits, sign and '.'
constexpr char kPdfRegular = 'R';
extern const char PDF_CharClassTable[256];

inline char PDF_CharClass(uint8_t byte) {
  return PDF_CharClassTable[byte];
}
inline bool PDF_IsWhitespace(uint8_t byte) {
  return PDF_CharClassTable[byte] == kPdfWhitespace;
}
inline bool PDF_IsDelimiter(uint8_t byte) {
  return PDF_CharClassTable[byte] == kPdfDelimiter;
}
inline bool PDF_IsNumeric(uint8_t byte) {
  return PDF_CharClassTable[byte] == kPdfNumeric;
}
inline bool PDF_IsRegular(uint8_t byte) {
  return PDF_CharClassTable[byte] == kPdfRegular;
}
// Bytes that glue to a word: regular or numeric.
inline bool PDF_IsWordByte(uint8_t byte) {
  const char c = PDF_CharClassTable[byte];
  return c == kPdfRegular || c == kPdfNumeric;
}

int32_t HexDigitValue(uint8_t byte);
CQV_ByteString DecodeNameEscapes(const CQV_ByteStringView& text);
CQV_ByteString DecodeNameEscapes(const CQV_ByteString& text);
CQV_ByteString EncodeNameEscapes(const CQV_ByteString& text);
float ClampUnit(float value);
