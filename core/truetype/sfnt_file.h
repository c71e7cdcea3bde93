// What the TrueType writer and subsetter share: big-endian appends to a byte buffer, a format 4
// cmap subtable over sorted code-to-glyph pairs, and the assembly of written tables into one
// font file with its table directory and checksums.
#pragma once

#include <cstdint>

#include "core/runtime/binary_buffer.h"

// A byte buffer that can also be cut back, so a table that fails half-way leaves nothing.
class CQV_FontBuffer : public CQV_BinaryBuffer {
 public:
  void Truncate(int32_t size) {
    if (size >= 0 && size < m_DataSize) m_DataSize = size;
  }
};

bool AppendU16(CQV_BinaryBuffer* out, uint32_t value);
bool AppendU32(CQV_BinaryBuffer* out, uint32_t value);
void PutU16(uint8_t* at, uint32_t value);
void PutU32(uint8_t* at, uint32_t value);
uint32_t GetU16(const uint8_t* at);
uint32_t GetU32(const uint8_t* at);

struct CQV_CodeGlyph {
  uint32_t code;
  uint32_t glyph;
};

// Sorts the pairs by code and keeps the first pair of each code; codes above 0xFFFE cannot be
// held by format 4 and are dropped. Returns the number of pairs left.
uint32_t SortCodeGlyphs(CQV_CodeGlyph* pairs, uint32_t count);
// A format 4 subtable over sorted, unique pairs (codes below 0xFFFF). Consecutive codes share a
// segment while the glyph follows the code by the same difference, so no glyphIdArray is needed.
// False when the subtable would not fit its 16-bit length or memory runs out.
bool AppendCmapFormat4(CQV_BinaryBuffer* out, const CQV_CodeGlyph* pairs, uint32_t count);

// One written table: its tag and where its bytes lie in the body buffer.
struct CQV_SfntTable {
  uint32_t tag;
  uint32_t offset;
  uint32_t length;
};

// Writes a font file from the tables (in any order) of body: the offset table and directory
// sorted by tag, each table padded to 4 bytes, checksums, and head's checkSumAdjustment when a
// 'head' table of at least 12 bytes is among them (its stored value is treated as 0).
bool AssembleSfntFile(uint32_t sfntVersion, const uint8_t* body, CQV_SfntTable* tables, uint32_t count,
                      CQV_BinaryBuffer* out);

constexpr uint32_t SfntTag(char a, char b, char c, char d) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) |
         static_cast<uint32_t>(static_cast<uint8_t>(d));
}
