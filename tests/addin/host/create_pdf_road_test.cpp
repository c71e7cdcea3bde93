// The whole create-PDF road, run as a person would: the Excel stand-in host (excel-host) loads the
// add-in module, opens a sample workbook and presses "Create PDF"; the stand-in converter turns
// the workbook into a PDF with LibreOffice and the add-in post-processes it. The results are held
// against qpdf and pdfinfo, the converter's record is decoded with python3's struct.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/utf16.h"
#include "services/settings/data_exchange.h"

namespace fs = std::filesystem;

#ifndef KTW_EXCEL_HOST
// Runs excel-host as a separate process and judges it by what it leaves behind: the PDF, the
// journal of its message boxes and the dumped record. Each test has its own root folder, and
// Environment points the registry, profile, named objects and journal into it, so tests do not see
// one another's state. Press installs and registers on the way, while PressInstalled needs an
// earlier run in the same environment that did so. Both macros fall back to an empty path, which
// SetUp then reports as something not built.
#define KTW_EXCEL_HOST ""
#endif
#ifndef KTW_CONVERTER_INSTALL_DIR
#define KTW_CONVERTER_INSTALL_DIR ""
#endif

namespace {

// Collects the output until the pipe closes and only then calls pclose, which waits for the
// command; a child that fills an unread pipe would block. The status is the raw wait status and
// not an exit code, so callers compare it with 0 only.
std::string RunShell(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  int rc = pclose(pipe);
  if (status) *status = rc;
  return out;
}

// Wraps the text in single quotes, where the shell expands nothing. A quote inside closes the
// string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

bool Tool(const char* name) {
  return RunShell(std::string("command -v ") + name + " >/dev/null && echo yes").find("yes") == 0;
}

// A file that does not exist reads as empty text, so a journal that was never written passes as
// one without messages.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

class CreatePdfRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"soffice", "qpdf", "pdfinfo"})
      ASSERT_TRUE(Tool(tool)) << tool << " is missing: bash scripts/setup.sh installs it";
    ASSERT_TRUE(fs::is_regular_file(KTW_EXCEL_HOST)) << "excel-host is not built: '" << KTW_EXCEL_HOST << "'";
    ASSERT_TRUE(fs::is_regular_file(fs::path(KTW_CONVERTER_INSTALL_DIR) / "Plugins/Rivider/x64/ConvertToPDF_x64.so"))
        << "the stand-in converter is not built (target outside_converter)";
    // A writable array and not a literal, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/ktw-create-pdf-XXXXXX";
    root_ = mkdtemp(pattern);
    fs::create_directories(root_ / "objects");
    journal_ = root_ / "journal.jsonl";
  }
  void TearDown() override { fs::remove_all(root_); }

  // The stand-in machine of this test, as environment settings of a command.
  std::string Environment(const std::string& extra = "") const {
    // These are assignments for the env command, so they reach only the process it starts. Leak
    // detection is off because a leak report would change the exit status that the tests compare
    // with 0.
    return "KTW_REGISTRY_FILE=" + Quote((root_ / "registry.txt").string()) +
           " KTW_PROFILE_ROOT=" + Quote((root_ / "profile").string()) +
           " KTW_NAMED_OBJECTS_DIR=" + Quote((root_ / "objects").string()) + " KTW_SIGNING_KEY_FILE=" +
           Quote(KTW_SOURCE_DIR "/core/crypto/keys/settings_signing_key.bin") +
           " KTW_UI_JOURNAL=" + Quote(journal_.string()) + " ASAN_OPTIONS=detect_leaks=0 " + extra + " ";
  }
  // The path is quoted but the options are not, so that "--sheets 3" splits into two arguments.
  fs::path Workbook(const std::string& name, const std::string& options = "") const {
    fs::path book = root_ / name;
    fs::create_directories(book.parent_path());
    int status = 0;
    std::string out = RunShell("/usr/bin/python3 " KTW_SOURCE_DIR "/scripts/make_sample_workbook.py " +
                              Quote(book.string()) + " " + options,
                          &status);
    EXPECT_EQ(status, 0) << out;
    return book;
  }
  // Runs excel-host as the run command does: installed product, registered add-in, one workbook,
  // one press.
  std::string Press(const fs::path& book, const std::string& control, const std::string& extra = "",
                    const std::string& install = KTW_CONVERTER_INSTALL_DIR) const {
    return "env " + Environment(extra) + Quote(KTW_EXCEL_HOST) + " --install " + Quote(install) +
           " --register --workbook " + Quote(book.string()) + " --press " + control;
  }
  // The same on a machine where the product is installed and the add-in registered already.
  std::string PressInstalled(const fs::path& book, const std::string& control) const {
    // Finds the product and the add-in through the registry file in root_, which an earlier run
    // with the same Environment must have filled.
    return "env " + Environment() + Quote(KTW_EXCEL_HOST) + " --workbook " + Quote(book.string()) + " --press " +
           control;
  }
  // The settings flags the add-in reads from its settings file at connect.
  void WriteSettings(uint32_t flags) const {
    fs::path folder = root_ / "profile/AppData/Roaming/Varne Software/Varne PDF Rivider/Varne Reader PDF Printer";
    fs::create_directories(folder);
    setenv("KTW_SIGNING_KEY_FILE", KTW_SOURCE_DIR "/core/crypto/keys/settings_signing_key.bin", 1);
    CBL_DataExchange file;
    file.SetInt("Excel", "Settings", static_cast<int32_t>(flags));
    file.SetInt("Excel", "CustomSettings", 1);
    ASSERT_EQ(file.Save(KtwUtf8ToUtf16((folder / "VarneAddinSetting.xml").string()).c_str()), 1);
  }
  std::string PdfInfo(const fs::path& pdf, const char* options = "") const {
    return RunShell("pdfinfo " + std::string(options) + " " + Quote(pdf.string()));
  }
  void ExpectValidPdf(const fs::path& pdf) const {
    // A missing file ends only this function; the calling test continues.
    ASSERT_TRUE(fs::is_regular_file(pdf)) << pdf;
    int status = 0;
    std::string check = RunShell("qpdf --check " + Quote(pdf.string()), &status);
    EXPECT_EQ(status, 0) << check;
    EXPECT_NE(check.find("No syntax or stream encoding errors found"), std::string::npos) << check;
  }

  fs::path root_;
  fs::path journal_;
};

