// The create-PDF driver over a scripted host side: the settings file, the checks before the
// conversion, the output path, the record the converter receives and the delivery.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "addin/command/common_interface.h"
#include "addin/command/web_requests.h"
#include "platform/win32/common_dialogs.h"
#include "platform/win32/headless_windows.h"
#include "platform/win32/library_loader.h"
#include "platform/win32/module_resources.h"
#include "platform/win32/registry.h"
#include "platform/win32/shell_execute.h"
#include "platform/win32/thread_api.h"
#include "platform/win32/utf16.h"
#include "services/localization/addin_localization.h"
#include "services/settings/data_exchange.h"
#include "services/util/product_identity.h"
#include "services/util/registry_access.h"
#include "tests/support/local_http_server.h"

namespace fs = std::filesystem;

namespace {

// What the converter was handed, and what it answers.
struct ConverterScript {
  // A run stopped by an early check and a run whose converter failed both make Convert() return 0;
  // this count tells them apart.
  int calls = 0;
  // Zero is success. A nonzero value, such as the -122 used below, makes ScriptedConvert write no
  // file, and Convert() then returns 0.
  int32_t answer = 0;
  // Strings of their own rather than pointers into the settings record, so tests can compare them
  // after Convert() has returned.
  std::u16string source, output, plugin;
  uint32_t flags = 0;
  bool postProcess = false;
};
// It is global because the converter is reached through a plain function pointer that carries no
// test object. SetUp resets it, so a test sets its answer in its own body.
ConverterScript g_converter;

// Takes the converter's place through m_pfnConvert. It records the call before it looks at the
// answer, so tests can inspect the paths and flags of a failing run too.
int32_t ScriptedConvert(ConvertSettings* settings, const ConvertProgress&, const WCHAR*, bool,
                        bool postProcess, const MarkedAreaMap*, int32_t, int32_t, ConvertEntryList*, WCHAR*) {
  ++g_converter.calls;
  g_converter.source = settings->szSourcePath;
  g_converter.output = settings->szOutputPath;
  g_converter.plugin = settings->szPluginExchangePath;
  g_converter.flags = settings->dwFlags;
  g_converter.postProcess = postProcess;
  // Opening the stream truncates an existing file, which is how old content gives way to the new
  // first line. On failure the path is not opened at all, and the symbolic link test depends on
  // that.
  if (g_converter.answer == 0) std::ofstream(KtwNativePath(settings->szOutputPath)) << "%PDF-1.4\n";
  return g_converter.answer;
}

// A host whose workbook is a name, a saved state and a save that may fail or rename it.
class ScriptedHost final : public ICommonInterface {
 public:
  // A full path for a saved workbook, a bare name such as "Book1" for one never saved, and empty
  // when there is no document.
  std::u16string name;
  bool needsSaving = false;
  bool saveWorks = true;
  std::u16string savedName;  // the name after a save, when it changes
  int finishCalls = 0;
  // The printer check does not follow this 16: the printer test changes the outcome by setting
  // g_nVbaVersion.
  int GetVbaVersion() override { return 16; }
  std::u16string GetDocumentFullName() override { return name; }
  // A failed save leaves name and needsSaving as they were. A successful one may rename the
  // workbook, so the driver has to ask for the name again to find the right output path.
  bool SaveDocument(int) override {
    if (!saveWorks) return false;
    if (!savedName.empty()) name = savedName;
    needsSaving = false;
    return true;
  }
  bool DocumentNeedsSaving(const std::u16string&) override { return needsSaving; }
  // The comma expression counts the call and then returns true, so finishing never fails in these
  // tests.
  bool FinishConversion(const std::u16string&) override { return ++finishCalls, true; }
  CQV_WideString ReadDocId() override { return CQV_WideString(); }
  CQV_WideString ReadVersionId() override { return CQV_WideString(); }
  bool StoreDocId(const CQV_WideString&) override { return true; }
  bool StoreVersionId(const CQV_WideString&) override { return true; }
};

#ifdef _WIN32
constexpr const char* kStandInFileDialog =
    "answers the save dialog from the stand-in's preset replies: Windows' own dialog waits for its user";
constexpr const char* kStandInShell =
    "reads the stand-in's journal of shell requests: Windows' shell would open the PDF for real";
constexpr const char* kStandInTrust =
    "the statistics go over https, to a test server whose certificate the stand-in trusts by "
    "KTW_HTTP_CA_FILE: Windows trusts its own root store";
#endif

// Messages show as "#<string id>": the test names the message, the module's table its words.
const KTW_STRING_ENTRY kMessageIds[] = {{255, u"#255"}, {277, u"#277"},    {371, u"#371"},
                                        {386, u"#386"}, {396, u"#396 %s"}, {258, u"the printer"},
                                        {418, u"#418"}, {823, u"#823"},    {853, u"#853"}};

// Each test gets a fresh host with default settings, a scripted converter and its own folder tree.
// Message replies, journals and environment variables belong to the process, so SetUp resets the
// ones that could carry over from an earlier test.
class ConvertCommand : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    HINSTANCE program = GetModuleHandleW(nullptr);
    // The table is registered under the same module handle that localization receives next, so a
    // message id resolves to the "#<id>" text the tests compare.
    KtwRegisterStringTable(program, kMessageIds, sizeof(kMessageIds) / sizeof(kMessageIds[0]));
    InitAddinLocalization(AddinAppType, program);
  }
  void SetUp() override {
    // The process id keeps test programs running at the same time apart. Tests within one process
    // reuse the same path, which works because TearDown removes the tree.
    root_ = fs::path(::testing::TempDir()) / ("ktw_command_" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(root_ / "books");
    setenv("KTW_PROFILE_ROOT", root_.string().c_str(), 1);
    setenv("KTW_REGISTRY_FILE", (root_ / "registry.txt").string().c_str(), 1);
    setenv("KTW_SIGNING_KEY_FILE", KTW_SETTINGS_SIGNING_KEY_FILE, 1);
    unsetenv("KTW_FILEDIALOG_REPLY");
    // The profile folder is chosen once per process; make sure it is there for this test, without
    // the settings an earlier test or run (Windows keeps the user's profile) saved there.
    const fs::path profile = KtwNativePath(CBL_DataExchange::GetProfileFolder().c_str());
    fs::create_directories(profile);
    // A leftover file would replace the defaults that LoadAddinSettings() must produce below, and
    // the flag comparisons would then depend on test order.
    fs::remove(profile / "VarneAddinSetting.xml");
    g_converter = ConverterScript();
    KtwSetMessageBoxReply(0);
    KtwClearMessageBoxJournal();
#ifndef _WIN32
    KtwClearShellRequests();
#endif
    // This has to be in place before any Convert(), as it puts the scripted converter where the
    // driver calls the real one.
    host_.m_pfnConvert = &ScriptedConvert;
    host_.LoadAddinSettings();
    // With this bit set Convert() opens the save dialog, and with the next one it opens the
    // finished PDF. Both are cleared so the plain run needs no user; the tests about them set the
    // bit again.
    host_.m_dwOptions &= ~kSettingPromptName;
    host_.m_dwOptions &= ~kSettingViewResult;
    // Only a marker: the tests write no file there, and the first one checks that the path reaches
    // the converter unchanged.
    host_.m_sTempSettingsFile = u"/tmp/exchange_Plugin_varnetemp.xml";
    // The workbook is only a path and is never written to disk; the driver learns about it through
    // the host's answers.
    host_.name = Book("Budget.xlsx");
  }
  void TearDown() override {
    KtwSetMessageBoxReply(0);
    unsetenv("KTW_FILEDIALOG_REPLY");
    fs::remove_all(root_);
  }
  // Builds the path as the UTF-16 text the host and converter use, without touching the disk:
  // "Budget.xlsx" becomes <root>/books/Budget.xlsx.
  std::u16string Book(const std::string& file) {
    return KtwUtf8ToUtf16((root_ / "books" / file).string());
  }
  // Lists message texts in the order shown. The journal grows until it is cleared, so after two
  // runs it holds the messages of both.
  std::vector<std::u16string> Shown() {
    std::vector<std::u16string> texts;
    for (const auto& box : KtwMessageBoxJournal()) texts.push_back(box.text);
    return texts;
  }

  fs::path root_;
  ScriptedHost host_;
};

