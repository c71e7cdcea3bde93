// The creator's own promises beyond the round trip: what an incremental section lists, a
// progressive save giving the same bytes as one call, no partial file after an unfinished save,
// object-stream limits and eligibility, and a header version that covers UTF-8 strings.
#include "core/pdf/writer/pdf_creator.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/writer/linearization.h"
#include "core/runtime/file_stream.h"
#include "core/runtime/memory_manager.h"
#include "core/runtime/memory_stream.h"
#include "platform/win32/debug_output.h"
#include "tests/core/pdf/writer/save_test_support.h"

namespace {

// Most tests here save a PDF through RIRE_Creator and then judge the written file from outside: by
// its raw bytes, by qpdf's reading of it, or by opening it again with RIRE_Parser. The tests of
// the fixture share one folder, s_Dir, which a script fills with source files before the first of
// them and which is removed after the last, so each output has a file name of its own. Parsers and
// creators that write files sit in inner blocks, which end before the output is read back. The
// last tests need no folder: they compare a slot table with a std::map and slim small hand-built
// fonts.
class CreatorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RequireTool("qpdf", "qpdf");
    s_Dir = MakeTempDir();
    int status = 0;
    const std::string listing =
        RunCapture(Python() + " " + kTestDir + "save_corpus_make.py " + s_Dir, status);
    // What the script printed becomes the failure message, as the status alone would not tell why
    // the corpus is missing.
    ASSERT_EQ(status, 0) << listing;
  }
  static void TearDownTestSuite() { std::system(("rm -rf " + s_Dir).c_str()); }

  // object number -> (generation, offset) from qpdf's reading of the table.
  static std::map<uint32_t, std::pair<uint32_t, int64_t>> ShowXref(const std::string& path) {
    // The status is not looked at: a failed command gives text in which no line matches, so the
    // map comes back empty and the caller's lookups fail.
    int status = 0;
    const std::string text = RunCapture("qpdf --show-xref '" + path + "'", status);
    std::map<uint32_t, std::pair<uint32_t, int64_t>> entries;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      unsigned number = 0, generation = 0;
      long long offset = 0;
      // A line such as "16/1: uncompressed; offset = 1234" fills three values and becomes
      // entries[16] = {1, 1234}. The line of a compressed object stops matching after the
      // generation, so sscanf returns 2 and the object is left out.
      if (std::sscanf(line.c_str(), "%u/%u: uncompressed; offset = %lld", &number, &generation, &offset) == 3)
        entries[number] = {generation, offset};
    }
    return entries;
  }

  static std::string s_Dir;
};

std::string CreatorTest::s_Dir;

// Collects everything written, for comparing two saves byte for byte.
class StringSink final : public IQV_StreamWrite {
 public:
  // The sinks are local variables of the tests, so releasing one must not delete it.
  void Release() override {}
  int32_t WriteBlock(const void* buffer, uint64_t size) override {
    // Blocks are joined in the order they arrive; the interface used here has no seek, so a writer
    // cannot go back and patch earlier bytes.
    m_Bytes.append(static_cast<const char*>(buffer), size);
    return 1;
  }
  int32_t Flush() override { return 1; }
  std::string m_Bytes;
};

// Asks for a pause at every check, which cuts a progressive save into as many steps as the creator
// has checks.
class AlwaysPause final : public IQV_PauseCheck {
 public:
  int32_t ShouldPause() override { return 1; }
};

