/*
 * Writes the page, shared object and outline hint tables of a linearized PDF as one run of packed
 * bits. Build refuses ranges that do not fit their lists, finds the least and greatest values,
 * then writes differences from the least in just enough bits. With placeholder set,
 * kHintPlaceholderLength replaces the real lengths, so space for the tables can be reserved before
 * object sizes are known.
 */
#include "core/pdf/writer/hint_tables.h"

// Zero still takes one bit. 5 needs 3 bits, since 5 >> 2 is 1 and 5 >> 3 is 0. The cap at 64 keeps
// the shift defined.
int32_t HintBitCount(uint64_t value) {
  int32_t bits = 1;
  while (bits < 64 && (value >> bits) != 0) ++bits;
  return bits;
}

// Bits of value above the given width are dropped, so the width has to suit the greatest value
// written. With 5 bits pending, writing 45 (101101) in 6 bits puts 101 at the end of the current
// byte and 101 at the start of the next. A width outside 1 to 64 writes nothing and counts as
// success.
bool RIRE_HintBitWriter::Write(uint64_t value, int32_t bits) {
  if (bits <= 0 || bits > 64) return true;
  // As many bits at a time as the pending byte has room for, the highest first.
  while (bits > 0) {
    const int32_t take = bits < 8 - m_BitsUsed ? bits : 8 - m_BitsUsed;
    const uint32_t chunk = static_cast<uint32_t>(value >> (bits - take)) & ((1u << take) - 1);
    m_Pending = static_cast<uint8_t>((static_cast<uint32_t>(m_Pending) << take) | chunk);
    m_BitsUsed += take;
    bits -= take;
    if (m_BitsUsed == 8) {
      if (!m_Out.AppendBlock(&m_Pending, 1)) return false;
      m_Pending = 0;
      m_BitsUsed = 0;
    }
  }
  return true;
}

// Pads with zero bits at the low end: pending 101 becomes 10100000. On a byte boundary nothing is
// added.
bool RIRE_HintBitWriter::Align() {
  if (m_BitsUsed == 0) return true;
  m_Pending = static_cast<uint8_t>(m_Pending << (8 - m_BitsUsed));
  m_BitsUsed = 0;
  const bool ok = m_Out.AppendBlock(&m_Pending, 1);
  m_Pending = 0;
  return ok;
}

namespace {

uint64_t GroupLength(const RIRE_ObjectSlotTable<uint32_t>& sizes, const uint32_t* numbers, int32_t count) {
  uint64_t total = 0;
  for (int32_t i = 0; i < count; ++i) total += sizes.Get(numbers[i]);
  return total;
}

// Gives a position as if the hint stream were absent: offset 5000 with a hint length of 800 gives
// 4200. A negative result becomes 0 instead of wrapping to a large unsigned number.
uint32_t Location(const RIRE_ObjectSlotTable<int64_t>& offsets, uint32_t objNum, int64_t hintLength) {
  const int64_t location = offsets.Get(objNum) - hintLength;
  return location > 0 ? static_cast<uint32_t>(location) : 0;
}

// Whether the page ranges fit the lists they index: one start more than pages in each start
// list, never decreasing, ending within the list, and a first page that has objects (its page
// object locates the table). The lists come from a document's page tree, so a damaged file
// must be refused here rather than read past the lists' ends.
bool RangesFit(const CQV_TypedArray<int32_t>& starts, int32_t listSize) {
  // Starting from 0 refuses a negative first start as well.
  int32_t previous = 0;
  for (int32_t i = 0; i < starts.GetSize(); ++i) {
    const int32_t start = starts.GetAt(i);
    if (start < previous || start > listSize) return false;
    previous = start;
  }
  return true;
}

// Build reads start p + 1 for page p, and the first page's object, without further checks, so
// these tests have to pass before it touches the lists.
bool SourceIsConsistent(const RIRE_HintSource& source) {
  const int32_t pages = source.GetPageCount();
  if (pages == 0) return source.m_PageStart.GetSize() == 0 && source.m_PageSharedStart.GetSize() == 0;
  return source.m_PageSharedStart.GetSize() == pages + 1 &&
         RangesFit(source.m_PageStart, source.m_PageObjects.GetSize()) &&
         RangesFit(source.m_PageSharedStart, source.m_PageShared.GetSize()) &&
         source.m_PageStart.GetAt(0) < source.m_PageObjects.GetSize() && source.m_FirstPageEntries >= 0 &&
         source.m_FirstPageEntries <= source.m_SharedObjects.GetSize();
}

}  // namespace

