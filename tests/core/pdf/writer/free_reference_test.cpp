// A reference to an object the source's cross-reference marks free, or to a number it does not
// have, is the null object (ISO 32000-1 7.3.10). Every way of writing the file says so: a saved
// or linearized copy holds null there, so that its own table is complete and poppler reads it
// without rebuilding ("xref num N not found").
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/writer/linearization.h"
#include "core/pdf/writer/pdf_creator.h"
#include "core/runtime/file_access.h"
#include "core/runtime/file_stream.h"
#include "tests/core/pdf/writer/save_test_support.h"

namespace {

// Saves (flags) or, with linearize, linearizes source into target; the writer's result.
int32_t Write(const std::string& source, const std::string& target, uint32_t flags, bool linearize) {
  RIRE_Parser parser;
  if (OpenWithParser(parser, source) != kParseSuccess) return -1;
  if (!linearize) {
    RIRE_Creator creator(parser.GetDocument());
    return creator.Create(WidePath(target).c_str(), flags);
  }
  RIRE_StandardLinearization writer(parser.GetDocument());
  if (writer.Prepare(1) != 1) return -2;
  CQV_CRTFileStream* file = CQV_CRTFileStream::Create(target.c_str(), kFileModeTruncate, nullptr);
  if (!file) return -3;
  const int32_t result = writer.Create(static_cast<IQV_FileWrite*>(file), 0);
  file->Release();
  return result;
}

TEST(FreeReference, ReferencesToFreeOrMissingObjectsAreWrittenAsNull) {
  RequireTool("qpdf", "qpdf");
  RequireTool("pdfinfo", "poppler-utils");
  const std::string dir = MakeTempDir();
  int status = 0;
  const std::string made =
      RunCapture(Python() + " '" + kTestDir + "free_reference_make.py' '" + dir + "'", status);
  ASSERT_EQ(status, 0) << made;
  const std::string source = dir + "/free_reference.pdf";
  struct Case {
    const char* name;
    uint32_t flags;
    bool linearize;
  } cases[] = {
      {"full", 0, false},
      {"incremental", kCreateIncremental, false},
      {"object streams", kCreateObjectStreams, false},
      {"linearized", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = dir + "/out-" + std::to_string(c.flags) + (c.linearize ? "-lin" : "") + ".pdf";
    ASSERT_EQ(Write(source, target, c.flags, c.linearize), 1);
    const std::string check = QpdfCheck(target);
    EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
    EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
    // pdfinfo's own output goes away; what poppler says on the side stays.
    const std::string said = RunCapture("pdfinfo '" + target + "' >/dev/null", status);
    EXPECT_EQ(status, 0) << said;
    EXPECT_EQ(said.find("not found"), std::string::npos) << said;
    EXPECT_EQ(said, "") << said;
    // No reference is left to 6, 12 or 40 (qpdf and poppler show such references as null, so
    // the bytes are looked at). An update leaves the source's bytes as they were, and a
    // linearized file has numbers of its own.
    if (c.flags & kCreateIncremental || c.linearize) continue;
    const std::string numbers =
        " " +
        RunCapture(Python() + " '" + kTestDir + "free_reference_make.py' refs '" + target + "'", status);
    for (const char* gone : {" 6 ", " 12 ", " 40 "})
      EXPECT_EQ((numbers + " ").find(gone), std::string::npos) << "references to" << gone << "in" << numbers;
  }
  if (!std::getenv("KTW_KEEP_TEST_FILES")) std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
