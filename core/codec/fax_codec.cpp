/*
 * Encodes and decodes bilevel fax rows, in which a 1 bit is a white pixel and a 0 bit a black one.
 * The codes are written as bit strings and turned once into pairs for the encoder and a lookup
 * table for the decoders. Two-dimensional rows are coded by their colour changes relative to the
 * row above, so both directions share one search for changes and work from top to bottom, starting
 * from an all-white reference. The decoders paint only black, so a row must be white beforehand.
 * Bit positions pass from call to call because a row can end inside a byte.
 */
#include "core/codec/fax_codec.h"

#include <cstring>

#include "core/runtime/binary_buffer.h"
#include "core/runtime/memory_manager.h"

namespace {

// The run-length codes of T.4 (terminating codes for runs 0 to 63, then the make-up codes for
// 64 to 1728 and the extended make-up codes for 1792 to 2560 shared by both colours), written
// as their bits.
const char* const kWhiteTerminating[64] = {
    "00110101", "000111",   "0111",     "1000",     "1011",     "1100",     "1110",     "1111",
    "10011",    "10100",    "00111",    "01000",    "001000",   "000011",   "110100",   "110101",
    "101010",   "101011",   "0100111",  "0001100",  "0001000",  "0010111",  "0000011",  "0000100",
    "0101000",  "0101011",  "0010011",  "0100100",  "0011000",  "00000010", "00000011", "00011010",
    "00011011", "00010010", "00010011", "00010100", "00010101", "00010110", "00010111", "00101000",
    "00101001", "00101010", "00101011", "00101100", "00101101", "00000100", "00000101", "00001010",
    "00001011", "01010010", "01010011", "01010100", "01010101", "00100100", "00100101", "01011000",
    "01011001", "01011010", "01011011", "01001010", "01001011", "00110010", "00110011", "00110100",
};
// The index is the run length itself. Run 0 needs a code because colours alternate: a row whose
// first pixel is black begins with a white run of 0.
const char* const kBlackTerminating[64] = {
    "0000110111",   "010",          "11",           "10",           "011",          "0011",
    "0010",         "00011",        "000101",       "000100",       "0000100",      "0000101",
    "0000111",      "00000100",     "00000111",     "000011000",    "0000010111",   "0000011000",
    "0000001000",   "00001100111",  "00001101000",  "00001101100",  "00000110111",  "00000101000",
    "00000010111",  "00000011000",  "000011001010", "000011001011", "000011001100", "000011001101",
    "000001101000", "000001101001", "000001101010", "000001101011", "000011010010", "000011010011",
    "000011010100", "000011010101", "000011010110", "000011010111", "000001101100", "000001101101",
    "000011011010", "000011011011", "000001010100", "000001010101", "000001010110", "000001010111",
    "000001100100", "000001100101", "000001010010", "000001010011", "000000100100", "000000110111",
    "000000111000", "000000100111", "000000101000", "000001011000", "000001011001", "000000101011",
    "000000101100", "000001011010", "000001100110", "000001100111",
};
// Runs 64, 128, ... 2560.
const char* const kWhiteMakeUp[40] = {
    "11011",        "10010",        "010111",       "0110111",      "00110110",     "00110111",
    "01100100",     "01100101",     "01101000",     "01100111",     "011001100",    "011001101",
    "011010010",    "011010011",    "011010100",    "011010101",    "011010110",    "011010111",
    "011011000",    "011011001",    "011011010",    "011011011",    "010011000",    "010011001",
    "010011010",    "011000",       "010011011",    "00000001000",  "00000001100",  "00000001101",
    "000000010010", "000000010011", "000000010100", "000000010101", "000000010110", "000000010111",
    "000000011100", "000000011101", "000000011110", "000000011111",
};
// Entry i stands for a run of (i + 1) * 64, so entry 2 is 192. From entry 27 (1792) on, the
// strings equal the white ones, without a clash because each colour has its own lookup table.
const char* const kBlackMakeUp[40] = {
    "0000001111",    "000011001000",  "000011001001",  "000001011011",  "000000110011",  "000000110100",
    "000000110101",  "0000001101100", "0000001101101", "0000001001010", "0000001001011", "0000001001100",
    "0000001001101", "0000001110010", "0000001110011", "0000001110100", "0000001110101", "0000001110110",
    "0000001110111", "0000001010010", "0000001010011", "0000001010100", "0000001010101", "0000001011010",
    "0000001011011", "0000001100100", "0000001100101", "00000001000",   "00000001100",   "00000001101",
    "000000010010",  "000000010011",  "000000010100",  "000000010101",  "000000010110",  "000000010111",
    "000000011100",  "000000011101",  "000000011110",  "000000011111",
};

// Must be at least the length of the longest code, the 13-bit black make-up codes; otherwise the
// spare count in Add would turn negative.
constexpr int32_t kPeekBits = 13;
constexpr int32_t kLongestWhite = 12;
constexpr int32_t kLongestBlack = 13;

// The code sits right-aligned in value, so its leading zeros survive only through length: white
// runs 2 (0111) and 10 (00111) both have value 7, with lengths 4 and 5.
struct FaxCode {
  uint16_t value;
  uint8_t length;
};

// Built once from the bit strings: the encoder's (value, length) pairs and, for decoding, a
// table indexed by the next 13 bits giving code length << 12 | run (0: no code starts there).
struct FaxTables {
  FaxCode terminating[2][64];
  FaxCode makeUp[2][40];
  // The first index is the pixel colour, 0 black and 1 white. An entry fits 16 bits because the
  // length is at most 13 and the run at most 2560, below 4096.
  uint16_t lookup[2][1 << kPeekBits];

