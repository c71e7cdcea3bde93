// Cross-reference output: entry formats, identifiers of a file without a source /ID, and
// uncompressed cross-reference and object streams.
#include "core/pdf/writer/xref_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/pdf/document/pdf_document.h"
#include "core/pdf/writer/pdf_creator.h"
#include "tests/core/pdf/writer/save_test_support.h"

namespace {

// Uses the stored length instead of stopping at a zero byte, so a stray zero inside an entry would
// show up in a comparison.
std::string Text(const CQV_ByteString& bytes) {
  return std::string(bytes.c_str(), bytes.GetLength());
}

// Offsets are padded to ten digits and generations to five, which makes a normal entry 20 bytes
// with its line end. 4294967296 would print as 0 if cut to 32 bits. A twelve-digit offset is
// written in full, so that entry grows to 22 bytes.
TEST(XRefEntries, FormatsOfTheClassicTable) {
  const struct {
    int64_t offset;
    uint32_t generation;
    const char* text;
  } cases[] = {
      {17, 0, "0000000017 00000 n\r\n"},
      {4294967295LL, 2, "4294967295 00002 n\r\n"},
      {4294967296LL, 0, "4294967296 00000 n\r\n"},
      {123456789012LL, 1, "123456789012 00001 n\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(FormatInUseXRefEntry(c.offset, c.generation)), c.text);
  EXPECT_EQ(Text(FormatFreeXRefEntry()), "0000000000 00000 f\r\n");
  EXPECT_EQ(Text(FormatXRefSubsectionHeader(7, 2)), "7 2\r\n");
}

// The corpus is generated once for the suite into s_Dir; the tests share it and save under names
// of their own.
class XRefOutput : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RequireTool("qpdf", "qpdf");
    s_Dir = MakeTempDir();
    int status = 0;
    const std::string listing =
        RunCapture(Python() + " " + kTestDir + "save_corpus_make.py " + s_Dir, status);
    ASSERT_EQ(status, 0) << listing;
  }
  static void TearDownTestSuite() {
    // With the environment variable set, the directory stays behind so that saved files can be
    // inspected.
    if (!std::getenv("KTW_KEEP_TEST_FILES")) std::system(("rm -rf " + s_Dir).c_str());
  }
  static std::string s_Dir;
};

std::string XRefOutput::s_Dir;

TEST_F(XRefOutput, FileWithoutSourceIdGetsTwoEqualIdentifiers) {
  const std::string saved = s_Dir + "/ids.pdf";
  {
    // The inner scope destroys creator and parser before the saved file is read back.
    RIRE_Parser parser;
    ASSERT_EQ(OpenWithParser(parser, s_Dir + "/pages40.pdf"), kParseSuccess);
    RIRE_Creator creator(parser.GetDocument());
    ASSERT_EQ(creator.Create(WidePath(saved).c_str(), 0), 1);
  }
  const std::string bytes = ReadFileBytes(saved);
  // The marker is 5 characters long, so the first identifier starts at id + 5 and, after 32 digits
  // and "><", the second at id + 39.
  const size_t id = bytes.find("/ID[<");
  ASSERT_NE(id, std::string::npos);
  const std::string first = bytes.substr(id + 5, 32), second = bytes.substr(id + 5 + 32 + 2, 32);
  EXPECT_EQ(bytes.compare(id + 5 + 32, 2, "><"), 0);
  EXPECT_EQ(first.find_first_not_of("0123456789ABCDEF"), std::string::npos) << first;
  EXPECT_EQ(first, second);
}

TEST_F(XRefOutput, UncompressedStreamsCarryNoFilters) {
  const std::string saved = s_Dir + "/plainstreams.pdf";
  {
    RIRE_Parser parser;
    ASSERT_EQ(OpenWithParser(parser, s_Dir + "/plain.pdf"), kParseSuccess);
    RIRE_Creator creator(parser.GetDocument());
    // Must be set before Create, which does the writing.
    creator.m_bCompress = 0;
    ASSERT_EQ(creator.Create(WidePath(saved).c_str(), kCreateObjectStreams), 1);
  }
  const std::string bytes = ReadFileBytes(saved);
  const size_t xref = bytes.find("/Type /XRef");
  ASSERT_NE(xref, std::string::npos);
  const std::string dict = bytes.substr(xref, bytes.find(">>stream", xref) - xref);
  EXPECT_EQ(dict.find("/Filter"), std::string::npos) << dict;
  EXPECT_EQ(dict.find("/DecodeParms"), std::string::npos) << dict;
  const size_t objStm = bytes.find("/Type /ObjStm /N ");
  ASSERT_NE(objStm, std::string::npos);
  unsigned count = 0, first = 0;
  size_t length = 0;
  int consumed = 0;
  // %n is not counted in the result, so 3 only proves the numbers were read. consumed stays 0
  // unless the closing ">>" matched too, which the next check relies on.
  ASSERT_EQ(std::sscanf(bytes.c_str() + objStm, "/Type /ObjStm /N %u/First %u/Length %zu>>%n", &count, &first,
                        &length, &consumed),
            3);
  ASSERT_GT(consumed, 0);
  const size_t data = objStm + static_cast<size_t>(consumed) + 8;  // "stream\r\n"
  // Finding "\r\nendstream" exactly length bytes after the data starts shows that the written
  // /Length is the real one.
  EXPECT_EQ(bytes.compare(data + length, 11, "\r\nendstream"), 0);
  const std::string check = QpdfCheck(saved);
  EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
  // qpdf can recover from some damage and merely warn, so the absence of warnings is checked
  // separately.
  EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
}

}  // namespace