TEST_F(CreatorTest, IncrementalSectionListsChangedObjectsWithTheirOffsetsAndGenerations) {
  const std::string source = s_Dir + "/plain.pdf";
  const std::string saved = s_Dir + "/incremental.pdf";
  {
    RIRE_Parser parser;
    ASSERT_EQ(OpenWithParser(parser, source), kParseSuccess);
    RIRE_Document* document = parser.GetDocument();
    // Object 16 has generation 1 in the source; object 5 is the information dictionary.
    RIRE_Dictionary* extra = document->GetObjectByNumber(16)->GetDict();
    ASSERT_NE(extra, nullptr);
    extra->SetString("Changed", "yes");
    document->GetObjectByNumber(5)->GetDict()->SetString("Title", "Changed title");
    RIRE_Creator creator(document);
    ASSERT_EQ(creator.Create(WidePath(saved).c_str(), kCreateIncremental), 1);
  }
  const std::string before = ReadFileBytes(source);
  const std::string after = ReadFileBytes(saved);
  ASSERT_GT(after.size(), before.size());
  // Only the first before.size() bytes are compared, so the appended section does not disturb the
  // result; the size check above makes sure that there is one.
  EXPECT_EQ(after.compare(0, before.size(), before), 0) << "the source must stay a prefix";
  const std::string check = QpdfCheck(saved);
  EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;

  const auto entries = ShowXref(saved);
  for (uint32_t n : {5u, 16u}) {
    ASSERT_TRUE(entries.count(n)) << n;
    const int64_t offset = entries.at(n).second;
    // An offset below the source's size would mean that the table still names the old copy of a
    // changed object.
    EXPECT_GE(offset, static_cast<int64_t>(before.size()));
    // For object 16 this is "16 1 obj". It must begin exactly at the listed offset, so an offset
    // that is wrong by a single byte fails, and so does a generation reset to 0 in the table but
    // not in the object.
    const std::string header = std::to_string(n) + " " + std::to_string(entries.at(n).first) + " obj";
    EXPECT_EQ(after.compare(static_cast<size_t>(offset), header.size(), header), 0) << n;
  }
  EXPECT_EQ(entries.at(16).first, 1u);
  EXPECT_EQ(entries.at(5).first, 0u);
  // Unchanged objects still point into the original part.
  EXPECT_LT(entries.at(3).second, static_cast<int64_t>(before.size()));
}

TEST_F(CreatorTest, ProgressiveSaveWithPausesGivesTheSameBytes) {
  RIRE_Parser parser;
  ASSERT_EQ(OpenWithParser(parser, s_Dir + "/pages40.pdf"), kParseSuccess);
  // One creator makes all six saves, so the bytes agree only if a finished save leaves nothing
  // behind that changes the next one.
  RIRE_Creator creator(parser.GetDocument());
  for (uint32_t flags : {0u, kCreateIncremental, kCreateObjectStreams}) {
    SCOPED_TRACE(flags);
    StringSink whole;
    ASSERT_EQ(creator.Create(&whole, flags), 1);
    StringSink stepwise;
    // With kCreateProgressive, a return of 1 only means that the save has begun; the Continue
    // calls below do the rest.
    ASSERT_EQ(creator.Create(&stepwise, flags | kCreateProgressive), 1);
    AlwaysPause pause;
    int32_t result = 0;
    int32_t calls = 0;
    while ((result = creator.Continue(&pause)) > 0) ++calls;
    // The loop also ends on a negative result, so 0 has to be checked to tell a finished save from
    // a failed one.
    EXPECT_EQ(result, 0);
    EXPECT_GT(calls, 1);
    EXPECT_EQ(creator.GetProgress(), 100);
    // Comparing inside EXPECT_TRUE keeps a failure from printing two whole PDF files.
    EXPECT_TRUE(whole.m_Bytes == stepwise.m_Bytes);
  }
}

