/*
 * Checks the packed hint tables that RIRE_HintTables::Build produces for a small three-page layout
 * whose numbers can be worked out by hand. MakeSource fills the page ranges, offsets and sizes;
 * the tests then decode the output bit by bit, compare placeholder tables with real ones, or
 * damage one range and expect a refusal. BitReader keeps a running position, so fields must be
 * read in file order and at their exact widths.
 */
#include <gtest/gtest.h>

#include "core/pdf/writer/hint_tables.h"

namespace {

// Reads n bits most significant first from the packed bytes.
struct BitReader {
  // Borrowed, not owned, and without a length: the buffer must outlive the reader, and the caller
  // must stay within it.
  const uint8_t* data;
  int32_t position = 0;
  // Shifts each bit in from the right: the leading bits 1, 0, 1 give 1, 2 and then 5. Beyond 64
  // bits the earliest ones drop out of the result, but the position still moves on by n.
  uint64_t Read(int32_t n) {
    uint64_t value = 0;
    for (int32_t i = 0; i < n; ++i, ++position)
      value = (value << 1) | ((data[position / 8] >> (7 - position % 8)) & 1);
    return value;
  }
  void Align() { position = (position + 7) / 8 * 8; }
};

// Three pages with 3, 5 and 9 objects numbered from 1, each of 10 bytes at offset 100 + 10 n.
void MakeSource(RIRE_HintSource& source, RIRE_ObjectSlotTable<int64_t>& offsets,
                RIRE_ObjectSlotTable<uint32_t>& sizes) {
  uint32_t next = 1;
  for (int32_t count : {3, 5, 9}) {
    // The start is noted before the page's objects are added, so the starts become 0, 3 and 8. No
    // shared identifiers are added, so the shared starts stay 0.
    source.m_PageStart.Add(source.m_PageObjects.GetSize());
    source.m_PageSharedStart.Add(source.m_PageShared.GetSize());
    for (int32_t i = 0; i < count; ++i) source.m_PageObjects.Add(next++);
  }
  // A closing entry, 17 here, lets the last page's range end where a next page would start, as
  // with the others.
  source.m_PageStart.Add(source.m_PageObjects.GetSize());
  source.m_PageSharedStart.Add(source.m_PageShared.GetSize());
  // next is 18 by now, so objects 1 to 17 lie end to end from offset 110 to 280, and the pages are
  // 30, 50 and 90 bytes long.
  for (uint32_t n = 1; n < next; ++n) {
    offsets.Set(n, 100 + 10 * n);
    sizes.Set(n, 10);
  }
  // The shared objects are the first page's own three, so the entry count below is the largest the
  // list allows.
  for (uint32_t n = 1; n <= 3; ++n) source.m_SharedObjects.Add(n);
  source.m_FirstPageEntries = 3;
}

}  // namespace

// The cases sit on both sides of powers of two, such as 3 with 2 bits and 4 with 3. Zero still
// takes one bit.
TEST(HintTables, BitCountFollowsHighestBit) {
  const struct {
    uint64_t value;
    int32_t bits;
  } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {7, 3}, {8, 4}, {2147483647, 31}};
  for (const auto& c : cases) EXPECT_EQ(HintBitCount(c.value), c.bits) << c.value;
}

// The counts 3, 5 and 9 are stored as 0, 2 and 6 above the least, in 3 bits each.
TEST(HintTables, PageCountsArePackedAsDifferencesFromTheLeast) {
  RIRE_HintSource source;
  RIRE_ObjectSlotTable<int64_t> offsets;
  RIRE_ObjectSlotTable<uint32_t> sizes;
  MakeSource(source, offsets, sizes);
  CQV_BinaryBuffer out;
  int32_t shared = 0, outline = 0;
  ASSERT_GT(RIRE_HintTables::Build(source, offsets, sizes, 7, false, out, shared, outline), 0);
  EXPECT_EQ(outline, 0);
  BitReader bits{out.GetBuffer()};
  EXPECT_EQ(bits.Read(32), 3u);                // least objects in a page
  EXPECT_EQ(bits.Read(32), 110u - 7u);         // first page object, less the hint length
  EXPECT_EQ(bits.Read(16), 3u);                // bits for 9 - 3
  EXPECT_EQ(bits.Read(32), 30u);               // least page length
  EXPECT_EQ(bits.Read(16), HintBitCount(60));  // 90 - 30
  // These fields are not checked, only stepped over; the value is dropped and just the position
  // counts.
  bits.Read(32 + 16 + 32 + 16);
  EXPECT_EQ(bits.Read(16), 1u);  // bits for the shared counts (all 0)
  // Ends the header at 288 bits, or 36 bytes, so the next read starts on the first page's entry.
  bits.Read(16 + 16 + 16);
  EXPECT_EQ(bits.Read(3), 0u);
  EXPECT_EQ(bits.Read(3), 2u);
  EXPECT_EQ(bits.Read(3), 6u);
}

