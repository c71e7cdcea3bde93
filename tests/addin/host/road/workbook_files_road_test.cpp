// Workbook files as Excel meets them, opened by the Excel stand-in host and converted through
// "Create PDF": other formats than .xlsx, and files that are damaged, encrypted or inflate far
// beyond their size. Fixtures are made here by scripts (LibreOffice, python3's zipfile).
#include <sys/resource.h>
#include <sys/wait.h>

#include "tests/addin/host/road/road_test_support.h"

namespace {

using road::Quote;
using road::RunShell;
using WorkbookFilesRoad = road::RoadTest;

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer's shadow words for every word the host touches come on top of its heap.
constexpr long kPeakBoundMegabytes = 4 * 2048;
#else
constexpr long kPeakBoundMegabytes = 2048;
#endif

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
  EXPECT_LT(peak, kPeakBoundMegabytes) << "MB at the peak";
  std::cout << "peak resident size of the host run: " << peak << " MB\n";
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("OnClickVarneCreate returned 0x00000000"), std::string::npos) << out;
  fs::path pdf = root_ / "bomb/bomb.pdf";
  ExpectValidPdf(pdf);
  EXPECT_NE(PdfInfo(pdf).find("Pages:           2"), std::string::npos) << PdfInfo(pdf);

  // Beyond what the stand-in reads at all, the open ends with a message that states the limit,
  // before anything is inflated.
  fs::path larger = root_ / "bomb/larger.xlsx";
  made = RunShell("/usr/bin/python3 " KTW_SOURCE_DIR "/tests/addin/host/road/make_bomb_workbook.py " +
                      Quote(larger.string()) + " 600",
                  &status);
  ASSERT_EQ(status, 0) << made;
  out = RunShell(Press(larger, "VarneCreateButton"), &status);
  EXPECT_EQ(WEXITSTATUS(status), 2) << out;
  EXPECT_NE(
      out.find("excel-host: cannot open the workbook: 'larger.xlsx' is too large: its parts inflate to more "
               "than 512 MB, the most this Excel stand-in reads"),
      std::string::npos)
      << out;
  EXPECT_LT(PeakChildMegabytes(), kPeakBoundMegabytes);
}

