// Read-only Unicode tables behind the password preparation, generated from the Unicode
// Character Database by make_password_preparation_tables.py (BMP only).
#pragma once

#include <cstdint>

// Decomposition: a three-level trie on the code point (bits 10-15, 4-9, 0-3) leading to an
// offset into kDecompositionData, 0 meaning no mapping. At an offset: one unit holding the
// type (high byte: 0 canonical, other values the compatibility tags) and the length (low
// byte), then the mapping's UTF-16 units (a supplementary code point as a surrogate pair,
// counted as two units in the length). Mappings are the database's, one level, not recursive.
extern const uint8_t kDecompositionLevel1[64];
extern const uint16_t kDecompositionLevel2[];
extern const uint16_t kDecompositionLevel3[];
extern const uint16_t kDecompositionData[];

// Canonical primary composites of BMP characters. Each character that can start (end) a pair
// has a dense index found through ranges of (start, count, base), ended by a start of 0x10000;
// the composite of a pair is at first index x kCompositionSecondCount + second index in a
// two-level table (index bits above 6, then bits 0-5), 0 meaning none.
struct CQV_CompositionRange {
  uint32_t start;
  uint32_t count;
  uint32_t base;
};
extern const uint32_t kCompositionFirstCount;
extern const uint32_t kCompositionSecondCount;
extern const CQV_CompositionRange kCompositionFirstRanges[];
extern const CQV_CompositionRange kCompositionSecondRanges[];
extern const uint16_t kCompositionLevel1[];
extern const uint16_t kCompositionLevel2[];

// Bidi_Class values as stored in the bidirectional table.
enum CQV_BidiClass : uint8_t {
  kBidiL = 0,
  kBidiR,
  kBidiAL,
  kBidiEN,
  kBidiES,
  kBidiET,
  kBidiAN,
  kBidiCS,
  kBidiNSM,
  kBidiBN,
  kBidiB,
  kBidiS,
  kBidiWS,
  kBidiON,
  kBidiLRE,
  kBidiLRO,
  kBidiRLE,
  kBidiRLO,
  kBidiPDF,
  kBidiLRI,
  kBidiRLI,
  kBidiFSI,
  kBidiPDI,
};

// Bidirectional class: a three-level trie (bits 8-15, 3-7, 0-2); code points the database
// does not list are L.
extern const uint8_t kBidiLevel1[256];
extern const uint8_t kBidiLevel2[];
extern const uint8_t kBidiLevel3[];

// Characters a prepared password may not contain (RFC 3454, table C.8), sorted.
extern const uint16_t kProhibitedCharacters[15];