  FaxTables() {
    // Add writes just the slots its codes reach. The others must hold 0, which GetRun takes as
    // bits that start no code.
    CoreMemSet(lookup, 0, sizeof(lookup));
    for (int32_t colour = 0; colour < 2; ++colour) {
      const char* const* term = colour ? kWhiteTerminating : kBlackTerminating;
      const char* const* make = colour ? kWhiteMakeUp : kBlackMakeUp;
      for (int32_t i = 0; i < 64; ++i) terminating[colour][i] = Add(colour, term[i], i);
      for (int32_t i = 0; i < 40; ++i) makeUp[colour][i] = Add(colour, make[i], (i + 1) * 64);
    }
  }

  // Repeats the code for each value of the index bits behind it, so a lookup works whatever
  // follows the code. White run 2 is 0111: value 7, length 4, 9 spare bits, so slots 3584 to 4095
  // get 4 << 12 | 2.
  FaxCode Add(int32_t colour, const char* bits, int32_t run) {
    FaxCode code{0, 0};
    for (; bits[code.length]; ++code.length)
      code.value = uint16_t(code.value << 1 | (bits[code.length] - '0'));
    const int32_t spare = kPeekBits - code.length;
    for (int32_t tail = 0; tail < (1 << spare); ++tail)
      lookup[colour][code.value << spare | tail] = uint16_t(code.length << 12 | run);
    return code;
  }
};

const FaxTables& Tables() {
  static const FaxTables tables;
  return tables;
}

// The next n (up to 25) bits at a position, zeros past the end of the data.
inline uint32_t PeekBits(const uint8_t* source, int64_t bitSize, int64_t position, int32_t n) {
  const int64_t bytes = (bitSize + 7) / 8;
  int64_t index = position >> 3;
  uint32_t word = 0;
  // Up to 7 leading bits are shifted out of the 32 loaded, which leaves the 25 promised. For
  // position 10 and n 13, bytes 1 to 4 are loaded, 2 bits drop off the top and the shift by 19
  // leaves bits 10 to 22.
  for (int32_t i = 0; i < 4; ++i, ++index) word = word << 8 | (index < bytes ? source[index] : 0);
  return (word << (position & 7)) >> (32 - n);
}

inline int32_t PixelAt(const uint8_t* row, int32_t position) {
  return (row[position >> 3] >> (7 - (position & 7))) & 1;
}

// The first position >= start and < max whose pixel equals bit, or max.
int32_t FindBit(const uint8_t* data, int32_t max, int32_t start, int32_t bit) {
  if (start < 0) start = 0;
  if (start >= max) return max;
  const uint8_t flip = bit ? 0x00 : 0xFF;  // after flipping, the wanted pixels are 1 bits
  int32_t index = start >> 3;
  // The mask removes pixels before start, which share the first byte.
  uint32_t byte = uint8_t((data[index] ^ flip) & (0xFF >> (start & 7)));
  const int32_t lastIndex = (max - 1) >> 3;
  if (!byte) {
    ++index;
    // Long runs of one colour are skipped eight bytes at a time while the word lies in the row.
    const uint64_t none = bit ? 0 : ~uint64_t(0);
    // lastIndex + 1 is the row's length in bytes, so the eight-byte read stays inside it. Byte
    // order does not matter, as the word is only compared with a uniform pattern.
    for (; index + 8 <= lastIndex + 1; index += 8) {
      uint64_t word;
      std::memcpy(&word, data + index, sizeof word);
      if (word != none) break;
    }
    for (;; ++index) {
      if (index > lastIndex) return max;
      byte = uint8_t(data[index] ^ flip);
      if (byte) break;
    }
  }
  // byte is nonzero here, as __builtin_clz requires; it counts in 32 bits, hence the 24. Searching
  // 0xF1 for a 0 from pixel 3, byte is 0x0E, the count is 28 and the result is pixel 4. A match in
  // the padding bits behind max is turned into max.
  const int32_t found = index * 8 + (__builtin_clz(byte) - 24);
  return found < max ? found : max;
}

// Clears pixels start..end-1 (painting them black), clamped to the row.
void FillBits(uint8_t* row, int32_t columns, int32_t start, int32_t end) {
  if (start < 0) start = 0;
  if (end > columns) end = columns;
  if (end < 0) end = 0;
  if (start >= end) return;
  int32_t first = start >> 3;
  const int32_t last = (end - 1) >> 3;
  // For start 3 and end 12, head is 0x1F and tail is 0xF0: byte 0 keeps its top three pixels and
  // byte 1 its last four.
  const uint8_t head = uint8_t(0xFF >> (start & 7));
  const uint8_t tail = uint8_t(0xFF << (7 - ((end - 1) & 7)));
  if (first == last) {
    row[first] &= uint8_t(~(head & tail));
    return;
  }
  row[first++] &= uint8_t(~head);
  if (last > first) CoreMemSet(row + first, 0, size_t(last - first));
  row[last] &= uint8_t(~tail);
}

// Changing elements b1 and b2 on the reference row for a0 of the given colour (1 white).
void FindB1B2(const uint8_t* reference, int32_t columns, int32_t a0, int32_t colour, int32_t* b1,
              int32_t* b2) {
  // A negative a0 stands for an imaginary white pixel in front of the row.
  const int32_t referenceColour = a0 < 0 ? 1 : PixelAt(reference, a0);
  int32_t first = FindBit(reference, columns, a0 + 1, !referenceColour);
  // b1 must be a change away from the current colour; if the first change leads to that colour,
  // the next one is taken. With pixels 0-2 white, 3-5 black and 6-7 white, a0 = 4 and colour
  // white, the first change is at 6 and no black follows, so b1 and b2 are both 8.
  if (first < columns && referenceColour != colour)
    first = FindBit(reference, columns, first + 1, referenceColour);
  if (first >= columns) {
    *b1 = *b2 = columns;
    return;
  }
  *b1 = first;
  *b2 = FindBit(reference, columns, first + 1, colour);
}

// Both are negative because 0 is a valid run. FaxDecode1DRow tells them apart: a bad code abandons
// the row, while missing data makes the call fail.
constexpr int32_t kRunBadCode = -1;
constexpr int32_t kRunNoData = -2;

// One code of the colour's table. A code cut off by the end of the data, or bits that start no
// code, give an error; the position then moves as far as a bit-by-bit search would have read.
int32_t GetRun(int32_t colour, const uint8_t* source, int64_t bitSize, int64_t* position) {
  const uint16_t entry = Tables().lookup[colour][PeekBits(source, bitSize, *position, kPeekBits)];
  const int32_t length = entry >> 12;
  // The zeros PeekBits supplies past the end can complete a code that the data cuts off, so the
  // length is checked against bitSize too.
  if (length && *position + length <= bitSize) {
    *position += length;
    return entry & 0xFFF;
  }
  if (length) {
    *position = bitSize;
    return kRunNoData;
  }
  const int64_t searched = *position + (colour ? kLongestWhite : kLongestBlack) + 1;
  if (searched > bitSize) {
    *position = bitSize;
    return kRunNoData;
  }
  *position = searched;
  return kRunBadCode;
}

// A whole run: make-up codes until a terminating one.
int32_t GetFullRun(int32_t colour, const uint8_t* source, int64_t bitSize, int64_t* position) {
  int32_t total = 0;
  for (;;) {
    const int32_t run = GetRun(colour, source, bitSize, position);
    if (run < 0) return run;
    total += run;
    // Make-up runs start at 64, so a smaller value is the terminating code: 192 followed by 8
    // gives 200.
    if (run < 64) return total;
    // A code adds at most 2560, so this limit keeps total within int32_t however many make-up
    // codes follow each other.
    if (total > 0x40000000) return kRunBadCode;
  }
}

// ---- encoding ----------------------------------------------------------------------------------

class BitWriter {
 public:
  explicit BitWriter(CQV_BinaryBuffer* out) : m_pOut(out) {}
  // Bits enter at the low end of m_Bits and leave as whole bytes, so fewer than 8 wait between
  // calls. Put(1, 4), Put(1, 3) and Put(1, 1) together emit 0x13. Bits already written linger
  // above m_Count until the uint8_t cast cuts them off.
  void Put(uint32_t value, int32_t length) {
    m_Bits = m_Bits << length | (value & ((1u << length) - 1));
    m_Count += length;
    while (m_Count >= 8) {
      m_Count -= 8;
      m_Pending[m_PendingSize++] = uint8_t(m_Bits >> m_Count);
      if (m_PendingSize == sizeof(m_Pending)) FlushPending();
    }
  }
  // Writes the last partial byte (zero padded) and whatever is pending.
  bool Finish() {
    // There is room for this byte because Put flushes as soon as m_Pending is full. No destructor
    // does this work, so leaving out Finish loses the tail of the data.
    if (m_Count) m_Pending[m_PendingSize++] = uint8_t(m_Bits << (8 - m_Count));
    m_Count = 0;
    FlushPending();
    return m_bOk;
  }

