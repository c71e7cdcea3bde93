// The converter bridge over the stand-in converter: the record the converter receives, its
// failures with their messages, the converter's life in the process, and the post-processing of
// LibreOffice's output held against qpdf and pdfinfo.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "platform/win32/debug_output.h"
#include "platform/win32/headless_windows.h"
#include "platform/win32/library_loader.h"
#include "services/convert/content_marks.h"
#include "services/convert/converter_bridge.h"
#include "services/localization/addin_localization.h"
#include "services/util/product_identity.h"
#include "tests/services/convert/road/road_support.h"

namespace {

using road::fs::path;

// The capacity is counted in UTF-16 units, not bytes, and is given by hand at each call because
// the array has already decayed to a pointer here. If a field of ConvertSettings or docInfo
// changes its length, the number in the calls has to change with it.
void CopyText(WCHAR* buffer, size_t units, const std::u16string& text) {
  KtwCopyWide(buffer, units, text);
}

// Takes the path's narrow bytes as UTF-8, since the settings hold UTF-16 while the test tools and
// std::filesystem work on narrow paths. Comparisons of szOutputPath go through here too, so both
// sides are converted the same way.
std::u16string Wide(const path& p) {
  return KtwUtf8ToUtf16(p.string());
}

// Gives each test a machine of its own and a converter that is not yet loaded. The machine is a
// member, so it exists before SetUp and outlives TearDown: the converter is let go while the
// folders it worked in are still there.
class ConverterRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    // A function-local static, so the localization is initialised once per process however many
    // tests run. Later tests read the stored result, and every one of them stops here if that
    // single attempt failed.
    static const bool localized = InitAddinLocalization(AddinAppType, GetModuleHandleW(nullptr)) == 1;
    ASSERT_TRUE(localized);
    // Compared with an empty string instead of tested as a flag, so that a failure prints the
    // answer itself.
    ASSERT_EQ(road::MissingTools(), "");
    // The journal is reached through free functions and not through the fixture, so boxes from an
    // earlier test in the same process would otherwise be counted in this one.
    KtwClearMessageBoxJournal();
  }
  void TearDown() override { ReleaseConvertDll(); }

  // A record as the driver fills it for the workbook, the PDF going to out/<name>.pdf.
  void Fill(ConvertSettings& settings, const path& workbook, const std::string& name = "book.pdf") {
    // Uses the fixture's machine. Tests that build a fresh machine for each case call the static
    // overload and pass that machine, or the output would land in the wrong root.
    Fill(settings, workbook, machine, name);
  }
  static void Fill(ConvertSettings& settings, const path& workbook, const road::Machine& on,
                   const std::string& name = "book.pdf") {
    CopyText(settings.szSourcePath, 260, Wide(workbook));
    CopyText(settings.szOutputPath, 260, Wide(on.root / "out" / name));
    // The base value for every filled record. Tests add or clear single bits on top of it, and the
    // record test expects exactly this value to arrive, so a change here has to be made there as
    // well.
    settings.dwFlags = 0x2000002E;
    settings.nSourceKind = 3;
  }

  // The converter's LibreOffice becomes a program that "exports" the file KTW_TEST_EXPORT names.
  void UseExportOfTheTest() {
    // The script skips through its arguments until it meets --outdir, takes the next one as the
    // folder and copies the prepared PDF there as workbook.pdf, whatever workbook it was given.
    // The shell expands KTW_TEST_EXPORT when the script runs, so a test can switch the export
    // between conversions without writing the script again.
    const path fake = machine.root / "fake-soffice";
    std::ofstream(fake) << "#!/bin/sh\nwhile [ $# -gt 0 ]; do [ \"$1\" = --outdir ] && out=$2; shift; done\n"
                        << "cp \"$KTW_TEST_EXPORT\" \"$out/workbook.pdf\"\n";
    // A file made by ofstream has no execute permission, so without this the script could not be
    // started. The stream above is a temporary and is closed at the end of its statement, before
    // anything runs the file.
    road::fs::permissions(fake, road::fs::perms::owner_all);
    // The environment belongs to the process, not to the fixture, so a test that calls this unsets
    // KTW_SOFFICE and KTW_TEST_EXPORT itself when it is done.
    setenv("KTW_SOFFICE", fake.c_str(), 1);
  }

  // The next export is this PDF text, given a cross-reference table by qpdf.
  void ExportNext(const std::string& name, const std::string& pdf) {
    // The source gets another extension than the result because both stand in the same folder
    // under the same name, and qpdf must not read and write one file at once.
    const path source = machine.root / (name + ".src");
    const path export_ = machine.root / (name + ".pdf");
    std::ofstream(source) << pdf;
    // The text has no cross-reference table, so qpdf rebuilds one and warns. It exits with status
    // 3 after warnings, so a non-zero status is expected here and says nothing about the result.
    road::Run("qpdf " + road::Quote(source) + " " + road::Quote(export_));
    setenv("KTW_TEST_EXPORT", export_.c_str(), 1);
  }

  // Gives the texts in the order of the journal, one entry for each box. An empty vector means
  // that no box was shown, which is what the silent cases expect.
  std::vector<std::u16string> MessageTexts() {
    std::vector<std::u16string> texts;
    for (const KtwMessageBoxRecord& box : KtwMessageBoxJournal()) texts.push_back(box.text);
    return texts;
  }

  road::Machine machine;
};