TEST_F(CreatorTest, UpdateWithoutTheOriginalFollowsTheSourceWhenAppended) {
  const std::string source = s_Dir + "/updated.pdf";
  StringSink tail;
  {
    RIRE_Parser parser;
    ASSERT_EQ(OpenWithParser(parser, source), kParseSuccess);
    parser.GetDocument()->GetObjectByNumber(5)->GetDict()->SetString("Keywords", "appended");
    RIRE_Creator creator(parser.GetDocument());
    // The sink gets the update section alone. Its offsets still have to count from the start of
    // the source, because the section is valid only behind those bytes.
    ASSERT_EQ(creator.Create(&tail, kCreateIncremental | kCreateNoOriginal), 1);
  }
  const std::string joined = s_Dir + "/joined.pdf";
  // The temporary stream is closed at the end of this statement, so the joined file is complete
  // before qpdf opens it.
  std::ofstream(joined, std::ios::binary) << ReadFileBytes(source) << tail.m_Bytes;
  const std::string check = QpdfCheck(joined);
  EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
  // qpdf can rebuild a table whose offsets are wrong and then reports a WARNING, so offsets
  // counted from the start of the tail would show up here.
  EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
  RIRE_Parser reopened;
  ASSERT_EQ(OpenWithParser(reopened, joined), kParseSuccess);
  // Object 5 now exists twice in the file; finding the new keyword shows that the appended copy
  // wins over the source's.
  EXPECT_TRUE(
      reopened.GetDocument()->GetObjectByNumber(5)->GetDict()->GetString("Keywords").Equal("appended"));
}

TEST_F(CreatorTest, DocumentBuiltInMemoryIsWrittenWholeEvenWhenAnUpdateIsAsked) {
  const std::string saved = s_Dir + "/memory.pdf";
  {
    // Without a parser there are no source bytes that an update could be appended to.
    RIRE_Document document(nullptr);
    RIRE_Dictionary* pages = RIRE_Dictionary::Create();
    pages->SetName("Type", "Pages");
    pages->SetAt("Kids", RIRE_Array::Create());
    pages->SetInteger("Count", 0);
    RIRE_Dictionary* catalog = RIRE_Dictionary::Create();
    catalog->SetName("Type", "Catalog");
    // The page tree needs its object number before the catalog can refer to it, so it is added
    // first and the returned number goes straight into the reference.
    catalog->SetReference("Pages", &document, document.AddNumberedObject(pages));
    document.AddNumberedObject(catalog);
    // No trailer was parsed that could name the root, so the catalog is set by hand.
    document.m_pCatalog = catalog;
    RIRE_Creator creator(&document);
    ASSERT_EQ(creator.Create(WidePath(saved).c_str(), kCreateIncremental), 1);
  }
  const std::string bytes = ReadFileBytes(saved);
  // The file starts with a header of nine bytes, the carriage return included, which an update
  // section alone would not have.
  EXPECT_EQ(bytes.compare(0, 9, "%PDF-1.7\r"), 0);
  const std::string check = QpdfCheck(saved);
  EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
  EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
}

TEST_F(CreatorTest, UnfinishedSaveLeavesTheDestinationAsItWas) {
  const std::string target = s_Dir + "/keep.pdf";
  {
    std::ofstream out(target, std::ios::binary);
    out << "old contents";
  }
  {
    RIRE_Parser parser;
    ASSERT_EQ(OpenWithParser(parser, s_Dir + "/pages40.pdf"), kParseSuccess);
    RIRE_Creator creator(parser.GetDocument());
    ASSERT_EQ(creator.Create(WidePath(target).c_str(), kCreateProgressive), 1);
    AlwaysPause pause;
    // A positive result means that work is left; the creator is then destroyed at the end of the
    // block in the middle of its save.
    EXPECT_GT(creator.Continue(&pause), 0);
  }
  EXPECT_EQ(ReadFileBytes(target), "old contents");
  int status = 0;
  // Counts names in the folder that contain "writing", so none may be left after the abandoned
  // save. grep exits with 1 when it counts 0, which is why the printed number is compared and the
  // status is not.
  EXPECT_EQ(RunCapture("ls '" + s_Dir + "' | grep -c writing", status), "0\n");
}