 private:
  void FlushPending() {
    // A failed append drops its block but stays recorded in m_bOk, so Finish reports it even if
    // later blocks succeed.
    if (m_PendingSize && !m_pOut->AppendBlock(m_Pending, m_PendingSize)) m_bOk = false;
    m_PendingSize = 0;
  }

  CQV_BinaryBuffer* m_pOut;
  uint64_t m_Bits = 0;
  int32_t m_Count = 0;
  uint8_t m_Pending[4096];
  int32_t m_PendingSize = 0;
  bool m_bOk = true;
};

// The terminating code is written even when 0 is left, because GetFullRun reads on until it meets
// one. A run of 5000 becomes 2560, 2432 (entry 37) and 8.
void PutRun(BitWriter* writer, int32_t colour, int32_t run) {
  const FaxTables& tables = Tables();
  while (run >= 2560) {
    writer->Put(tables.makeUp[colour][39].value, tables.makeUp[colour][39].length);
    run -= 2560;
  }
  if (run >= 64) {
    const FaxCode& code = tables.makeUp[colour][run / 64 - 1];
    writer->Put(code.value, code.length);
    run %= 64;
  }
  writer->Put(tables.terminating[colour][run].value, tables.terminating[colour][run].length);
}

void EncodeG4Row(BitWriter* writer, const uint8_t* row, const uint8_t* reference, int32_t width) {
  // Vertical codes for a1 - b1 of -3 .. 3.
  static const FaxCode kVertical[7] = {{2, 7}, {2, 6}, {2, 3}, {1, 1}, {3, 3}, {3, 6}, {3, 7}};
  // Starting at -1 lets the searches from a0 + 1 find a change at pixel 0. For a white row under a
  // white reference, a1 and b1 both equal width, so the row costs a single 1 bit.
  int32_t a0 = -1;
  int32_t colour = 1;
  while (a0 < width) {
    const int32_t a1 = FindBit(row, width, a0 + 1, !colour);
    int32_t b1, b2;
    FindB1B2(reference, width, a0, colour, &b1, &b2);
    // Pass mode: a run of the reference ends before the row changes colour, so a0 moves on and
    // colour stays.
    if (b2 < a1) {
      writer->Put(1, 4);
      a0 = b2;
      continue;
    }
    const int32_t offset = a1 - b1;
    if (offset >= -3 && offset <= 3) {
      writer->Put(kVertical[offset + 3].value, kVertical[offset + 3].length);
      a0 = a1;
      colour = !colour;
      continue;
    }
    // Horizontal mode codes two runs, after which the colour is the same again. At the row start
    // the first run is counted from pixel 0, not from -1.
    const int32_t a2 = FindBit(row, width, a1 + 1, colour);
    writer->Put(1, 3);
    PutRun(writer, colour, a1 - (a0 > 0 ? a0 : 0));
    PutRun(writer, !colour, a2 - a1);
    a0 = a2;
  }
}

}  // namespace

