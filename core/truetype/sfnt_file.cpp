/*
 * Turns font values and finished tables into the big-endian bytes of a TrueType file, and reads
 * such values back. The U16 and U32 helpers carry the byte order for everything else: the Append
 * ones grow a buffer, the Put ones overwrite bytes already there. AppendCmapFormat4 and
 * AssembleSfntFile both work out their full size first, append that much zeroed space and fill it
 * in place, so a field left alone reads as 0. SortCodeGlyphs has to run before AppendCmapFormat4,
 * which relies on sorted, unique codes.
 */
#include "core/truetype/sfnt_file.h"

#include <algorithm>
#include <cstring>

bool AppendU16(CQV_BinaryBuffer* out, uint32_t value) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  return out->AppendBlock(bytes, 2);
}

bool AppendU32(CQV_BinaryBuffer* out, uint32_t value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                            static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  return out->AppendBlock(bytes, 4);
}

void PutU16(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value >> 8);
  at[1] = static_cast<uint8_t>(value);
}

void PutU32(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value >> 24);
  at[1] = static_cast<uint8_t>(value >> 16);
  at[2] = static_cast<uint8_t>(value >> 8);
  at[3] = static_cast<uint8_t>(value);
}

uint32_t GetU16(const uint8_t* at) {
  return (static_cast<uint32_t>(at[0]) << 8) | at[1];
}

uint32_t GetU32(const uint8_t* at) {
  return (static_cast<uint32_t>(at[0]) << 24) | (static_cast<uint32_t>(at[1]) << 16) |
         (static_cast<uint32_t>(at[2]) << 8) | at[3];
}

uint32_t SortCodeGlyphs(CQV_CodeGlyph* pairs, uint32_t count) {
  // Stable, so pairs of equal code stay in input order and the first one given wins below.
  std::stable_sort(pairs, pairs + count,
                   [](const CQV_CodeGlyph& a, const CQV_CodeGlyph& b) { return a.code < b.code; });
  uint32_t kept = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (pairs[i].code >= 0xFFFF) break;
    if (kept && pairs[kept - 1].code == pairs[i].code) continue;
    pairs[kept++] = pairs[i];
  }
  return kept;
}

bool AppendCmapFormat4(CQV_BinaryBuffer* out, const CQV_CodeGlyph* pairs, uint32_t count) {
  // First pass: count the segments, the closing 0xFFFF one included.
  uint32_t segments = 1;
  for (uint32_t i = 0; i < count; ++i) {
    const bool joins = i > 0 && pairs[i].code == pairs[i - 1].code + 1 &&
                       pairs[i].glyph - pairs[i].code == pairs[i - 1].glyph - pairs[i - 1].code;
    if (!joins) ++segments;
  }
  // 14 header bytes, 2 of reservedPad and four 2-byte arrays. Codes 65, 66, 68 to glyphs 3, 4, 5
  // make two segments plus the closing one: 16 + 3 * 8 = 40. No pairs at all still gives a valid
  // 24 bytes.
  const uint32_t length = 16 + segments * 8;
  if (length > 0xFFFF) return false;
  uint32_t searchRange = 2;
  uint32_t entrySelector = 0;
  // For 3 segments this ends at searchRange 4 and entrySelector 1, leaving a rangeShift of 2.
  while (searchRange * 2 <= segments * 2) {
    searchRange *= 2;
    ++entrySelector;
  }
  const int32_t start = out->GetSize();
  if (!out->AppendFill(0, static_cast<int32_t>(length))) return false;
  uint8_t* table = out->GetBuffer() + start;
  PutU16(table, 4);
  PutU16(table + 2, length);
  PutU16(table + 4, 0);
  PutU16(table + 6, segments * 2);
  PutU16(table + 8, searchRange);
  PutU16(table + 10, entrySelector);
  PutU16(table + 12, segments * 2 - searchRange);
  uint8_t* ends = table + 14;
  uint8_t* starts = ends + segments * 2 + 2;  // after reservedPad
  uint8_t* deltas = starts + segments * 2;
  // idRangeOffsets stay 0: every segment maps through its delta.
  uint32_t segment = 0;
  for (uint32_t i = 0; i < count;) {
    uint32_t j = i + 1;
    // Must split exactly where the first pass did, since the arrays were sized from that count.
    while (j < count && pairs[j].code == pairs[j - 1].code + 1 &&
           pairs[j].glyph - pairs[j].code == pairs[i].glyph - pairs[i].code)
      ++j;
    PutU16(starts + segment * 2, pairs[i].code);
    PutU16(ends + segment * 2, pairs[j - 1].code);
    // Deltas work modulo 65536: code 65 to glyph 3 stores 65474, and 66 + 65474 wraps to glyph 4.
    PutU16(deltas + segment * 2, (pairs[i].glyph - pairs[i].code) & 0xFFFF);
    ++segment;
    i = j;
  }
  PutU16(starts + segment * 2, 0xFFFF);
  PutU16(ends + segment * 2, 0xFFFF);
  // 0xFFFF + 1 wraps to 0, the missing glyph.
  PutU16(deltas + segment * 2, 1);
  return true;
}

