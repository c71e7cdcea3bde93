/*
 * Cuts a TrueType font down to the requested glyphs plus the components their composites use, and
 * renumbers them from 0. Subset reads the table directory, loca and metric counts through
 * ReadSource, then runs kSteps in order; each step appends its table to m_Body, and
 * AssembleSfntFile wraps the results into a font file. The steps share two maps filled by
 * AddGlyph: m_pKept leads from new index to source glyph, m_pNewIndex from source glyph to new
 * index plus one. Both are final only after StepGlyf, which also settles the loca format. Subset
 * refuses to run again once m_pKept exists.
 */
#include "core/truetype/truetype_subsetter.h"

#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "core/graphics/font/engine_font_lock.h"
#include "core/graphics/font/font.h"
#include "core/runtime/memory_manager.h"

namespace {

using Step = int (CQV_TrueTypeSubsetter::*)();

// The tag is put in m_StepTag before the step is called, which is how one method such as StepCopy
// can serve several tables.
struct StepRow {
  uint32_t tag;
  Step step;
};

// glyf first: it settles the kept glyphs that every later step renumbers by.
const StepRow kSteps[] = {
    {SfntTag('g', 'l', 'y', 'f'), &CQV_TrueTypeSubsetter::StepGlyf},
    {SfntTag('c', 'm', 'a', 'p'), &CQV_TrueTypeSubsetter::StepCmap},
    {SfntTag('h', 'e', 'a', 'd'), &CQV_TrueTypeSubsetter::StepHead},
    {SfntTag('h', 'h', 'e', 'a'), &CQV_TrueTypeSubsetter::StepHhea},
    {SfntTag('h', 'm', 't', 'x'), &CQV_TrueTypeSubsetter::StepHmtx},
    {SfntTag('v', 'h', 'e', 'a'), &CQV_TrueTypeSubsetter::StepVhea},
    {SfntTag('v', 'm', 't', 'x'), &CQV_TrueTypeSubsetter::StepVmtx},
    {SfntTag('l', 'o', 'c', 'a'), &CQV_TrueTypeSubsetter::StepLoca},
    {SfntTag('m', 'a', 'x', 'p'), &CQV_TrueTypeSubsetter::StepMaxp},
    {SfntTag('n', 'a', 'm', 'e'), &CQV_TrueTypeSubsetter::StepCopy},
    {SfntTag('O', 'S', '/', '2'), &CQV_TrueTypeSubsetter::StepCopy},
    {SfntTag('p', 'o', 's', 't'), &CQV_TrueTypeSubsetter::StepPost},
    {SfntTag('c', 'v', 't', ' '), &CQV_TrueTypeSubsetter::StepCopy},
    {SfntTag('f', 'p', 'g', 'm'), &CQV_TrueTypeSubsetter::StepCopy},
    {SfntTag('p', 'r', 'e', 'p'), &CQV_TrueTypeSubsetter::StepCopy},
};

// Composite glyph component flags.
constexpr uint32_t kArgsAreWords = 0x0001;
// The three scale flags say how many bytes of scale follow a component's arguments: 2 for this
// one, 4 for kHaveXYScale, 8 for kHaveTwoByTwo.
constexpr uint32_t kHaveScale = 0x0008;
constexpr uint32_t kMoreComponents = 0x0020;
constexpr uint32_t kHaveXYScale = 0x0040;
constexpr uint32_t kHaveTwoByTwo = 0x0080;

// A short loca holds offsets halved in 16 bits.
constexpr uint32_t kShortLocaLimit = 0x1FFFE;

}  // namespace

// The font is borrowed and has to outlive this object; nothing is read from it before Subset.
CQV_TrueTypeSubsetter::CQV_TrueTypeSubsetter(CQV_Font* font) : m_pFont(font) {}

// Frees what Subset and ReadDirectory allocated, so their early returns can leave the arrays in
// place.
CQV_TrueTypeSubsetter::~CQV_TrueTypeSubsetter() {
  CoreMemFree(m_pDirectory);
  CoreMemFree(m_pNewIndex);
  CoreMemFree(m_pKept);
  CoreMemFree(m_pLoca);
}

