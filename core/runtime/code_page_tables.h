// The engine's own mapping tables of the Windows code pages (data in code_page_tables.cpp,
// written by make_code_page_tables.py). Private to the runtime's code-page converters.
#pragma once

#include <cstdint>

// All fields are sixteen-bit so the header reads the same from every table.
struct CQV_CodePageHeader {
  uint16_t number;
  uint16_t sizeClass;  // 0x101 single-byte, 0x201 double-byte
  uint16_t maxCharSize;
  uint16_t doubleByte;
  uint16_t highestByteCode;
  uint16_t defaultByteChar;
  uint16_t lowestUnit;
  uint16_t highestUnit;
  uint16_t defaultUnit;
};

// rangeCount 0: the byte is a whole character and value its unit; otherwise the byte leads a
// two-byte character and its trail bytes are described by rangeCount ranges from index value.
struct CQV_LeadByteEntry {
  uint16_t rangeCount;
  uint16_t value;
};

struct CQV_TrailRange {
  uint8_t firstTrail;
  uint8_t kind;
  uint16_t offset;
};

struct CQV_UnitRange {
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

struct CQV_CodePageTable {
  CQV_CodePageHeader header;
  const CQV_LeadByteEntry* leadTable;  // 256 entries
  const CQV_TrailRange* trailRanges;   // null for single-byte pages
  const uint8_t* byteData;
  uint32_t unitRangeCount;
  const CQV_UnitRange* unitRanges;
  const uint8_t* unitData;
};

constexpr int kCodePageTableCount = 14;

// Sorted by code-page number.
extern const CQV_CodePageTable kCodePageTables[kCodePageTableCount];
