/*
 * Turns rows of prefix length, range length and range low into prefix-code tables, and decodes
 * integers from a bit stream with them. Both table constructors, the built-in one and the one
 * reading a segment, fill the same three parallel arrays and end in Finish, which derives CODES
 * and decides m_bOk. The order of rows is part of the format: the lower-range row, the upper-range
 * row and, when HTOOB is set, the out-of-band row come last, and Decode recognises them purely by
 * their distance from NTEMP.
 */
#include "core/codec/jbig2/jbig2_huffman.h"

#include <cstring>

namespace {

// The count includes the special rows at the end, and lines points at a static array that the code
// table copies from.
struct StandardTable {
  uint32_t htoob;
  uint32_t count;
  const CJBig2_TableLine* lines;
};

// Each table: its ordinary lines, the lower-range line, the upper-range line, then the
// out-of-band line when it has one.
const CJBig2_TableLine kB1[] = {{1, 4, 0}, {2, 8, 16}, {3, 16, 272}, {0, 32, -1}, {3, 32, 65808}};
const CJBig2_TableLine kB2[] = {{1, 0, 0},  {2, 0, 1},   {3, 0, 2},   {4, 3, 3},
                                {5, 6, 11}, {0, 32, -1}, {6, 32, 75}, {6, 0, 0}};
const CJBig2_TableLine kB3[] = {{8, 8, -256}, {1, 0, 0},     {2, 0, 1},   {3, 0, 2}, {4, 3, 3},
                                {5, 6, 11},   {8, 32, -257}, {7, 32, 75}, {6, 0, 0}};
const CJBig2_TableLine kB4[] = {{1, 0, 1},  {2, 0, 2},   {3, 0, 3},  {4, 3, 4},
                                {5, 6, 12}, {0, 32, -1}, {5, 32, 76}};
const CJBig2_TableLine kB5[] = {{7, 8, -255}, {1, 0, 1},  {2, 0, 2},     {3, 0, 3},
                                {4, 3, 4},    {5, 6, 12}, {7, 32, -256}, {6, 32, 76}};
const CJBig2_TableLine kB6[] = {{5, 10, -2048}, {4, 9, -1024}, {4, 8, -512},   {4, 7, -256}, {5, 6, -128},
                                {5, 5, -64},    {4, 5, -32},   {2, 7, 0},      {3, 7, 128},  {3, 8, 256},
                                {4, 9, 512},    {4, 10, 1024}, {6, 32, -2049}, {6, 32, 2048}};
const CJBig2_TableLine kB7[] = {{4, 9, -1024}, {3, 8, -512}, {4, 7, -256},  {5, 6, -128},   {5, 5, -64},
                                {4, 5, -32},   {4, 5, 0},    {5, 5, 32},    {5, 6, 64},     {4, 7, 128},
                                {3, 8, 256},   {3, 9, 512},  {3, 10, 1024}, {5, 32, -1025}, {5, 32, 2048}};
const CJBig2_TableLine kB8[] = {
    {8, 3, -15}, {9, 1, -7},  {8, 1, -5},  {9, 0, -3},   {7, 0, -2},   {4, 0, -1},    {2, 1, 0},
    {5, 0, 2},   {6, 0, 3},   {3, 4, 4},   {6, 1, 20},   {4, 4, 22},   {4, 5, 38},    {5, 6, 70},
    {5, 7, 134}, {6, 7, 262}, {7, 8, 390}, {6, 10, 646}, {9, 32, -16}, {9, 32, 1670}, {2, 0, 0}};
const CJBig2_TableLine kB9[] = {{8, 4, -31},   {9, 2, -15}, {8, 2, -11}, {9, 1, -7},    {7, 1, -5},
                                {4, 1, -3},    {3, 1, -1},  {3, 1, 1},   {5, 1, 3},     {6, 1, 5},
                                {3, 5, 7},     {6, 2, 39},  {4, 5, 43},  {4, 6, 75},    {5, 7, 139},
                                {5, 8, 267},   {6, 8, 523}, {7, 9, 779}, {6, 11, 1291}, {9, 32, -32},
                                {9, 32, 3339}, {2, 0, 0}};
const CJBig2_TableLine kB10[] = {
    {7, 4, -21}, {8, 0, -5},  {7, 0, -4},    {5, 0, -3},    {2, 2, -2},   {5, 0, 2},     {6, 0, 3},
    {7, 0, 4},   {8, 0, 5},   {2, 6, 6},     {5, 5, 70},    {6, 5, 102},  {6, 6, 134},   {6, 7, 198},
    {6, 8, 326}, {6, 9, 582}, {6, 10, 1094}, {7, 11, 2118}, {8, 32, -22}, {8, 32, 4166}, {2, 0, 0}};
// This table has no lower range, yet keeps a placeholder row with prefix length 0. Such a row gets
// no code and can't match, but removing it would shift the position by which Decode finds the
// lower-range row.
const CJBig2_TableLine kB11[] = {{1, 0, 1},  {2, 1, 2},  {4, 0, 4},  {4, 1, 5},   {5, 1, 7},
                                 {5, 2, 9},  {6, 2, 13}, {7, 2, 17}, {7, 3, 21},  {7, 4, 29},
                                 {7, 5, 45}, {7, 6, 77}, {0, 32, 0}, {7, 32, 141}};
const CJBig2_TableLine kB12[] = {{1, 0, 1},  {2, 0, 2},  {3, 1, 3},  {5, 0, 5},  {5, 1, 6},
                                 {6, 1, 8},  {7, 0, 10}, {7, 1, 11}, {7, 2, 13}, {7, 3, 17},
                                 {7, 4, 25}, {8, 5, 41}, {0, 32, 0}, {8, 32, 73}};
const CJBig2_TableLine kB13[] = {{1, 0, 1},  {3, 0, 2},  {4, 0, 3},  {5, 0, 4},   {4, 1, 5},
                                 {3, 3, 7},  {6, 1, 15}, {6, 2, 17}, {6, 3, 21},  {6, 4, 29},
                                 {6, 5, 45}, {7, 6, 77}, {0, 32, 0}, {7, 32, 141}};
const CJBig2_TableLine kB14[] = {{3, 0, -2}, {3, 0, -1}, {1, 0, 0}, {3, 0, 1},
                                 {3, 0, 2},  {0, 32, 0}, {0, 32, 0}};
const CJBig2_TableLine kB15[] = {{7, 4, -24}, {6, 2, -8},   {5, 1, -4}, {4, 0, -2}, {3, 0, -1},
                                 {1, 0, 0},   {3, 0, 1},    {4, 0, 2},  {5, 1, 3},  {6, 2, 5},
                                 {7, 4, 9},   {7, 32, -25}, {7, 32, 25}};

// The row count comes from sizeof, so the argument must be a true array; a pointer would give a
// wrong count.
#define KTW_TABLE(htoob, lines) \
  { htoob, sizeof(lines) / sizeof(lines[0]), lines }
// Table B.n sits at index n - 1. The first argument is 1 for the tables whose last row is the
// out-of-band code: B.2, B.3, B.8, B.9 and B.10.
const StandardTable kStandardTables[15] = {
    KTW_TABLE(0, kB1),  KTW_TABLE(1, kB2),  KTW_TABLE(1, kB3),  KTW_TABLE(0, kB4),  KTW_TABLE(0, kB5),
    KTW_TABLE(0, kB6),  KTW_TABLE(0, kB7),  KTW_TABLE(1, kB8),  KTW_TABLE(1, kB9),  KTW_TABLE(1, kB10),
    KTW_TABLE(0, kB11), KTW_TABLE(0, kB12), KTW_TABLE(0, kB13), KTW_TABLE(0, kB14), KTW_TABLE(0, kB15),
};
#undef KTW_TABLE

}  // namespace