TEST_F(ConvertCommand, SavedWorkbookBecomesAPdfBesideIt) {
  EXPECT_EQ(host_.Convert(), 1);
  EXPECT_EQ(g_converter.calls, 1);
  EXPECT_EQ(g_converter.source, host_.name);
  EXPECT_EQ(g_converter.output, Book("Budget.pdf"));
  EXPECT_EQ(g_converter.plugin, u"/tmp/exchange_Plugin_varnetemp.xml");
  EXPECT_TRUE(g_converter.postProcess);
  // Stage 1 of the sign-in tip leaves its mark on the flags the converter sees.
  EXPECT_EQ(g_converter.flags,
            (kDefaultAddinSettings & ~(kSettingPromptName | kSettingViewResult)) | 0x10000000u);
  // The host keeps the chosen path after the run as well, not just in the record passed to the
  // converter.
  EXPECT_EQ(std::u16string(host_.m_szOutputPath), Book("Budget.pdf"));
  EXPECT_EQ(host_.finishCalls, 1);
  EXPECT_TRUE(Shown().empty());
}

TEST_F(ConvertCommand, EveryClickIsReportedToTheStatisticsAfterItsCommand) {
#ifdef _WIN32
  GTEST_SKIP() << kStandInTrust;
#else
  CLocalHttpServer server(CLocalHttpServer::kTls, root_ / "www", root_ / "server");
  ASSERT_TRUE(server.ok()) << server.error();
  std::u16string url = KtwUtf8ToUtf16(server.Base("https") + "/index.php/addin/a/e.php?");
  ASSERT_TRUE(RegWriteValue(HKEY_CURRENT_USER, kWebSettingsKey, u"StatisticsUrl", url.c_str(), REG_SZ));
  // Statistics go out only when the package language is exactly "zh-CN"; without this value the
  // server would receive no request.
  ASSERT_TRUE(RegWriteValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Varne Software\\Varne Reader", u"packagelang",
                            u"zh-CN", REG_SZ));
  host_.RunCreateCommand(u"VarneCreateButton");
  EXPECT_EQ(g_converter.calls, 1);
  // An id that names no create command converts nothing and is still reported, as it stands.
  host_.RunCreateCommand(u"VarneOtherButton");
  EXPECT_EQ(g_converter.calls, 1);
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[0]["path"].asString().find("&button=create-pdf&t="), std::string::npos);
  EXPECT_NE(requests[1]["path"].asString().find("&button=VarneOtherButton&t="), std::string::npos);