// Moves *bitPosition behind the next 1 bit only if at least 11 zeros precede it. The result says
// whether a 1 was found, not whether the position moved: with 0001 ahead it is true and the
// position stays.
bool FaxSkipEndOfLine(const uint8_t* source, int64_t bitSize, int64_t* bitPosition) {
  int64_t position = *bitPosition;
  while (position < bitSize) {
    // Whole zero bytes at once.
    if ((position & 7) == 0 && position + 8 <= bitSize && source[position >> 3] == 0) {
      position += 8;
      continue;
    }
    const int32_t bit = (source[position >> 3] >> (7 - (position & 7))) & 1;
    position++;
    if (bit) {
      if (position - *bitPosition >= 12) *bitPosition = position;
      return true;
    }
  }
  if (bitSize - *bitPosition >= 12) *bitPosition = bitSize;
  return false;
}

// True means the row was filled or an end-of-line code ended it; false means the data ran out or a
// run was bad. Pixels painted by then remain in either case.
bool FaxDecode2DRow(const uint8_t* source, int64_t bitSize, int64_t* bitPosition, uint8_t* row,
                    const uint8_t* reference, int32_t columns) {
  int64_t position = *bitPosition;
  int32_t a0 = -1;
  int32_t colour = 1;
  bool complete = false;
  while (!complete) {
    if (position >= bitSize) break;
    int32_t b1, b2;
    FindB1B2(reference, columns, a0, colour, &b1, &b2);
    const uint32_t bits = PeekBits(source, bitSize, position, 7);
    int32_t length;
    int32_t offset = 0;
    enum { kVerticalMode, kHorizontalMode, kPassMode, kExtension, kEndOfLine } mode = kVerticalMode;
    // The place of the first 1 bit selects the mode; for nonzero offsets the bit after it gives
    // the sign, so 011 is +1 and 010 is -1.
    if (bits & 0x40) {
      length = 1;
    } else if (bits & 0x20) {
      length = 3;
      offset = (bits & 0x10) ? 1 : -1;
    } else if (bits & 0x10) {
      length = 3;
      mode = kHorizontalMode;
    } else if (bits & 0x08) {
      length = 4;
      mode = kPassMode;
    } else if (bits & 0x04) {
      length = 6;
      offset = (bits & 0x02) ? 2 : -2;
    } else if (bits & 0x02) {
      length = 7;
      offset = (bits & 0x01) ? 3 : -3;
    } else if (bits & 0x01) {
      length = 10;
      mode = kExtension;
    } else {
      length = 7;
      mode = kEndOfLine;
    }
    // An extension code is accepted once its 7-bit prefix fits, so position can pass bitSize by up
    // to 3; the test at the top of the loop then ends the row. Otherwise decoding goes on from the
    // same a0.
    if (position + (mode == kExtension ? 7 : length) > bitSize) break;
    position += length;
    switch (mode) {
      case kExtension:
        break;
      case kEndOfLine:
        position += 5;  // to the end of the 12-bit code
        complete = true;
        break;
      case kPassMode:
        // The run continues beyond b2, so colour is kept and only the part up to b2 is painted.
        if (!colour) FillBits(row, columns, a0, b2);
        if (b2 >= columns) complete = true;
        a0 = b2;
        break;
      case kHorizontalMode: {
        int32_t run = GetFullRun(colour, source, bitSize, &position);
        if (run < 0) {
          *bitPosition = position;
          return false;
        }
        // With a0 at -1 the added 1 makes the run count from pixel 0: a run of 5 gives a1 = 5.
        const int32_t a1 = a0 + run + (a0 < 0 ? 1 : 0);
        if (!colour) FillBits(row, columns, a0, a1);
        run = GetFullRun(!colour, source, bitSize, &position);
        if (run < 0) {
          *bitPosition = position;
          return false;
        }
        const int32_t a2 = a1 + run;
        if (colour) FillBits(row, columns, a1, a2);
        a0 = a2;
        if (a0 >= columns) complete = true;
        break;
      }
      case kVerticalMode: {
        // A search from a0 = 0 begins at pixel 1. Repeating it from -1 lets a change to black at
        // pixel 0 of the reference be b1 when the current colour is white.
        if (offset == 0 && a0 == 0) {
          FindB1B2(reference, columns, -1, colour, &b1, &b2);
          a0 = -1;
        }
        // With b1 = 10 and offset -2, the current run ends before pixel 8 and the other colour
        // starts there.
        const int32_t a1 = b1 + offset;
        if (!colour) FillBits(row, columns, a0, a1);
        if (a1 >= columns) complete = true;
        a0 = a1;
        colour = !colour;
        break;
      }
    }
  }
  *bitPosition = position;
  return complete;
}