// The flags expected when a test writes no settings file. The record carries them with one more
// bit: 0x2000002E | 0x10000000 is 0x3000002E, printed in decimal as 805306414.
constexpr uint32_t kDefaultSettings = 0x2000002E;

TEST_F(CreatePdfRoad, CreateButtonWritesTheWorkbookAsAPdfBesideIt) {
  fs::path book = Workbook("books/sample.xlsx");
  fs::path dump = root_ / "record.bin";
  int status = 0;
  std::string out = RunShell(Press(book, "VarneCreateButton", "KTW_CONVERTER_RECORD_DUMP=" + Quote(dump.string())),
                        &status);
  ASSERT_EQ(status, 0) << out;
  // An exit status of 0 does not prove a conversion, since the failure cases below end with 0 as
  // well. The callback's own result and the file are therefore checked too.
  EXPECT_NE(out.find("OnClickVarneCreate returned 0x00000000"), std::string::npos) << out;
  fs::path pdf = root_ / "books/sample.pdf";
  ExpectValidPdf(pdf);
  std::string info = PdfInfo(pdf);
  for (const char* line : {"Pages:           2", "Title:           Household budget",
                           "Subject:         Monthly spending", "Keywords:        budget, household",
                           "Author:          Sample Author", "Creator:         Varne PDF Rivider Version 9.0.0.1",
                           "Producer:        Varne Software Inc."})
    EXPECT_NE(info.find(line), std::string::npos) << line << " in:\n" << info;
  std::string xmp = PdfInfo(pdf, "-meta");
  EXPECT_NE(xmp.find("<oPDF:cDocID>"), std::string::npos) << xmp;
  EXPECT_NE(xmp.find("<oPDF:cVersionID>"), std::string::npos) << xmp;
  EXPECT_EQ(ReadFile(journal_).find("MessageBoxW"), std::string::npos) << "no message on success";

  // The record as the converter received it, decoded field by field.
  std::string decode =
      "import struct,sys\n"
      "b=open(sys.argv[1],'rb').read()\n"
      "def t(o,n): s=b[o:o+2*n].decode('utf-16-le'); return s[:s.find('\\0')] if '\\0' in s else s\n"
      "print(len(b) >= 10152)\n"
      "for o,n in ((0,260),(520,260),(2080,260),(3120,260),(5540,200),(5940,200),(6340,100),(6540,500),"
      "(7540,200),(7940,200),(8344,500),(9344,200),(9744,100),(9944,100)): print(t(o,n))\n"
      "print(struct.unpack_from('<I',b,3648)[0], struct.unpack_from('<i',b,3688)[0],"
      " struct.unpack_from('<i',b,5024)[0], struct.unpack_from('<i',b,8340)[0])\n";
  // In the script, t(o, n) reads n UTF-16 units from byte offset o and cuts at the first null. A
  // unit takes two bytes, so the 260 units at 0 end at 520, where the next field starts, and the
  // 500 units at 6540 end at 7540. The length is printed first, to show that the record is long
  // enough for all these offsets.
  std::ofstream(root_ / "decode.py") << decode;
  std::string fields = RunShell("/usr/bin/python3 " + Quote((root_ / "decode.py").string()) + " " + Quote(dump.string()));
  std::string expected = "True\n" + book.string() + "\n" + pdf.string() + "\n";
  // Compared as a prefix: the length check, the source workbook and the target PDF must be the
  // first three lines, in that order.
  EXPECT_EQ(fields.substr(0, expected.size()), expected) << fields;
  for (const char* field : {"\nen-US\n", "\nHousehold budget\nMonthly spending\nSample Author\nbudget, household\n"
                            "Varne Software Inc.\nVarne PDF Rivider Version 9.0.0.1\nMade by make_sample_workbook.py\n"
                            "Sample Company\nFinance\nSample Manager\n"})
    EXPECT_NE(fields.find(field), std::string::npos) << field << " in:\n" << fields;
  // The settings flags with the sign-in tip's bit 28, the page range -1, the Excel source kind 3,
  // and PDF/A off.
  EXPECT_NE(fields.find("\n" + std::to_string(kDefaultSettings | 0x10000000u) + " -1 3 0\n"), std::string::npos)
      << fields;
  EXPECT_NE(fields.find("_Plugin_varnetemp.xml\n"), std::string::npos) << fields;
}