#endif
}

TEST_F(ConvertCommand, SettingsFileKeepsItsValuesButNeverTheTransientBit) {
  // Loads again to undo the two bits SetUp cleared. With no settings file present, the result must
  // be the plain defaults.
  host_.LoadAddinSettings();
  EXPECT_EQ(host_.m_dwOptions, kDefaultAddinSettings);
  EXPECT_EQ(host_.m_dwOptions2, 1u);
  host_.m_dwOptions |= kSettingsTransient;
  host_.m_sHeadingText = u"2";
  ASSERT_EQ(host_.SaveAddinSettings(), 1);
  // The file is read back through CBL_DataExchange rather than the host, so the check sees what
  // was written and not what the host still holds in memory.
  CQV_WideString path = CBL_DataExchange::GetProfileFolder();
  path += u"\\VarneAddinSetting.xml";
  CBL_DataExchange file;
  ASSERT_EQ(file.Load(path.c_str()), 1) << "the file is signed";
  // 536870958 is 0x2000002E, the stored options after the transient bit set above has been
  // dropped.
  EXPECT_EQ(file.GetInt("General", "Settings", 0), 536870958);
  EXPECT_EQ(file.GetInt("General", "CustomSettings", 0), 1);
  EXPECT_EQ(std::u16string(file.GetString("General", "HeadingLevel", u"").c_str()), u"2");
}