// Space set aside from the placeholder can be padded if the real tables are shorter, but could not
// hold longer ones.
TEST(HintTables, PlaceholderIsNeverSmallerThanTheRealTables) {
  RIRE_HintSource source;
  RIRE_ObjectSlotTable<int64_t> offsets;
  RIRE_ObjectSlotTable<uint32_t> sizes;
  MakeSource(source, offsets, sizes);
  // Object 4 already has an offset and a size from MakeSource; listing it as an outline brings the
  // outline table into both builds.
  source.m_Outlines.Add(4);
  CQV_BinaryBuffer real, placeholder;
  int32_t shared = 0, outline = 0, sharedP = 0, outlineP = 0;
  const int32_t realSize = RIRE_HintTables::Build(source, offsets, sizes, 0, false, real, shared, outline);
  const int32_t placeholderSize =
      RIRE_HintTables::Build(source, offsets, sizes, 0, true, placeholder, sharedP, outlineP);
  EXPECT_GT(outline, 0);
  EXPECT_LE(realSize, placeholderSize);
  EXPECT_LE(shared, sharedP);
}

// Each case breaks one rule of a valid source: starts must not be negative, go back or pass the
// end of their list, and both start lists must cover the same pages. The first case keeps its
// ranges consistent but leaves them empty, which is refused as well.
TEST(HintTables, PageRangesThatDoNotFitTheirListsAreRefused) {
  const struct {
    const char* what;
    // A plain function pointer is enough, since the lambdas capture nothing.
    void (*spoil)(RIRE_HintSource&);
  } cases[] = {
      {"first page without objects",
       [](RIRE_HintSource& s) {
         s.m_PageObjects.RemoveAll();
         for (int32_t i = 0; i < s.m_PageStart.GetSize(); ++i) s.m_PageStart.GetAt(i) = 0;
       }},
      {"a page start beyond the objects", [](RIRE_HintSource& s) { s.m_PageStart.GetAt(3) = 1000; }},
      {"page starts going back", [](RIRE_HintSource& s) { s.m_PageStart.GetAt(2) = 1; }},
      {"a negative page start", [](RIRE_HintSource& s) { s.m_PageStart.GetAt(0) = -1; }},
      {"shared starts for fewer pages", [](RIRE_HintSource& s) { s.m_PageSharedStart.SetSize(2); }},
      {"a shared start beyond the identifiers", [](RIRE_HintSource& s) { s.m_PageSharedStart.GetAt(3) = 5; }},
      {"more first-page entries than shared objects", [](RIRE_HintSource& s) { s.m_FirstPageEntries = 4; }},
      {"one start and no page", [](RIRE_HintSource& s) { s.m_PageStart.SetSize(1); }},
  };
  for (const auto& c : cases) {
    RIRE_HintSource source;
    RIRE_ObjectSlotTable<int64_t> offsets;
    RIRE_ObjectSlotTable<uint32_t> sizes;
    // Built afresh for each case, so the damage does not add up and a refusal can be put down to
    // one cause.
    MakeSource(source, offsets, sizes);
    c.spoil(source);
    CQV_BinaryBuffer out;
    int32_t shared = 0, outline = 0;
    // Both modes must refuse, so a bad source is caught at the placeholder stage and not only when
    // the real tables are built.
    for (bool placeholder : {true, false})
      EXPECT_EQ(RIRE_HintTables::Build(source, offsets, sizes, 0, placeholder, out, shared, outline), -1)
          << c.what;
  }
}
