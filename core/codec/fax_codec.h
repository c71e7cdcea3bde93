// CCITT Group 3 (ITU-T T.4) and Group 4 (ITU-T T.6) coding of bilevel rows. Inside the codec a
// 1 bit is white and a 0 bit black, most significant bit first; rows start all white (0xFF)
// and decoding paints black runs by clearing bits. Bit positions count from the first bit of
// the source.
#pragma once

#include <cstdint>

// Moves past an end-of-line code (zero bits up to and including a 1 bit) when at least 12 bits
// form it; otherwise the position stays. False when no 1 bit is left: then the position moves
// to the end only when 12 or more zero bits were there.
bool FaxSkipEndOfLine(const uint8_t* source, int64_t bitSize, int64_t* bitPosition);

// One row of the two-dimensional (T.6) modes against the reference row, painted into row
// (columns pixels, already white). False when the data ran out before the row was complete.
bool FaxDecode2DRow(const uint8_t* source, int64_t bitSize, int64_t* bitPosition, uint8_t* row,
                    const uint8_t* reference, int32_t columns);
// One modified-Huffman (one-dimensional) row. A bad code ends the row after skipping to the
// next 1 bit; false only when the data ran out.
bool FaxDecode1DRow(const uint8_t* source, int64_t bitSize, int64_t* bitPosition, uint8_t* row,
                    int32_t columns);

// Decodes height Group 4 rows into destination, pitch bytes apart (0: (width + 7) / 8), starting
// at *bitPosition within size bytes. Rows that fail keep what was painted; *bitPosition gets the
// final position.
void FaxG4DecodeRows(const uint8_t* source, uint32_t size, int32_t* bitPosition, uint8_t* destination,
                     int32_t width, int32_t height, int32_t pitch);

// Group 4 encoding of height rows of width pixels (1 = white), pitch bytes apart. *out comes
// from the core allocator and belongs to the caller. False when memory runs out.
bool FaxG4Encode(const uint8_t* source, int32_t width, int32_t height, int32_t pitch, uint8_t** out,
                 uint32_t* outSize);