// Turns the dumped binary record into name and value pairs by way of a Python script that prints
// one "name=value" line per field. If the script prints nothing, the map stays empty and the
// comparisons in the caller fail.
std::map<std::string, std::string> DecodeRecord(const path& dump) {
  std::map<std::string, std::string> fields;
  std::istringstream lines(
      road::Run("/usr/bin/python3 " +
                road::Quote(path(KTW_SOURCE_DIR) / "tests/services/convert/road/check_record.py") + " " +
                road::Quote(dump))
          .output);
  std::string line;
  while (std::getline(lines, line)) {
    // Splits at the first equals sign, so a value may contain further ones. For example
    // "ranges=2,-1,-1,-1,-1" gives the key "ranges" and the value "2,-1,-1,-1,-1". Lines without
    // an equals sign are passed over.
    size_t equals = line.find('=');
    if (equals != std::string::npos) fields[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return fields;
}

// Fills nearly every field with a value of its own, so that a field read from a wrong offset shows
// up as a wrong text and not as a lucky match. The dump is compared first, then the PDF made from
// the same record.
TEST_F(ConverterRoad, ConverterReceivesTheRecordAtItsFixedOffsets) {
  const path workbook = machine.Workbook(2);
  const path dump = machine.root / "record.bin";
  // Has to be set before the conversion: the dump it names is written during that call and decoded
  // after it.
  setenv("KTW_CONVERTER_RECORD_DUMP", dump.c_str(), 1);
  ConvertSettings settings;
  Fill(settings, workbook);
  CopyText(settings.szPluginExchangePath, 260, u"/profile/Plugin1234.xml");
  CopyText(settings.szCultureName, 260, u"en-US");
  // The accented letter tests the path from UTF-16 to text: U+00E9 is expected back as the two
  // UTF-8 bytes C3 A9. The title's euro sign, U+20AC, does the same for a three-byte character.
  CopyText(settings.szAccessToken, 260, u"token-\u00e9");
  settings.sHeadingLevel = u"1-3";
  settings.sUserId = u"anonymous";
  // Sets the first range and leaves the rest at their defaults, so the expected "2,-1,-1,-1,-1"
  // checks both the value and that unused ranges arrive as -1.
  settings.nRanges[0] = 2;
  CopyText(settings.docInfo.szTitle, 200, u"Budget \u20ac 2024");
  CopyText(settings.docInfo.szSubject, 200, u"Household");
  CopyText(settings.docInfo.szAuthor, 100, u"J\u00fcrgen");
  CopyText(settings.docInfo.szKeywords, 500, u"money, plan");
  // szCompanyText is expected back as "producer", while szCompany further down is expected as
  // "company". The two are easily swapped, hence the different texts.
  CopyText(settings.docInfo.szCompanyText, 200, u"Varne Software");
  CopyText(settings.docInfo.szCreator, 200, u"Varne PDF Rivider Version 9.1.2.3");
  // Set without adding kSettingsPdfA to the flags. The test asks just that 16 arrives in the
  // record's word; whether a result conforms to PDF/A is checked in a later test.
  settings.docInfo.nPdfA = 16;
  CopyText(settings.docInfo.szComments, 500, u"Draft");
  CopyText(settings.docInfo.szCompany, 200, u"Example Ltd");
  CopyText(settings.docInfo.szCategory, 100, u"Finance");
  CopyText(settings.docInfo.szManager, 100, u"Anna");
  // An assertion, not an expectation, because everything below reads the dump and the PDF that a
  // successful call leaves behind.
  ASSERT_EQ(ConvertWithConverter(&settings, ConvertProgress(), nullptr), 0) << machine.Journal();

  auto fields = DecodeRecord(dump);
  // All values are compared as text, numbers in decimal. The flags are 0x2000002E from Fill:
  // 0x20000000 is 536870912, and 0x2E adds 46, which gives 536870958.
  const std::map<std::string, std::string> expected = {{"size_at_least", "1"},
                                                       {"source", workbook.string()},
                                                       {"output", (machine.root / "out/book.pdf").string()},
                                                       {"plugin", "/profile/Plugin1234.xml"},
                                                       {"culture", "en-US"},
                                                       {"token", "token-\xc3\xa9"},
                                                       {"title", "Budget \xe2\x82\xac 2024"},
                                                       {"subject", "Household"},
                                                       {"author", "J\xc3\xbcrgen"},
                                                       {"keywords", "money, plan"},
                                                       {"producer", "Varne Software"},
                                                       {"creator", "Varne PDF Rivider Version 9.1.2.3"},
                                                       {"comments", "Draft"},
                                                       {"company", "Example Ltd"},
                                                       {"category", "Finance"},
                                                       {"manager", "Anna"},
                                                       {"flags", "536870958"},
                                                       {"ranges", "2,-1,-1,-1,-1"},
                                                       {"values4388", "0,-1,1,1"},
                                                       {"kind", "3"},
                                                       {"pdfa", "16"},
                                                       {"zeroed", "1"},
                                                       {"heading", "1-3"},
                                                       {"text3824", ""},
                                                       {"userid", "anonymous"}};
  // Looking up a missing name yields an empty string, so a field that the script did not print is
  // reported as a mismatch with its name, and the loop goes on to the others.
  for (const auto& [name, value] : expected) EXPECT_EQ(fields[name], value) << name;

  // The record's properties are in the result.
  const path pdf = machine.root / "out/book.pdf";
  std::string check;
  EXPECT_TRUE(road::QpdfCheckClean(pdf, &check)) << check;
  auto info = road::PdfInfo(pdf);
  EXPECT_EQ(info["Title"], "Budget \xe2\x82\xac 2024");
  EXPECT_EQ(info["Author"], "J\xc3\xbcrgen");
  EXPECT_EQ(info["Creator"], "Varne PDF Rivider Version 9.1.2.3");
  // The workbook was made with two sheets, and each sheet is expected to fill one page.
  EXPECT_EQ(info["Pages"], "2");
  EXPECT_EQ(road::Machine::InfoXmpFaults(pdf), "ok\n");
}

// Converts twice without ReleaseConvertDll between the calls and reads from the converter's
// journal that the set-up happened once and the conversion twice. A set-up step repeated for the
// second call would raise its count to 2.
TEST_F(ConverterRoad, SecondConversionReusesTheLoadedConverter) {
  const path workbook = machine.Workbook(1);
  for (const char* name : {"first.pdf", "second.pdf"}) {
    ConvertSettings settings;
    Fill(settings, workbook, name);
    ASSERT_EQ(ConvertWithConverter(&settings, ConvertProgress(), nullptr), 0) << machine.Journal();
    EXPECT_TRUE(road::QpdfCheckClean(machine.root / "out" / name));
  }
  const std::string journal = machine.Journal();
  // Counts the occurrences of a word, starting each new search one character after the last hit.
  // The words carry their delimiter where it matters: "create\n" matches just a line that ends
  // there, and "converted " has its trailing space.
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
  // Sleeps far longer than the 1500 ms that the hanging cases allow, so those cases can only end
  // in time if the converter stops the program itself.
  std::ofstream(hanging) << "#!/bin/sh\nsleep 30\n";
  road::fs::permissions(hanging, road::fs::perms::owner_all);
  // A LibreOffice that ignores the PDF/A setting: its export is a plain one-page PDF (written
  // here without a cross-reference table, which qpdf makes).
  const path plain = machine.root / "plain.pdf";
  std::ofstream(machine.root / "plain-source.pdf")
      << "%PDF-1.4\n"
         "1 0 obj\n<</Type/Catalog/Pages 2 0 R>>\nendobj\n"
         "2 0 obj\n<</Type/Pages/Kids[3 0 R]/Count 1>>\nendobj\n"
         "3 0 obj\n<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>\nendobj\n"
         "trailer\n<</Root 1 0 R/Size 4>>\n%%EOF\n";
  road::Run("qpdf " + road::Quote(machine.root / "plain-source.pdf") + " " + road::Quote(plain));
  ASSERT_TRUE(road::QpdfCheckClean(plain));
  const path failingSoffice = machine.root / "failing-soffice";
  // Both the text on standard output and the exit status are expected in the journal's reason,
  // which reads "exited with status 3 (Error: the profile is locked)".
  std::ofstream(failingSoffice) << "#!/bin/sh\necho 'Error: the profile is locked'\nexit 3\n";
  road::fs::permissions(failingSoffice, road::fs::perms::owner_all);
  const path silentSoffice = machine.root / "silent-soffice";
  // Ends with status 0 although it wrote no PDF. The case shows that the converter looks for the
  // file and does not take the exit status as proof of success.
  std::ofstream(silentSoffice) << "#!/bin/sh\necho 'Error: source file could not be loaded'\n";
  road::fs::permissions(silentSoffice, road::fs::perms::owner_all);
  const path plainSoffice = machine.root / "plain-soffice";
  // Copies one fixed PDF whose path is written into the script, so unlike UseExportOfTheTest it
  // needs no second environment variable.
  std::ofstream(plainSoffice)
      << "#!/bin/sh\nwhile [ $# -gt 0 ]; do [ \"$1\" = --outdir ] && out=$2; shift; done\n"
      << "cp " << road::Quote(plain) << " \"$out/workbook.pdf\"\n";
  road::fs::permissions(plainSoffice, road::fs::perms::owner_all);
  const std::u16string kPdfAFailedText =
      u"The PDF/A creation failed. The PDF generated is not compliant with PDF/A-1b standard.";
  const std::u16string kCreationFailedText = u"An error occurred while creating the PDF file.";
  // One failure: arrange sets up the cause on the case's own machine, and the other fields say
  // what must follow from it. An empty message stands for no box at all.
  struct Case {
    const char* name;
    std::function<void(road::Machine&)> arrange;
    bool silent;
    int32_t code;
    std::u16string message;
    bool pdfA = false;
    const char* reason = "";  // in the converter's journal
  };
  // Some entries capture the script paths by reference. That holds because the paths are locals of
  // this test and the loop that calls the lambdas ends before they do.
  const Case cases[] = {
      {"library missing", [](road::Machine& on) { on.SetInstallFolder(on.root / "no-install"); }, false, -3,
       u"Missing ConvertToPDF.dll"},
      {"library missing, silent", [](road::Machine& on) { on.SetInstallFolder(on.root / "no-install"); },
       true, -3, u""},
      {"printer missing", [](road::Machine&) { KtwSetPrinterInstalled(u"Varne Reader PDF Printer", FALSE); },
       false, -1, u"An unexpected error occurred while printing the file."},
      {"LibreOffice missing",
       [](road::Machine& on) { setenv("KTW_SOFFICE", (on.root / "no-soffice").c_str(), 1); }, false, -122,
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
      // In PDF/A mode a LibreOffice that made no PDF is a failed conversion too, said as such;
      // only a PDF that was made but is no PDF/A gets the not-compliant message.
      {"LibreOffice missing, PDF/A",
       [](road::Machine& on) { setenv("KTW_SOFFICE", (on.root / "no-soffice").c_str(), 1); }, false, -122,
       kCreationFailedText, true, "failed -122: LibreOffice could not be started: No such file or directory"},
      {"LibreOffice hanging, PDF/A",
       [&](road::Machine&) {
         setenv("KTW_SOFFICE", hanging.c_str(), 1);
         setenv("KTW_CONVERTER_TIMEOUT_MS", "1500", 1);
       },
       false, -122, kCreationFailedText, true,
       "failed -122: LibreOffice did not finish within 1500 ms and was stopped"},
      {"LibreOffice fails, PDF/A", [&](road::Machine&) { setenv("KTW_SOFFICE", failingSoffice.c_str(), 1); },
       false, -122, kCreationFailedText, true,
       "failed -122: LibreOffice exited with status 3 (Error: the profile is locked)"},
      {"LibreOffice writes nothing", [&](road::Machine&) { setenv("KTW_SOFFICE", silentSoffice.c_str(), 1); },
       false, -122, kCreationFailedText, false,
       "failed -122: LibreOffice wrote no PDF (Error: source file could not be loaded)"},
      {"export is no PDF/A", [&](road::Machine&) { setenv("KTW_SOFFICE", plainSoffice.c_str(), 1); }, false,
       -124, kPdfAFailedText, true, "failed -124: the export has no readable XMP metadata"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    road::Machine on;  // each case on a machine of its own
    road::fs::copy_file(workbook, on.root / "book.xlsx");
    // A converter still loaded from the case before would be used again, and a case such as the
    // missing library would then not be noticed. The release therefore comes before the cause is
    // arranged.
    ReleaseConvertDll();
    KtwClearMessageBoxJournal();
    c.arrange(on);
    ConvertSettings settings;
    Fill(settings, on.root / "book.xlsx", on);
    if (c.silent) settings.dwFlags |= kSettingsSilent;
    if (c.pdfA) {
      settings.dwFlags |= kSettingsPdfA;
      // PDF/A mode takes both settings, the flag in dwFlags and the word in docInfo. The two are
      // set together wherever these tests ask for a PDF/A file.
      settings.docInfo.nPdfA = 16;
    }
    EXPECT_EQ(ConvertWithConverter(&settings, ConvertProgress(), nullptr), c.code) << on.Journal();
    // Cases without a reason hold an empty string, which find locates at position 0 in any
    // journal, so this check passes for them without a branch.
    EXPECT_NE(on.Journal().find(c.reason), std::string::npos) << on.Journal();
    auto texts = MessageTexts();
    if (c.message.empty()) {
      EXPECT_TRUE(texts.empty());
    } else {
      // Stops the test if the count is wrong, because the next line reads the first element.
      ASSERT_EQ(texts.size(), 1u);
      EXPECT_EQ(texts[0], c.message);
    }
    EXPECT_TRUE(road::fs::is_empty(on.root / "out")) << "partial output left behind";
    // The release comes before the look into tmp: what counts is what remains once the converter
    // has gone, not what it keeps while it is loaded.
    ReleaseConvertDll();
    EXPECT_TRUE(road::fs::is_empty(on.root / "tmp")) << "the converter's private folders were left behind";
    // The next case would inherit these settings, since the environment outlives the case's
    // machine. Unsetting a variable that the case did not set does no harm.
    unsetenv("KTW_SOFFICE");
    unsetenv("KTW_CONVERTER_TIMEOUT_MS");
  }
}

// The PDF at the output path is replaced by the new one only once it is converted and
// post-processed; whatever fails first, the old file stays and nothing else is left beside it.
TEST_F(ConverterRoad, OldPdfIsReplacedOnlyByACompleteNewOne) {
  const path workbook = machine.Workbook(1);
  const std::u16string kCannotWrite =
      u"Could not write to the file. It might be an invalid path, or the file is in use by another "
      u"application.";
  // soffice is a name below the case's own root, or null to leave the machine's LibreOffice in
  // use. The one name given here does not exist there, so the start fails.
  struct Case {
    const char* name;
    const char* soffice;
    bool fullDisk;
    bool silent;
    int32_t code;
    std::u16string message;
  };
  const Case cases[] = {
      {"complete", nullptr, false, false, 0, u""},
      {"LibreOffice missing", "no-soffice", false, false, -122,
       u"An error occurred while creating the PDF file."},
      {"full disk while post-processing", nullptr, true, false, -118, kCannotWrite},
      {"full disk while post-processing, silent", nullptr, true, true, -118, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    road::Machine on;
    road::fs::copy_file(workbook, on.root / "book.xlsx");
    road::fs::create_directories(on.root / "out");
    const path pdf = on.root / "out/book.pdf";
    // The old file is no real PDF; what matters is that its bytes can be recognised again. It is a
    // single line without a newline, so one getline reads all of it back.
    std::ofstream(pdf) << "old PDF";
    ReleaseConvertDll();
    KtwClearMessageBoxJournal();
    if (c.soffice) setenv("KTW_SOFFICE", (on.root / c.soffice).c_str(), 1);
    // Names the output folder and not the whole machine, so that the conversion itself gets
    // through and the failure comes in the steps after it: the expected code is -118, not the -122
    // of a failed conversion.
    if (c.fullDisk) setenv("KTW_DISK_FULL_FOLDER", (on.root / "out").c_str(), 1);
    ConvertSettings settings;
    Fill(settings, on.root / "book.xlsx", on);
    // Both post-processing steps write the file again.
    settings.dwFlags = (settings.dwFlags | kSettingsLinearize) & ~kSettingsKeepTags;
    if (c.silent) settings.dwFlags |= kSettingsSilent;
    EXPECT_EQ(ConvertAndPostProcess(&settings, ConvertProgress(), nullptr, false, true, nullptr, 0, 0,
                                    nullptr, nullptr),
              c.code)
        << on.Journal();
    // Unset directly after the call, before the checks, so that the next case starts without the
    // simulated failure and can write its old PDF into its own folder.
    unsetenv("KTW_SOFFICE");
    unsetenv("KTW_DISK_FULL_FOLDER");
    // The caller's record must still name the file that was asked for, even if the work was done
    // under another path in the meantime.
    EXPECT_EQ(std::u16string(settings.szOutputPath), Wide(pdf));
    std::vector<std::u16string> expected;
    if (!c.message.empty()) expected.push_back(c.message);
    // Compares the whole list, so an extra box fails the case just as a missing or wrong one does.
    // For the silent case the expected list is empty.
    EXPECT_EQ(MessageTexts(), expected);
    std::vector<std::string> left;
    for (const auto& entry : road::fs::directory_iterator(on.root / "out"))
      left.push_back(entry.path().filename());
    // Exactly one entry may be there. This catches a temporary file left beside the PDF as well as
    // an output that was removed and not put back.
    EXPECT_EQ(left, std::vector<std::string>{"book.pdf"});
    if (c.code == 0) {
      std::string check;
      EXPECT_TRUE(road::QpdfCheckClean(pdf, &check)) << check;
      auto info = road::PdfInfo(pdf);
      // Shows that both steps ran: "Optimized" is pdfinfo's word for a linearized file, and
      // "Tagged" is "no" because kSettingsKeepTags was cleared above.
      EXPECT_EQ(info["Optimized"], "yes");
      EXPECT_EQ(info["Tagged"], "no");
    } else {
      std::ifstream in(pdf);
      std::string text;
      std::getline(in, text);
      EXPECT_EQ(text, "old PDF");
    }
    ReleaseConvertDll();
  }
}

// A converted export with grey marks over cells, redacted on the road: nothing under a mark is
// left anywhere in the delivered file. A redaction that fails delivers nothing: the old PDF
// stays and the user is told.
TEST_F(ConverterRoad, RedactionRemovesWhatTheMarksCoverOrDeliversNothing) {
  const path workbook = machine.Workbook(1);
  UseExportOfTheTest();
  // A filled grey rectangle with its corner at (100, 90), 100 wide and 40 high, so it covers x
  // from 100 to 200 and y from 90 to 130. The cases append it after the text, which puts it on
  // top.
  const std::string mark = "0.6 0.6 0.6 rg 100 90 100 40 re f\n";
  // SECRETCELL starts at (110, 100), inside the mark's rectangle. KEEPCELL starts at (20, 250),
  // well above its top edge at 130, and has to survive the redaction.
  const std::string text =
      "BT /F1 12 Tf 110 100 Td (SECRETCELL) Tj ET BT /F1 12 Tf 20 250 Td (KEEPCELL) Tj ET\n";
  // The matrix places the image from (120, 95) to (160, 115), wholly inside the mark, so the
  // redaction cannot pass it by.
  const std::string image = "q 40 0 0 20 120 95 cm /Im Do Q\n";
  struct Case {
    const char* name;
    std::string content;
    int32_t code;
    const char* filter;  // of the image
  };
  // The image object is in both files but is painted in the second case alone. Its stream is
  // empty, which is no JPEG data, so under DCTDecode there is nothing to decode.
  const Case cases[] = {
      {"marked cells", text + mark, 0, "FlateDecode"},
      // An image under a mark that does not decode cannot be repainted, so the redaction fails.
      {"a mark the redaction cannot clear", text + image + mark, -118, "DCTDecode"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream file;
    // The content's length is taken from the string itself, so a case can change its content
    // freely. The file has no cross-reference table; ExportNext has qpdf add one.
    file << "%PDF-1.4\n"
            "1 0 obj\n<</Type/Catalog/Pages 2 0 R>>\nendobj\n"
            "2 0 obj\n<</Type/Pages/Kids[3 0 R]/Count 1>>\nendobj\n"
            "3 0 obj\n<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 300]/Contents 4 0 R"
            "/Resources<</Font<</F1 5 0 R>>/XObject<</Im 6 0 R>>>>>>\nendobj\n"
            "4 0 obj\n<</Length "
         << c.content.size() << ">>\nstream\n"
         << c.content
         << "\nendstream\nendobj\n"
            "5 0 obj\n<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>\nendobj\n"
            "6 0 obj\n<</Type/XObject/Subtype/Image/Width 8/Height 2/ColorSpace/DeviceGray"
            "/BitsPerComponent 8/Filter/"
         << c.filter
         << "/Length 0>>\nstream\n\nendstream\nendobj\n"
            "trailer\n<</Root 1 0 R/Size 7>>\n%%EOF\n";
    ExportNext("marked" + std::to_string(n), file.str());
    // The number goes up here, in its second use, so the export and the output of one case share
    // it: marked0.pdf in the root and marked0.pdf in out.
    const path pdf = machine.root / "out" / ("marked" + std::to_string(n++) + ".pdf");
    road::fs::create_directories(pdf.parent_path());
    std::ofstream(pdf) << "old PDF";
    KtwClearMessageBoxJournal();
    // The trace counts below are exact, so the traces of the case before have to go first.
    KtwClearDebugOutput();
    ConvertSettings settings;
    Fill(settings, workbook, pdf.filename().string());
    settings.dwFlags |= kSettingsSkipPlugin;
    EXPECT_EQ(ConvertAndPostProcess(&settings, ConvertProgress(), nullptr, true, true, nullptr, 1, 0, nullptr,
                                    nullptr),
              c.code)
        << machine.Journal();
    // The debugger sees the step begin and end, whatever its outcome.
    const std::vector<std::u16string> traces = KtwDebugOutput();
    // Exactly one of each: a failing redaction that returned before its closing trace would show a
    // count of 0 for the end, and a second run would show 2.
    EXPECT_EQ(std::count(traces.begin(), traces.end(), u"RedactPDFByColor - begin"), 1);
    EXPECT_EQ(std::count(traces.begin(), traces.end(), u"RedactPDFByColor - end"), 1);
    if (c.code != 0) {
      EXPECT_EQ(MessageTexts().size(), 1u) << "the user is not told";
      std::ifstream in(pdf);
      std::string first;
      std::getline(in, first);
      EXPECT_EQ(first, "old PDF") << "an unredacted PDF took the output's place";
      continue;
    }
    std::string check;
    EXPECT_TRUE(road::QpdfCheckClean(pdf, &check)) << check;
    // What a reader can extract from the page. The search through the uncompressed file further
    // down also covers text that no page shows any more.
    const std::string read = road::Run("pdftotext " + road::Quote(pdf) + " -").output;
    EXPECT_EQ(read.find("SECRETCELL"), std::string::npos) << read;
    EXPECT_NE(read.find("KEEPCELL"), std::string::npos) << read;
    // Every stream uncompressed: no earlier revision or leftover object holds the text.
    const std::string all =
        road::Run("qpdf --qdf --object-streams=disable " + road::Quote(pdf) + " -").output;
    EXPECT_EQ(all.find("SECRETCELL"), std::string::npos) << "the removed text is still in the file";
    // Also proves the search itself: if text could not be found in this form at all, the missing
    // SECRETCELL above would mean nothing.
    EXPECT_NE(all.find("KEEPCELL"), std::string::npos);
  }
  unsetenv("KTW_SOFFICE");
  unsetenv("KTW_TEST_EXPORT");
}

// With 16 in the record's PDF/A word every sample workbook comes out PDF/A-1b, with the record's
// properties in the XMP as well, and stays PDF/A-1b through each post-processing road.
TEST_F(ConverterRoad, PdfAModeGivesPdfA1bThroughEveryPostProcessingRoad) {
  struct Book {
    const char* name;
    int sheets;
    const char* note;
    const char16_t* title;
  };
  // The first title contains an ampersand and angle brackets, which have to be escaped in the XMP
  // to keep it well-formed XML. The last book carries several scripts in its cells and its title.
  const Book books[] = {
      {"text and numbers", 1, "", u"Profit & loss <draft>"},
      {"several sheets", 4, "", u"Quarterly figures"},
      {"non-Latin text", 2,
       "\u0418\u0442\u043e\u0433\u0438 \u2014 \u5e74\u5ea6\u603b\u7ed3 \u2014 "
       "\u03a3\u03cd\u03bd\u03bf\u03c8\u03b7",
       u"\u041e\u0442\u0447\u0451\u0442 \u5831\u544a"},
  };
  struct Road {
    const char* name;
    uint32_t flags;
    bool linearized;
  };
  // Each road gives the flags and whether the result is to be linearized. The expectation is
  // written out rather than derived from the flags, so a wrong flag shows.
  const Road roads[] = {
      {"tags kept", kSettingsKeepTags, false},
      {"tags kept, linearized", kSettingsKeepTags | kSettingsLinearize, true},
      {"tags stripped, linearized", kSettingsLinearize, true},
  };
  for (const Book& book : books) {
    SCOPED_TRACE(book.name);
    const std::string name = book.name;
    ConvertSettings settings;
    Fill(settings, machine.Workbook(book.sheets, name + ".xlsx", book.note), name + ".pdf");
    settings.dwFlags |= kSettingsPdfA;
    settings.docInfo.nPdfA = 16;
    CopyText(settings.docInfo.szTitle, 200, book.title);
    CopyText(settings.docInfo.szSubject, 200, u"Figures");
    CopyText(settings.docInfo.szAuthor, 100, u"J\u00fcrgen");
    CopyText(settings.docInfo.szKeywords, 500, u"money, plan");
    CopyText(settings.docInfo.szCompanyText, 200, u"Varne Software Inc.");
    CopyText(settings.docInfo.szCreator, 200, u"Varne PDF Rivider Version 9.1.2.3");
    CopyText(settings.docInfo.szCompany, 200, u"Example Ltd");
    ASSERT_EQ(ConvertWithConverter(&settings, ConvertProgress(), nullptr), 0) << machine.Journal();
    const path pdf = machine.root / "out" / (name + ".pdf");
    EXPECT_EQ(road::Machine::PdfAFaults(pdf), "ok\n");
    auto info = road::PdfInfo(pdf);
    EXPECT_EQ(info["Title"], KtwUtf16ToUtf8(book.title));
    EXPECT_EQ(info["Creator"], "Varne PDF Rivider Version 9.1.2.3");
    EXPECT_EQ(info["Pages"], std::to_string(book.sheets));
    for (const Road& step : roads) {
      SCOPED_TRACE(step.name);
      // Every road works on a fresh copy of the converted PDF, because post-processing changes the
      // file in place and the effects of one road would otherwise carry over into the next.
      const path copy = machine.root / "out" / (name + ", " + step.name + ".pdf");
      road::fs::copy_file(pdf, copy);
      ConvertSettings post;
      CopyText(post.szOutputPath, 260, Wide(copy));
      post.dwFlags = step.flags | kSettingsPdfA;
      // Room for two halves of kIdentityHalfUnits each, the second starting at that offset.
      // Reading from the start stops at the first zero, so the size of 32 checked below is that of
      // the first half alone.
      WCHAR identity[2 * kIdentityHalfUnits] = {};
      PostProcessPdf(&post, false, true, nullptr, 0, 0, nullptr, identity);
      EXPECT_EQ(road::Machine::PdfAFaults(copy, step.linearized), "ok\n");
      EXPECT_EQ(KtwUtf16ToUtf8(identity).size(), 32u);
      EXPECT_EQ(road::PdfInfo(copy)["Optimized"], step.linearized ? "yes" : "no");
    }
  }
  // The same workbook without the mode: LibreOffice's plain export, no PDF/A claim.
  ConvertSettings settings;
  // Uses the workbook that the loop's last round left in the machine's root, so the name has to
  // match the last entry of books.
  Fill(settings, machine.root / "non-Latin text.xlsx", "plain.pdf");
  ASSERT_EQ(ConvertWithConverter(&settings, ConvertProgress(), nullptr), 0) << machine.Journal();
  const std::string meta = road::Run("pdfinfo -meta " + road::Quote(machine.root / "out/plain.pdf")).output;
  // pdfaid is the prefix under which XMP states PDF/A conformance, so a plain export must not
  // contain it. The document identity checked next is expected in both modes.
  EXPECT_EQ(meta.find("pdfaid"), std::string::npos) << meta;
  EXPECT_NE(meta.find("oPDF:cDocID"), std::string::npos) << meta;
  EXPECT_EQ(road::Machine::InfoXmpFaults(machine.root / "out/plain.pdf"), "ok\n");
}

// The creation date that LibreOffice writes in its own time zone reaches the XMP as the same
// instant, and the modification date with it, west and east of UTC and on the half hour.
TEST_F(ConverterRoad, InformationAndXmpDatesAgreeInEveryTimeZone) {
  const path workbook = machine.Workbook(1);
  const char* const oldZone = getenv("TZ");
  // Copied at once, because setenv may invalidate the pointer that getenv returned. After the loop
  // oldZone is merely tested for null, to tell an unset TZ from an empty one.
  const std::string saved = oldZone ? oldZone : "";
  // POSIX zone strings count hours west of UTC as positive, the reverse of the offsets in dates:
  // "NST+3:30" lies three and a half hours behind UTC and "CET-1" one hour ahead.
  for (const char* zone : {"UTC0", "NST+3:30", "CET-1"}) {
    SCOPED_TRACE(zone);
    setenv("TZ", zone, 1);
    // Makes the C library of this process read TZ again; programs started from here inherit the
    // variable itself.
    tzset();
    ConvertSettings settings;
    Fill(settings, workbook, std::string(zone) + ".pdf");
    ASSERT_EQ(ConvertWithConverter(&settings, ConvertProgress(), nullptr), 0) << machine.Journal();
    const path pdf = machine.root / "out" / (std::string(zone) + ".pdf");
    EXPECT_EQ(road::Machine::InfoXmpFaults(pdf), "ok\n");
    auto info = road::PdfInfo(pdf);
    EXPECT_FALSE(info["CreationDate"].empty());
    EXPECT_EQ(info["ModDate"], info["CreationDate"]);
  }
  if (oldZone)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

// Creation dates in the forms writers use reach the XMP as the same instant (one that is no
// date gives way to the time of the conversion); whatever else the export's information held,
// here its own title, is gone, as the record gave none.
TEST_F(ConverterRoad, InformationDatesOfEveryFormReachTheXmp) {
  const path workbook = machine.Workbook(1);
  UseExportOfTheTest();
  // The forms differ in how they write the zone: Z with a zero offset, an offset without its
  // closing apostrophe, and one without apostrophes. "D:2020" has just the year, so month and day
  // become 01, the time midnight, and no zone is added.
  const struct {
    const char* infoDate;
    const char* xmpDate;  // empty: the time of the conversion
  } cases[] = {{"D:20200101120000Z00'00'", "2020-01-01T12:00:00Z"},
               {"D:20200101120000+05'30'", "2020-01-01T12:00:00+05:30"},
               {"D:20200101120000-0800", "2020-01-01T12:00:00-08:00"},
               {"D:2020", "2020-01-01T00:00:00"},
               {"yesterday", ""}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.infoDate);
    ExportNext("export" + std::to_string(n),
               std::string("%PDF-1.4\n"
                           "1 0 obj\n<</Type/Catalog/Pages 2 0 R>>\nendobj\n"
                           "2 0 obj\n<</Type/Pages/Kids[3 0 R]/Count 1>>\nendobj\n"
                           "3 0 obj\n<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>\nendobj\n"
                           "4 0 obj\n<</Title(Workbook title)/CreationDate(") +
                   c.infoDate + ")>>\nendobj\ntrailer\n<</Root 1 0 R/Info 4 0 R/Size 5>>\n%%EOF\n");
    ConvertSettings settings;
    const std::string name = "dated" + std::to_string(n++) + ".pdf";
    Fill(settings, workbook, name);
    ASSERT_EQ(ConvertWithConverter(&settings, ConvertProgress(), nullptr), 0) << machine.Journal();
    const path pdf = machine.root / "out" / name;
    EXPECT_EQ(road::Machine::InfoXmpFaults(pdf), "ok\n");
    const std::string meta = road::Run("pdfinfo -meta " + road::Quote(pdf)).output;
    // For a text that is no date the expected time is not known beforehand. That case relies on
    // the agreement between information and XMP, and on the two equal dates below.
    if (*c.xmpDate) {
      EXPECT_NE(meta.find(std::string("<xmp:CreateDate>") + c.xmpDate + "</xmp:CreateDate>"),
                std::string::npos)
          << meta;
    }
    auto info = road::PdfInfo(pdf);
    // Uses count because indexing the map would create the entry. The lookup in the message runs
    // after a failed check and so cannot disturb it.
    EXPECT_EQ(info.count("Title"), 0u) << info["Title"];
    EXPECT_EQ(info["ModDate"], info["CreationDate"]);
  }
  unsetenv("KTW_SOFFICE");
  unsetenv("KTW_TEST_EXPORT");
}

// The converter appends its update to whatever revisions the export already has, and refuses
// with a reason, leaving no output, what it cannot update: a cross-reference stream, no PDF.
TEST_F(ConverterRoad, UpdateFollowsEarlierRevisionsAndRefusesWhatItCannotRead) {
  const path workbook = machine.Workbook(1);
  UseExportOfTheTest();
  const path source = machine.root / "export.src";
  std::ofstream(source) << "%PDF-1.4\n"
                           "1 0 obj\n<</Type/Catalog/Pages 2 0 R/PageMode/UseNone>>\nendobj\n"
                           "2 0 obj\n<</Type/Pages/Kids[3 0 R]/Count 1>>\nendobj\n"
                           "3 0 obj\n<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>\nendobj\n"
                           "trailer\n<</Root 1 0 R/Size 4>>\n%%EOF\n";
  const path base = machine.root / "base.pdf";
  // The update appended below names the catalogue as object 1, the page tree as 2 and the page as
  // 3, so it depends on these numbers in qpdf's output. The check of the revised file would show a
  // mismatch.
  road::Run("qpdf --static-id " + road::Quote(source) + " " + road::Quote(base));
  // An earlier update that adds a second page and leaves the trailer without Info or ID.
  std::string bytes;
  {
    std::ifstream in(base, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  const size_t startxref = bytes.rfind("startxref");
  ASSERT_NE(startxref, std::string::npos);
  // Skips the nine letters of "startxref"; stoul then passes over the line break and stops after
  // the digits. From "startxref\n412\n%%EOF" it would give 412, the offset of the earlier table.
  const std::string previous = std::to_string(std::stoul(bytes.substr(startxref + 9)));
  // The size before appending is the byte offset at which the next object will start. Each offset
  // therefore has to be taken before its object is added.
  const size_t pages = bytes.size();
  // Defines object 2 a second time. The newer revision wins, so the tree now has two pages while
  // the old definition remains further up in the file.
  bytes += "2 0 obj\n<</Type/Pages/Kids[3 0 R 4 0 R]/Count 2>>\nendobj\n";
  const size_t page = bytes.size();
  bytes += "4 0 obj\n<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 300]>>\nendobj\n";
  const size_t xref = bytes.size();
  char entries[64];
  // An entry must be exactly 20 bytes: ten digits, a space, five digits, a space, the letter and a
  // two-byte line end. Object 3 is unchanged, so 2 and 4 need a subsection each. Together that is
  // 48 bytes and the terminator, which fits in 64.
  std::snprintf(entries, sizeof entries, "2 1\n%010zu 00000 n\r\n4 1\n%010zu 00000 n\r\n", pages, page);
  // Size is the highest object number plus one, here 5. Prev leads to the table of the first
  // revision, where objects 1 and 3 are still found.
  bytes += std::string("xref\n") + entries + "trailer\n<</Size 5/Root 1 0 R/Prev " + previous +
           ">>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  const path revised = machine.root / "revised.pdf";
  std::ofstream(revised, std::ios::binary) << bytes;
  // Checks the hand-made file before it is used, so a wrong offset here is not mistaken for a
  // failure of the converter.
  ASSERT_TRUE(road::QpdfCheckClean(revised));
  const path streams = machine.root / "streams.pdf";
  // Objects packed into object streams can be located just through a cross-reference stream, so
  // this option makes qpdf write one in place of a table.
  road::Run("qpdf --object-streams=generate " + road::Quote(base) + " " + road::Quote(streams));
  const path garbage = machine.root / "garbage.pdf";
  std::ofstream(garbage) << "Error: not written\n";

  const struct {
    const char* name;
    path export_;
    int32_t code;
    const char* reason;
  } cases[] = {
      {"earlier revisions", revised, 0, "converted "},
      {"cross-reference stream", streams, -122,
       "failed -122: LibreOffice's PDF could not be read: the PDF has a cross-reference stream, not a table"},
      {"no PDF", garbage, -122, "failed -122: LibreOffice's PDF could not be read: the file is no PDF"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setenv("KTW_TEST_EXPORT", c.export_.c_str(), 1);
    ConvertSettings settings;
    const std::string name = "updated" + std::to_string(n++) + ".pdf";
    Fill(settings, workbook, name);
    // Parentheses and the backslash have a meaning in PDF strings and need escaping there; the
    // accented letters need more than ASCII. pdfinfo has to give back the plain title.
    CopyText(settings.docInfo.szTitle, 200, u"Plan (draft) \\ \u00e9t\u00e9");
    EXPECT_EQ(ConvertWithConverter(&settings, ConvertProgress(), nullptr), c.code) << machine.Journal();
    EXPECT_NE(machine.Journal().find(c.reason), std::string::npos) << machine.Journal();
    const path pdf = machine.root / "out" / name;
    if (c.code != 0) {
      EXPECT_FALSE(road::fs::exists(pdf));
      continue;
    }
    std::string check;
    EXPECT_TRUE(road::QpdfCheckClean(pdf, &check)) << check;
    auto info = road::PdfInfo(pdf);
    // Two pages prove that the converter built on the newest revision: had it followed the first
    // table, the second page would be lost and the count would be 1.
    EXPECT_EQ(info["Pages"], "2");
    EXPECT_EQ(info["Title"], "Plan (draft) \\ \xc3\xa9t\xc3\xa9");
    EXPECT_EQ(road::Machine::InfoXmpFaults(pdf), "ok\n");
    // The catalogue keeps its other entries, and the identity reads back through the add-in's
    // engine.
    EXPECT_NE(road::Run("qpdf --show-object=1 " + road::Quote(pdf)).output.find("/PageMode /UseNone"),
              std::string::npos);
    ConvertSettings post;
    CopyText(post.szOutputPath, 260, Wide(pdf));
    post.dwFlags = kSettingsKeepTags;
    WCHAR identity[2 * kIdentityHalfUnits] = {};
    PostProcessPdf(&post, false, true, nullptr, 0, 0, nullptr, identity);
    EXPECT_EQ(KtwUtf16ToUtf8(identity).size(), 32u);
    // Reads the second half of the identity, which starts at its fixed offset and not directly
    // after the first text.
    EXPECT_EQ(KtwUtf16ToUtf8(identity + kIdentityHalfUnits).size(), 32u);
  }
  unsetenv("KTW_SOFFICE");
  unsetenv("KTW_TEST_EXPORT");
}

// Makes the start fail after the converter object exists, then checks that nothing of it is kept:
// the pointers are null, the journal shows the object destroyed, and a later start succeeds with a
// new object.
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
  // The failed set-up reaches the caller as -3, the same code as for a missing library, and not as
  // the -2 of InitConvertDll.
  EXPECT_EQ(ConvertWithConverter(&settings, ConvertProgress(), nullptr), -3);
  // Nothing was kept: with the driver back, the next start makes and sets up a new object.
  road::WriteVersionedFile(machine.DriverFile(), 9, 1, 2, 3);
  EXPECT_EQ(InitConvertDll(&convertor, &module), 0);
  EXPECT_NE(convertor, nullptr);
  const std::string after = machine.Journal();
  size_t destroys = 0;
  for (size_t at = after.find("destroy"); at != std::string::npos; at = after.find("destroy", at + 1))
    ++destroys;
  size_t creates = 0;
  for (size_t at = after.find("create"); at != std::string::npos; at = after.find("create", at + 1))
    ++creates;
  // The journal covers all starts in this test, so the check compares the two counts instead of
  // fixing totals. Each failed start must add as many destroys as creates, and the last one leaves
  // a single live object.
  EXPECT_EQ(creates, destroys + 1) << "every object but the live one went back to the library\n" << after;
}

TEST_F(ConverterRoad, PrinterDriverVersionComesFromTheDriverFile) {
  std::u16string version;
  ASSERT_EQ(GetPrinterDriverVersion(2, version), 1);
  EXPECT_EQ(version, u"9.1.2.3");
  EXPECT_EQ(GetPrinterDriverVersion(6, version), 0);  // no driver file for that product
  road::fs::remove(machine.DriverFile());
  // Asked again after the file is gone, the answer must change, so a version remembered from the
  // first call would fail here.
  EXPECT_EQ(GetPrinterDriverVersion(2, version), 0);
  WCHAR name[100] = {};
  // The driver file is already removed at this point and the printer is still reported. The two
  // questions are answered independently: this one changes when the printer itself is taken away
  // below.
  EXPECT_EQ(IsPdfPrinterInstalled(name), 1);
  EXPECT_EQ(std::u16string(name), u"Varne Reader PDF Printer");
  KtwSetPrinterInstalled(u"Varne Reader PDF Printer", FALSE);
  EXPECT_EQ(IsPdfPrinterInstalled(name), 0);
}

}  // namespace
