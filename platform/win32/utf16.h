// UTF-16 helpers for the Windows stand-in: conversions at the boundary to Linux calls, which
// take UTF-8, and the case-insensitive comparison Windows uses for registry and module names.
#pragma once

#include <string>
#include <string_view>

#include "platform/win32/types.h"

// The one UTF-16 to UTF-8 encoder of the platform layer. It is written in this header so that
// the stand-ins of outside libraries, which link no platform layer, use it too.

// What becomes of a surrogate that is not the high half of a high-low pair, or the low half
// after one.
enum class KtwLoneSurrogate {
  // Its own three-byte sequence, so distinct wide names stay distinct and KtwUtf8ToUtf16 gives
  // them back unchanged (names, paths and keys).
  kKeep,
  // U+FFFD, as WideCharToMultiByte writes it, for text read by readers of well-formed UTF-8.
  kReplace,
};

// The code point at text[i], with i moved past it. Only a high surrogate followed by a low one
// makes a pair; any other surrogate comes back alone, as itself.
inline char32_t KtwNextCodePoint(std::u16string_view text, size_t& i) {
  const char32_t c = text[i++];
  if (c >= 0xD800 && c <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF)
    return 0x10000 + ((c - 0xD800) << 10) + (text[i++] - 0xDC00);
  return c;
}

// Writes the UTF-8 form of c (at most U+10FFFF) into out and returns its length, 1 to 4.
inline size_t KtwEncodeUtf8(char32_t c, char out[4]) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

inline std::string KtwUtf16ToUtf8(std::u16string_view text, KtwLoneSurrogate lone = KtwLoneSurrogate::kKeep) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t c = KtwNextCodePoint(text, i);
    if (c >= 0xD800 && c <= 0xDFFF && lone == KtwLoneSurrogate::kReplace) c = 0xFFFD;
    char bytes[4];
    out.append(bytes, KtwEncodeUtf8(c, bytes));
  }
  return out;
}

// Null gives an empty text.
inline std::string KtwUtf16ToUtf8(LPCWSTR text, KtwLoneSurrogate lone = KtwLoneSurrogate::kKeep) {
  return text ? KtwUtf16ToUtf8(std::u16string_view(text), lone) : std::string();
}

// Ill-formed bytes become U+FFFD, one per byte.
std::u16string KtwUtf8ToUtf16(std::string_view text);

// A wide path for a Linux call: UTF-8 (lone surrogates kept) with '\' turned into '/'.
inline std::string KtwNativePath(std::u16string_view path) {
  std::string native = KtwUtf16ToUtf8(path);
  for (char& c : native) {
    if (c == '\\') c = '/';
  }
  return native;
}

inline std::string KtwNativePath(LPCWSTR path) {
  return path ? KtwNativePath(std::u16string_view(path)) : std::string();
}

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
