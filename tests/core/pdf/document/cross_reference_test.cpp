/*
 * Checks how the parser finds objects through classic tables, cross-reference streams, Prev
 * chains, hybrid files and object streams. PdfWriter builds a file in memory and remembers where
 * each object starts, so objects have to be written before the section that lists them.
 * TestDocParser then opens the bytes, and the tests read objects through its holder and look at
 * its state. Open also succeeds on broken cross-reference data, because the parser falls back to a
 * rebuild, so m_bRebuilt is what tells whether the data was accepted.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/pdf/document/cross_reference.h"
#include "core/pdf/document/object_holder.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/pdf_stream.h"
#include "tests/core/pdf/document/syntax_parser_test_support.h"

namespace {

// Writes small PDFs by hand: numbered objects, classic sections and cross-reference streams.
struct PdfWriter {
  // Offsets count from the first byte of this header.
  std::string out = "%PDF-1.5\n";
  // Holds the latest offset for a number. Writing an object again replaces it, and erasing it
  // makes Classic list the number as free.
  std::map<int, size_t> offsets;

  void Obj(int num, const std::string& body, int gen = 0) {
    // Taken before the header is appended, so the offset points at the first digit of the object
    // number.
    offsets[num] = out.size();
    out += std::to_string(num) + " " + std::to_string(gen) + " obj\n" + body + "\nendobj\n";
  }
  // Length counts the data alone. The line end before endstream is not part of it.
  static std::string Stream(const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
  }
  // An entry must be exactly 20 bytes, since readers may step through a section by that size: 10
  // digits, a blank, 5 digits, a blank, the kind, a blank and the line end.
  static std::string Entry(size_t offset, int gen, char kind) {
    char line[24];
    std::snprintf(line, sizeof line, "%010zu %05d %c \n", offset, gen, kind);
    return line;
  }
  // A classic section listing the given numbers (one subsection each); returns its offset.
  size_t Classic(const std::vector<int>& numbers, const std::string& trailer, bool withHead = true) {
    const size_t at = out.size();
    out += "xref\n";
    // Object 0 is the head of the free list, which by convention has generation 65535.
    if (withHead) out += "0 1\n" + Entry(0, 65535, 'f');
    for (int n : numbers) {
      out += std::to_string(n) + " 1\n";
      // Listed entries get generation 0 whatever the object's header says. A number without an
      // offset becomes a free entry.
      out += offsets.count(n) ? Entry(offsets[n], 0, 'n') : Entry(0, 1, 'f');
    }
    out += "trailer\n" + trailer + "\n";
    return at;
  }
  // Reading starts from the last startxref in the file, so the offset given in the final call
  // chooses the section that is read first.
  void StartXRef(size_t at) { out += "startxref\n" + std::to_string(at) + "\n%%EOF\n"; }

  // Binary entries with widths 1, 2, 1 (or as given).
  static std::string Entries(const std::vector<std::vector<uint32_t>>& rows,
                             std::vector<int> widths = {1, 2, 1}) {
    std::string data;
    // Fields are written high byte first, so 300 in a width of 2 becomes 1 and 44. With the
    // default widths an offset has to stay below 65536, which these small files do.
    for (const auto& row : rows)
      for (size_t f = 0; f < widths.size(); ++f)
        for (int b = widths[f] - 1; b >= 0; --b) data += static_cast<char>((row[f] >> (8 * b)) & 0xFF);
    return data;
  }
};

// Copies by length, so a zero byte inside the string would not cut it short.
std::string Str(const CQV_ByteString& s) {
  return std::string(s.c_str(), s.GetLength());
}

TEST(CrossReference, IncrementalUpdateWinsAndFreedObjectsReadAsNull) {
  PdfWriter w;
  w.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  w.Obj(3, "(old)");
  w.Obj(4, "(gone)");
  const size_t first = w.Classic({1, 2, 3, 4}, "<< /Size 5 /Root 1 0 R >>");
  w.StartXRef(first);
  w.Obj(3, "(new)");
  // Forgetting the offset makes the second section list object 4 as free, although its bytes and
  // its older entry are still in the file.
  w.offsets.erase(4);
  const size_t second = w.Classic({3, 4}, "<< /Size 5 /Root 1 0 R /Prev " + std::to_string(first) + " >>");
  w.StartXRef(second);

  TestDocParser parser;
  ASSERT_TRUE(parser.Open(w.out));
  EXPECT_FALSE(parser.m_bRebuilt);
  // The newest trailer is kept apart, so the list holds just the one from the first section.
  EXPECT_EQ(parser.m_OlderTrailers.GetSize(), 1);
  EXPECT_EQ(Str(parser.Holder()->GetObjectByNumber(3)->GetString()), "new");
  EXPECT_EQ(parser.Holder()->GetObjectByNumber(4), nullptr);
  EXPECT_EQ(parser.GetRootNumber(), 1u);
}

TEST(CrossReference, FirstSubsectionNumberedFromOneWithFreeHead) {
  PdfWriter w;
  w.Obj(1, "<< /Type /Catalog >>");
  w.Obj(2, "(two)");
  const size_t at = w.out.size();
  // The subsection claims numbers 1 to 3, but its first entry is the free head that belongs to
  // object 0. The reader has to shift the range down by one. Taken literally, number 2 would lead
  // to object 1.
  w.out += "xref\n1 3\n" + PdfWriter::Entry(0, 65535, 'f') + PdfWriter::Entry(w.offsets[1], 0, 'n') +
           PdfWriter::Entry(w.offsets[2], 0, 'n') + "trailer\n<< /Size 3 /Root 1 0 R >>\n";
  w.StartXRef(at);
  TestDocParser parser;
  ASSERT_TRUE(parser.Open(w.out));
  EXPECT_FALSE(parser.m_bRebuilt);
  EXPECT_EQ(parser.GetObjectType(0), kXRefFree);
  EXPECT_EQ(Str(parser.Holder()->GetObjectByNumber(2)->GetString()), "two");
}

TEST(CrossReference, ClassicPrevLoopFailsAndTheRebuildOpens) {
  PdfWriter w;
  w.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Obj(2, "(x)");
  // Both sections name each other as Prev.
  const size_t a = w.out.size();
  // The second section's offset is not known yet, so nine characters are reserved for it.
  w.Classic({1, 2}, "<< /Size 3 /Root 1 0 R /Prev PREV_B___ >>");
  const size_t b = w.out.size();
  w.Classic({1}, "<< /Size 3 /Root 1 0 R /Prev " + std::to_string(a) + " >>");
  std::string padded = std::to_string(b);
  // Padded to the width of the placeholder, so replacing it moves nothing and the offsets already
  // recorded stay right.
  padded.resize(9, ' ');
  w.out.replace(w.out.find("PREV_B___"), 9, padded);
  w.StartXRef(b);

  TestDocParser parser;
  ASSERT_TRUE(parser.Open(w.out));
  // Following Prev goes from b to a and back to b. The chain is given up, and the rebuild still
  // finds both objects.
  EXPECT_TRUE(parser.m_bRebuilt);
  EXPECT_EQ(Str(parser.Holder()->GetObjectByNumber(2)->GetString()), "x");
}

TEST(CrossReference, SizeOutsideTheAllowedRangeFailsTheTable) {
  // Zero and 1048577, which is 2^20 + 1, lie outside the range, and a name is no number at all.
  // The entries themselves are correct, so Size alone causes the rebuild.
  for (const char* size : {"0", "1048577", "/Big"}) {
    PdfWriter w;
    w.Obj(1, "<< /Type /Catalog >>");
    const size_t at = w.Classic({1}, std::string("<< /Size ") + size + " /Root 1 0 R >>");
    w.StartXRef(at);
    TestDocParser parser;
    ASSERT_TRUE(parser.Open(w.out));
    EXPECT_TRUE(parser.m_bRebuilt) << size;
  }
}

TEST(CrossReference, StreamIndexPairsFillTheirRanges) {
  PdfWriter w;
  w.Obj(1, "<< /Type /Catalog >>");
  w.Obj(10, "(ten)");
  w.Obj(11, "(eleven)");
  const size_t at = w.out.size();
  // Index [0 3 10 2] deals out the five rows in order, three to objects 0 to 2 and two to objects
  // 10 and 11. The numbers between get no row.
  const std::string data = PdfWriter::Entries({{0, 0, 255},
                                               {1, static_cast<uint32_t>(w.offsets[1]), 0},
                                               {0, 0, 0},
                                               {1, static_cast<uint32_t>(w.offsets[10]), 0},
                                               {1, static_cast<uint32_t>(w.offsets[11]), 0}});
  w.Obj(12, PdfWriter::Stream("/Type /XRef /Size 13 /W [1 2 1] /Index [0 3 10 2] /Root 1 0 R", data));
  w.StartXRef(at);
  TestDocParser parser;
  ASSERT_TRUE(parser.Open(w.out));
  EXPECT_FALSE(parser.m_bRebuilt);
  EXPECT_TRUE(parser.m_bXRefStream);
  // Version 1.5 is held as 15.
  EXPECT_GE(parser.m_FileVersion, 15u);
  EXPECT_EQ(parser.GetObjectType(1), kXRefAtOffset);
  EXPECT_EQ(parser.GetObjectType(2), kXRefFree);
  EXPECT_EQ(parser.GetObjectType(12), kXRefFree);  // the stream itself is not listed
  EXPECT_EQ(Str(parser.Holder()->GetObjectByNumber(11)->GetString()), "eleven");
  EXPECT_EQ(parser.m_XRefStreamNumbers.GetSize(), 1);
  EXPECT_EQ(parser.m_XRefStreamNumbers.GetAt(0), 12u);
  // Cross-reference streams are not encrypted even in an encrypted file, so the syntax parser
  // looks at this same list to leave them alone.
  EXPECT_EQ(parser.m_Syntax.m_pNeverDecrypted, &parser.m_XRefStreamNumbers);
}

TEST(CrossReference, StreamWithoutUsableWidthsFails) {
  // In turn no widths, two where three are needed, widths that add up to nothing, and a negative
  // one. Each makes the stream unusable, and the rebuild takes over.
  for (const char* widths : {"", "/W [1 2]", "/W [0 0 0]", "/W [1 -2 1]"}) {
    PdfWriter w;
    w.Obj(1, "<< /Type /Catalog >>");
    const size_t at = w.out.size();
    w.Obj(2, PdfWriter::Stream(std::string("/Type /XRef /Size 3 /Root 1 0 R ") + widths, "\x01\x00\x09\x00"));
    w.StartXRef(at);
    TestDocParser parser;
    ASSERT_TRUE(parser.Open(w.out));
    EXPECT_TRUE(parser.m_bRebuilt) << widths;
  }
}

TEST(CrossReference, StreamPrevCycleFailsAfterBothWereRead) {
  PdfWriter w;
  w.Obj(1, "<< /Type /Catalog >>");
  const std::string data = PdfWriter::Entries({{0, 0, 255}, {1, static_cast<uint32_t>(w.offsets[1]), 0}});
  const size_t a = w.out.size();
  // The Prev of this stream is a placeholder of six characters, filled in with the same length
  // once the other stream's offset is known.
  w.Obj(2, PdfWriter::Stream("/Type /XRef /Size 2 /W [1 2 1] /Root 1 0 R /Prev BBBBBB", data));
  const size_t b = w.out.size();
  std::string bText = std::to_string(b);
  bText.resize(6, ' ');
  w.out.replace(w.out.find("BBBBBB"), 6, bText);
  w.Obj(3, PdfWriter::Stream("/Type /XRef /Size 2 /W [1 2 1] /Root 1 0 R /Prev " + std::to_string(a), data));
  // Reading starts at a, goes on to b and is sent back to a, so the cycle closes after both
  // streams were read.
  w.StartXRef(a);
  TestDocParser parser;
  ASSERT_TRUE(parser.Open(w.out));
  EXPECT_TRUE(parser.m_bRebuilt);
}

TEST(CrossReference, StreamUpdateChainedToAClassicTableReadsWithoutTheRebuild) {
  PdfWriter w;
  w.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  w.Obj(3, "(old)");
  const size_t table = w.Classic({1, 2, 3}, "<< /Size 4 /Root 1 0 R >>");
  w.StartXRef(table);
  // The update: object 3 again and a new object 4, listed by a cross-reference stream whose
  // Prev is the classic table, as an update written with cross-reference streams has it.
  w.Obj(3, "(new)");
  w.Obj(4, "(added)");
  const size_t stream = w.out.size();
  // Just the two rows for objects 3 and 4, matching Index [3 2]. Objects 0 to 2 have to come from
  // the classic table through Prev.
  const std::string data = PdfWriter::Entries(
      {{1, static_cast<uint32_t>(w.offsets[3]), 0}, {1, static_cast<uint32_t>(w.offsets[4]), 0}});
  w.Obj(5,
        PdfWriter::Stream(
            "/Type /XRef /Size 6 /W [1 2 1] /Index [3 2] /Root 1 0 R /Prev " + std::to_string(table), data));
  w.StartXRef(stream);

  TestDocParser parser;
  ASSERT_TRUE(parser.Open(w.out));
  EXPECT_FALSE(parser.m_bRebuilt);
  EXPECT_EQ(parser.m_OlderTrailers.GetSize(), 1);
  EXPECT_EQ(Str(parser.Holder()->GetObjectByNumber(3)->GetString()), "new");
  EXPECT_EQ(Str(parser.Holder()->GetObjectByNumber(4)->GetString()), "added");
  // The default of -1 tells a Count that was read as 0 from one that is missing.
  EXPECT_EQ(parser.Holder()->GetObjectByNumber(2)->GetDict()->GetInteger("Count", -1), 0);
  EXPECT_EQ(parser.GetObjectType(0), kXRefFree);
}

// A file whose objects 5 and 6 live in object stream 4, listed through a hybrid section.
std::string HybridFile(const std::string& objStmPairs, const std::string& objStmBody, int n,
                       const std::string& objStmLength = "", bool listSixInTable = true) {
  PdfWriter w;
  w.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  // A plain object 6 stands in the file beside the member of the same number in the object stream,
  // so the two texts show which entry was followed.
  w.Obj(6, "(from the table)");
  const std::string objStmData = objStmPairs + objStmBody;
  // First is the length of the number and offset pairs. The members begin there, and their offsets
  // count from that point.
  const std::string objStmDict =
      "/Type /ObjStm /N " + std::to_string(n) + " /First " + std::to_string(objStmPairs.size());
  // A given length is written as it is, so it can be a reference instead of the true size.
  if (objStmLength.empty())
    w.Obj(4, PdfWriter::Stream(objStmDict, objStmData));
  else
    w.Obj(4, "<< " + objStmDict + " /Length " + objStmLength + " >>\nstream\n" + objStmData + "\nendstream");
  const size_t stm = w.out.size();
  // Type 2 rows hold the object stream's number and the index within it: objects 5 and 6 are
  // members 0 and 1 of stream 4.
  const std::string entries = PdfWriter::Entries({{2, 4, 0}, {2, 4, 1}});
  w.Obj(7, PdfWriter::Stream("/Type /XRef /Size 8 /W [1 2 1] /Index [5 2]", entries));
  // Object 5 has no offset of its own, so the table lists it as free and the stream behind XRefStm
  // says where it is. Leaving 6 out of the table makes the compressed member the one that is
  // found.
  const size_t table =
      w.Classic(listSixInTable ? std::vector<int>{1, 2, 4, 5, 6} : std::vector<int>{1, 2, 4, 5},
                "<< /Size 8 /Root 1 0 R /XRefStm " + std::to_string(stm) + " >>");
  w.StartXRef(table);
  return w.out;
}

TEST(CrossReference, HybridFileFindsCompressedObjectsAndPrefersTheTable) {
  // The text (compressed) is 12 characters long, so offset 12 falls on the blank before the second
  // member, which the parser skips.
  const std::string pairs = "5 0 6 12 ";
  TestDocParser parser;
  ASSERT_TRUE(parser.Open(HybridFile(pairs, "(compressed) (shadowed)", 2)));
  EXPECT_FALSE(parser.m_bRebuilt);
  EXPECT_EQ(parser.GetObjectType(5), kXRefCompressed);
  // The table lists object 4 like an ordinary object. The type changes because other entries name
  // it as their container.
  EXPECT_EQ(parser.GetObjectType(4), kXRefObjectStream);
  EXPECT_EQ(Str(parser.Holder()->GetObjectByNumber(5)->GetString()), "compressed");
  // Listed in both: the table's entry counts.
  EXPECT_EQ(Str(parser.Holder()->GetObjectByNumber(6)->GetString()), "from the table");
}

// Once both members are read the decoded stream is let go; a member asked for again (here after
// the holder dropped it) is read from the stream decoded anew.
TEST(CrossReference, ObjectStreamReadToTheEndIsDecodedAgainWhenAMemberIsAskedForAnew) {
  TestDocParser parser;
  ASSERT_TRUE(parser.Open(HybridFile("5 0 6 12 ", "(compressed) (second)", 2, "", false)));
  EXPECT_EQ(Str(parser.Holder()->GetObjectByNumber(5)->GetString()), "compressed");
  EXPECT_EQ(Str(parser.Holder()->GetObjectByNumber(6)->GetString()), "second");
  // Drops the holder's copy, so the next request has to go back to the file.
  parser.Holder()->DeleteNumberedObject(5);
  RIRE_Object* again = parser.Holder()->GetObjectByNumber(5);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Str(again->GetString()), "compressed");
  EXPECT_EQ(Str(parser.Holder()->GetObjectByNumber(6)->GetString()), "second");
}

TEST(CrossReference, ObjectStreamWithMissingPairsOrNegativeOffsetReadsNull) {
  {
    TestDocParser parser;
    // N promises nine members, but there is a pair for object 5 alone. Object 5 must still be
    // readable, and object 6 must come out as null.
    ASSERT_TRUE(parser.Open(HybridFile("5 0 ", "(only five)", 9, "", false)));
    EXPECT_EQ(Str(parser.Holder()->GetObjectByNumber(5)->GetString()), "only five");
    EXPECT_EQ(parser.Holder()->GetObjectByNumber(6), nullptr);
  }
  {
    TestDocParser parser;
    // An offset of -3 would point back into the pairs, before the first member.
    ASSERT_TRUE(parser.Open(HybridFile("5 -3 6 0 ", "(x)", 2)));
    EXPECT_EQ(parser.Holder()->GetObjectByNumber(5), nullptr);
  }
}

TEST(CrossReference, ObjectStreamWhoseLengthLivesInsideItselfStillLoads) {
  // Reading object 5 needs object stream 4, whose Length is object 5 again.
  TestDocParser parser;
  // Object 5 is the 9 at offset 0 and object 6 the string at offset 2. The request for Length
  // comes back to the stream being loaded, so that inner lookup has to give up for the outer one
  // to finish.
  ASSERT_TRUE(parser.Open(HybridFile("5 0 6 2 ", "9 (six)", 2, "5 0 R")));
  RIRE_Object* five = parser.Holder()->GetObjectByNumber(5);
  ASSERT_TRUE(five);
  EXPECT_EQ(five->GetInteger(), 9);
  // The depth must be back at 0, or later reads would start as if they were already nested.
  EXPECT_EQ(parser.m_ObjectStreamDepth, 0);
}

TEST(CrossReference, LengthThatRefersToItsOwnStreamFallsBackToTheSearch) {
  PdfWriter w;
  w.Obj(1, "<< /Type /Catalog >>");
  // Object 2 gives itself as its Length, which cannot be resolved while it is being read. Object 3
  // takes its Length from object 4 and is the working counterpart.
  w.Obj(2, "<< /Length 2 0 R >>\nstream\nabcd\nendstream");
  w.Obj(3, "<< /Length 4 0 R >>\nstream\nwxyz\nendstream");
  w.Obj(4, "4");
  const size_t at = w.Classic({1, 2, 3, 4}, "<< /Size 5 /Root 1 0 R >>");
  w.StartXRef(at);
  TestDocParser parser;
  ASSERT_TRUE(parser.Open(w.out));
  RIRE_Object* self = parser.Holder()->GetObjectByNumber(2);
  ASSERT_TRUE(self && self->GetType() == kPDFObjStream);
  EXPECT_EQ(static_cast<RIRE_Stream*>(self)->GetRawSize(), 5u);  // up to endstream, end of line included
  RIRE_Object* indirect = parser.Holder()->GetObjectByNumber(3);
  ASSERT_TRUE(indirect && indirect->GetType() == kPDFObjStream);
  // With a usable Length of 4 the line end before endstream is left out, unlike the 5 bytes above.
  EXPECT_EQ(static_cast<RIRE_Stream*>(indirect)->GetRawSize(), 4u);
  // Numbers are on this list while they are being resolved. One left behind would make a later
  // reference to it look like a loop.
  EXPECT_EQ(parser.m_Syntax.m_RefLoopList.GetSize(), 0);
}

TEST(CrossReference, ReadNumberedObjectAtChecksTheHeader) {
  PdfWriter w;
  w.Obj(1, "<< /Type /Catalog >>");
  // The header says generation 7, while Classic writes 0 into the table.
  w.Obj(2, "(two)", 7);
  const size_t at = w.Classic({1, 2}, "<< /Size 3 /Root 1 0 R >>");
  w.StartXRef(at);
  TestDocParser parser;
  ASSERT_TRUE(parser.Open(w.out));
  // Object 3 is expected but the header at this offset says 2, so nothing is returned.
  EXPECT_EQ(parser.ReadNumberedObjectAt(nullptr, static_cast<int64_t>(w.offsets[2]), 3, nullptr), nullptr);
  // An expected number of 0 accepts whatever number the header has.
  RIRE_Object* any = parser.ReadNumberedObjectAt(nullptr, static_cast<int64_t>(w.offsets[2]), 0, nullptr);
  ASSERT_TRUE(any);
  EXPECT_EQ(any->GetObjNum(), 2u);
  // Read without a holder, the object belongs to the caller, who has to destroy it.
  any->Destroy();
  // One byte further on, the 2 is skipped and the text reads 7 obj. There is no second number
  // before the keyword, so it is no object header.
  EXPECT_EQ(parser.ReadNumberedObjectAt(nullptr, static_cast<int64_t>(w.offsets[2]) + 1, 0, nullptr),
            nullptr);
  EXPECT_EQ(parser.GetObjectGenNum(2), 0u);  // the table says 0 whatever the header says
  // Changes the parser's entry alone. The bytes of the object stay in the file.
  parser.MarkObjNumFree(2);
  EXPECT_EQ(parser.GetObjectType(2), kXRefFree);
}

}  // namespace