TEST_F(CreatePdfRoad, ConverterFailuresShowTheirMessageAndLeaveNoFile) {
  // This replaces LibreOffice with a script that sleeps for 60 seconds. The converter's limit is
  // set to 1500 ms, so it has to give up long before the script ends.
  fs::path hanging = root_ / "hanging-soffice";
  std::ofstream(hanging) << "#!/bin/sh\nsleep 60\n";
  fs::permissions(hanging, fs::perms::owner_all);
  // A folder that exists but has no converter library in it, for the case where loading the
  // library fails.
  fs::create_directories(root_ / "empty-install");
  struct Case {
    const char* name;
    std::string extra;
    std::string install;
    const char* message;
  } cases[] = {
      {"no converter library", "", (root_ / "empty-install").string(), "Missing ConvertToPDF.dll"},
      {"no LibreOffice", "KTW_SOFFICE=/nonexistent/soffice", KTW_CONVERTER_INSTALL_DIR,
       "An error occurred while creating the PDF file."},
      {"LibreOffice hangs", "KTW_SOFFICE=" + Quote(hanging.string()) + " KTW_CONVERTER_TIMEOUT_MS=1500",
       KTW_CONVERTER_INSTALL_DIR, "An error occurred while creating the PDF file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removed so that a message found below comes from this case and not from the one before.
    fs::remove(journal_);
    // The case names contain spaces, so the workbook paths do too and depend on Quote to stay one
    // argument.
    fs::path book = Workbook(std::string("failed/") + c.name + "/sample.xlsx");
    int status = 0;
    std::string out = RunShell(Press(book, "VarneCreateButton", c.extra, c.install), &status);
    // The host ends normally even though the conversion failed; the user learns of the failure
    // from the message box alone.
    EXPECT_EQ(status, 0) << out;
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(book.parent_path())) left.push_back(entry.path().filename());
    // The folder may hold nothing but the workbook, so neither a partial PDF nor a temporary file
    // written beside it goes unnoticed.
    EXPECT_EQ(left, std::vector<std::string>{"sample.xlsx"}) << "the failed conversion left a file behind";
    std::string journal = ReadFile(journal_);
    EXPECT_NE(journal.find(std::string("\"text\":\"") + c.message + "\""), std::string::npos) << journal;
  }
}

TEST_F(CreatePdfRoad, TwoHostsConvertTwoWorkbooksAtOnce) {
  fs::path first = Workbook("one/first.xlsx");
  // Three sheets give three pages where the default workbook gives two, so the page counts at the
  // end show that neither host wrote the other's result.
  fs::path second = Workbook("two/second.xlsx", "--sheets 3");
  // Installed and registered once, as on a machine where two Excel processes start.
  int status = 0;
  // Run without a workbook and finished before the hosts start, so the two have only a registry to
  // read and do not install at the same time.
  std::string out = RunShell("env " + Environment() + Quote(KTW_EXCEL_HOST) + " --install " +
                                 Quote(KTW_CONVERTER_INSTALL_DIR) + " --register",
                             &status);
  ASSERT_EQ(status, 0) << out;
  // popen returns at once, so the second host starts while the first is running; RunShell would
  // wait for the first to end. Both use the same registry, profile, named objects and journal.
  FILE* a = popen((PressInstalled(first, "VarneCreateButton") + " 2>&1").c_str(), "r");
  FILE* b = popen((PressInstalled(second, "VarneCreateButton") + " 2>&1").c_str(), "r");
  ASSERT_TRUE(a && b);
  char buffer[4096];
  // The output is thrown away, but it has to be read to the end so that neither host blocks on a
  // full pipe before pclose waits for it.
  while (fread(buffer, 1, sizeof buffer, a) > 0) {
  }
  while (fread(buffer, 1, sizeof buffer, b) > 0) {
  }
  EXPECT_EQ(pclose(a), 0);
  EXPECT_EQ(pclose(b), 0);
  ExpectValidPdf(root_ / "one/first.pdf");
  ExpectValidPdf(root_ / "two/second.pdf");
  EXPECT_NE(PdfInfo(root_ / "one/first.pdf").find("Pages:           2"), std::string::npos);
  EXPECT_NE(PdfInfo(root_ / "two/second.pdf").find("Pages:           3"), std::string::npos);
}

}  // namespace