bool CQV_TrueTypeSubsetter::ReadSource(uint64_t offset, uint32_t length, uint8_t* destination) const {
  FT_Stream stream = m_pFont->GetFace()->stream;
  // Subtracting after the first test, rather than adding offset and length, keeps a huge length
  // from wrapping past the check.
  if (offset > stream->size || length > stream->size - offset) return false;
  // FreeType's read callback takes a count of 0 as a seek, so an empty read is answered here.
  if (length == 0) return true;
  // A stream without a callback is held in memory and can be copied directly.
  if (!stream->read) {
    std::memcpy(destination, stream->base + offset, length);
    return true;
  }
  // The callback works on the stream the face itself uses, hence the engine lock. A short read
  // counts as failure.
  CQV_EngineFontLock lock;
  return stream->read(stream, static_cast<unsigned long>(offset), destination, length) == length;
}

bool CQV_TrueTypeSubsetter::ReadDirectory() {
  uint8_t header[12];
  if (!ReadSource(0, 12, header)) return false;
  uint64_t start = 0;
  // A collection starts with a 12-byte header followed by one 4-byte offset per font. The low 16
  // bits of face_index pick the font, so index 2 reads its offset at byte 20.
  if (GetU32(header) == SfntTag('t', 't', 'c', 'f')) {
    const uint32_t index = static_cast<uint32_t>(m_pFont->GetFace()->face_index & 0xFFFF);
    if (index >= GetU32(header + 8)) return false;
    uint8_t offset[4];
    if (!ReadSource(12 + 4ull * index, 4, offset)) return false;
    // Only the directory is found relative to start; table offsets inside a collection count from
    // the beginning of the file.
    start = GetU32(offset);
    if (!ReadSource(start, 12, header)) return false;
  }
  m_SfntVersion = GetU32(header);
  // Fonts with CFF outlines carry another version tag and are refused here.
  if (m_SfntVersion != 0x00010000 && m_SfntVersion != SfntTag('t', 'r', 'u', 'e')) return false;
  m_TableCount = GetU16(header + 4);
  if (m_TableCount == 0) return false;
  auto* raw = static_cast<uint8_t*>(CoreMemAlloc(16ull * m_TableCount));
  m_pDirectory = static_cast<DirectoryEntry*>(CoreMemAllocArray(m_TableCount, sizeof(DirectoryEntry)));
  const bool ok = raw && m_pDirectory && ReadSource(start + 12, 16 * m_TableCount, raw);
  if (ok) {
    // A record is tag, checksum, offset and length, 4 bytes each. The checksum is skipped because
    // AssembleSfntFile computes new ones.
    for (uint32_t i = 0; i < m_TableCount; ++i)
      m_pDirectory[i] = {GetU32(raw + 16 * i), GetU32(raw + 16 * i + 8), GetU32(raw + 16 * i + 12)};
  }
  CoreMemFree(raw);
  // A table said to reach past the file is a broken font, refused before any table is read (or
  // memory set aside for one).
  const uint64_t fileSize = m_pFont->GetFace()->stream->size;
  for (uint32_t i = 0; ok && i < m_TableCount; ++i)
    if (static_cast<uint64_t>(m_pDirectory[i].offset) + m_pDirectory[i].length > fileSize) return false;
  return ok;
}

// Null when the font lacks the table; if a tag is listed twice, the first entry wins.
const CQV_TrueTypeSubsetter::DirectoryEntry* CQV_TrueTypeSubsetter::FindTable(uint32_t tag) const {
  for (uint32_t i = 0; i < m_TableCount; ++i)
    if (m_pDirectory[i].tag == tag) return &m_pDirectory[i];
  return nullptr;
}

// Gives the new index of a source glyph, keeping the glyph if it is not kept yet, or -1 when the
// font has no such glyph. A glyph is stored once however often it is asked for, so m_KeptCount
// cannot outgrow m_pKept, which has room for every source glyph.
int64_t CQV_TrueTypeSubsetter::AddGlyph(uint32_t source) {
  if (source >= m_SourceGlyphCount) return -1;
  // Stored one above the new index, so the first kept glyph (new index 0) reads as kept.
  if (m_pNewIndex[source]) return m_pNewIndex[source] - 1;
  m_pKept[m_KeptCount] = {source, 0};
  // If source glyph 36 comes first, m_pNewIndex[36] becomes 1 and the returned index is 0.
  m_pNewIndex[source] = ++m_KeptCount;
  return m_KeptCount - 1;
}

