// The converter bridge over the stand-in converter: the record the converter receives, its
// failures with their messages, the converter's life in the process, and the post-processing of
// LibreOffice's output held against qpdf and pdfinfo.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/win32/headless_windows.h"
#include "platform/win32/library_loader.h"
#include "services/convert/addin_localization.h"
#include "services/convert/content_marks.h"
#include "services/convert/converter_bridge.h"
#include "services/util/product_identity.h"
#include "tests/services/convert/road/road_support.h"

namespace {

using road::fs::path;

void CopyText(WCHAR* buffer, size_t units, const std::u16string& text) {
  KtwCopyWide(buffer, units, text);
}

std::u16string Wide(const path& p) {
  return KtwUtf8ToUtf16(p.string());
}

class ConverterRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool localized = InitAddinLocalization(AddinAppType, GetModuleHandleW(nullptr)) == 1;
    ASSERT_TRUE(localized);
    ASSERT_EQ(road::MissingTools(), "");
    KtwClearMessageBoxJournal();
  }
  void TearDown() override { ReleaseConvertDll(); }

  // A record as the driver fills it for the workbook, the PDF going to out/<name>.pdf.
  void Fill(ConvertSettings& settings, const path& workbook, const std::string& name = "book.pdf") {
    Fill(settings, workbook, machine, name);
  }
  static void Fill(ConvertSettings& settings, const path& workbook, const road::Machine& on,
                   const std::string& name = "book.pdf") {
    CopyText(settings.szSourcePath, 260, Wide(workbook));
    CopyText(settings.szOutputPath, 260, Wide(on.root / "out" / name));
    settings.dwFlags = 0x2000002E;
    settings.nSourceKind = 3;
  }

  std::vector<std::u16string> MessageTexts() {
    std::vector<std::u16string> texts;
    for (const KtwMessageBoxRecord& box : KtwMessageBoxJournal()) texts.push_back(box.text);
    return texts;
  }

  road::Machine machine;
};

