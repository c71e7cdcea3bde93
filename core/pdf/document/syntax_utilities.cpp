/*
 * Sorts bytes into the PDF character classes and converts names between their escaped file form
 * and plain bytes. In the table W stands for whitespace, D for delimiters, N for the characters of
 * numbers and R for the rest. Decoding and encoding each return the input unchanged when there is
 * nothing to convert, and both write into a buffer whose size is settled beforehand.
 */
#include "core/pdf/document/syntax_utilities.h"
#include "core/runtime/text_number.h"

// clang-format off
const char PDF_CharClassTable[256] = {
  // 0x00
  'W','R','R','R','R','R','R','R','R','W','W','R','W','W','R','R',
  // 0x10
  'R','R','R','R','R','R','R','R','R','R','R','R','R','R','R','R',
  // 0x20  space ! " # $ % & ' ( ) * + , - . /
  'W','R','R','R','R','D','R','R','D','D','R','N','R','N','N','D',
  // 0x30  0-9 : ; < = > ?
  'N','N','N','N','N','N','N','N','N','N','R','R','D','R','D','R',
  // 0x40
  'R','R','R','R','R','R','R','R','R','R','R','R','R','R','R','R',
  // 0x50  ... [ \ ] ^ _
  'R','R','R','R','R','R','R','R','R','R','R','D','R','D','R','R',
  // 0x60
  'R','R','R','R','R','R','R','R','R','R','R','R','R','R','R','R',
  // 0x70  ... { | } ~ DEL
  'R','R','R','R','R','R','R','R','R','R','R','D','R','D','R','R',
  // 0x80
  'W','R','R','R','R','R','R','R','R','R','R','R','R','R','R','R',
  'R','R','R','R','R','R','R','R','R','R','R','R','R','R','R','R',
  'R','R','R','R','R','R','R','R','R','R','R','R','R','R','R','R',
  'R','R','R','R','R','R','R','R','R','R','R','R','R','R','R','R',
  'R','R','R','R','R','R','R','R','R','R','R','R','R','R','R','R',
  'R','R','R','R','R','R','R','R','R','R','R','R','R','R','R','R',
  'R','R','R','R','R','R','R','R','R','R','R','R','R','R','R','R',
  // 0xF0
  'R','R','R','R','R','R','R','R','R','R','R','R','R','R','R','W',
};
// clang-format on

int32_t HexDigitValue(uint8_t byte) {
  // A byte that is no hex digit counts as 0, so the escape "#4G" decodes to 4 * 16 + 0 = 64, the
  // "@".
  const int32_t value = HexDigitOrNone(byte);
  return value < 0 ? 0 : value;
}

CQV_ByteString DecodeNameEscapes(const CQV_ByteStringView& text) {
  const int32_t length = text.GetLength();
  bool escaped = false;
  for (int32_t i = 0; i < length && !escaped; ++i) escaped = text[i] == '#';
  if (!escaped) return CQV_ByteString(text);
  CQV_ByteString result;
  // Each escape shrinks three bytes to one, so the input length is always room enough.
  char* out = result.GetBuffer(length);
  if (!out) return CQV_ByteString();
  int32_t count = 0;
  for (int32_t i = 0; i < length; ++i) {
    // A "#" without two bytes after it is copied as it stands.
    if (text[i] == '#' && i + 2 < length) {
      out[count++] = static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
      i += 2;
    } else {
      out[count++] = static_cast<char>(text[i]);
    }
  }
  result.ReleaseBuffer(count);
  return result;
}

CQV_ByteString DecodeNameEscapes(const CQV_ByteString& text) {
  if (text.Find('#') < 0) return text;
  return DecodeNameEscapes(text.AsView());
}

namespace {

// The "#" itself has to be escaped, or decoding would take it for the start of an escape.
bool CopiedAsIs(uint8_t byte) {
  if (byte >= 0x80 || byte == '#' || byte == 0) return false;
  return PDF_IsWordByte(byte);
}

}  // namespace

// Works in two passes, first measuring and then writing; both must treat each byte alike, or the
// buffer would not fit. "A#B" needs 1 + 3 + 1 = 5 bytes and becomes "A#23B".
CQV_ByteString EncodeNameEscapes(const CQV_ByteString& text) {
  const int32_t length = text.GetLength();
  int32_t needed = 0;
  bool changed = false;
  for (int32_t i = 0; i < length; ++i) {
    const uint8_t byte = text[i];
    if (CopiedAsIs(byte)) {
      ++needed;
    } else {
      changed = true;
      // NUL bytes are dropped, not escaped, so a name containing them does not survive a round
      // trip.
      if (byte != 0) needed += 3;
    }
  }
  if (!changed) return text;
  static const char kDigits[] = "0123456789ABCDEF";
  CQV_ByteString result;
  char* out = result.GetBuffer(needed);
  if (!out) return CQV_ByteString();
  int32_t count = 0;
  for (int32_t i = 0; i < length; ++i) {
    const uint8_t byte = text[i];
    if (CopiedAsIs(byte)) {
      out[count++] = static_cast<char>(byte);
    } else if (byte != 0) {
      out[count++] = '#';
      out[count++] = kDigits[byte >> 4];
      out[count++] = kDigits[byte & 15];
    }
  }
  result.ReleaseBuffer(count);
  return result;
}

// NaN fails both comparisons and is returned as it is.
float ClampUnit(float value) {
  if (value < 0) return 0;
  if (value > 1) return 1;
  return value;
}
