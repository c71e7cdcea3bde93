// The whole create-PDF road, run as a person would: the Excel stand-in host (excel-host) loads the
// add-in module, opens a sample workbook and presses "Create PDF"; the stand-in converter turns
// the workbook into a PDF with LibreOffice and the add-in post-processes it. The results are held
// against qpdf and pdfinfo, the converter's record is decoded with python3's struct.
#include "tests/addin/host/road/road_test_support.h"

namespace {

using road::kDefaultSettings;
using road::Quote;
using road::ReadFile;
using road::RunShell;
using CreatePdfRoad = road::RoadTest;

TEST_F(CreatePdfRoad, CreateButtonWritesTheWorkbookAsAPdfBesideIt) {
  fs::path book = Workbook("books/sample.xlsx");
  fs::path dump = root_ / "record.bin";
  int status = 0;
  std::string out = RunShell(
      Press(book, "VarneCreateButton", "KTW_CONVERTER_RECORD_DUMP=" + Quote(dump.string())), &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("OnClickVarneCreate returned 0x00000000"), std::string::npos) << out;
  // The ribbon as printed, kept in sample_ribbon.xml, which the Windows build's road under Wine
  // holds its own against.
  const size_t ribbonStart = out.find("<customUI ");
  const size_t ribbonEnd = out.find("</customUI>", ribbonStart);
  ASSERT_NE(ribbonEnd, std::string::npos) << out;
  std::string ribbon = ReadFile(KTW_SOURCE_DIR "/tests/addin/host/road/sample_ribbon.xml");
  ribbon.erase(ribbon.find_last_not_of("\r\n") + 1);
  EXPECT_EQ(out.substr(ribbonStart, ribbonEnd + 11 - ribbonStart), ribbon);
  fs::path pdf = root_ / "books/sample.pdf";
  ExpectValidPdf(pdf);
  std::string info = PdfInfo(pdf);
  for (const char* line :
       {"Pages:           2", "Title:           Household budget", "Subject:         Monthly spending",
        "Keywords:        budget, household", "Author:          Sample Author",
        "Creator:         Varne PDF Rivider Version 9.0.0.1", "Producer:        Varne Software Inc."})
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
  std::ofstream(root_ / "decode.py") << decode;
  std::string fields =
      RunShell("/usr/bin/python3 " + Quote((root_ / "decode.py").string()) + " " + Quote(dump.string()));
  // The converter writes a new file beside the PDF, which replaces the PDF once complete.
  std::string expected = "True\n" + book.string() + "\n" + (root_ / "books/~ktw").string();
  EXPECT_EQ(fields.substr(0, expected.size()), expected) << fields;
  const size_t staged = fields.find('\n', expected.size());
  EXPECT_EQ(staged, expected.size() + 12) << fields;  // 8 hex digits and ".pdf"
  EXPECT_EQ(fields.substr(expected.size() + 8, 4), ".pdf") << fields;
  for (const char* field :
       {"\nen-US\n",
        "\nHousehold budget\nMonthly spending\nSample Author\nbudget, household\n"
        "Varne Software Inc.\nVarne PDF Rivider Version 9.0.0.1\nMade by make_sample_workbook.py\n"
        "Sample Company\nFinance\nSample Manager\n"})
    EXPECT_NE(fields.find(field), std::string::npos) << field << " in:\n" << fields;
  // The settings flags with the sign-in tip's bit 28, the page range -1, the Excel source kind 3,
  // and PDF/A off.
  EXPECT_NE(fields.find("\n" + std::to_string(kDefaultSettings | 0x10000000u) + " -1 3 0\n"),
            std::string::npos)
      << fields;
  EXPECT_NE(fields.find("_Plugin_varnetemp.xml\n"), std::string::npos) << fields;
}

TEST_F(CreatePdfRoad, LinearizeAndTagStrippingFollowTheSettings) {
  constexpr uint32_t kLinearize = 0x4000000, kKeepTags = 0x20000000, kPromptName = 0x20;
  struct Case {
    const char* name;
    uint32_t flags;
    bool optimized;
    bool tagged;
  } cases[] = {
      {"linearized, tags kept", (kDefaultSettings | kLinearize) & ~kPromptName, true, true},
      {"tags stripped", kDefaultSettings & ~(kKeepTags | kPromptName), false, false},
      {"both", (kDefaultSettings | kLinearize) & ~(kKeepTags | kPromptName), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteSettings(c.flags);
    fs::path book = Workbook(std::string("settings/") + c.name + "/sample.xlsx");
    int status = 0;
    std::string out = RunShell(Press(book, "VarneCreateButton"), &status);
    ASSERT_EQ(status, 0) << out;
    fs::path pdf = book.parent_path() / "sample.pdf";
    ExpectValidPdf(pdf);
    std::string info = PdfInfo(pdf);
    EXPECT_NE(info.find(c.optimized ? "Optimized:       yes" : "Optimized:       no"), std::string::npos)
        << info;
    EXPECT_NE(info.find(c.tagged ? "Tagged:          yes" : "Tagged:          no"), std::string::npos)
        << info;
    EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
    if (c.optimized) {
      std::string linearization = RunShell("qpdf --check-linearization " + Quote(pdf.string()), &status);
      EXPECT_EQ(status, 0) << linearization;
      EXPECT_NE(linearization.find("no linearization errors"), std::string::npos) << linearization;
    }
    // The file written is the one the settings file asked for: no save dialog (bit 5 clear).
    EXPECT_EQ(ReadFile(journal_).find("GetSaveFileNameW"), std::string::npos);
    std::filesystem::remove(journal_);
  }
}

// The PDF/A-1b option through the whole road: the record carries it at its PDF/A word, and the
// delivered file, linearized as the settings ask, is PDF/A-1b by check_pdfa.py's outside tools.
TEST_F(CreatePdfRoad, PdfAOptionGivesALinearizedPdfA1bFile) {
  constexpr uint32_t kPdfA = 0x10, kLinearize = 0x4000000, kPromptName = 0x20;
  WriteSettings((kDefaultSettings | kPdfA | kLinearize) & ~kPromptName);
  fs::path book = Workbook("pdfa/sample.xlsx", "--sheets 3");
  fs::path dump = root_ / "record.bin";
  int status = 0;
  std::string out = RunShell(
      Press(book, "VarneCreateButton", "KTW_CONVERTER_RECORD_DUMP=" + Quote(dump.string())), &status);
  ASSERT_EQ(status, 0) << out;
  fs::path pdf = root_ / "pdfa/sample.pdf";
  ASSERT_TRUE(fs::is_regular_file(pdf)) << out;
  EXPECT_EQ(RunShell("/usr/bin/python3 " KTW_SOURCE_DIR "/tests/services/convert/road/check_pdfa.py " +
                     Quote(pdf.string()) + " --linearized"),
            "ok\n");
  std::string info = PdfInfo(pdf);
  for (const char* line :
       {"Pages:           3", "Optimized:       yes", "Creator:         Varne PDF Rivider Version 9.0.0.1"})
    EXPECT_NE(info.find(line), std::string::npos) << line << " in:\n" << info;
  std::string word = RunShell(
      "/usr/bin/python3 -c \"import struct,sys; print(struct.unpack_from('<i', "
      "open(sys.argv[1],'rb').read(), 8340)[0])\" " +
      Quote(dump.string()));
  EXPECT_EQ(word, "16\n");
  EXPECT_EQ(ReadFile(journal_).find("MessageBoxW"), std::string::npos) << "no message on success";
}

// "Preserve Document Properties" decides alone whether the workbook's properties reach the PDF:
// off, neither the information dictionary nor the XMP holds any of them (LibreOffice copies them
// from the workbook itself), in plain and PDF/A files alike. Either way the XMP says what the
// information dictionary says, through linearizing and tag stripping too.
TEST_F(CreatePdfRoad, PreserveDocumentPropertiesDecidesWhetherTheWorkbookPropertiesReachThePdf) {
  ASSERT_TRUE(road::Tool("exiftool"))
      << "exiftool is missing: bash scripts/setup.sh installs it (libimage-exiftool-perl)";
  constexpr uint32_t kProperties = 0x2, kPdfA = 0x10, kLinearize = 0x4000000, kKeepTags = 0x20000000,
                     kPromptName = 0x20;
  struct Case {
    const char* name;
    uint32_t flags;
    bool properties;
    bool pdfA;
    bool linearized;
  } cases[] = {
      {"on", kDefaultSettings & ~kPromptName, true, false, false},
      {"off, linearized, tags stripped",
       (kDefaultSettings | kLinearize) & ~(kProperties | kPromptName | kKeepTags), false, false, true},
      {"on, PDF/A, linearized", (kDefaultSettings | kPdfA | kLinearize) & ~kPromptName, true, true, true},
      {"off, PDF/A", (kDefaultSettings | kPdfA) & ~(kProperties | kPromptName), false, true, false},
  };
  // The workbook's properties (make_sample_workbook.py) and where they must show when kept.
  const char* const workbookTexts[] = {"Household budget",
                                       "Monthly spending",
                                       "Sample Author",
                                       "budget, household",
                                       "Made by make_sample_workbook.py",
                                       "Sample Company",
                                       "Finance",
                                       "Sample Manager"};
  const char* const keptLines[] = {"Title:           Household budget",
                                   "Subject:         Monthly spending",
                                   "Author:          Sample Author",
                                   "Keywords:        budget, household",
                                   "[PDF]           Title                           : Household budget",
                                   "[XMP-dc]        Title                           : Household budget",
                                   "[XMP-dc]        Creator                         : Sample Author",
                                   "[XMP-dc]        Description                     : Monthly spending",
                                   "[XMP-pdf]       Keywords                        : budget, household"};
  const std::string checks = KTW_SOURCE_DIR "/tests/services/convert/road/";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteSettings(c.flags);
    fs::path book = Workbook(std::string("properties/") + c.name + "/sample.xlsx");
    int status = 0;
    std::string out = RunShell(Press(book, "VarneCreateButton"), &status);
    ASSERT_EQ(status, 0) << out;
    fs::path pdf = book.parent_path() / "sample.pdf";
    ExpectValidPdf(pdf);
    std::string seen =
        PdfInfo(pdf) + PdfInfo(pdf, "-meta") + RunShell("exiftool -a -G1 " + Quote(pdf.string()));
    if (c.properties) {
      for (const char* line : keptLines)
        EXPECT_NE(seen.find(line), std::string::npos) << line << " in:\n" << seen;
    } else {
      for (const char* text : workbookTexts)
        EXPECT_EQ(seen.find(text), std::string::npos) << text << " in:\n" << seen;
    }
    // The product's own texts are no workbook property and stay.
    EXPECT_NE(
        seen.find("[XMP-xmp]       Creator Tool                    : Varne PDF Rivider Version 9.0.0.1"),
        std::string::npos)
        << seen;
    EXPECT_NE(seen.find("[XMP-pdf]       Producer                        : Varne Software Inc."),
              std::string::npos)
        << seen;
    EXPECT_EQ(RunShell("/usr/bin/python3 " + checks + "check_info_xmp.py " + Quote(pdf.string())), "ok\n");
    if (c.pdfA) {
      EXPECT_EQ(RunShell("/usr/bin/python3 " + checks + "check_pdfa.py " + Quote(pdf.string()) +
                         (c.linearized ? " --linearized" : "")),
                "ok\n");
    }
    EXPECT_NE(PdfInfo(pdf).find(c.linearized ? "Optimized:       yes" : "Optimized:       no"),
              std::string::npos);
    EXPECT_EQ(ReadFile(journal_).find("MessageBoxW"), std::string::npos) << "no message on success";
    fs::remove(journal_);
  }
}

TEST_F(CreatePdfRoad, ConverterFailuresShowTheirMessageAndLeaveNoFile) {
  fs::path hanging = root_ / "hanging-soffice";
  std::ofstream(hanging) << "#!/bin/sh\nsleep 60\n";
  fs::permissions(hanging, fs::perms::owner_all);
  fs::create_directories(root_ / "empty-install");
  struct Case {
    const char* name;
    std::string extra;
    std::string install;
    const char* message;
    uint32_t settings = kDefaultSettings;
  } cases[] = {
      {"no converter library", "", (root_ / "empty-install").string(), "Missing ConvertToPDF.dll"},
      {"no LibreOffice", "KTW_SOFFICE=/nonexistent/soffice", KTW_CONVERTER_INSTALL_DIR,
       "An error occurred while creating the PDF file."},
      {"LibreOffice hangs", "KTW_SOFFICE=" + Quote(hanging.string()) + " KTW_CONVERTER_TIMEOUT_MS=1500",
       KTW_CONVERTER_INSTALL_DIR, "An error occurred while creating the PDF file."},
      // No PDF was made at all: the conversion failed, which is not a PDF short of PDF/A.
      {"no LibreOffice, PDF/A", "KTW_SOFFICE=/nonexistent/soffice", KTW_CONVERTER_INSTALL_DIR,
       "An error occurred while creating the PDF file.", kDefaultSettings | 0x10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(journal_);
    WriteSettings(c.settings);
    fs::path book = Workbook(std::string("failed/") + c.name + "/sample.xlsx");
    int status = 0;
    std::string out = RunShell(Press(book, "VarneCreateButton", c.extra, c.install), &status);
    EXPECT_EQ(status, 0) << out;
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(book.parent_path()))
      left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"sample.xlsx"}) << "the failed conversion left a file behind";
    std::string journal = ReadFile(journal_);
    EXPECT_NE(journal.find(std::string("\"text\":\"") + c.message + "\""), std::string::npos) << journal;
  }
}

TEST_F(CreatePdfRoad, TwoHostsConvertTwoWorkbooksAtOnce) {
  fs::path first = Workbook("one/first.xlsx");
  fs::path second = Workbook("two/second.xlsx", "--sheets 3");
  // Installed and registered once, as on a machine where two Excel processes start.
  int status = 0;
  std::string out = RunShell("env " + Environment() + Quote(KTW_EXCEL_HOST) + " --install " +
                                 Quote(KTW_CONVERTER_INSTALL_DIR) + " --register",
                             &status);
  ASSERT_EQ(status, 0) << out;
  FILE* a = popen((PressInstalled(first, "VarneCreateButton") + " 2>&1").c_str(), "r");
  FILE* b = popen((PressInstalled(second, "VarneCreateButton") + " 2>&1").c_str(), "r");
  ASSERT_TRUE(a && b);
  char buffer[4096];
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