// Callers also ask for the entry after a glyph, so glyph may equal the source glyph count: that is
// loca's closing entry.
uint32_t CQV_TrueTypeSubsetter::LocaEntry(uint32_t glyph) const {
  // Entries past a short loca and offsets past glyf read as the end of glyf: empty glyphs.
  uint64_t offset = m_GlyfLength;
  if (m_bLongLoca) {
    if (4ull * glyph + 4 <= m_LocaLength) offset = GetU32(m_pLoca + 4 * glyph);
  } else if (2ull * glyph + 2 <= m_LocaLength) {
    // The short form stores half the offset: 300 means byte 600.
    offset = 2ull * GetU16(m_pLoca + 2 * glyph);
  }
  return static_cast<uint32_t>(offset < m_GlyfLength ? offset : m_GlyfLength);
}

bool CQV_TrueTypeSubsetter::Subset(const uint32_t* glyphs, uint32_t count, uint32_t encodingTag,
                                   CQV_BinaryBuffer* file) {
  if (!m_pFont || !m_pFont->GetFace() || !glyphs || count == 0 || m_pKept || !ReadDirectory()) return false;
  m_EncodingTag = encodingTag;
  const DirectoryEntry* maxp = FindTable(SfntTag('m', 'a', 'x', 'p'));
  const DirectoryEntry* head = FindTable(SfntTag('h', 'e', 'a', 'd'));
  const DirectoryEntry* loca = FindTable(SfntTag('l', 'o', 'c', 'a'));
  const DirectoryEntry* glyf = FindTable(SfntTag('g', 'l', 'y', 'f'));
  // The minimum lengths cover the fields read below: the glyph count at byte 4 of maxp and the
  // loca format at byte 50 of head.
  if (!maxp || !head || !loca || !glyf || maxp->length < 6 || head->length < 54) return false;
  uint8_t bytes[54];
  if (!ReadSource(maxp->offset, 6, bytes)) return false;
  m_SourceGlyphCount = GetU16(bytes + 4);
  if (!ReadSource(head->offset, 54, bytes)) return false;
  m_bLongLoca = GetU16(bytes + 50) != 0;
  m_GlyfLength = glyf->length;
  m_LocaLength = loca->length;
  // Empty sizes are raised to 1 here and below, so a null result can only mean that memory ran
  // out.
  m_pLoca = static_cast<uint8_t*>(CoreMemAlloc(m_LocaLength ? m_LocaLength : 1));
  m_pNewIndex = static_cast<uint32_t*>(CoreMemAllocArray(m_SourceGlyphCount ? m_SourceGlyphCount : 1, 4));
  m_pKept = static_cast<KeptGlyph*>(
      CoreMemAllocArray(m_SourceGlyphCount ? m_SourceGlyphCount : 1, sizeof(KeptGlyph)));
  if (!m_pLoca || !m_pNewIndex || !m_pKept || !ReadSource(loca->offset, m_LocaLength, m_pLoca)) return false;
  // Zero means not kept, so this has to precede the first AddGlyph.
  std::memset(m_pNewIndex, 0, 4ull * (m_SourceGlyphCount ? m_SourceGlyphCount : 1));
  // New indices follow the order of the list: 0, 36, 40, 36 become 0, 1, 2 and again 1. Glyph 0 is
  // not added by itself, so a caller that wants the missing glyph at index 0 must list it first.
  for (uint32_t i = 0; i < count; ++i)
    if (AddGlyph(glyphs[i]) < 0) return false;
  const struct {
    uint32_t tag;
    uint32_t* count;
  } metricHeaders[] = {{SfntTag('h', 'h', 'e', 'a'), &m_HMetricCount},
                       {SfntTag('v', 'h', 'e', 'a'), &m_VMetricCount}};
  // The source's metric counts are needed by StepMetrics to find its way in hmtx and vmtx. A font
  // without vhea is normal and is passed over.
  for (const auto& header : metricHeaders) {
    const DirectoryEntry* entry = FindTable(header.tag);
    if (!entry) continue;
    if (entry->length < 36 || !ReadSource(entry->offset, 36, bytes)) return false;
    *header.count = GetU16(bytes + 34);
  }
  for (const StepRow& row : kSteps) {
    m_StepTag = row.tag;
    // Steps only append, so the growth of m_Body from here is the length of the table. An absent
    // table is simply left out of the directory.
    const int32_t before = m_Body.GetSize();
    const int result = (this->*row.step)();
    if (result == kStepFailed) return false;
    if (result == kStepDone)
      m_Tables[m_WrittenCount++] = {row.tag, static_cast<uint32_t>(before),
                                    static_cast<uint32_t>(m_Body.GetSize() - before)};
  }
  // The output buffer is first touched here, so a failed step leaves it as it was.
  return AssembleSfntFile(m_SfntVersion, m_Body.GetBuffer(), m_Tables, m_WrittenCount, file);
}

