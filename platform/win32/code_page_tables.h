// The Windows code-page tables of the stand-in (data in code_page_tables.cpp, written by
// make_code_page_tables.py). MultiByteToWideChar/WideCharToMultiByte and the engine runtime's
// own converters both read them, so the two never disagree about a character.
#pragma once

#include <cstdint>

#include "platform/win32/types.h"

// All fields are sixteen-bit so the header reads the same from every table.
struct KtwCodePageHeader {
  uint16_t number;
  uint16_t sizeClass;  // 0x101 single-byte, 0x201 double-byte
  uint16_t maxCharSize;
  uint16_t doubleByte;
  uint16_t highestByteCode;
  uint16_t defaultByteChar;  // written for a unit the page cannot hold
  uint16_t lowestUnit;
  uint16_t highestUnit;
  uint16_t defaultUnit;  // produced for a byte code the page does not map (U+30FB on 932)
};

// rangeCount 0: the byte is a whole character and value its unit; otherwise the byte leads a
// two-byte character and its trail bytes are described by rangeCount ranges from index value.
struct KtwLeadByteEntry {
  uint16_t rangeCount;
  uint16_t value;
};

struct KtwTrailRange {
  uint8_t firstTrail;
  uint8_t kind;
  uint16_t offset;
};

struct KtwUnitRange {
  uint16_t firstUnit;
  uint16_t lastUnit;
  uint16_t kind;
  uint16_t offset;
};

// Range kinds, for the position d of a byte or unit inside its range.
enum : uint8_t {
  kCodePageRangeList = 1,      // the d-th little-endian sixteen-bit value of the data
  kCodePageRangeSequence = 2,  // the data's first sixteen-bit value plus d
  kCodePageRangeUnmapped = 3,
  kCodePageRangeDelta = 4,  // the data's first sixteen-bit value plus the data byte at 2 + d
};

// A table value that means "not mapped".
constexpr uint16_t kCodePageUnmapped = 0xFEFF;

struct KtwCodePageTable {
  KtwCodePageHeader header;
  const KtwLeadByteEntry* leadTable;  // 256 entries
  const KtwTrailRange* trailRanges;   // null for single-byte pages
  const uint8_t* byteData;
  uint32_t unitRangeCount;
  const KtwUnitRange* unitRanges;
  const uint8_t* unitData;
};

constexpr int kCodePageTableCount = 14;

// Sorted by code-page number: 874, 932, 936, 949, 950, 1250-1258.
extern const KtwCodePageTable kCodePageTables[kCodePageTableCount];

// The table of a page, or null.
const KtwCodePageTable* FindCodePageTable(uint32_t number);

inline bool CodePageIsLeadByte(const KtwCodePageTable& table, uint8_t byte) {
  return table.leadTable[byte].rangeCount != 0;
}

// The unit of a single byte that is not a lead byte, or kCodePageUnmapped.
inline uint16_t CodePageByteToUnit(const KtwCodePageTable& table, uint8_t byte) {
  return table.leadTable[byte].rangeCount == 0 ? table.leadTable[byte].value : kCodePageUnmapped;
}

// The unit of a lead byte with its trail byte, or kCodePageUnmapped.
uint16_t CodePagePairToUnit(const KtwCodePageTable& table, uint8_t lead, uint8_t trail);

// The byte code of a unit (above 0xFF: two bytes, lead first), best-fit replacements included,
// or kCodePageUnmapped when the page holds nothing for it.
uint16_t CodePageUnitToCode(const KtwCodePageTable& table, WCHAR unit);