TEST_F(CreatorTest, ObjectStreamsHoldAtMost200AndKeepPagesCatalogAndOtherGenerationsOut) {
  const std::string saved = s_Dir + "/packed.pdf";
  {
    RIRE_Parser parser;
    ASSERT_EQ(OpenWithParser(parser, s_Dir + "/plain.pdf"), kParseSuccess);
    RIRE_Document* document = parser.GetDocument();
    RIRE_Array* many = RIRE_Array::Create();
    // With at most 200 members to a stream, 450 objects need three: 200 + 200 + 50. The eligible
    // objects of the source join them and still have to fit into the third.
    for (int32_t i = 0; i < 450; ++i) {
      RIRE_Dictionary* item = RIRE_Dictionary::Create();
      item->SetInteger("Index", i);
      many->AppendReference(document, document->AddNumberedObject(item));
    }
    // The references in this array, hung into the catalog, make the new objects reachable from the
    // document's root.
    document->GetCatalog()->SetAt("Many", many);
    RIRE_Creator creator(document);
    ASSERT_EQ(creator.Create(WidePath(saved).c_str(), kCreateObjectStreams), 1);
  }
  const std::string check = QpdfCheck(saved);
  EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
  EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
  int status = 0;
  const std::string xref = RunCapture("qpdf --show-xref '" + saved + "'", status);
  std::map<uint32_t, int> members;
  std::map<uint32_t, uint32_t> streamOf;
  std::istringstream lines(xref);
  for (std::string line; std::getline(lines, line);) {
    unsigned number = 0, stream = 0, index = 0;
    // The generation is matched as a literal 0, the only one that a member of an object stream can
    // have. A line "7/0: compressed; stream = 30, index = 4" adds one to members[30] and sets
    // streamOf[7] to 30; other lines are skipped.
    if (std::sscanf(line.c_str(), "%u/0: compressed; stream = %u, index = %u", &number, &stream, &index) != 3)
      continue;
    ++members[stream];
    streamOf[number] = stream;
  }
  ASSERT_EQ(members.size(), 3u);
  int total = 0;
  for (const auto& entry : members) {
    EXPECT_LE(entry.second, 200);
    total += entry.second;
  }
  // The total may exceed 450 because objects of the source are packed as well.
  EXPECT_GE(total, 450);
  // The catalog (1), the pages (10, 12, 14), every stream (4, 11) and the object of
  // generation 1 (16) stay outside.
  for (uint32_t n : {1u, 4u, 10u, 11u, 12u, 14u, 16u}) EXPECT_EQ(streamOf.count(n), 0u) << n;
  // Object 3 comes from the source, so its presence shows that packing is not limited to newly
  // added objects.
  EXPECT_EQ(streamOf.count(3), 1u);
}

TEST_F(CreatorTest, LargeIncrementalUpdateChainsIntermediateCrossReferenceStreams) {
  const std::string source = s_Dir + "/plain_objstm.pdf";
  const std::string saved = s_Dir + "/chained.pdf";
  {
    RIRE_Parser parser;
    ASSERT_EQ(OpenWithParser(parser, source), kParseSuccess);
    RIRE_Document* document = parser.GetDocument();
    RIRE_Array* many = RIRE_Array::Create();
    // The number of new objects has to be large enough for one update to need more than one
    // cross-reference stream; with a smaller count the search below might find a single one.
    for (int32_t i = 0; i < 10050; ++i) {
      RIRE_Dictionary* item = RIRE_Dictionary::Create();
      item->SetInteger("Index", i);
      many->AppendReference(document, document->AddNumberedObject(item));
    }
    document->GetCatalog()->SetAt("Many", many);
    RIRE_Creator creator(document);
    ASSERT_EQ(creator.Create(WidePath(saved).c_str(), kCreateIncremental | kCreateObjectStreams), 1);
  }
  const std::string bytes = ReadFileBytes(saved);
  const size_t appended = ReadFileBytes(source).size();
  size_t streams = 0;
  // The search starts behind the source's bytes, so a cross-reference stream of the source itself
  // is not counted, and each further search starts one byte after the last match.
  for (size_t at = bytes.find("/Type /XRef", appended); at != std::string::npos;
       at = bytes.find("/Type /XRef", at + 1))
    ++streams;
  EXPECT_GE(streams, 2u);
  const std::string check = QpdfCheck(saved);
  EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
  EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
  RIRE_Parser reopened;
  ASSERT_EQ(OpenWithParser(reopened, saved), kParseSuccess);
  // The parser must have followed the chain of sections; objects recovered by a rebuild would hide
  // a broken link.
  EXPECT_FALSE(reopened.IsRebuilt());
  RIRE_Array* many = reopened.GetDocument()->GetCatalog()->GetArray("Many");
  ASSERT_NE(many, nullptr);
  EXPECT_EQ(many->GetCount(), 10050);
  // The last and the first object added stand for both ends of the long run.
  EXPECT_EQ(many->GetDict(10049)->GetInteger("Index"), 10049);
  EXPECT_EQ(many->GetDict(0)->GetInteger("Index"), 0);
}