// Runs alternate from white until they cover the row: white 3 and black 5 fill 8 columns by
// painting pixels 3 to 7. FillBits cuts off a last run that is too long.
bool FaxDecode1DRow(const uint8_t* source, int64_t bitSize, int64_t* bitPosition, uint8_t* row,
                    int32_t columns) {
  int64_t position = *bitPosition;
  int32_t colour = 1;
  int32_t at = 0;
  while (at < columns) {
    const int32_t run = GetFullRun(colour, source, bitSize, &position);
    if (run == kRunNoData) {
      *bitPosition = position;
      return false;
    }
    // The rest of the row stays unpainted and the position moves behind the next 1 bit, yet the
    // call returns true, so the caller can go on to another row.
    if (run == kRunBadCode) {
      while (position < bitSize) {
        const int32_t bit = (source[position >> 3] >> (7 - (position & 7))) & 1;
        position++;
        if (bit) break;
      }
      break;
    }
    if (!colour) FillBits(row, columns, at, at + run);
    at += run;
    colour = !colour;
  }
  *bitPosition = position;
  return true;
}

// A pitch of 0 means tightly packed rows. If the arguments are rejected or the reference row
// cannot be allocated, neither the destination nor *bitPosition changes.
void FaxG4DecodeRows(const uint8_t* source, uint32_t size, int32_t* bitPosition, uint8_t* destination,
                     int32_t width, int32_t height, int32_t pitch) {
  if (!destination || width <= 0 || height <= 0) return;
  if (pitch == 0) pitch = (width + 7) / 8;
  auto* reference = static_cast<uint8_t*>(CoreMemAlloc(uint32_t(pitch), kCoreMemQuietFailure));
  if (!reference) return;
  CoreMemSet(reference, 0xFF, size_t(pitch));
  int64_t position = *bitPosition;
  const int64_t bitSize = source ? int64_t(size) * 8 : 0;
  for (int32_t line = 0; line < height; ++line) {
    CoreMemSet(destination, 0xFF, size_t(pitch));
    // The result is not used: a row cut short keeps what was painted and still becomes the next
    // reference. Once the data is used up, the remaining rows come out white.
    if (position < bitSize) FaxDecode2DRow(source, bitSize, &position, destination, reference, width);
    CoreMemCopy(reference, destination, size_t(pitch));
    destination += pitch;
  }
  CoreMemFree(reference);
  *bitPosition = int32_t(position > INT32_MAX ? INT32_MAX : position);
}