std::map<std::string, std::string> DecodeRecord(const path& dump) {
  std::map<std::string, std::string> fields;
  std::istringstream lines(road::Run("/usr/bin/python3 " +
                                     road::Quote(path(KTW_SOURCE_DIR) / "tests/services/convert/road/check_record.py") +
                                     " " + road::Quote(dump))
                               .output);
  std::string line;
  while (std::getline(lines, line)) {
    size_t equals = line.find('=');
    if (equals != std::string::npos) fields[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return fields;
}

TEST_F(ConverterRoad, ConverterReceivesTheRecordAtItsFixedOffsets) {
  const path workbook = machine.Workbook(2);
  const path dump = machine.root / "record.bin";
  setenv("KTW_CONVERTER_RECORD_DUMP", dump.c_str(), 1);
  ConvertSettings settings;
  Fill(settings, workbook);
  CopyText(settings.szPluginExchangePath, 260, u"/profile/Plugin1234.xml");
  CopyText(settings.szCultureName, 260, u"en-US");
  CopyText(settings.szAccessToken, 260, u"token-\u00e9");
  settings.sHeadingLevel = u"1-3";
  settings.sUserId = u"anonymous";
  settings.nRanges[0] = 2;
  CopyText(settings.docInfo.szTitle, 200, u"Budget \u20ac 2024");
  CopyText(settings.docInfo.szSubject, 200, u"Household");
  CopyText(settings.docInfo.szAuthor, 100, u"J\u00fcrgen");
  CopyText(settings.docInfo.szKeywords, 500, u"money, plan");
  CopyText(settings.docInfo.szCompanyText, 200, u"Varne Software");
  CopyText(settings.docInfo.szCreator, 200, u"Varne PDF Rivider Version 9.1.2.3");
  settings.docInfo.nPdfA = 16;
  CopyText(settings.docInfo.szComments, 500, u"Draft");
  CopyText(settings.docInfo.szCompany, 200, u"Example Ltd");
  CopyText(settings.docInfo.szCategory, 100, u"Finance");
  CopyText(settings.docInfo.szManager, 100, u"Anna");
  ASSERT_EQ(ConvertWithConverter(&settings, ConvertProgress(), nullptr), 0) << machine.Journal();

  auto fields = DecodeRecord(dump);
  const std::map<std::string, std::string> expected = {
      {"size_at_least", "1"}, {"source", workbook.string()}, {"output", (machine.root / "out/book.pdf").string()},
      {"plugin", "/profile/Plugin1234.xml"}, {"culture", "en-US"}, {"token", "token-\xc3\xa9"},
      {"title", "Budget \xe2\x82\xac 2024"}, {"subject", "Household"}, {"author", "J\xc3\xbcrgen"},
      {"keywords", "money, plan"}, {"producer", "Varne Software"},
      {"creator", "Varne PDF Rivider Version 9.1.2.3"}, {"comments", "Draft"}, {"company", "Example Ltd"},
      {"category", "Finance"}, {"manager", "Anna"}, {"flags", "536870958"}, {"ranges", "2,-1,-1,-1,-1"},
      {"values4388", "0,-1,1,1"}, {"kind", "3"}, {"pdfa", "16"}, {"zeroed", "1"}, {"heading", "1-3"},
      {"text3824", ""}, {"userid", "anonymous"}};
  for (const auto& [name, value] : expected) EXPECT_EQ(fields[name], value) << name;

  // The record's properties are in the result.
  const path pdf = machine.root / "out/book.pdf";
  std::string check;
  EXPECT_TRUE(road::QpdfCheckClean(pdf, &check)) << check;
  auto info = road::PdfInfo(pdf);
  EXPECT_EQ(info["Title"], "Budget \xe2\x82\xac 2024");
  EXPECT_EQ(info["Author"], "J\xc3\xbcrgen");
  EXPECT_EQ(info["Creator"], "Varne PDF Rivider Version 9.1.2.3");
  EXPECT_EQ(info["Pages"], "2");
}

TEST_F(ConverterRoad, SecondConversionReusesTheLoadedConverter) {
  const path workbook = machine.Workbook(1);
  for (const char* name : {"first.pdf", "second.pdf"}) {
    ConvertSettings settings;
    Fill(settings, workbook, name);
    ASSERT_EQ(ConvertWithConverter(&settings, ConvertProgress(), nullptr), 0) << machine.Journal();
    EXPECT_TRUE(road::QpdfCheckClean(machine.root / "out" / name));
  }
  const std::string journal = machine.Journal();
  auto count = [&](const std::string& word) {
    size_t n = 0;
    for (size_t at = journal.find(word); at != std::string::npos; at = journal.find(word, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("create\n"), 1u) << journal;
  EXPECT_EQ(count("initialise 2"), 1u) << journal;
  EXPECT_EQ(count("option 23"), 1u) << journal;
  EXPECT_EQ(count("set-printer Varne Reader PDF Printer"), 1u) << journal;
  EXPECT_EQ(count("converted "), 2u) << journal;
}

// Each failure gives its code and message (none when silent) and leaves nothing in the output
// folder.
TEST_F(ConverterRoad, ConverterFailuresGiveTheirMessageAndLeaveNoOutput) {
  const path workbook = machine.Workbook(1);
  const path hanging = machine.root / "hanging-soffice";
  std::ofstream(hanging) << "#!/bin/sh\nsleep 30\n";
  road::fs::permissions(hanging, road::fs::perms::owner_all);
  struct Case {
    const char* name;
    std::function<void(road::Machine&)> arrange;
    bool silent;
    int32_t code;
    std::u16string message;
  };
  const Case cases[] = {
      {"library missing", [](road::Machine& on) { on.SetInstallFolder(on.root / "no-install"); }, false, -3,
       u"Missing ConvertToPDF.dll"},
      {"library missing, silent", [](road::Machine& on) { on.SetInstallFolder(on.root / "no-install"); }, true, -3, u""},
      {"printer missing", [](road::Machine&) { KtwSetPrinterInstalled(u"Varne Reader PDF Printer", FALSE); }, false, -1,
       u"An unexpected error occurred while printing the file."},
      {"LibreOffice missing", [](road::Machine& on) { setenv("KTW_SOFFICE", (on.root / "no-soffice").c_str(), 1); }, false, -122,
       u"An error occurred while creating the PDF file."},
      {"LibreOffice hanging",
       [&](road::Machine&) {
         setenv("KTW_SOFFICE", hanging.c_str(), 1);
         setenv("KTW_CONVERTER_TIMEOUT_MS", "1500", 1);
       },
       false, -122, u"An error occurred while creating the PDF file."},
      {"LibreOffice hanging, silent",
       [&](road::Machine&) {
         setenv("KTW_SOFFICE", hanging.c_str(), 1);
         setenv("KTW_CONVERTER_TIMEOUT_MS", "1500", 1);
       },
       true, -122, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    road::Machine on;  // each case on a machine of its own
    road::fs::copy_file(workbook, on.root / "book.xlsx");
    ReleaseConvertDll();
    KtwClearMessageBoxJournal();
    c.arrange(on);
    ConvertSettings settings;
    Fill(settings, on.root / "book.xlsx", on);
    if (c.silent) settings.dwFlags |= kSettingsSilent;
    EXPECT_EQ(ConvertWithConverter(&settings, ConvertProgress(), nullptr), c.code) << on.Journal();
    auto texts = MessageTexts();
    if (c.message.empty()) {
      EXPECT_TRUE(texts.empty());
    } else {
      ASSERT_EQ(texts.size(), 1u);
      EXPECT_EQ(texts[0], c.message);
    }
    EXPECT_TRUE(road::fs::is_empty(on.root / "out")) << "partial output left behind";
    ReleaseConvertDll();
    EXPECT_TRUE(road::fs::is_empty(on.root / "tmp")) << "the converter's private folders were left behind";
    unsetenv("KTW_SOFFICE");
    unsetenv("KTW_CONVERTER_TIMEOUT_MS");
  }
}

TEST_F(ConverterRoad, SetPrinterFailureReleasesTheConverterAndItsLibrary) {
  road::fs::remove(machine.DriverFile());  // the converter cannot print without the driver
  IQVPDFConvertor* convertor = nullptr;
  HMODULE module = nullptr;
  EXPECT_EQ(InitConvertDll(&convertor, &module), -2);
  EXPECT_EQ(convertor, nullptr);
  EXPECT_EQ(module, nullptr);
  const std::string journal = machine.Journal();
  EXPECT_NE(journal.find("set-printer"), std::string::npos) << journal;
  EXPECT_NE(journal.find("destroy"), std::string::npos) << journal;
  // The conversion then reports the missing converter.
  ConvertSettings settings;
  Fill(settings, machine.Workbook(1));
  EXPECT_EQ(ConvertWithConverter(&settings, ConvertProgress(), nullptr), -3);
  // Nothing was kept: with the driver back, the next start makes and sets up a new object.
  road::WriteVersionedFile(machine.DriverFile(), 9, 1, 2, 3);
  EXPECT_EQ(InitConvertDll(&convertor, &module), 0);
  EXPECT_NE(convertor, nullptr);
  const std::string after = machine.Journal();
  size_t destroys = 0;
  for (size_t at = after.find("destroy"); at != std::string::npos; at = after.find("destroy", at + 1)) ++destroys;
  size_t creates = 0;
  for (size_t at = after.find("create"); at != std::string::npos; at = after.find("create", at + 1)) ++creates;
  EXPECT_EQ(creates, destroys + 1) << "every object but the live one went back to the library\n" << after;
}

TEST_F(ConverterRoad, PrinterDriverVersionComesFromTheDriverFile) {
  std::u16string version;
  ASSERT_EQ(GetPrinterDriverVersion(2, version), 1);
  EXPECT_EQ(version, u"9.1.2.3");
  EXPECT_EQ(GetPrinterDriverVersion(6, version), 0);  // no driver file for that product
  road::fs::remove(machine.DriverFile());
  EXPECT_EQ(GetPrinterDriverVersion(2, version), 0);
  WCHAR name[100] = {};
  EXPECT_EQ(IsPdfPrinterInstalled(name), 1);
  EXPECT_EQ(std::u16string(name), u"Varne Reader PDF Printer");
  KtwSetPrinterInstalled(u"Varne Reader PDF Printer", FALSE);
  EXPECT_EQ(IsPdfPrinterInstalled(name), 0);
}

}  // namespace