int PdfPages(const fs::path& pdf) {
  std::string info = RunShell("pdfinfo " + Quote(pdf.string()));
  size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

// Pages of the workbook as LibreOffice prints it by itself.
int LibreOfficePages(const fs::path& book, const fs::path& work) {
  fs::create_directories(work);
  RunShell("soffice -env:UserInstallation=file://" + Quote((work / "profile").string()) +
           " --headless --norestore --convert-to pdf --outdir " + Quote(work.string()) + " " +
           Quote(book.string()));
  return PdfPages(work / (book.stem().string() + ".pdf"));
}

// Excel opens these kinds itself; the stand-in reads an .xls, .xlsb or .ods through a copy converted to
// .xlsx in a private folder, while the add-in converts the original, beside which the PDF lands.
TEST_F(WorkbookFilesRoad, OtherWorkbookFormatsConvertWithLibreOfficesPageCount) {
  for (const char* name : {"book.xls", "book.ods", "book.xlsb", "book.xlsm", "libreoffice.xlsx"}) {
    SCOPED_TRACE(name);
    fs::path folder =
        root_ / fs::path(name).replace_extension().string() / fs::path(name).extension().string().substr(1);
    fs::path book = folder / name;
    if (std::string(name) == "libreoffice.xlsx") {
      // An .xlsx as an office suite writes it (styles, theme, settings), not as the sample script.
      fs::path source =
          Workbook((folder / "source/libreoffice.xlsx").lexically_relative(root_).string(), "--sheets 3");
      RunShell("soffice -env:UserInstallation=file://" + Quote((folder / "profile").string()) +
               " --headless --norestore --convert-to 'xlsx:Calc MS Excel 2007 XML' --outdir " +
               Quote(folder.string()) + " " + Quote(source.string()));
      fs::remove_all(folder / "profile");
      fs::remove_all(source.parent_path());
    } else {
      Workbook(book.lexically_relative(root_).string(), "--sheets 3");
    }
    ASSERT_TRUE(fs::is_regular_file(book));
    fs::path temp = root_ / "host-temp";
    fs::create_directories(temp);
    int status = 0;
    std::string out = RunShell(Press(book, "VarneCreateButton", "TMPDIR=" + Quote(temp.string())), &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("excel-host: opened " + book.string()), std::string::npos) << out;
    EXPECT_NE(out.find("OnClickVarneCreate returned 0x00000000"), std::string::npos) << out;
    fs::path pdf = folder / (book.stem().string() + ".pdf");
    ExpectValidPdf(pdf);
    const int expected = LibreOfficePages(book, root_ / "oracle" / name);
    EXPECT_GT(expected, 0);
    EXPECT_EQ(PdfPages(pdf), expected);
    EXPECT_TRUE(fs::is_empty(temp)) << "the converted copy and its folder are removed";
    fs::remove_all(temp);
  }
  // Save writes only .xlsx packages: the .xls stays as it was rather than get a package's bytes.
  fs::path xls = root_ / "book/xls/book.xls";
  const std::string before = road::ReadFile(xls);
  std::string out = RunShell("env " + Environment() + Quote(KTW_EXCEL_HOST) + " --workbook " +
                             Quote(xls.string()) + " --save");
  EXPECT_NE(
      out.find("excel-host: save returned 0x80004005 ('book.xls' was opened through a copy converted to "
               ".xlsx, and this stand-in writes only .xlsx workbooks; use SaveAs to an .xlsx file)"),
      std::string::npos)
      << out;
  EXPECT_EQ(road::ReadFile(xls), before);
}

// The conversion that opens an .xls is bounded in time, and a LibreOffice that cannot be started
// is named; either way the private folder is gone afterwards.
TEST_F(WorkbookFilesRoad, ConversionThatHangsOrCannotStartEndsWithAMessage) {
  fs::path book = Workbook("bounded/book.xls");
  fs::path hanging = root_ / "hanging-soffice";
  std::ofstream(hanging) << "#!/bin/sh\nsleep 60\n";
  fs::permissions(hanging, fs::perms::owner_all);
  fs::path temp = root_ / "host-temp";
  struct Case {
    std::string settings;
    std::string says;
  } cases[] = {
      {"KTW_SOFFICE=" + Quote(hanging.string()) + " KTW_OFFICE_OPEN_TIMEOUT_MS=1000",
       "'book.xls' could not be converted to .xlsx to be opened: LibreOffice did not finish within 1000 ms "
       "and "
       "was stopped (KTW_OFFICE_OPEN_TIMEOUT_MS)"},
      {"KTW_SOFFICE=" + Quote((root_ / "no-such-soffice").string()),
       "'book.xls' could not be converted to .xlsx to be opened: LibreOffice could not be started: No such "
       "file or "
       "directory (bash scripts/setup.sh installs LibreOffice)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    fs::create_directories(temp);
    int status = 0;
    std::string out = RunShell("env " + Environment(c.settings + " TMPDIR=" + Quote(temp.string())) +
                                   Quote(KTW_EXCEL_HOST) + " --install " + Quote(KTW_CONVERTER_INSTALL_DIR) +
                                   " --register --workbook " + Quote(book.string()),
                               &status);
    EXPECT_EQ(WEXITSTATUS(status), 2) << out;
    EXPECT_NE(out.find("excel-host: cannot open the workbook: " + c.says), std::string::npos) << out;
    EXPECT_TRUE(fs::is_empty(temp));
    fs::remove_all(temp);
  }
}

// What Excel answers for files it cannot open as they are; the host opens nothing and converts
// nothing.
TEST_F(WorkbookFilesRoad, DamagedOrEncryptedWorkbooksGetExcelsMessage) {
  fs::path folder = root_ / "damaged";
  int status = 0;
  std::string made =
      RunShell("/usr/bin/python3 " KTW_SOURCE_DIR "/tests/addin/host/road/make_damaged_workbooks.py " +
                   Quote(folder.string()),
               &status);
  ASSERT_EQ(status, 0) << made;
  const std::string notValid = "because the file format or file extension is not valid.";
  struct Case {
    const char* name;
    std::string says;
  } cases[] = {
      {"not-a-workbook.xlsx", "Excel cannot open the file 'not-a-workbook.xlsx' " + notValid},
      {"truncated.xlsx", "Excel cannot open the file 'truncated.xlsx' " + notValid},
      {"truncated.xls", "Excel cannot open the file 'truncated.xls' " + notValid},
      {"corrupt.xlsx",
       "We found a problem with some content in 'corrupt.xlsx'. Do you want us to try to recover as much as "
       "we "
       "can? If you trust the source of this workbook, click Yes.\nExcel cannot open the file "
       "'corrupt.xlsx' " +
           notValid},
      {"encrypted.xlsx", "'encrypted.xlsx' is password-protected"},
      {"encrypted.xls", "'encrypted.xls' is password-protected"},
      // LibreOffice alone converts this sheet up to its error: 102 of its 155 lines.
      {"malformed-sheet.xlsx",
       "We found a problem with some content in 'malformed-sheet.xlsx'. Do you want us to try to recover as "
       "much "
       "as we can? If you trust the source of this workbook, click Yes.\nRepairs to 'malformed-sheet.xlsx': "
       "Replaced Part: /xl/worksheets/sheet1.xml part with XML error. Load error. Line 1, column "},
      {"missing.xlsx",
       "Sorry, we couldn't find missing.xlsx. Is it possible it was moved, renamed or deleted?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path book = folder / c.name;
    std::string out = RunShell(Press(book, "VarneCreateButton"), &status);
    EXPECT_EQ(WEXITSTATUS(status), 2) << out;
    EXPECT_NE(out.find("excel-host: cannot open the workbook: " + c.says), std::string::npos) << out;
    EXPECT_EQ(out.find("libzip"), std::string::npos) << out;
    EXPECT_EQ(out.find("OnClickVarneCreate"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(book.parent_path() / (book.stem().string() + ".pdf")));
  }
}

}  // namespace