TEST_F(CreatorTest, UTF8StringRaisesTheHeaderVersion) {
  // The linearized writer sets the string after its preparation and writes its header again
  // at the end.
  for (bool linearized : {false, true}) {
    SCOPED_TRACE(linearized);
    const std::string saved = s_Dir + (linearized ? "/utf8_lin.pdf" : "/utf8.pdf");
    {
      RIRE_Parser parser;
      ASSERT_EQ(OpenWithParser(parser, s_Dir + "/plain.pdf"), kParseSuccess);
      RIRE_Document* document = parser.GetDocument();
      // The linearizing writer is also a RIRE_Creator, so one object serves both rounds; the plain
      // round simply skips Prepare.
      RIRE_StandardLinearization writer(document);
      if (linearized) {
        ASSERT_EQ(writer.Prepare(0), 1);
      }
      RIRE_String* text = RIRE_String::Create("caf\xE9", 0);
      // The content is held with one byte for é (E9). With this flag it is written as UTF-8 behind
      // the mark EF BB BF, where é becomes C3 A9.
      text->m_bUTF8Text = 1;
      document->GetObjectByNumber(5)->GetDict()->SetAt("Subject", text);
      if (linearized) {
        CQV_CRTFileStream* file = CQV_CRTFileStream::Create(saved.c_str(), kFileModeTruncate, nullptr);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(writer.Create(static_cast<IQV_FileWrite*>(file), 0), 1);
        file->Release();
      } else {
        // The base class is named so that the plain save to a path runs and not the linearized
        // one.
        ASSERT_EQ(writer.RIRE_Creator::Create(WidePath(saved).c_str(), 0), 1);
      }
    }
    const std::string bytes = ReadFileBytes(saved);
    // Text strings in UTF-8 came with PDF 2.0, so a lower version in the header would not cover
    // the string.
    EXPECT_EQ(bytes.compare(0, 8, "%PDF-2.0"), 0);
    // The literal is split because a hex escape takes as many hex digits as follow: c, a and f are
    // such digits and would be drawn into \xBF.
    EXPECT_NE(bytes.find("\xEF\xBB\xBF"
                         "caf\xC3\xA9"),
              std::string::npos);
    const std::string check = QpdfCheck(saved);
    EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
  }
}