// Appends the source table named by m_StepTag and hands back where it starts in m_Body, so that
// the caller can patch fields. The place is an offset and not a pointer because appending may move
// the buffer.
int CQV_TrueTypeSubsetter::CopyTable(int32_t* at, uint32_t minimumLength) {
  const DirectoryEntry* entry = FindTable(m_StepTag);
  if (!entry) return kStepAbsent;
  // Guarantees that the fields the caller patches lie inside the copy.
  if (entry->length < minimumLength) return kStepFailed;
  *at = m_Body.GetSize();
  if (!m_Body.AppendFill(0, static_cast<int32_t>(entry->length))) return kStepFailed;
  return ReadSource(entry->offset, entry->length, m_Body.GetBuffer() + *at) ? kStepDone : kStepFailed;
}

// Serves the tables that hold nothing indexed by glyph, which renumbering leaves valid.
int CQV_TrueTypeSubsetter::StepCopy() {
  int32_t at = 0;
  return CopyTable(&at, 0);
}

int CQV_TrueTypeSubsetter::StepPost() {
  // Glyph names of a version 2 table are listed by source index and would name the wrong
  // glyphs after renumbering: the subset keeps the header and no names (version 3).
  int32_t at = 0;
  const int result = CopyTable(&at, 32);
  if (result != kStepDone) return result;
  PutU32(m_Body.GetBuffer() + at, 0x00030000);
  // Cutting the buffer back also makes the table's recorded length 32, as Subset measures it from
  // the buffer size.
  m_Body.Truncate(at + 32);
  return kStepDone;
}

int CQV_TrueTypeSubsetter::StepGlyf() {
  const DirectoryEntry* glyf = FindTable(m_StepTag);
  const int32_t start = m_Body.GetSize();
  // m_KeptCount grows while components are added behind the walk.
  for (uint32_t i = 0; i < m_KeptCount; ++i) {
    // A glyph runs from its own loca entry to the next one. Entries that are equal or run
    // backwards make an empty glyph, which takes no bytes.
    const uint32_t from = LocaEntry(m_pKept[i].source);
    const uint32_t to = LocaEntry(m_pKept[i].source + 1);
    // Set before the empty test, so an empty glyph shares the offset of the next one and loca
    // shows it with length 0.
    m_pKept[i].offset = static_cast<uint32_t>(m_Body.GetSize() - start);
    if (to <= from) continue;
    const uint32_t length = to - from;
    // Distinct glyphs cannot hold more than the source's glyf (and padding) between them: more
    // means glyphs overlap, and a few of them could otherwise multiply the output.
    if (static_cast<uint64_t>(m_Body.GetSize() - start) + length > m_GlyfLength + 4ull * (i + 1))
      return kStepFailed;
    const int32_t at = m_Body.GetSize();
    // The zero padding to 4 bytes also keeps every offset even, without which a short loca could
    // not hold it halved.
    if (!m_Body.AppendFill(0, static_cast<int32_t>((length + 3) & ~3u))) return kStepFailed;
    uint8_t* glyph = m_Body.GetBuffer() + at;
    if (!ReadSource(static_cast<uint64_t>(glyf->offset) + from, length, glyph)) return kStepFailed;
    // The glyph starts with its contour count as a signed 16-bit number; the top bit marks it
    // negative, which means a composite. Simple glyphs are finished once copied.
    if (length < 2 || !(glyph[0] & 0x80)) continue;
    // A composite: every component record must lie inside the glyph and name a source glyph.
    uint32_t position = 10;
    uint32_t flags = 0;
    do {
      if (position + 4 > length) return kStepFailed;
      flags = GetU16(glyph + position);
      // A component not kept before joins the end of m_pKept, so the outer loop reaches it later
      // and nested composites resolve themselves. A cycle ends too, as a glyph already kept is not
      // added twice.
      const int64_t component = AddGlyph(GetU16(glyph + position + 2));
      if (component < 0) return kStepFailed;
      PutU16(glyph + position + 2, static_cast<uint32_t>(component));
      // Flags and glyph index take 4 bytes, the arguments 2 or 4 more. Flags 0x0029 (word
      // arguments, one scale, more to come) give 8 + 2 = 10, so a record at byte 10 is followed by
      // one at 20.
      uint32_t size = (flags & kArgsAreWords) ? 8 : 6;
      if (flags & kHaveScale) {
        size += 2;
      } else if (flags & kHaveXYScale) {
        size += 4;
      } else if (flags & kHaveTwoByTwo) {
        size += 8;
      }
      if (position + size > length) return kStepFailed;
      position += size;
    } while (flags & kMoreComponents);
  }
  if (m_Body.GetSize() - start > 0x7FFFFFFF) return kStepFailed;
  m_NewGlyfLength = static_cast<uint32_t>(m_Body.GetSize() - start);
  // A short loca cannot reach past 0x1FFFE bytes: a bigger subset of a short-loca font gets a
  // long one (head says so).
  m_bLongLocaOut = m_bLongLoca || m_NewGlyfLength > kShortLocaLimit;
  return kStepDone;
}

