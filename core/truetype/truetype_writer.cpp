/*
 * Builds sfnt tables one after another in a single growing buffer, taking metrics and names from
 * the face and character codes from the caller's array. WriteTable finds a table's writer by tag
 * and cuts the buffer back when that writer fails. WriteFontFile goes through the same path for
 * the rows of the dispatch table in turn, notes where each table landed and hands the pieces to
 * AssembleSfntFile. Writers that need the face rely on WriteTable having checked it. Glyph numbers
 * are kept, so index g means the same glyph in the face, the code array and the new tables.
 */
#include "core/truetype/truetype_writer.h"

#include <algorithm>
#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include "core/graphics/font/engine_font_lock.h"
#include "core/graphics/font/font.h"
#include "core/graphics/font/scanned_face.h"
#include "core/runtime/memory_manager.h"

namespace {

using TableWriter = bool (CQV_TrueTypeWriter::*)();

// One row per table. A row out of tag order could be missed by the binary search in WriteTable,
// and WriteFontFile lists its tables in this same order.
struct TableRow {
  uint32_t tag;
  TableWriter write;
};

// Sorted by tag as a 32-bit value.
const TableRow kTableWriters[] = {
    {SfntTag('C', 'F', 'F', ' '), &CQV_TrueTypeWriter::WriteCff},
    {SfntTag('O', 'S', '/', '2'), &CQV_TrueTypeWriter::WriteOs2},
    {SfntTag('c', 'm', 'a', 'p'), &CQV_TrueTypeWriter::WriteCmap},
    {SfntTag('h', 'e', 'a', 'd'), &CQV_TrueTypeWriter::WriteHead},
    {SfntTag('h', 'h', 'e', 'a'), &CQV_TrueTypeWriter::WriteHhea},
    {SfntTag('h', 'm', 't', 'x'), &CQV_TrueTypeWriter::WriteHmtx},
    {SfntTag('m', 'a', 'x', 'p'), &CQV_TrueTypeWriter::WriteMaxp},
    {SfntTag('n', 'a', 'm', 'e'), &CQV_TrueTypeWriter::WriteName},
    {SfntTag('p', 'o', 's', 't'), &CQV_TrueTypeWriter::WritePost},
};
// Bounds both the search and the table array in WriteFontFile, so a new row needs no other count
// changed.
constexpr uint32_t kTableCount = sizeof(kTableWriters) / sizeof(kTableWriters[0]);

// Unscaled, and the advance as the glyph's own rather than a font-wide one.
constexpr FT_Int32 kUnscaledLoad = FT_LOAD_NO_SCALE | FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH;

// On success the metrics, in font units, sit in the face's one glyph slot until the next load
// overwrites them. Both callers therefore hold the engine font lock from the load until they have
// read the slot.
bool LoadUnscaled(FT_Face face, uint32_t glyph) {
  return FT_Load_Glyph(face, glyph, kUnscaledLoad) == 0;
}

}  // namespace

// The glyph count is capped at 0xFFFF because maxp and hhea store it in 16 bits. Null codes give a
// count of 0, so no loop over glyphs touches the array, and null CFF data gives a length of 0,
// which WriteFontFile takes as having no CFF table.
CQV_TrueTypeWriter::CQV_TrueTypeWriter(CQV_Font* font, const uint32_t* charCodes, uint32_t glyphCount,
                                       const uint8_t* cffData, uint32_t cffLength)
    : m_pFont(font),
      m_GlyphCount(charCodes ? std::min<uint32_t>(glyphCount, 0xFFFF) : 0),
      m_pCharCodes(charCodes),
      m_pCffData(cffData),
      m_CffLength(cffData ? cffLength : 0) {}

