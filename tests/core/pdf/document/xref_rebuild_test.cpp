/*
 * Checks how a parser recovers its object table by scanning the file's bytes when the
 * cross-reference data cannot be used. Most tests pass a body to OpenRebuilt, which leaves out
 * startxref so that opening itself runs the scan. Others start from a working table or a failing
 * file and call RebuildCrossReference directly. The outcome is read from the parser's object
 * types, trailer and sorted offsets, and from objects loaded through its holder.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/pdf/document/cross_reference.h"
#include "core/pdf/document/object_holder.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/stream_loader.h"
#include "tests/core/pdf/document/syntax_parser_test_support.h"

namespace {

std::string Str(const CQV_ByteString& s) {
  return std::string(s.c_str(), s.GetLength());
}

// No startxref at all, so opening always rebuilds.
TestDocParser* OpenRebuilt(TestDocParser& parser, const std::string& body) {
  // The header line is 9 bytes long, so a position in the body is 9 less than its offset in the
  // file. The tests that check offsets rely on this.
  EXPECT_TRUE(parser.Open("%PDF-1.4\n" + body));
  EXPECT_TRUE(parser.m_bRebuilt);
  return &parser;
}

// In "1 2 3 obj" the two numbers nearest the keyword count, so this is object 2 of generation 3
// and the leading 1 is dropped. Coming later in the file, it replaces the page tree stored as 2 0,
// just as the second copy of object 5 replaces the first.
TEST(XRefRebuild, FindsHeadersAndTheNewestCopyWins) {
  TestDocParser parser;
  OpenRebuilt(parser,
              "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
              "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
              "5 0 obj (old) endobj\n"
              "1 2 3 obj (two-three) endobj\n"
              "5 0 obj (new) endobj\n"
              "trailer << /Size 6 /Root 1 0 R >>\n");
  EXPECT_EQ(Str(parser.Holder()->GetObjectByNumber(5)->GetString()), "new");
  EXPECT_EQ(Str(parser.Holder()->GetObjectByNumber(2)->GetString()), "two-three");
  EXPECT_EQ(parser.GetObjectGenNum(2), 3u);
  EXPECT_EQ(parser.m_bHasNonzeroGenerations, 1);
  EXPECT_EQ(parser.GetRootNumber(), 1u);
}

TEST(XRefRebuild, HeadersInsideStringsStreamsAndCommentsAreIgnored) {
  TestDocParser parser;
  OpenRebuilt(parser,
              "1 0 obj << /Type /Catalog /Note (12 0 obj fake) >> endobj\n"
              "% 13 0 obj in a comment\n"
              "3 0 obj << /Length 20 >>\nstream\n14 0 obj not an object\nendstream\nendobj\n"
              "trailer << /Root 1 0 R >>\n");
  EXPECT_EQ(parser.GetObjectType(12), kXRefFree);
  EXPECT_EQ(parser.GetObjectType(13), kXRefFree);
  EXPECT_EQ(parser.GetObjectType(14), kXRefFree);
  EXPECT_EQ(parser.GetObjectType(3), kXRefAtOffset);
}

TEST(XRefRebuild, HugeObjectNumbersAreSkipped) {
  TestDocParser parser;
  // The largest accepted number is 16777216, or 2 to the power 24. The object above it is skipped
  // without ending the scan, since the one after it is still found. Opening also succeeds with no
  // trailer in the file.
  OpenRebuilt(parser, "16777217 0 obj (too big) endobj\n16777216 0 obj (largest) endobj\n");
  EXPECT_EQ(parser.GetLastObjectNumber(), 16777216u);
  EXPECT_EQ(Str(parser.Holder()->GetObjectByNumber(16777216)->GetString()), "largest");
}

TEST(XRefRebuild, CrossReferenceStreamSuppliesTheTrailer) {
  TestDocParser parser;
  // No trailer keyword appears, so the root and the size of 4 can only come from the dictionary of
  // object 3.
  OpenRebuilt(
      parser,
      "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
      "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
      "3 0 obj << /Type /XRef /Size 4 /W [1 1 1] /Root 1 0 R /Length 3 >>\nstream\n\x01\x09\x01\nendstream\n"
      "endobj\n");
  ASSERT_TRUE(parser.GetTrailer());
  EXPECT_EQ(parser.GetRootNumber(), 1u);
  EXPECT_EQ(parser.GetTrailer()->GetInteger("Size"), 4);
}

TEST(XRefRebuild, LaterTrailerMergesOnlyWhenItsRootWasFound) {
  TestDocParser parser;
  // The first trailer sets the base. The second names object 9 as root, which the scan never
  // found, so nothing of it is taken, not even Extra. The third has no /Root and is merged: Other
  // is added and Size goes from 2 to 5.
  OpenRebuilt(parser,
              "1 0 obj << /Type /Catalog >> endobj\n"
              "trailer << /Size 2 /Root 1 0 R /Info 7 0 R >>\n"
              "trailer << /Root 9 0 R /Extra 1 >>\n"
              "trailer << /Size 5 /Other 2 >>\n");
  ASSERT_TRUE(parser.GetTrailer());
  EXPECT_EQ(parser.GetRootNumber(), 1u);
  EXPECT_FALSE(parser.GetTrailer()->HasKey("Extra"));
  EXPECT_EQ(parser.GetTrailer()->GetInteger("Other"), 2);
  EXPECT_EQ(parser.GetTrailer()->GetInteger("Size"), 5);
}

TEST(XRefRebuild, TrailerFollowedByStartxrefSetsTheLastOffset) {
  TestDocParser parser;
  ASSERT_TRUE(parser.Open(
      "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\nstartxref\n77\n"));
  // The startxref at the end points nowhere useful, so the tables fail and the scan runs.
  EXPECT_TRUE(parser.m_bRebuilt);
  // The 77 from the file is not kept; after the rebuild the offset is 0.
  EXPECT_EQ(parser.m_LastXRefOffset, 0);
  EXPECT_EQ(parser.GetRootNumber(), 1u);
}

TEST(XRefRebuild, RebuildReleasesAnOlderCatalogueTheHolderAlreadyRead) {
  // The table points at the first catalogue; the second one in the file is newer.
  std::string file = "%PDF-1.4\n";
  const size_t first = file.size();
  file += "1 0 obj << /Type /Catalog /Version /Old >> endobj\n";
  const size_t xref = file.size();
  char entry[32];
  // A table entry must be exactly 20 bytes, including the space before the line break, because
  // readers find entries by multiplying.
  std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", first);
  file += std::string("xref\n0 2\n0000000000 65535 f \n") + entry + "trailer << /Size 2 /Root 1 0 R >>\n";
  // An update whose own table is lost.
  file += "1 0 obj << /Type /Catalog /Version /New >> endobj\n";
  // This offset leads to the old table, which is intact, so opening succeeds without a rebuild and
  // the newer catalogue goes unnoticed.
  file += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
  TestDocParser parser;
  ASSERT_TRUE(parser.Open(file));
  ASSERT_FALSE(parser.m_bRebuilt);
  // This read makes the holder load the old catalogue before the rebuild. Without it, the last
  // check would not show that an object already loaded is replaced.
  EXPECT_EQ(Str(parser.Holder()->GetObjectByNumber(1)->GetDict()->GetString("Version")), "Old");
  EXPECT_TRUE(parser.RebuildCrossReference());
  EXPECT_EQ(Str(parser.Holder()->GetObjectByNumber(1)->GetDict()->GetString("Version")), "New");
}

TEST(XRefRebuild, EndMarkerBoundsTheLastObject) {
  TestDocParser parser;
  const std::string body = "1 0 obj (a) endobj\nxref\n0 1\n";
  OpenRebuilt(parser, body);
  // Sorted: the object at 9 and the "xref" keyword after it.
  ASSERT_EQ(parser.m_SortedOffsets.GetSize(), 2);
  EXPECT_EQ(parser.m_SortedOffsets.GetAt(0), 9);
  // The keyword is kept as an offset so that the last object has an end: object 1 starts at 9 and
  // "xref" at 9 + 19 = 28.
  EXPECT_EQ(parser.m_SortedOffsets.GetAt(1), static_cast<int64_t>(9 + body.find("xref")));

  TestDocParser none;
  const std::string only = "%PDF-1.4\njunk trailer << /Root 1 0 R >>\n";
  ASSERT_TRUE(none.Open(only));
  ASSERT_EQ(none.m_SortedOffsets.GetSize(), 1);
  // The end marker is recorded even when no object was found, here at 9 + 5 = 14.
  EXPECT_EQ(none.m_SortedOffsets.GetAt(0), static_cast<int64_t>(only.find("trailer")));
}

TEST(XRefRebuild, ReadErrorEndsTheScanWithWhatWasFound) {
  // The padding puts object 2 at byte 9031, beyond the 8192 given to the failing file, while
  // object 1 lies well before it.
  std::string file = "%PDF-1.4\n1 0 obj (kept) endobj\n" + std::string(9000, ' ') + "2 0 obj (lost) endobj\n";
  TestFailingFile failing(file, 8192);
  TestDocParser parser;
  parser.m_Syntax.InitParser(&failing, 0, nullptr);
  // A read error does not make the rebuild fail; it is reported separately by GetReadError, and
  // the objects found so far remain usable.
  EXPECT_TRUE(parser.RebuildCrossReference());
  EXPECT_EQ(parser.m_Syntax.GetReadError(), kSyntaxReadError);
  EXPECT_EQ(parser.GetObjectType(1), kXRefAtOffset);
  EXPECT_EQ(parser.GetObjectType(2), kXRefFree);
}

TEST(XRefRebuild, StrictReadReportsWhereTheObjectEnds) {
  TestDocParser parser;
  const std::string body = "4 0 obj [1 2 3] endobj\n5 0 obj [1 2 endobj\n";
  OpenRebuilt(parser, body);
  int64_t end = 0;
  RIRE_Object* object = parser.ReadNumberedObjectAtStrict(nullptr, 9, 4, nullptr, end);
  ASSERT_TRUE(object);
  // The caller owns the object returned and has to destroy it.
  object->Destroy();
  // The end is the byte just after the closing bracket, 9 + 15 = 24, and not the end of endobj.
  EXPECT_EQ(end, static_cast<int64_t>(9 + body.find("]") + 1));
  // The array of object 5 is never closed, so the strict read gives null instead of a partial
  // array.
  EXPECT_EQ(
      parser.ReadNumberedObjectAtStrict(nullptr, static_cast<int64_t>(9 + body.find("5 0")), 5, nullptr, end),
      nullptr);
  // An unreadable object is still recorded under its (new) number.
  EXPECT_EQ(parser.GetObjectType(5), kXRefAtOffset);
}

// The scan reads a stream whose /Length is an indirect object, which it asks the holder for
// while the syntax parser is busy: the holder's lock is taken first there as in every load (a
// ThreadSanitizer run of this test reports any other order as a lock-order inversion).
TEST(XRefRebuild, IndirectLengthIsResolvedThroughTheHolderDuringTheScan) {
  TestDocParser parser;
  OpenRebuilt(parser,
              "1 0 obj << /Type /Catalog >> endobj\n"
              "3 0 obj << /Length 4 0 R >>\nstream\nendstream inside\nendstream\nendobj\n"
              "4 0 obj 16 endobj\n"
              "trailer << /Root 1 0 R >>\n");
  RIRE_Object* stream = parser.Holder()->GetObjectByNumber(3);
  ASSERT_TRUE(stream);
  ASSERT_EQ(stream->GetType(), kPDFObjStream);
  RIRE_StreamLoader loader;
  ASSERT_TRUE(loader.Load(stream, 1));
  // The data is 16 bytes long and itself begins with "endstream". Cutting at the first such
  // keyword would leave nothing, so the full text shows that the length held in object 4 was used.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(loader.GetData()), loader.GetSize()),
            "endstream inside");
}

}  // namespace