// Each case stops at a different point. In the CSV case the user accepts #418, the save succeeds
// and renames the workbook to data.csv, and only then does #277 refuse it, so the type check must
// look at the name after the save.
TEST_F(ConvertCommand, ChecksBeforeTheConversionStopItWithTheirMessages) {
  struct Case {
    const char* name;
    std::u16string document;
    bool needsSaving;
    bool saveWorks;
    std::u16string savedName;
    int reply;
    std::vector<std::u16string> shown;
  } cases[] = {
      {"never saved, the user declines", u"Book1", true, true, u"", IDCANCEL, {u"#418"}},
      {"never saved, the save is cancelled", u"Book1", true, false, u"", IDOK, {u"#418"}},
      {"saved as CSV", u"Book1", true, true, Book("data.csv"), IDOK, {u"#418", u"#277"}},
      {"no document", u"", false, true, u"", 0, {u"#823"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one host and one journal; without the clearing here and the resets below, a
    // case would also see the messages and calls of the one before.
    KtwClearMessageBoxJournal();
    KtwSetMessageBoxReply(c.reply);
    g_converter = ConverterScript();
    host_.name = c.document;
    host_.needsSaving = c.needsSaving;
    host_.saveWorks = c.saveWorks;
    host_.savedName = c.savedName;
    EXPECT_EQ(host_.Convert(), 0);
    EXPECT_EQ(g_converter.calls, 0);
    EXPECT_EQ(Shown(), c.shown);
  }
}

TEST_F(ConvertCommand, NeverSavedWorkbookIsSavedFirstThenConverted) {
  host_.name = u"Book1";
  // No reply is scripted: with the 0 that SetUp leaves, the #418 question still leads on to the
  // save.
  host_.needsSaving = true;
  host_.savedName = Book("Book1.xlsx");
  EXPECT_EQ(host_.Convert(), 1);
  EXPECT_EQ(g_converter.output, Book("Book1.pdf"));
}

TEST_F(ConvertCommand, MissingPrinterStopsOnlyHostsBeforeExcel2010) {
  // No printer is configured in this test's registry.
  g_nVbaVersion = 12;
  EXPECT_EQ(host_.Convert(), 0);
  // Message 396 has a %s that is filled with string 258, which gives "#396 the printer".
  EXPECT_EQ(Shown(), std::vector<std::u16string>{u"#396 the printer"});
  EXPECT_EQ(g_converter.calls, 0);
  // 12 is stopped and 13 passes, so the limit lies between these two values.
  g_nVbaVersion = 13;
  EXPECT_EQ(host_.Convert(), 1);
  // The variable is global and outlives this test, so it must not be left at 13 for the tests that
  // follow.
  g_nVbaVersion = 14;
}

TEST_F(ConvertCommand, ConverterFailureEndsTheRunCleanly) {
  // Set in the body because SetUp has just replaced the whole script.
  g_converter.answer = -122;
  host_.m_bRedactionMode = true;
  EXPECT_EQ(host_.Convert(), 0);
  // The host is told to finish after a failure as well, exactly once, and the redaction mode is
  // switched off so it does not carry into the next run.
  EXPECT_EQ(host_.finishCalls, 1);
  EXPECT_FALSE(host_.m_bRedactionMode);
}

TEST_F(ConvertCommand, ExistingPdfIsReplacedOnlyWhenTheUserAgrees) {
#ifdef _WIN32
  GTEST_SKIP() << kStandInFileDialog;
#else
  std::ofstream(KtwNativePath(Book("Budget.pdf"))) << "old";
  // No: the save dialog, where the user picks another name (".pdf" is added).
  KtwSetMessageBoxReply(IDNO);
  // The reply has no extension on purpose: "Other" must reach the converter as "Other.pdf".
  setenv("KTW_FILEDIALOG_REPLY", (root_ / "books" / "Other").string().c_str(), 1);
  EXPECT_EQ(host_.Convert(), 1);
  EXPECT_EQ(g_converter.output, Book("Other.pdf"));
  EXPECT_EQ(Shown(), std::vector<std::u16string>{u"#371"});
  // Yes: the old file makes room for the converter's.
  KtwSetMessageBoxReply(IDYES);
  // The first run wrote Other.pdf, so the old Budget.pdf is still there and the replace question
  // comes up again, this time answered with Yes.
  EXPECT_EQ(host_.Convert(), 1);
  EXPECT_EQ(g_converter.output, Book("Budget.pdf"));
  std::ifstream pdf(KtwNativePath(Book("Budget.pdf")));
  std::string first;
  std::getline(pdf, first);
  EXPECT_EQ(first, "%PDF-1.4");
#endif
}

TEST_F(ConvertCommand, PromptNameSettingAsksForTheFileAndCancelStopsSilently) {
#ifdef _WIN32
  GTEST_SKIP() << kStandInFileDialog;
#else
  host_.m_dwOptions |= kSettingPromptName;
  setenv("KTW_FILEDIALOG_REPLY", "", 1);
  EXPECT_EQ(host_.Convert(), 0);
  EXPECT_EQ(g_converter.calls, 0);
  EXPECT_TRUE(Shown().empty());
  setenv("KTW_FILEDIALOG_REPLY", (root_ / "books" / "Chosen.PDF").string().c_str(), 1);
  // An extension in capitals counts as present: the output stays "Chosen.PDF" and does not become
  // "Chosen.PDF.pdf".
  EXPECT_EQ(host_.Convert(), 1);
  EXPECT_EQ(g_converter.output, Book("Chosen.PDF"));
#endif
}

// A choice that cannot be written (here a folder of that name) asks whether to try another; a
// user who always says Yes sees the dialog ten times, then why the file could not be written.
TEST_F(ConvertCommand, UnwritableChoiceIsOfferedTenTimesThenTheRunSaysWhyAndStops) {
#ifdef _WIN32
  GTEST_SKIP() << kStandInFileDialog;
#else
  host_.m_dwOptions |= kSettingPromptName;
  fs::create_directories(root_ / "books" / "Blocked.pdf");
  // One reply serves all the dialogs of the run, so each of them returns the same blocked path.
  setenv("KTW_FILEDIALOG_REPLY", (root_ / "books" / "Blocked.pdf").string().c_str(), 1);
  KtwClearFileDialogJournal();
  EXPECT_EQ(host_.Convert(), 0);
  EXPECT_EQ(g_converter.calls, 0);
  EXPECT_EQ(KtwFileDialogJournal().size(), 10u);
  // Ten dialogs give nine #386 questions, one after each of the first nine refusals. The tenth
  // refusal ends the run with #853 instead of another question.
  std::vector<std::u16string> expected(9, u"#386");
  expected.push_back(u"#853");
  EXPECT_EQ(Shown(), expected);
#endif
}

TEST_F(ConvertCommand, ScriptedRepliesTryAnotherFileAfterAnUnwritableOne) {
#ifdef _WIN32
  GTEST_SKIP() << kStandInFileDialog;
#else
  host_.m_dwOptions |= kSettingPromptName;
  fs::create_directories(root_ / "books" / "Blocked.pdf");
  // The bar separates replies that successive dialogs take in order: the first gets the folder
  // Blocked.pdf, the second the usable Chosen.pdf.
  setenv(
      "KTW_FILEDIALOG_REPLY",
      ((root_ / "books" / "Blocked.pdf").string() + "|" + (root_ / "books" / "Chosen.pdf").string()).c_str(),
      1);
  EXPECT_EQ(host_.Convert(), 1);
  EXPECT_EQ(g_converter.output, Book("Chosen.pdf"));
  EXPECT_EQ(Shown(), std::vector<std::u16string>{u"#386"});
#endif
}

// Agreeing to replace the PDF beside the workbook changes nothing on disk until the new file
// is made, and never what a link there names.
TEST_F(ConvertCommand, ReplacingTheOldPdfLeavesItAndWhatALinkNamesUntouched) {
#ifdef _WIN32
  GTEST_SKIP() << "Wine makes no symbolic links";
#else
  std::ofstream(KtwNativePath(Book("precious.pdf"))) << "precious";
  fs::create_symlink(root_ / "books" / "precious.pdf", root_ / "books" / "Budget.pdf");
  // The failing answer matters here: on success ScriptedConvert would write through the link and
  // change precious.pdf itself.
  g_converter.answer = -122;
  KtwSetMessageBoxReply(IDYES);
  EXPECT_EQ(host_.Convert(), 0);
  // The converter gets the path of the link, not the path the link points to.
  EXPECT_EQ(g_converter.output, Book("Budget.pdf"));
  std::ifstream kept(KtwNativePath(Book("precious.pdf")));
  std::string text;
  std::getline(kept, text);
  EXPECT_EQ(text, "precious");
  EXPECT_TRUE(fs::is_symlink(root_ / "books" / "Budget.pdf"));
#endif
}

TEST_F(ConvertCommand, ViewResultOpensThePdfUnlessAnotherCommandRuns) {
#ifdef _WIN32
  GTEST_SKIP() << kStandInShell;
#else
  host_.m_dwOptions |= kSettingViewResult;
  EXPECT_EQ(host_.Convert(), 1);
  std::vector<KtwShellRequest> requests = KtwShellRequests();
  ASSERT_EQ(requests.size(), 1u);
  // No reader is installed: the shell opens the file.
  EXPECT_EQ(requests[0].call, "ShellExecuteW");
  EXPECT_EQ(requests[0].verb, u"open");
  EXPECT_EQ(requests[0].file, Book("Budget.pdf"));
  KtwClearShellRequests();
  host_.m_dwOptions |= kSettingsTransient;
  // Budget.pdf from the first run still exists, so this run also passes the replace question, with
  // SetUp's reply of 0. It converts as before; only the opening is left out.
  EXPECT_EQ(host_.Convert(), 1);
  EXPECT_TRUE(KtwShellRequests().empty());
#endif
}

}  // namespace