// Writes one entry more than there are glyphs, the last being the end of glyf. Glyphs of 54, 0 and
// 20 bytes get the offsets 0, 56, 56 and 76, stored in the short form as 0, 28, 28 and 38.
int CQV_TrueTypeSubsetter::StepLoca() {
  if (!FindTable(m_StepTag)) return kStepAbsent;
  const uint32_t unit = m_bLongLocaOut ? 4 : 2;
  const int32_t at = m_Body.GetSize();
  if (!m_Body.AppendFill(0, static_cast<int32_t>(unit * (m_KeptCount + 1)))) return kStepFailed;
  uint8_t* table = m_Body.GetBuffer() + at;
  for (uint32_t i = 0; i <= m_KeptCount; ++i) {
    const uint32_t offset = i < m_KeptCount ? m_pKept[i].offset : m_NewGlyfLength;
    if (m_bLongLocaOut) {
      PutU32(table + 4 * i, offset);
    } else {
      PutU16(table + 2 * i, offset / 2);
    }
  }
  return kStepDone;
}

int CQV_TrueTypeSubsetter::StepHead() {
  int32_t at = 0;
  const int result = CopyTable(&at, 54);
  if (result != kStepDone) return result;
  // AssembleSfntFile fills in this checksum adjustment once the whole file exists.
  PutU32(m_Body.GetBuffer() + at + 8, 0);
  // Has to agree with the entry size StepLoca uses; both take it from m_bLongLocaOut.
  PutU16(m_Body.GetBuffer() + at + 50, m_bLongLocaOut ? 1 : 0);
  return kStepDone;
}

// Only the glyph count changes. The other limits stay those of the source, which still bound any
// subset of it.
int CQV_TrueTypeSubsetter::StepMaxp() {
  int32_t at = 0;
  const int result = CopyTable(&at, 6);
  if (result == kStepDone) PutU16(m_Body.GetBuffer() + at + 4, m_KeptCount);
  return result;
}

// StepMetrics writes a full advance and bearing pair for each kept glyph, so the metric count
// becomes m_KeptCount.
int CQV_TrueTypeSubsetter::StepMetricsHeader() {
  int32_t at = 0;
  const int result = CopyTable(&at, 36);
  if (result == kStepDone) PutU16(m_Body.GetBuffer() + at + 34, m_KeptCount);
  return result;
}

int CQV_TrueTypeSubsetter::StepHhea() {
  return StepMetricsHeader();
}

int CQV_TrueTypeSubsetter::StepVhea() {
  return StepMetricsHeader();
}