// Codes of one length are consecutive in row order, and the first code of a length follows from
// the codes one bit shorter. The lengths 1, 2, 3, 0, 3 of B.1 give 0, 10, 110, no code and 111.
// Entries with length 0 are left as the caller set them.
bool JBig2AssignPrefixCodes(CJBig2_Module* module, const uint32_t* prefixLengths, uint32_t count,
                            uint32_t* codes) {
  uint32_t lenMax = 0;
  for (uint32_t i = 0; i < count; ++i)
    if (prefixLengths[i] > lenMax) lenMax = prefixLengths[i];
  if (lenMax == 0) return true;
  uint32_t* lenCount = JBig2AllocArray<uint32_t>(module, lenMax + 1);
  uint32_t* firstCode = JBig2AllocArray<uint32_t>(module, lenMax + 1);
  if (!lenCount || !firstCode) {
    module->Release(lenCount);
    module->Release(firstCode);
    return false;
  }
  std::memset(lenCount, 0, sizeof(uint32_t) * (lenMax + 1));
  for (uint32_t i = 0; i < count; ++i) ++lenCount[prefixLengths[i]];
  // Rows of length 0 have no code. Left in the count, the single one in B.1 would make the first
  // one-bit code 2 instead of 0.
  lenCount[0] = 0;
  firstCode[0] = 0;
  for (uint32_t length = 1; length <= lenMax; ++length) {
    // With one code of length 1 starting at 0, the codes of length 2 start at (0 + 1) << 1 = 2,
    // which is binary 10.
    firstCode[length] = (firstCode[length - 1] + lenCount[length - 1]) << 1;
    uint32_t code = firstCode[length];
    for (uint32_t i = 0; i < count; ++i)
      if (prefixLengths[i] == length) codes[i] = code++;
  }
  module->Release(lenCount);
  module->Release(firstCode);
  return true;
}

