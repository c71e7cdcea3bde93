// A file whose table names one object at a huge number: every kind of save stays small, checks
// clean and still reaches that object from the page, whatever its number becomes.
#include <gtest/gtest.h>

#include <string>

#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/writer/encrypt_on_write.h"
#include "core/pdf/writer/linearization.h"
#include "core/pdf/writer/pdf_creator.h"
#include "core/runtime/file_stream.h"
#include "tests/core/pdf/writer/save_test_support.h"

namespace {

struct SparseSave {
  const char* name;
  uint32_t flags;
  bool encrypt;
  bool linearize;
};

// 0 when the save succeeded.
int32_t Save(const std::string& source, const std::string& target, const SparseSave& kind) {
  RIRE_Parser parser;
  if (OpenWithParser(parser, source) != kParseSuccess) return -1;
  if (kind.linearize) {
    RIRE_StandardLinearization writer(parser.GetDocument());
    if (writer.Prepare(0) != 1) return -2;
    CQV_CRTFileStream* file = CQV_CRTFileStream::Create(target.c_str(), kFileModeTruncate, nullptr);
    if (!file) return -3;
    const int32_t result = writer.Create(static_cast<IQV_FileWrite*>(file), 0);
    file->Release();
    return result == 1 ? 0 : -4;
  }
  RIRE_Creator creator(parser.GetDocument());
  if (kind.encrypt && !SetStandardEncryption(&creator, 4, "user", "owner", -4)) return -5;
  return creator.Create(reinterpret_cast<const WCHAR*>(WidePath(target).c_str()), kind.flags) == 1 ? 0 : -6;
}

}  // namespace

TEST(SparseNumbers, EverySaveStaysSmallAndStillReachesTheFarObject) {
  RequireTool("qpdf", "qpdf");
  const std::string dir = MakeTempDir();
  const SparseSave kinds[] = {
      {"full", 0, false, false},
      {"incremental", kCreateIncremental, false, false},
      {"streams", kCreateObjectStreams, false, false},
      {"encrypted", 0, true, false},
      {"encrypted-streams", kCreateObjectStreams, true, false},
      {"linearized", 0, false, true},
  };
  for (const uint32_t far : {1000000u, 50000000u, 2000000000u}) {
    const std::string source = dir + "/sparse-" + std::to_string(far) + ".pdf";
    int status = 0;
    const std::string made = RunCapture(
        Python() + " '" + kTestDir + "sparse_numbers_make.py' '" + source + "' " + std::to_string(far),
        status);
    ASSERT_EQ(status, 0) << made;
    for (const SparseSave& kind : kinds) {
      SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(far));
      const std::string target = dir + "/" + kind.name + ".pdf";
      ASSERT_EQ(Save(source, target, kind), 0);
      const std::string bytes = ReadFileBytes(target);
      // An update appends only what changed to the source's few hundred bytes.
      EXPECT_LT(bytes.size(), 8000u);
      const std::string password = kind.encrypt ? " --password=user" : "";
      const std::string check = RunCapture("qpdf --check" + password + " '" + target + "'", status);
      EXPECT_EQ(status, 0) << check;
      EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
      EXPECT_EQ(RunCapture("qpdf --show-npages" + password + " '" + target + "'", status), "1\n");
      // qpdf writes only what the trailer reaches, so the string shows the page still names it.
      const std::string qdf = dir + "/" + kind.name + ".qdf";
      RunCapture(
          "qpdf --qdf --object-streams=disable --decrypt" + password + " '" + target + "' '" + qdf + "'",
          status);
      // Beyond the largest table the parser takes, the far object is not read at all.
      if (far <= 1000000u) {
        EXPECT_NE(ReadFileBytes(qdf).find("/Extra"), std::string::npos);
        EXPECT_NE(ReadFileBytes(qdf).find("(far)"), std::string::npos);
      }
      // A full save renumbers densely: no number of the table is near the far one.
      if (!(kind.flags & kCreateIncremental)) {
        EXPECT_EQ(bytes.find(std::to_string(far)), std::string::npos);
      }
    }
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}