// Builds hmtx or vmtx anew, 4 bytes per kept glyph. The source may store full pairs for its first
// metricCount glyphs only, with bare bearings for the rest, so each record is looked up by source
// index and written out in full.
int CQV_TrueTypeSubsetter::StepMetrics(uint32_t headerTag, uint32_t metricsTag, uint32_t metricCount) {
  const DirectoryEntry* entry = FindTable(metricsTag);
  if (!entry || !FindTable(headerTag)) return kStepAbsent;
  // With no pair there is no last advance to repeat, and metricCount - 1 below would wrap.
  if (metricCount == 0) return kStepFailed;
  auto* source = static_cast<uint8_t*>(CoreMemAlloc(entry->length ? entry->length : 1));
  if (!source) return kStepFailed;
  const int32_t at = m_Body.GetSize();
  bool ok = ReadSource(entry->offset, entry->length, source) &&
            m_Body.AppendFill(0, static_cast<int32_t>(4 * m_KeptCount));
  // What a short table lacks reads as 0.
  auto read16 = [&](uint64_t offset) { return offset + 2 <= entry->length ? GetU16(source + offset) : 0u; };
  for (uint32_t i = 0; ok && i < m_KeptCount; ++i) {
    const uint32_t glyph = m_pKept[i].source;
    uint8_t* record = m_Body.GetBuffer() + at + 4 * i;
    if (glyph < metricCount) {
      PutU16(record, read16(4ull * glyph));
      PutU16(record + 2, read16(4ull * glyph + 2));
    } else {
      // Glyphs past the pairs share the last advance. With metricCount 3, glyph 5 takes its
      // advance from byte 8 and its bearing from byte 12 + 2 * 2 = 16.
      PutU16(record, read16(4ull * (metricCount - 1)));
      PutU16(record + 2, read16(4ull * metricCount + 2ull * (glyph - metricCount)));
    }
  }
  CoreMemFree(source);
  return ok ? kStepDone : kStepFailed;
}

// The count passed on is the source's, read by Subset, and not the one StepHhea has written into
// the new header.
int CQV_TrueTypeSubsetter::StepHmtx() {
  return StepMetrics(SfntTag('h', 'h', 'e', 'a'), m_StepTag, m_HMetricCount);
}

int CQV_TrueTypeSubsetter::StepVmtx() {
  return StepMetrics(SfntTag('v', 'h', 'e', 'a'), m_StepTag, m_VMetricCount);
}

// Replaces the source's cmap with a single format 4 subtable, made by walking the face's active
// charmap and keeping the codes whose glyph survived.
int CQV_TrueTypeSubsetter::StepCmap() {
  if (!FindTable(m_StepTag)) return kStepAbsent;
  CQV_CodeGlyph* pairs = nullptr;
  uint32_t count = 0;
  // Windows platform with Unicode BMP encoding, used when the face offers no charmap to take the
  // pair from.
  uint32_t platform = 3;
  uint32_t encodingId = 1;
  bool ok = true;
  if (CQV_FontEncodingEX* encoding = CreateFontEncodingEx(m_pFont, m_EncodingTag)) {
    FT_Face face = m_pFont->GetFace();
    CQV_EngineFontLock lock;
    if (face->charmap) {
      platform = face->charmap->platform_id;
      encodingId = face->charmap->encoding_id;
    }
    uint32_t capacity = 256;
    pairs = static_cast<CQV_CodeGlyph*>(CoreMemAllocArray(capacity, sizeof(CQV_CodeGlyph)));
    ok = pairs != nullptr;
    FT_UInt glyph = 0;
    // FreeType reports glyph 0 once the charmap is exhausted, which ends the walk.
    for (FT_ULong code = FT_Get_First_Char(face, &glyph); ok && glyph != 0;
         code = FT_Get_Next_Char(face, code, &glyph)) {
      // The range test comes first because m_pNewIndex has entries for source glyphs only.
      if (glyph >= m_SourceGlyphCount || !m_pNewIndex[glyph]) continue;
      if (count == capacity) {
        capacity *= 2;
        auto* grown =
            static_cast<CQV_CodeGlyph*>(CoreMemReallocArray(pairs, capacity, sizeof(CQV_CodeGlyph)));
        if (!grown) {
          ok = false;
          break;
        }
        // Replaced only on success, so after a failure the free at the end still receives the old
        // block.
        pairs = grown;
      }
      pairs[count++] = {static_cast<uint32_t>(code), m_pNewIndex[glyph] - 1};
    }
    delete encoding;
  }
  // Codes from 0xFFFF up are lost here. Without an encoding there are no pairs, and the subtable
  // holds its closing segment alone.
  count = pairs ? SortCodeGlyphs(pairs, count) : 0;
  // Version 0, one subtable, its platform and encoding, then its offset: 4 header bytes plus one
  // 8-byte record make 12.
  ok = ok && AppendU16(&m_Body, 0) && AppendU16(&m_Body, 1) && AppendU16(&m_Body, platform) &&
       AppendU16(&m_Body, encodingId) && AppendU32(&m_Body, 12) && AppendCmapFormat4(&m_Body, pairs, count);
  CoreMemFree(pairs);
  return ok ? kStepDone : kStepFailed;
}