namespace {

uint32_t Checksum(const uint8_t* data, uint32_t length) {
  uint32_t sum = 0;
  uint32_t i = 0;
  for (; i + 4 <= length; i += 4) sum += GetU32(data + i);
  // A short last word is filled with zeros, which matches the padding the table gets in the file.
  if (i < length) {
    uint8_t tail[4] = {};
    std::memcpy(tail, data + i, length - i);
    sum += GetU32(tail);
  }
  return sum;
}

}  // namespace

bool AssembleSfntFile(uint32_t sfntVersion, const uint8_t* body, CQV_SfntTable* tables, uint32_t count,
                      CQV_BinaryBuffer* out) {
  if (count == 0 || count > 0xFFFF) return false;
  // This reorders the caller's array, not a copy.
  std::sort(tables, tables + count,
            [](const CQV_SfntTable& a, const CQV_SfntTable& b) { return a.tag < b.tag; });
  uint32_t searchRange = 1;
  uint32_t entrySelector = 0;
  while (searchRange * 2 <= count) {
    searchRange *= 2;
    ++entrySelector;
  }
  const uint64_t directory = 12 + 16ull * count;
  uint64_t total = directory;
  // Lengths round up to a multiple of 4, so 54 takes 56 bytes; the directory still records 54.
  for (uint32_t i = 0; i < count; ++i) total += (tables[i].length + 3ull) & ~3ull;
  if (total > 0x7FFFFFFF) return false;
  const int32_t base = out->GetSize();
  if (!out->AppendFill(0, static_cast<int32_t>(total))) return false;
  uint8_t* file = out->GetBuffer() + base;
  PutU32(file, sfntVersion);
  PutU16(file + 4, count);
  PutU16(file + 6, searchRange * 16);
  PutU16(file + 8, entrySelector);
  PutU16(file + 10, count * 16 - searchRange * 16);
  uint32_t position = static_cast<uint32_t>(directory);
  uint8_t* head = nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* table = file + position;
    if (tables[i].length) std::memcpy(table, body + tables[i].offset, tables[i].length);
    if (tables[i].tag == SfntTag('h', 'e', 'a', 'd') && tables[i].length >= 12) {
      head = table;
      // Cleared before the table's own checksum is taken, which must count this field as 0.
      PutU32(head + 8, 0);
    }
    uint8_t* entry = file + 12 + 16 * i;
    PutU32(entry, tables[i].tag);
    PutU32(entry + 4, Checksum(table, tables[i].length));
    PutU32(entry + 8, position);
    PutU32(entry + 12, tables[i].length);
    position += (tables[i].length + 3) & ~3u;
  }
  // Has to come last: the sum covers the finished directory and every table, with the field itself
  // still 0.
  if (head) PutU32(head + 8, 0xB1B0AFBA - Checksum(file, static_cast<uint32_t>(total)));
  return true;
}