CJBig2_CodeTable::CJBig2_CodeTable(CJBig2_Module* module, int32_t standardTable)
    : CJBig2_Object(module),
      HTOOB(0),
      NTEMP(0),
      CODES(nullptr),
      PREFLEN(nullptr),
      RANGELEN(nullptr),
      RANGELOW(nullptr),
      m_bOk(0) {
  // Returning early here or below leaves m_bOk at 0, which is how callers learn that the table
  // can't be used.
  if (standardTable < 1 || standardTable > 15) return;
  const StandardTable& table = kStandardTables[standardTable - 1];
  if (!Grow(table.count)) return;
  HTOOB = table.htoob;
  NTEMP = table.count;
  for (uint32_t i = 0; i < NTEMP; ++i) {
    PREFLEN[i] = table.lines[i].PREFLEN;
    RANGELEN[i] = table.lines[i].RANGELEN;
    RANGELOW[i] = table.lines[i].RANGELOW;
  }
  m_bOk = Finish();
}

// Ordinary rows are read until their ranges cover low up to high, then the special rows follow
// with a prefix length alone. A failed read or allocation returns with m_bOk still 0, and the
// destructor frees what was built.
CJBig2_CodeTable::CJBig2_CodeTable(CJBig2_Module* module, CJBig2_StreamReader* reader)
    : CJBig2_Object(module),
      HTOOB(0),
      NTEMP(0),
      CODES(nullptr),
      PREFLEN(nullptr),
      RANGELEN(nullptr),
      RANGELOW(nullptr),
      m_bOk(0) {
  uint8_t flags;
  int32_t low, high;
  if (!reader->ReadByte(&flags) || !reader->ReadInteger(&low) || !reader->ReadInteger(&high) || low > high)
    return;
  HTOOB = flags & 1;
  // Both field widths are 1 to 8 bits. Flags of 0x42 give HTOOB 0, HTPS 2 and HTRS 5.
  const uint32_t HTPS = ((flags >> 1) & 7) + 1;
  const uint32_t HTRS = ((flags >> 4) & 7) + 1;
  uint32_t capacity = 16;
  if (!Grow(capacity)) return;
  // One step of 16 is enough because a request exceeds the current capacity by at most 3 rows.
  auto room = [&](uint32_t needed) {
    if (needed <= capacity) return true;
    capacity += 16;
    return Grow(capacity);
  };
  int32_t current = low;
  // At least one row is read, even when low equals high.
  do {
    if (!room(NTEMP + 1)) return;
    const uint64_t before = reader->BitPosition();
    uint32_t prefix = 0, range = 0;
    if (reader->ReadBits(HTPS, &prefix) != 0 || reader->ReadBits(HTRS, &range) != 0) return;
    // ReadBits reports success when it runs short near the end, so the distance moved is what
    // reveals a truncated row.
    if (reader->BitPosition() - before != HTPS + HTRS) return;
    PREFLEN[NTEMP] = prefix;
    RANGELEN[NTEMP] = range;
    RANGELOW[NTEMP] = current;
    ++NTEMP;
    // The next row starts where this range ends: from 0 with a range length of 4 it starts at 16.
    // The remainder keeps the shift count below 32, since an 8-bit field can hold more, and the
    // unsigned sum avoids signed overflow.
    current = int32_t(uint32_t(current) + (1u << (range % 32)));
  } while (current < high);
  const uint32_t extra = HTOOB ? 3 : 2;
  if (!room(NTEMP + extra)) return;
  for (uint32_t i = 0; i < extra; ++i) {
    const uint64_t before = reader->BitPosition();
    uint32_t prefix = 0;
    if (reader->ReadBits(HTPS, &prefix) != 0 || reader->BitPosition() - before != HTPS) return;
    PREFLEN[NTEMP] = prefix;
    RANGELEN[NTEMP] = i < 2 ? 32 : 0;
    // The lower range counts down from low - 1 and the upper range counts up from high. The
    // out-of-band row carries no value, so it stores 0.
    RANGELOW[NTEMP] = i == 0 ? int32_t(uint32_t(low) - 1) : (i == 1 ? high : 0);
    ++NTEMP;
  }
  m_bOk = Finish();
}