bool CQV_TrueTypeWriter::WriteTable(uint32_t tag) {
  if (!m_pFont || !m_pFont->GetFace()) return false;
  uint32_t low = 0;
  uint32_t high = kTableCount;
  // The candidates are the half-open range from low to high. For 'head' (row 3 of 9) the middles
  // are 4, 2 and 3: high drops to 4, low rises to 3, then the row matches. An unknown tag ends
  // with low equal to high.
  while (low < high) {
    const uint32_t middle = (low + high) / 2;
    if (kTableWriters[middle].tag == tag) {
      const int32_t before = m_Output.GetSize();
      if ((this->*kTableWriters[middle].write)()) return true;
      // A table cut short leaves nothing behind.
      m_Output.Truncate(before);
      return false;
    }
    if (kTableWriters[middle].tag < tag) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return false;
}

bool CQV_TrueTypeWriter::WriteFontFile(CQV_BinaryBuffer* file) {
  CQV_SfntTable tables[kTableCount];
  uint32_t count = 0;
  // The output may already hold tables from earlier calls, so offsets are counted from here and
  // not from the start of the buffer.
  const int32_t start = m_Output.GetSize();
  for (const TableRow& row : kTableWriters) {
    if (row.tag == SfntTag('C', 'F', 'F', ' ') && !m_CffLength) continue;
    const int32_t before = m_Output.GetSize();
    // A failure drops only the table that failed; those already written by this call stay in the
    // output, and file has not been touched yet.
    if (!WriteTable(row.tag)) return false;
    tables[count++] = {row.tag, static_cast<uint32_t>(before - start),
                       static_cast<uint32_t>(m_Output.GetSize() - before)};
  }
  const uint32_t version = m_CffLength ? SfntTag('O', 'T', 'T', 'O') : 0x00010000;
  // The buffer address is taken only now, after the last append, since growing the output can move
  // it.
  return AssembleSfntFile(version, m_Output.GetBuffer() + start, tables, count, file);
}

bool CQV_TrueTypeWriter::WriteCff() {
  return m_Output.AppendBlock(m_pCffData, static_cast<int32_t>(m_CffLength));
}

bool CQV_TrueTypeWriter::WriteHead() {
  FT_Face face = m_pFont->GetFace();
  bool ok = AppendU32(&m_Output, 0x00010000) && AppendU32(&m_Output, 0x00010000);
  // Remembered as a position in the whole output, not within head: 8 bytes into the table, after
  // the two version words. The field itself is written as 0, the value it must have while
  // checksums are computed.
  m_ChecksumAdjustment = m_Output.GetSize();
  ok = ok && AppendU32(&m_Output, 0) && AppendU32(&m_Output, 0x5F0F3CF5) && AppendU16(&m_Output, 3) &&
       AppendU16(&m_Output, face->units_per_EM) && m_Output.AppendFill(0, 16) &&
       AppendU16(&m_Output, static_cast<uint32_t>(face->bbox.xMin)) &&
       AppendU16(&m_Output, static_cast<uint32_t>(face->bbox.yMin)) &&
       AppendU16(&m_Output, static_cast<uint32_t>(face->bbox.xMax)) &&
       AppendU16(&m_Output, static_cast<uint32_t>(face->bbox.yMax));
  return ok && AppendU16(&m_Output, 0) && AppendU16(&m_Output, 3) && AppendU16(&m_Output, 2) &&
         AppendU16(&m_Output, 0) && AppendU16(&m_Output, 0);
}

bool CQV_TrueTypeWriter::WriteHhea() {
  FT_Face face = m_pFont->GetFace();
  uint32_t advanceMax = static_cast<uint16_t>(face->max_advance_width);
  // A face that gives no font-wide maximum has its glyphs measured instead. All glyphs of the face
  // are tried, and those that fail to load are passed over.
  if (advanceMax == 0) {
    CQV_EngineFontLock lock;
    for (uint32_t glyph = 0; glyph < static_cast<uint32_t>(face->num_glyphs); ++glyph) {
      if (LoadUnscaled(face, glyph))
        advanceMax = std::max<uint32_t>(advanceMax, static_cast<uint16_t>(face->glyph->metrics.horiAdvance));
    }
  }
  // The descender is negative below the baseline, so adding it subtracts its depth: height 1200,
  // ascender 900 and descender -200 leave a gap of 100. A height smaller than the two together
  // gives 0.
  const int lineGap = std::max(0, face->height - face->ascender + face->descender);
  return AppendU32(&m_Output, 0x00010000) && AppendU16(&m_Output, static_cast<uint32_t>(face->ascender)) &&
         AppendU16(&m_Output, static_cast<uint32_t>(face->descender)) &&
         AppendU16(&m_Output, static_cast<uint32_t>(lineGap)) && AppendU16(&m_Output, advanceMax) &&
         m_Output.AppendFill(0, 22) && AppendU16(&m_Output, m_GlyphCount);
}

bool CQV_TrueTypeWriter::WriteHmtx() {
  FT_Face face = m_pFont->GetFace();
  const int32_t start = m_Output.GetSize();
  // The whole table is reserved as zeros first, so a glyph that fails to load keeps a zero record
  // and later glyphs stay at their index times 4.
  if (!m_Output.AppendFill(0, static_cast<int32_t>(m_GlyphCount * 4))) return false;
  CQV_EngineFontLock lock;
  for (uint32_t glyph = 0; glyph < m_GlyphCount; ++glyph) {
    if (!LoadUnscaled(face, glyph)) continue;
    uint8_t* record = m_Output.GetBuffer() + start + glyph * 4;
    PutU16(record, static_cast<uint32_t>(face->glyph->metrics.horiAdvance));
    PutU16(record + 2, static_cast<uint32_t>(face->glyph->metrics.horiBearingX));
  }
  return true;
}

bool CQV_TrueTypeWriter::WriteMaxp() {
  // Version 0.5 of the table carries nothing but the glyph count, 6 bytes in all.
  return AppendU32(&m_Output, 0x00005000) && AppendU16(&m_Output, m_GlyphCount);
}

bool CQV_TrueTypeWriter::AppendNameString(const CQV_ByteString& text) {
  // The face's names are single bytes: each becomes the UTF-16 unit of the same value.
  for (int32_t i = 0; i < text.GetLength(); ++i)
    if (!AppendU16(&m_Output, text.GetPtr()[i])) return false;
  return true;
}

bool CQV_TrueTypeWriter::WriteName() {
  const CQV_ByteString family = m_pFont->GetFamilyName();
  const bool bold = m_pFont->IsBold();
  const bool italic = m_pFont->IsItalic();
  const CQV_ByteString style(bold && italic ? "Bold Italic" : bold ? "Bold" : italic ? "Italic" : "Regular");
  const CQV_ByteString postScript = m_pFont->GetPostScriptName();
  // The records stay in ascending name ID order, as the format requires. The family name serves
  // for both ID 1 and ID 3 and its text is stored twice.
  const struct {
    uint32_t nameId;
    const CQV_ByteString* text;
  } records[] = {{1, &family}, {2, &style}, {3, &family}, {6, &postScript}};
  // Name strings are counted, not terminated: a trailing zero would become part of the name
  // every reader shows.
  bool ok = AppendU16(&m_Output, 0) && AppendU16(&m_Output, 4) && AppendU16(&m_Output, 6 + 4 * 12);
  uint32_t offset = 0;
  // Offsets count from the start of the string area, at byte 6 + 4 * 12 = 54. With family "Abc"
  // and style "Bold" the lengths are 6, 8 and 6, so the four offsets are 0, 6, 14 and 20. The
  // strings must follow in the same order.
  for (const auto& record : records) {
    const uint32_t length = static_cast<uint32_t>(record.text->GetLength()) * 2;
    ok = ok && AppendU16(&m_Output, 3) && AppendU16(&m_Output, 1) && AppendU16(&m_Output, 0x0409) &&
         AppendU16(&m_Output, record.nameId) && AppendU16(&m_Output, length) && AppendU16(&m_Output, offset);
    offset += length;
  }
  for (const auto& record : records) ok = ok && AppendNameString(*record.text);
  // Lengths and offsets are 16-bit fields. Text totalling more than 65535 bytes returns false, and
  // WriteTable then removes the table.
  return ok && offset <= 0xFFFF;
}

bool CQV_TrueTypeWriter::WritePost() {
  FT_Face face = m_pFont->GetFace();
  // Version 3 holds no glyph names, so the table ends after its 32-byte header. Any nonzero value
  // in the fixed-pitch field means monospaced.
  return AppendU32(&m_Output, 0x00030000) && AppendU32(&m_Output, 0) &&
         AppendU16(&m_Output, static_cast<uint32_t>(face->underline_position)) &&
         AppendU16(&m_Output, static_cast<uint32_t>(face->underline_thickness)) &&
         AppendU32(&m_Output, FT_IS_FIXED_WIDTH(face) ? 4 : 0) && m_Output.AppendFill(0, 16);
}

bool CQV_TrueTypeWriter::WriteOs2() {
  FT_Face face = m_pFont->GetFace();
  const bool bold = m_pFont->IsBold();
  const bool italic = m_pFont->IsItalic();
  uint32_t firstChar = 0xFFFF;
  uint32_t lastChar = 0;
  uint32_t range1 = 0;
  uint32_t range2 = 0;
  {
    CQV_EngineFontLock lock;
    if (auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
      range1 = static_cast<uint32_t>(os2->ulCodePageRange1);
      range2 = static_cast<uint32_t>(os2->ulCodePageRange2);
    }
  }
  // Settled once before the loop: testing the ranges inside it would stop the collecting after the
  // first code that set a bit.
  const bool rangesFromCodes = range1 == 0 && range2 == 0;
  for (uint32_t glyph = 0; glyph < m_GlyphCount; ++glyph) {
    const uint32_t code = m_pCharCodes[glyph];
    if (code >= 0xFFFF) continue;
    firstChar = std::min(firstChar, code);
    lastChar = std::max(lastChar, code);
    if (rangesFromCodes) {
      uint32_t second = 0;
      const uint32_t first = CodePageRangeOfUnicode(code, &second);
      // A code with a bit in the second word counts there alone; its first-word bits are dropped.
      if (second) {
        range2 |= second;
      } else {
        range1 |= first;
      }
    }
  }
  // Still crossed, 0xFFFF against 0, when no glyph has a usable code.
  if (firstChar > lastChar) firstChar = lastChar = 0;
  bool ok = AppendU16(&m_Output, 4) && AppendU16(&m_Output, 0) && AppendU16(&m_Output, bold ? 700 : 400) &&
            AppendU16(&m_Output, 5) && m_Output.AppendFill(0, 22 + 2 + 10 + 16 + 4);
  const uint32_t selection = (italic ? 1 : 0) | (bold ? 32 : 0);
  ok = ok && AppendU16(&m_Output, selection) && AppendU16(&m_Output, firstChar) &&
       AppendU16(&m_Output, lastChar);
  ok = ok && AppendU16(&m_Output, static_cast<uint32_t>(face->ascender)) &&
       AppendU16(&m_Output, static_cast<uint32_t>(face->descender)) && AppendU16(&m_Output, 0) &&
       AppendU16(&m_Output, static_cast<uint32_t>(std::max<int>(0, face->ascender))) &&
       AppendU16(&m_Output, static_cast<uint32_t>(std::max<int>(0, -face->descender)));
  return ok && AppendU32(&m_Output, range1) && AppendU32(&m_Output, range2) && m_Output.AppendFill(0, 10);
}

bool CQV_TrueTypeWriter::WriteCmap() {
  FT_Face face = m_pFont->GetFace();
  const uint32_t charmaps = static_cast<uint32_t>(face->num_charmaps);
  // At least one element is requested, so that null can only mean failure even with no glyphs.
  auto* pairs =
      static_cast<CQV_CodeGlyph*>(CoreMemAllocArray(m_GlyphCount ? m_GlyphCount : 1, sizeof(CQV_CodeGlyph)));
  if (!pairs) return false;
  uint32_t count = 0;
  for (uint32_t glyph = 0; glyph < m_GlyphCount; ++glyph) pairs[count++] = {m_pCharCodes[glyph], glyph};
  // Ascending code order is relied on below, where the first and last pairs give the span of the
  // codes.
  count = SortCodeGlyphs(pairs, count);
  // Every charmap gets a subtable of its own, though all map the same codes: one subtable of
  // each kind is written and the records of its charmaps point at it.
  const int32_t start = m_Output.GetSize();
  bool ok = AppendU16(&m_Output, 0) && AppendU16(&m_Output, charmaps);
  for (uint32_t i = 0; ok && i < charmaps; ++i)
    ok = AppendU16(&m_Output, face->charmaps[i]->platform_id) &&
         AppendU16(&m_Output, face->charmaps[i]->encoding_id) && AppendU32(&m_Output, 0);
  int64_t format4 = -1;
  int64_t format6 = -1;
  for (uint32_t i = 0; ok && i < charmaps; ++i) {
    const FT_Encoding encoding = face->charmaps[i]->encoding;
    const bool unicodeLike = encoding == FT_ENCODING_UNICODE || encoding == FT_ENCODING_MS_SYMBOL;
    // A reference, so the offset of a newly written subtable is remembered for later charmaps of
    // the same kind.
    int64_t& offset = unicodeLike ? format4 : format6;
    if (offset < 0) {
      offset = m_Output.GetSize() - start;
      if (unicodeLike) {
        ok = AppendCmapFormat4(&m_Output, pairs, count);
      } else {
        // Format 6 over the span of the codes, unmapped codes on glyph 0.
        const uint32_t first = count ? pairs[0].code : 0;
        // Codes past what the 16-bit length can span are left to the other subtable.
        const uint32_t entries =
            count ? std::min<uint32_t>(pairs[count - 1].code - first + 1, 0xFFFF / 2 - 5) : 0;
        const int32_t table = m_Output.GetSize();
        // Header and entries take (entries + 5) * 2 bytes: codes 32 to 126 make 95 entries and 200
        // bytes. The cap of 32762 entries gives 65534, which still fits the length field.
        ok = (entries + 5) * 2 <= 0xFFFF && AppendU16(&m_Output, 6) &&
             AppendU16(&m_Output, (entries + 5) * 2) && AppendU16(&m_Output, 0) &&
             AppendU16(&m_Output, first) && AppendU16(&m_Output, entries) &&
             m_Output.AppendFill(0, static_cast<int32_t>(entries * 2));
        // Sorted codes let the loop stop at the first one beyond the span. With first 32, code 65
        // lands at byte 10 + 33 * 2 = 76 of the subtable.
        for (uint32_t k = 0; ok && k < count && pairs[k].code - first < entries; ++k)
          PutU16(m_Output.GetBuffer() + table + 10 + (pairs[k].code - first) * 2, pairs[k].glyph);
      }
    }
    // Fills the zero left in record i: 4 bytes of table header, 8 per record, and the offset in
    // the record's last 4. With two charmaps the first subtable starts at 20 and record 1 is
    // patched at 16.
    if (ok) PutU32(m_Output.GetBuffer() + start + 4 + i * 8 + 4, static_cast<uint32_t>(offset));
  }
  // Failures above only clear ok, so every path after the allocation comes through here.
  CoreMemFree(pairs);
  return ok;
}