int32_t RIRE_HintTables::Build(const RIRE_HintSource& source, const RIRE_ObjectSlotTable<int64_t>& offsets,
                               const RIRE_ObjectSlotTable<uint32_t>& sizes, int64_t hintLength,
                               bool placeholder, CQV_BinaryBuffer& out, int32_t& sharedPosition,
                               int32_t& outlinePosition) {
  out.Clear();
  sharedPosition = 0;
  outlinePosition = 0;
  if (!SourceIsConsistent(source)) return -1;
  const int32_t pages = source.GetPageCount();
  CQV_TypedArray<uint64_t> pageLengths;
  if (pages && !pageLengths.SetSize(pages)) return -1;

  uint32_t leastObjects = 0, greatestObjects = 0, greatestShared = 0, greatestIdentifier = 0;
  uint64_t leastLength = 0, greatestLength = 0;
  for (int32_t p = 0; p < pages; ++p) {
    const int32_t start = source.m_PageStart.GetAt(p);
    const uint32_t count = static_cast<uint32_t>(source.m_PageStart.GetAt(p + 1) - start);
    const uint64_t length =
        placeholder ? kHintPlaceholderLength
                    : GroupLength(sizes, source.m_PageObjects.GetData() + start, static_cast<int32_t>(count));
    pageLengths.GetAt(p) = length;
    const int32_t sharedStart = source.m_PageSharedStart.GetAt(p);
    const uint32_t shared = static_cast<uint32_t>(source.m_PageSharedStart.GetAt(p + 1) - sharedStart);
    for (uint32_t s = 0; s < shared; ++s) {
      const uint32_t identifier = source.m_PageShared.GetAt(sharedStart + static_cast<int32_t>(s));
      if (identifier > greatestIdentifier) greatestIdentifier = identifier;
    }
    // The first page sets the least values, as no unsigned value could go below a start of 0. The
    // greatest values can start from 0.
    if (p == 0 || count < leastObjects) leastObjects = count;
    if (count > greatestObjects) greatestObjects = count;
    if (p == 0 || length < leastLength) leastLength = length;
    if (length > greatestLength) greatestLength = length;
    if (shared > greatestShared) greatestShared = shared;
  }
  // The placeholder pass starts the least length at 0 so that the widest field is reserved.
  if (placeholder) leastLength = 0;
  // Pages of 3, 7 and 4 objects give least 3 and a difference of 4, so 3 bits, and are stored as
  // 0, 4 and 1. Shared counts and identifiers are stored whole, so their widths come from the
  // greatest value itself.
  const int32_t objectBits = HintBitCount(greatestObjects - leastObjects);
  const int32_t lengthBits = HintBitCount(greatestLength - leastLength);
  const int32_t sharedBits = HintBitCount(greatestShared);
  const int32_t identifierBits = HintBitCount(greatestIdentifier);
  const uint32_t firstPageLocation =
      pages ? Location(offsets, source.m_PageObjects.GetAt(source.m_PageStart.GetAt(0)), hintLength) : 0;

  RIRE_HintBitWriter bits(out);
  // The header has five 32-bit and eight 16-bit fields in a fixed order, 36 bytes in all, so it
  // ends on a byte boundary. The length pair appears twice because the content length is taken to
  // be the page length.
  bool ok = bits.Write(leastObjects, 32) && bits.Write(firstPageLocation, 32) && bits.Write(objectBits, 16) &&
            bits.Write(leastLength, 32) && bits.Write(lengthBits, 16) && bits.Write(0, 32) &&
            bits.Write(0, 16) && bits.Write(leastLength, 32) && bits.Write(lengthBits, 16) &&
            bits.Write(sharedBits, 16) && bits.Write(identifierBits, 16) && bits.Write(0, 16) &&
            bits.Write(4, 16);
  for (int32_t p = 0; ok && p < pages; ++p)
    ok = bits.Write(source.m_PageStart.GetAt(p + 1) - source.m_PageStart.GetAt(p) - leastObjects, objectBits);
  ok = ok && bits.Align();
  for (int32_t p = 0; ok && p < pages; ++p) ok = bits.Write(pageLengths.GetAt(p) - leastLength, lengthBits);
  ok = ok && bits.Align();
  for (int32_t p = 0; ok && p < pages; ++p)
    ok = bits.Write(source.m_PageSharedStart.GetAt(p + 1) - source.m_PageSharedStart.GetAt(p), sharedBits);
  ok = ok && bits.Align();
  for (int32_t i = 0; ok && i < source.m_PageShared.GetSize(); ++i)
    ok = bits.Write(source.m_PageShared.GetAt(i), identifierBits);
  ok = ok && bits.Align();
  // Numerators and content offsets take no bits; content lengths are the page lengths.
  for (int32_t p = 0; ok && p < pages; ++p) ok = bits.Write(pageLengths.GetAt(p) - leastLength, lengthBits);
  ok = ok && bits.Align();
  if (!ok) return -1;
  // Read after Align, when no bits are pending, so it is the byte where the shared object table
  // starts.
  sharedPosition = bits.GetByteCount();

  const int32_t entries = source.m_SharedObjects.GetSize();
  const int32_t firstPage = source.m_FirstPageEntries;
  uint64_t leastGroup = 0, greatestGroup = 0;
  for (int32_t i = 0; i < entries; ++i) {
    const uint64_t length = placeholder ? kHintPlaceholderLength : sizes.Get(source.m_SharedObjects.GetAt(i));
    if (i == 0 || length < leastGroup) leastGroup = length;
    if (length > greatestGroup) greatestGroup = length;
  }
  if (placeholder) leastGroup = 0;
  const int32_t groupBits = HintBitCount(greatestGroup - leastGroup);
  // Entries for the first page lead the list. With 10 entries, 4 of them for the first page, the
  // entry at index 4 is the one located here; with none beyond the first page, number and location
  // are both 0.
  const bool hasShared = entries > firstPage;
  const uint32_t firstShared = hasShared ? source.m_SharedObjects.GetAt(firstPage) : 0;
  // An entry covers one object, so the field width for objects per group is 0.
  ok = bits.Write(firstShared, 32) &&
       bits.Write(hasShared ? Location(offsets, firstShared, hintLength) : 0, 32) &&
       bits.Write(static_cast<uint32_t>(firstPage), 32) && bits.Write(static_cast<uint32_t>(entries), 32) &&
       bits.Write(0, 16) && bits.Write(leastGroup, 32) && bits.Write(groupBits, 16);
  for (int32_t i = 0; ok && i < entries; ++i) {
    const uint64_t length = placeholder ? kHintPlaceholderLength : sizes.Get(source.m_SharedObjects.GetAt(i));
    ok = bits.Write(length - leastGroup, groupBits);
  }
  ok = ok && bits.Align();
  // A zero bit per entry says that no signature follows for it.
  for (int32_t i = 0; ok && i < entries; ++i) ok = bits.Write(0, 1);
  ok = ok && bits.Align();
  if (!ok) return -1;

  const int32_t outlines = source.m_Outlines.GetSize();
  if (outlines > 0) {
    // The page header comes before this table, so a real position is above 0 and the initial 0 can
    // stand for no outlines.
    outlinePosition = bits.GetByteCount();
    const uint32_t first = source.m_Outlines.GetAt(0);
    const uint64_t total =
        placeholder ? kHintPlaceholderLength : GroupLength(sizes, source.m_Outlines.GetData(), outlines);
    ok = bits.Write(first, 32) && bits.Write(Location(offsets, first, hintLength), 32) &&
         bits.Write(static_cast<uint32_t>(outlines), 32) && bits.Write(total, 32) && bits.Align();
    if (!ok) return -1;
  }
  return out.GetSize();
}