CJBig2_CodeTable::~CJBig2_CodeTable() {
  m_pModule->Release(CODES);
  m_pModule->Release(PREFLEN);
  m_pModule->Release(RANGELEN);
  m_pModule->Release(RANGELOW);
}

// Each member is updated as soon as its block has moved, so after a failure halfway the destructor
// still releases valid pointers.
bool CJBig2_CodeTable::Grow(uint32_t capacity) {
  void* p = m_pModule->Reallocate(PREFLEN, capacity * 4);
  if (!p) return false;
  PREFLEN = static_cast<uint32_t*>(p);
  p = m_pModule->Reallocate(RANGELEN, capacity * 4);
  if (!p) return false;
  RANGELEN = static_cast<uint32_t*>(p);
  p = m_pModule->Reallocate(RANGELOW, capacity * 4);
  if (!p) return false;
  RANGELOW = static_cast<int32_t*>(p);
  return true;
}

bool CJBig2_CodeTable::Finish() {
  CODES = JBig2AllocArray<uint32_t>(m_pModule, NTEMP);
  if (!CODES) return false;
  // Rows without a prefix are skipped by the assignment, so clearing gives them a defined code of
  // 0.
  std::memset(CODES, 0, sizeof(uint32_t) * NTEMP);
  return JBig2AssignPrefixCodes(m_pModule, PREFLEN, NTEMP, CODES);
}

// The code grows by one bit at a time and is compared with the rows after each bit. With B.1, the
// bits 10 select the second row and eight more bits 00000101 give 16 + 5 = 21. Bits that match no
// row keep the loop going until the data ends.
int32_t CJBig2_TableDecoder::Decode(const CJBig2_CodeTable* table, int32_t* value) {
  uint32_t code = 0;
  uint32_t length = 0;
  for (;;) {
    const int32_t bit = m_pReader->ReadBit();
    if (bit < 0) return -1;
    code = (code << 1) | uint32_t(bit);
    ++length;
    for (uint32_t i = 0; i < table->NTEMP; ++i) {
      // The length must match as well as the code, because 0 and 00 are the same number. Length
      // starts at 1, so rows of prefix length 0 never match.
      if (table->PREFLEN[i] != length || table->CODES[i] != code) continue;
      if (table->HTOOB && i == table->NTEMP - 1) return 1;
      uint32_t offset = 0;
      if (m_pReader->ReadBits(table->RANGELEN[i], &offset) != 0) return -1;
      // The offset is subtracted for the lower-range row: in B.3 its base is -257, so an offset of
      // 3 gives -260.
      const uint32_t lowerLine = table->HTOOB ? table->NTEMP - 3 : table->NTEMP - 2;
      *value = i == lowerLine ? int32_t(uint32_t(table->RANGELOW[i]) - offset)
                              : int32_t(uint32_t(table->RANGELOW[i]) + offset);
      return 0;
    }
  }
}
