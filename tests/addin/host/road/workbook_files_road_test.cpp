// Workbook files as Excel meets them, opened by the Excel stand-in host and converted through
// "Create PDF": other formats than .xlsx, and files that are damaged, encrypted or inflate far
// beyond their size. Fixtures are made here by scripts (LibreOffice, python3's zipfile).
#include <sys/resource.h>

#include "tests/addin/host/road/road_test_support.h"

namespace {

using road::Quote;
using road::RunShell;
using WorkbookFilesRoad = road::RoadTest;

// The largest resident size of any process this test waited for (the host, and through it
// LibreOffice), in MB.
long PeakChildMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_maxrss / 1024;
}

// A workbook whose first sheet inflates to 400 MB from a file under 1 MB: read as a tree the
// sheet cost 6.9 GB; read in one pass it costs little beyond its bytes.
TEST_F(WorkbookFilesRoad, SheetInflatingTo400MbConvertsInBoundedMemory) {
  fs::path book = root_ / "bomb/bomb.xlsx";
  fs::create_directories(book.parent_path());
  int status = 0;
  std::string made =
      RunShell("/usr/bin/python3 " KTW_SOURCE_DIR "/tests/addin/host/road/make_bomb_workbook.py " +
                   Quote(book.string()) + " 400",
               &status);
  ASSERT_EQ(status, 0) << made;
  ASSERT_LT(fs::file_size(book), 2u << 20);
  std::string out = RunShell(Press(book, "VarneCreateButton"), &status);
  const long peak = PeakChildMegabytes();
  EXPECT_LT(peak, 2048) << "MB at the peak";
  std::cout << "peak resident size of the host run: " << peak << " MB\n";
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("OnClickVarneCreate returned 0x00000000"), std::string::npos) << out;
  fs::path pdf = root_ / "bomb/bomb.pdf";
  ExpectValidPdf(pdf);
  EXPECT_NE(PdfInfo(pdf).find("Pages:           2"), std::string::npos) << PdfInfo(pdf);
}

}  // namespace