TEST_F(CreatorTest, FullSaveWritesUnreadableSourceObjectsAsNullAndReportsThem) {
  RequireTool("pdftoppm", "poppler-utils");
  for (uint32_t flags : {0u, kCreateObjectStreams}) {
    SCOPED_TRACE(flags);
    const std::string saved = s_Dir + "/missing" + std::to_string(flags) + ".pdf";
    // Drops the messages of the previous round, because the list at the end is compared as a
    // whole.
    KtwClearDebugOutput();
    {
      RIRE_Parser parser;
      ASSERT_EQ(OpenWithParser(parser, s_Dir + "/missing_objects.pdf"), kParseSuccess);
      RIRE_Creator creator(parser.GetDocument());
      ASSERT_EQ(creator.Create(WidePath(saved).c_str(), flags), 1);
    }
    const std::string check = QpdfCheck(saved);
    EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
    EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
    int status = 0;
    for (const char* number : {"20", "21"})
      EXPECT_EQ(RunCapture("qpdf --show-object=" + std::string(number) + " '" + saved + "'", status),
                "null\n");
    // Everything else is kept.
    EXPECT_EQ(RunCapture("qpdf --show-object=19 '" + saved + "'", status),
              "<< /Last (object before the missing ones) >>\n");
    // The two prefixes keep the page images of the saved file and of the source apart.
    EXPECT_TRUE(RenderPages(saved, s_Dir + "/m") ==
                RenderPages(s_Dir + "/missing_objects.pdf", s_Dir + "/n"));
    std::vector<std::string> reports;
    // Each UTF-16 unit is cut to one char, which is enough for the plain ASCII messages expected
    // here.
    for (const std::u16string& line : KtwDebugOutput()) reports.emplace_back(line.begin(), line.end());
    // Comparing the whole list also fixes the order and allows one report for each object and no
    // other message.
    EXPECT_EQ(reports,
              (std::vector<std::string>{"RIRE_Creator: source object 20 cannot be read; written as null",
                                        "RIRE_Creator: source object 21 cannot be read; written as null"}));
  }
}

TEST(ObjectSlotTable, ReservedRunsAreFoundAcrossOverlappingSegments) {
  RIRE_ObjectSlotTable<int64_t> table;
  std::map<uint32_t, int64_t> oracle;
  // The second run encloses the first, the third encloses both, and {2990, 40} reaches from 2990
  // to 3029, across the end of the third at 2999. The far runs test large gaps between segments.
  const std::pair<uint32_t, uint32_t> runs[] = {{5, 1},       {3, 4},     {0, 3000},
                                                {1000000, 2}, {2990, 40}, {4000000000u, 1}};
  for (const auto& run : runs) {
    ASSERT_TRUE(table.Reserve(run.first, run.second));
    // The distance from the start is compared, not n with first + count, as that sum could wrap
    // for a run at the top of the 32-bit range. emplace keeps a number once when runs overlap.
    for (uint32_t n = run.first; n - run.first < run.second; ++n) oracle.emplace(n, 0);
  }
  int64_t value = 1;
  // Values are set only after the last Reserve and are all different, so two numbers sharing a
  // slot would make one of them read back wrong.
  for (auto& entry : oracle) {
    ASSERT_TRUE(table.Set(entry.first, value));
    entry.second = value++;
  }
  for (const auto& entry : oracle) {
    ASSERT_TRUE(table.HasSlot(entry.first)) << entry.first;
    EXPECT_EQ(table.Get(entry.first), entry.second) << entry.first;
  }
  // These numbers lie directly beside reserved runs: 3030 follows 2990 + 39, 999999 and 1000002
  // enclose the pair at 1000000, and 3999999999 comes just before 4000000000. Set values start at
  // 1, so the 0 from Get cannot be one of them.
  for (uint32_t n : {3030u, 999999u, 1000002u, 3999999999u}) {
    EXPECT_FALSE(table.HasSlot(n)) << n;
    EXPECT_EQ(table.Get(n), 0);
  }
}

