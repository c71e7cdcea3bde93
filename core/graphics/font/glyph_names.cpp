#include "core/graphics/font/glyph_names.h"

#include <cstring>

#include "core/graphics/font/glyph_list_data.h"

namespace {

constexpr int kTopLevelNodes = 52;

uint32_t ReadBE16(uint32_t offset) {
  return (static_cast<uint32_t>(kGlyphListTrie[offset]) << 8) | kGlyphListTrie[offset + 1];
}

// Value of an upper-case hexadecimal digit, or -1 (lower case does not count, as in the AGL
// naming conventions).
int UpperHexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads count hexadecimal digits at p into value; false when one is not such a digit.
bool ReadUpperHex(const char* p, int count, uint32_t* value) {
  uint32_t v = 0;
  for (int i = 0; i < count; ++i) {
    int digit = UpperHexValue(p[i]);
    if (digit < 0) return false;
    v = (v << 4) | static_cast<uint32_t>(digit);
  }
  *value = v;
  return true;
}

// Depth-first search under the node at offset; name[0, length) is what the ancestors spelled.
bool SearchNode(uint32_t offset, char* name, int length, uint32_t codePoint) {
  uint32_t pos = offset;
  while (true) {
    if (pos >= kGlyphListTrieSize || length >= kGlyphNameBufferSize - 1) return false;
    uint8_t letter = kGlyphListTrie[pos++];
    name[length++] = static_cast<char>(letter & 0x7F);
    if (!(letter & 0x80)) break;
  }
  name[length] = '\0';
  uint8_t count = kGlyphListTrie[pos++];
  if (count & 0x80) {
    if (ReadBE16(pos) == codePoint) return true;
    pos += 2;
  }
  int children = count & 0x7F;
  for (int i = 0; i < children; ++i) {
    if (SearchNode(ReadBE16(pos + 2 * i), name, length, codePoint)) return true;
  }
  return false;
}

}  // namespace

uint32_t AglLookup(const char* start, const char* end) {
  if (!start || start >= end) return 0;
  uint8_t first = static_cast<uint8_t>(*start);
  int low = 0;
  int high = kTopLevelNodes - 1;
  uint32_t pos = 0;
  bool found = false;
  while (low <= high) {
    int middle = (low + high) / 2;
    uint32_t node = ReadBE16(2 + 2 * middle);
    uint8_t letter = kGlyphListTrie[node] & 0x7F;
    if (letter == first) {
      pos = node;
      found = true;
      break;
    }
    if (letter < first) {
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  if (!found) return 0;
  // pos is the letter byte that matched the character before p.
  for (const char* p = start + 1; p < end; ++p) {
    uint8_t c = static_cast<uint8_t>(*p);
    if (kGlyphListTrie[pos] & 0x80) {
      ++pos;
      if ((kGlyphListTrie[pos] & 0x7F) != c) return 0;
      continue;
    }
    uint32_t countPos = pos + 1;
    uint8_t count = kGlyphListTrie[countPos];
    uint32_t children = countPos + 1 + ((count & 0x80) ? 2 : 0);
    bool matched = false;
    for (int i = 0; i < (count & 0x7F); ++i) {
      uint32_t child = ReadBE16(children + 2 * i);
      if ((kGlyphListTrie[child] & 0x7F) == c) {
        pos = child;
        matched = true;
        break;
      }
    }
    if (!matched) return 0;
  }
  if (kGlyphListTrie[pos] & 0x80) return 0;  // the name stops inside a run
  uint8_t count = kGlyphListTrie[pos + 1];
  if (!(count & 0x80)) return 0;
  return ReadBE16(pos + 2);
}

uint32_t UnicodeFromGlyphName(const char* name) {
  if (!name) return 0;
  uint32_t value = 0;
  if (name[0] == 'u' && name[1] == 'n' && name[2] == 'i' && std::strlen(name) >= 7 &&
      ReadUpperHex(name + 3, 4, &value)) {
    if (name[7] == '\0') return value;
    if (name[7] == '.') return value | kGlyphNameVariantBit;
  }
  if (name[0] == 'u') {
    // Four to six digits, the longest run that still ends the name or meets a dot.
    int digits = 0;
    while (digits < 6 && UpperHexValue(name[1 + digits]) >= 0) ++digits;
    if (digits >= 4 && ReadUpperHex(name + 1, digits, &value)) {
      char next = name[1 + digits];
      if (next == '\0') return value;
      if (next == '.') return value | kGlyphNameVariantBit;
    }
  }
  size_t length = std::strlen(name);
  const char* dot = length > 1 ? static_cast<const char*>(std::memchr(name + 1, '.', length - 1)) : nullptr;
  if (!dot) return AglLookup(name, name + length);
  return AglLookup(name, dot) | kGlyphNameVariantBit;
}

void GlyphNameFromUnicode(char* buffer, uint32_t codePoint) {
  if (!buffer) return;
  buffer[0] = '\0';
  if (codePoint != 0 && codePoint <= 0xFFFF) {
    for (int i = 0; i < kTopLevelNodes; ++i) {
      if (SearchNode(ReadBE16(2 + 2 * i), buffer, 0, codePoint)) return;
    }
  }
  buffer[0] = '\0';
}
