// Raw object bytes: extents found from the sorted offsets, chunked copies of large objects,
// members of object streams kept inside the decoded data, the cheap form-XObject test, and the
// references a copy's bytes hold.
#include "core/pdf/document/raw_object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "core/pdf/document/stream_filter_decoding.h"
#include "core/runtime/memory_manager.h"
#include "tests/core/pdf/document/syntax_parser_test_support.h"

namespace {

// A file of the given object texts ("N G obj ... endobj") with a classic table; entries may be
// pointed elsewhere to make a damaged table.
std::string BuildFile(const std::map<uint32_t, std::string>& objects,
                      std::map<uint32_t, size_t>* offsets = nullptr,
                      const std::map<uint32_t, uint32_t>& redirect = {}) {
  std::string out = "%PDF-1.5\n";
  std::map<uint32_t, size_t> at;
  for (const auto& entry : objects) {
    at[entry.first] = out.size();
    out += entry.second;
  }
  for (const auto& entry : redirect) at[entry.first] = at[entry.second];
  const uint32_t size = objects.rbegin()->first + 1;
  const size_t xref = out.size();
  out += "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
  for (uint32_t n = 1; n < size; ++n) {
    char line[32];
    if (at.count(n)) {
      std::snprintf(line, sizeof line, "%010zu 00000 n \n", at[n]);
    } else {
      std::snprintf(line, sizeof line, "0000000000 00000 f \n");
    }
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(size) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) +
         "\n%%EOF\n";
  if (offsets) *offsets = at;
  return out;
}

std::string ReadBytes(TestDocParser& parser, uint32_t objNum) {
  uint8_t* data = nullptr;
  uint32_t size = 0;
  RIRE_RawObjectReader::ReadObjectBytes(&parser, objNum, data, size);
  std::string text = data ? std::string(reinterpret_cast<char*>(data), size) : std::string("<none>");
  CoreMemFree(data);
  return text;
}

TEST(RawObjectBytes, ObjectsEndAtTheNextObjectOrTheTable) {
  const std::string one = "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
  const std::string two = "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>endobj";
  TestDocParser parser;
  ASSERT_TRUE(parser.Open(BuildFile({{1, one}, {2, two}})));
  EXPECT_EQ(ReadBytes(parser, 1), one);
  // The last object ends at "xref", whatever follows its endobj.
  EXPECT_EQ(ReadBytes(parser, 2), two);
  EXPECT_EQ(ReadBytes(parser, 7), "<none>");
}

TEST(RawObjectBytes, OffsetOfAnotherObjectGivesNothing) {
  TestDocParser parser;
  ASSERT_TRUE(parser.Open(BuildFile(
      {{1, "1 0 obj\n<< >>\nendobj\n"}, {2, "2 0 obj\n(two)\nendobj\n"}, {3, "3 0 obj\n(three)\nendobj\n"}},
      nullptr, {{3, 2}})));
  EXPECT_EQ(ReadBytes(parser, 3), "<none>");
  EXPECT_EQ(ReadBytes(parser, 2).rfind("2 0 obj\n(two)\nendobj\n", 0), 0u);
}

TEST(RawObjectBytes, LargeObjectIsCopiedInTenMegabyteChunks) {
  const std::string data(25 * 1024 * 1024, 'x');
  const std::string big =
      "2 0 obj\n<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj\n";
  TestDocParser parser;
  ASSERT_TRUE(parser.Open(BuildFile({{1, "1 0 obj\n<< >>\nendobj\n"}, {2, big}})));
  uint8_t* buffer = nullptr;
  uint32_t chunk = 0;
  int64_t remaining = 0;
  int64_t saved = 0;
  std::string copy;
  std::vector<uint32_t> chunks;
  do {
    ASSERT_TRUE(RIRE_RawObjectReader::ReadObjectBytesChunked(&parser, 2, buffer, chunk, remaining, saved));
    copy.append(reinterpret_cast<char*>(buffer), chunk);
    chunks.push_back(chunk);
  } while (remaining > 0);
  CoreMemFree(buffer);
  EXPECT_EQ(chunks, (std::vector<uint32_t>{kRawObjectChunkSize, kRawObjectChunkSize,
                                           static_cast<uint32_t>(big.size() - 2 * kRawObjectChunkSize)}));
  EXPECT_TRUE(copy == big);
}

std::string ObjectStream(uint32_t number, const std::string& pairs, const std::string& members) {
  const std::string plain = pairs + members;
  EnsureStreamCodecModules();
  uint8_t* out = nullptr;
  uint32_t outSize = 0;
  FlateCompressBlock(reinterpret_cast<const uint8_t*>(plain.data()), static_cast<uint32_t>(plain.size()),
                     &out, &outSize);
  const std::string packed(reinterpret_cast<char*>(out), outSize);
  CoreMemFree(out);
  return std::to_string(number) + " 0 obj\n<< /Type /ObjStm /N 2 /First " + std::to_string(pairs.size()) +
         " /Filter /FlateDecode /Length " + std::to_string(packed.size()) + " >>\nstream\n" + packed +
         "\nendstream\nendobj\n";
}

// A cross-reference stream that puts objects 3 and 4 into object stream 2.
std::string CompressedFile(const std::string& objectStream) {
  std::string out = "%PDF-1.5\n";
  const size_t one = out.size();
  out += "1 0 obj\n<< /Type /Catalog >>\nendobj\n";
  const size_t two = out.size();
  out += objectStream;
  const size_t xref = out.size();
  auto row = [](uint8_t type, uint32_t field, uint16_t index) {
    std::string r(1, static_cast<char>(type));
    for (int b = 3; b >= 0; --b) r += static_cast<char>((field >> (8 * b)) & 0xFF);
    r += static_cast<char>(index >> 8);
    r += static_cast<char>(index & 0xFF);
    return r;
  };
  const std::string rows = row(0, 0, 0xFFFF) + row(1, one, 0) + row(1, two, 0) + row(2, 2, 0) + row(2, 2, 1) +
                           row(1, static_cast<uint32_t>(xref), 0);
  out += "5 0 obj\n<< /Type /XRef /Size 6 /W [1 4 2] /Root 1 0 R /Length " + std::to_string(rows.size()) +
         " >>\nstream\n" + rows + "\nendstream\nendobj\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

TEST(RawObjectBytes, LastMemberOfAnObjectStreamRunsToTheEndOfTheData) {
  TestDocParser parser;
  ASSERT_TRUE(parser.Open(CompressedFile(ObjectStream(2, "3 0 4 9 ", "(first) [1 2 3]"))));
  EXPECT_EQ(ReadBytes(parser, 3), "(first) [");
  EXPECT_EQ(ReadBytes(parser, 4), "1 2 3]");
}

TEST(RawObjectBytes, MemberOutsideTheDecodedDataGivesNothing) {
  // The second member claims to start far past the end; its size alone would pass the test.
  TestDocParser parser;
  ASSERT_TRUE(parser.Open(CompressedFile(ObjectStream(2, "3 0 4 1000 ", "(a) (b)"))));
  EXPECT_EQ(ReadBytes(parser, 4), "<none>");
  EXPECT_EQ(ReadBytes(parser, 3), "<none>");  // its size would run past the data too
}

TEST(RawObjectBytes, FirstPairNamingAnObjectGivesItsBytesOnEveryRead) {
  // The pairs are kept after the first read: later reads, in any order, answer as the first did.
  TestDocParser parser;
  ASSERT_TRUE(parser.Open(CompressedFile(ObjectStream(2, "3 0 3 4 ", "(a) (b)"))));
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(ReadBytes(parser, 4), "<none>");
    EXPECT_EQ(ReadBytes(parser, 3), "(a) ");
  }
}

TEST(RawObjectBytes, FormTestLooksForFormBeforeStream) {
  const std::string form =
      "2 0 obj\n<< /Type /XObject /Subtype /Form /Length 0 >>\nstream\n\nendstream\nendobj\n";
  const std::string image =
      "3 0 obj\n<< /Type /XObject /Subtype /Image /Length 5 >>\nstream\n/Form\nendstream\nendobj\n";
  TestDocParser parser;
  ASSERT_TRUE(parser.Open(BuildFile({{1, "1 0 obj\n<< >>\nendobj\n"}, {2, form}, {3, image}})));
  int32_t isForm = -1;
  EXPECT_EQ(RIRE_RawObjectReader::IsFormXObject(&parser, 2, &isForm), 1);
  EXPECT_EQ(isForm, 1);
  EXPECT_EQ(RIRE_RawObjectReader::IsFormXObject(&parser, 3, &isForm), 1);
  EXPECT_EQ(isForm, 0);
  EXPECT_EQ(RIRE_RawObjectReader::IsFormXObject(&parser, 9, &isForm), 1);
  EXPECT_EQ(isForm, 0);
}

// Every reference of an object's text up to its stream data is seen, and nothing else: numbers
// in strings, names, comments and stream data are not references.
TEST(RawObjectBytes, EveryReferenceBeforeTheStreamDataIsSeen) {
  struct Case {
    const char* text;
    bool moreToCome;
    std::set<uint32_t> references;
    bool complete;  // the text was seen to its end
  } cases[] = {
      {"3 0 obj\n<< /Type /Page /Parent 2 0 R /Kids [4 0 R 5 1 R] >>\nendobj", false, {2, 4, 5}, true},
      {"<</A 7 0 R/B[8 0 R]/C<</D 9 0 R>>>>", false, {7, 8, 9}, true},
      {"[(1 0 R) (a\\) 2 0 R) (nested (3 0 R) too) <31 20 30 20 52> /12 0 R 4 0 R]", false, {4}, true},
      {"<< /N 1 2 3 R % 5 0 R\n/M 6 0 R >>", false, {2, 6}, true},
      {"<< /Length 9 0 R >>\nstream\n1 0 R 2 0 R", true, {9}, true},
      {"<< /Length 9 0 R /Filter", true, {9}, false},
      {"<< /Length 9 0 R >>", false, {9}, true},
      {"[1.0 0 R 2 0 Rx 3 0 R]", false, {3}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::set<uint32_t> seen;
    const bool complete = RIRE_RawObjectReader::AcceptsEveryReference(
        reinterpret_cast<const uint8_t*>(c.text), static_cast<uint32_t>(std::strlen(c.text)), c.moreToCome,
        [](void* context, uint32_t number) {
          static_cast<std::set<uint32_t>*>(context)->insert(number);
          return true;
        },
        &seen);
    EXPECT_EQ(seen, c.references);
    EXPECT_EQ(complete, c.complete);
  }
  // A refused reference ends the look at once.
  const char* text = "[1 0 R 2 0 R]";
  int32_t asked = 0;
  EXPECT_FALSE(RIRE_RawObjectReader::AcceptsEveryReference(
      reinterpret_cast<const uint8_t*>(text), 13, false,
      [](void* context, uint32_t) {
        ++*static_cast<int32_t*>(context);
        return false;
      },
      &asked));
  EXPECT_EQ(asked, 1);
}

}  // namespace
