// Writes the tables of an OpenType font program from a FreeType face and one character code per
// glyph, so that a face loaded from elsewhere (CFF data, say) can be written as a font file of
// its own. Each table has its own writer, found by tag in a dispatch table.
#pragma once

#include <cstdint>

#include "core/runtime/binary_buffer.h"
#include "core/truetype/sfnt_file.h"

class CQV_Font;

class CQV_TrueTypeWriter {
 public:
  // The font, the codes (charCodes[g] is glyph g's code; 0xFFFF or more for none) and the CFF
  // block are not copied and must outlive the writer. glyphCount is the font's number of glyphs.
  CQV_TrueTypeWriter(CQV_Font* font, const uint32_t* charCodes, uint32_t glyphCount, const uint8_t* cffData,
                     uint32_t cffLength);
  CQV_TrueTypeWriter(const CQV_TrueTypeWriter&) = delete;
  CQV_TrueTypeWriter& operator=(const CQV_TrueTypeWriter&) = delete;

  // Appends the table with that tag ('CFF ', 'OS/2', 'cmap', 'head', 'hhea', 'hmtx', 'maxp',
  // 'name', 'post') to the output. False for any other tag, without a face, or when the table
  // cannot be made; the output then holds what it held before.
  bool WriteTable(uint32_t tag);
  // Writes every table (the 'CFF ' table only with CFF data) and assembles them into a font
  // file appended to file, its head checksum adjusted.
  bool WriteFontFile(CQV_BinaryBuffer* file);

  CQV_FontBuffer& Output() { return m_Output; }
  // Where head's checkSumAdjustment lies in the output; -1 before 'head' is written.
  int32_t GetChecksumAdjustmentPosition() const { return m_ChecksumAdjustment; }

  bool WriteCff();
  bool WriteOs2();
  bool WriteCmap();
  bool WriteHead();
  bool WriteHhea();
  bool WriteHmtx();
  bool WriteMaxp();
  bool WriteName();
  bool WritePost();

 private:
  bool AppendNameString(const CQV_ByteString& text);

  CQV_Font* m_pFont;
  CQV_FontBuffer m_Output;
  int32_t m_ChecksumAdjustment = -1;
  uint32_t m_GlyphCount;
  const uint32_t* m_pCharCodes;
  const uint8_t* m_pCffData;
  uint32_t m_CffLength;
};