// An sfnt with the given 4-byte tags, each table holding its own tag twice as data.
std::string MakeFont(const std::vector<std::string>& tags) {
  // The length is given because the text contains zero bytes, at which a plain literal would end.
  std::string font("\x00\x01\x00\x00", 4);
  font += static_cast<char>(0);
  // Low byte of the big-endian table count; the high byte before it is 0, so the tag list must
  // stay below 256.
  font += static_cast<char>(tags.size());
  font += std::string(6, '\0');
  std::string directory;
  std::string data;
  // Table data begin after the 12-byte header and one 16-byte record for each tag: with 12 tags at
  // 12 + 192 = 204.
  const size_t start = 12 + 16 * tags.size();
  for (const std::string& tag : tags) {
    const uint32_t offset = static_cast<uint32_t>(start + data.size());
    // Four zero bytes stand where the record has its checksum; offset and length follow, each with
    // its high byte first.
    directory += tag + std::string(4, '\0');
    for (uint32_t value : {offset, 8u})
      for (int b = 3; b >= 0; --b) directory += static_cast<char>((value >> (8 * b)) & 0xFF);
    data += tag + tag;
  }
  return font + directory + data;
}

std::string SlimmedTables(const std::vector<std::string>& tags, bool& changed, int64_t& length1) {
  const std::string font = MakeFont(tags);
  // The stream takes over this buffer and the dictionary; only the stream is released below.
  uint8_t* bytes = static_cast<uint8_t*>(CoreMemAlloc(font.size()));
  std::memcpy(bytes, font.data(), font.size());
  RIRE_Dictionary* dict = RIRE_Dictionary::Create();
  dict->SetInteger("Length1", static_cast<int32_t>(font.size()));
  RIRE_Stream* stream = RIRE_Stream::Create(bytes, font.size(), dict);
  RIRE_Creator creator(nullptr);
  changed = creator.SlimFontStream(stream);
  length1 = stream->GetDict()->GetInteger64("Length1");
  // The result is copied out before the release, since the stream's memory must not be read
  // afterwards.
  const std::string out(reinterpret_cast<const char*>(stream->GetMemoryData()), stream->GetRawSize());
  RIRE_Object::Release(stream);
  // The tags in directory order, each checked against its data.
  std::string listed;
  const size_t count = static_cast<uint8_t>(out[5]);
  for (size_t i = 0; i < count; ++i) {
    const std::string tag = out.substr(12 + 16 * i, 4);
    // Reads the low two bytes of the record's four-byte offset, which suffice because these fonts
    // are far smaller than 64 KB.
    const size_t offset =
        (static_cast<uint8_t>(out[12 + 16 * i + 10]) << 8) | static_cast<uint8_t>(out[12 + 16 * i + 11]);
    // A dropped table moves the ones behind it, so finding the tag twice at the offset proves that
    // the directory was adjusted to the moved data.
    EXPECT_EQ(out.substr(offset, 8), tag + tag);
    listed += tag + ",";
  }
  return listed;
}

TEST(FontSlimming, DropsTablesTheProgramDoesNotNeedAndKeepsIncompleteFonts) {
  const std::vector<std::string> all = {"OS/2", "cmap", "glyf", "head", "hhea", "hmtx",
                                        "kern", "loca", "maxp", "name", "post", "prep"};
  bool changed = false;
  int64_t length1 = 0;
  EXPECT_EQ(SlimmedTables(all, changed, length1), "OS/2,cmap,glyf,head,hhea,hmtx,loca,maxp,name,post,prep,");
  EXPECT_TRUE(changed);
  // Eleven tables are left: 12 + 176 + 88 = 276 bytes. The full font had 300, and kern took a
  // record of 16 and data of 8 with it.
  EXPECT_EQ(length1, static_cast<int64_t>(12 + 16 * 11 + 8 * 11));

  // Without post the font counts as incomplete, so even kern, which was dropped above, has to
  // stay.
  std::vector<std::string> noPost = all;
  noPost.erase(std::find(noPost.begin(), noPost.end(), "post"));
  EXPECT_EQ(SlimmedTables(noPost, changed, length1),
            "OS/2,cmap,glyf,head,hhea,hmtx,kern,loca,maxp,name,prep,");
  EXPECT_FALSE(changed);
}

}  // namespace
