/*
 * Decodes UTF-8 to UTF-16, measures and copies wide text, and compares it without regard to case.
 * Folding uses fixed ranges, one unit at a time and with no locale, and both comparisons go
 * through it.
 */
#include "platform/win32/utf16.h"

#include <cstdint>

std::u16string KtwUtf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const uint8_t lead = static_cast<uint8_t>(text[i]);
    size_t extra = 0;
    uint32_t c = 0;
    uint32_t minimum = 0;
    if (lead < 0x80) {
      out += static_cast<char16_t>(lead);
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1, c = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2, c = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3, c = lead & 0x07, minimum = 0x10000;
    } else {
      // Reached by a stray continuation byte, by 0xC0 and 0xC1, which could only start overlong
      // forms, and by leads above 0xF4.
      out += u'\xFFFD';
      ++i;
      continue;
    }
    bool ok = i + extra < text.size();
    for (size_t k = 1; ok && k <= extra; ++k) {
      const uint8_t next = static_cast<uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) ok = false;
      c = (c << 6) | (next & 0x3F);
    }
    // The minimum rejects overlong forms: E0 80 80 decodes to 0, below 0x800. Surrogate values
    // pass, so ED A0 80 gives back the lone unit 0xD800.
    if (!ok || c < minimum || c > 0x10FFFF) {
      out += u'\xFFFD';
      // Only the lead is skipped, so the bytes after it are decoded afresh: E2 41 gives U+FFFD and
      // then "A".
      ++i;
      continue;
    }
    if (c >= 0x10000) {
      // U+1F600 leaves 0xF600, which splits into 0xD83D and 0xDE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    i += extra + 1;
  }
  return out;
}

size_t KtwWideLength(LPCWSTR text) {
  size_t length = 0;
  if (text) {
    while (text[length]) ++length;
  }
  return length;
}

size_t KtwCopyWide(LPWSTR buffer, size_t capacity, std::u16string_view text) {
  if (!buffer || capacity == 0) return 0;
  // Text as long as the capacity is cut too, to leave room for the terminator: 5 units into 5 keep
  // 4.
  const size_t count = text.size() < capacity ? text.size() : capacity - 1;
  for (size_t i = 0; i < count; ++i) buffer[i] = text[i];
  buffer[count] = 0;
  return count;
}

char16_t KtwUpperCase(char16_t u) {
  if (u < 0x80) return (u >= 'a' && u <= 'z') ? static_cast<char16_t>(u - 32) : u;
  // 0xF7 is the division sign, which has no upper case.
  if ((u >= 0xE0 && u <= 0xFE && u != 0xF7)) return static_cast<char16_t>(u - 32);
  if (u == 0xFF) return 0x178;
  // The excluded letters have no upper-case partner one place below them.
  if (u >= 0x100 && u <= 0x17F && u != 0x130 && u != 0x131 && u != 0x138 && u != 0x149 && u != 0x17F) {
    // Latin Extended-A pairs: even upper, odd lower, except the 0x139..0x148 and 0x179..0x17E
    // runs, which start odd.
    const bool oddRun = (u >= 0x139 && u <= 0x148) || (u >= 0x179 && u <= 0x17E);
    // 0x101 is odd and maps to 0x100; 0x13A lies in an odd run and maps to 0x139.
    const bool isLower = oddRun ? (u % 2 == 0) : (u % 2 == 1);
    return isLower ? static_cast<char16_t>(u - 1) : u;
  }
  // Final sigma, 0x3C2, is left out because 0x3A2 is unassigned.
  if (u >= 0x3B1 && u <= 0x3C9 && u != 0x3C2) return static_cast<char16_t>(u - 32);
  if (u >= 0x430 && u <= 0x44F) return static_cast<char16_t>(u - 32);
  if (u >= 0x450 && u <= 0x45F) return static_cast<char16_t>(u - 80);
  return u;
}

int KtwCompareNoCase(std::u16string_view a, std::u16string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const char16_t x = KtwUpperCase(a[i]);
    const char16_t y = KtwUpperCase(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  // With equal common parts, the shorter text sorts first.
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool KtwEqualNoCase(std::u16string_view a, std::u16string_view b) {
  // Folding never changes the length, so differing sizes settle it without a scan.
  return a.size() == b.size() && KtwCompareNoCase(a, b) == 0;
}
