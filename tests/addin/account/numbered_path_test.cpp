// Free numbered file names: the wanted name while no file has it, else the first "_<n>" variant.
#include "addin/account/numbered_path.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/win32/utf16.h"

namespace fs = std::filesystem;

namespace {

TEST(NumberedPath, UniqueNumberedPathSkipsNamesInUse) {
  char pattern[] = "/tmp/ktw-numbered-path-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path root = pattern;
  const std::string base = (root / "report.pdf").string();
  EXPECT_EQ(UniqueNumberedPath(KtwUtf8ToUtf16(base)), KtwUtf8ToUtf16(base));
  std::ofstream(root / "report.pdf") << "x";
  std::ofstream(root / "report_1.pdf") << "x";
  EXPECT_EQ(UniqueNumberedPath(KtwUtf8ToUtf16(base)), KtwUtf8ToUtf16((root / "report_2.pdf").string()));
  fs::remove_all(root);
}

}  // namespace