bool FaxG4Encode(const uint8_t* source, int32_t width, int32_t height, int32_t pitch, uint8_t** out,
                 uint32_t* outSize) {
  *out = nullptr;
  *outSize = 0;
  if (!source || width <= 0 || height < 0 || pitch < (width + 7) / 8) return false;
  // The first row has no row above it, so it is coded against this white one, matching the 0xFF
  // reference in FaxG4DecodeRows.
  auto* white = static_cast<uint8_t*>(CoreMemAlloc(uint32_t(pitch), kCoreMemQuietFailure));
  if (!white) return false;
  CoreMemSet(white, 0xFF, size_t(pitch));
  CQV_BinaryBuffer buffer;
  buffer.EstimateSize(0, 10240);
  bool ok;
  {
    BitWriter writer(&buffer);
    const uint8_t* reference = white;
    for (int32_t line = 0; line < height; ++line) {
      const uint8_t* row = source + int64_t(line) * pitch;
      // One writer serves the whole image, so rows follow each other without byte alignment and
      // only the last byte is padded. No end marker is written; a decoder must be given the
      // height.
      EncodeG4Row(&writer, row, reference, width);
      // The next reference is the source row itself, not a copy.
      reference = row;
    }
    ok = writer.Finish();
  }
  CoreMemFree(white);
  if (!ok) return false;
  *outSize = uint32_t(buffer.GetSize());
  *out = buffer.GetBuffer();
  // From here the caller owns *out, so the local buffer has to let go of it before going out of
  // scope.
  buffer.DetachBuffer();
  if (!*out) {
    // An empty image still hands back a buffer the caller can free.
    *out = static_cast<uint8_t*>(CoreMemAlloc(1, kCoreMemQuietFailure));
    if (!*out) return false;
  }
  return true;
}
