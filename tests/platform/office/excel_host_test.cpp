/*
 * Runs the excel-host tool against the small fake add-in module and judges both by the text the
 * host prints. One test calls the argument parser and RunExcelHost in process and checks the order
 * of the messages. Another checks the exit code and message of starts that fail, and the last
 * launches the built program with a registry file of its own. The add-in's message boxes come back
 * as quoted text in that output, which is how calls into the module become visible here.
 */
#include "tools/excel-host/excel_host.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/platform/office/office_test_support.h"

namespace {

// Has to equal the id the fake module's DllGetClassObject accepts, or creation ends with
// 0x80040111 as in the failure test below.
constexpr const char* kFakeClsid = "{6F0C5D2E-3B1A-4C8E-9F7D-2A4B6C8E0F13}";

// Gives the offset of the first match. A missing text fails the test but does not stop it, and
// npos is then returned, the largest size_t, so an EXPECT_LT with it on the left fails as well.
size_t Find(const std::string& text, const std::string& what) {
  size_t at = text.find(what);
  EXPECT_NE(at, std::string::npos) << "missing \"" << what << "\" in:\n" << text;
  return at;
}

TEST(ExcelHostTest, ConnectsLoadsRibbonAndPressesControlsThroughDispatch) {
  std::string folder = OfficeTestFolder("host");
  MakeWorkbook(folder + "/book.xlsx", {"Data"});
  MakeWorkbook(folder + "/other.xlsx", {"Other"});
  std::string workbook = folder + "/book.xlsx";
  std::string other = folder + "/other.xlsx";
  const char* argv[] = {"excel-host",   "--addin",        KTW_FAKE_ADDIN, "--clsid",    kFakeClsid,
                        "--workbook",   workbook.c_str(), "--press",      "FakeButton", "--press",
                        "FakeDisabled", "--activate",     other.c_str(),  "--press",    "Nowhere"};
  CExcelHostOptions options;
  std::string message;
  // 15 is the number of entries in argv, program name included; it has to change with the list.
  ASSERT_TRUE(ParseExcelHostArguments(15, argv, options, message)) << message;
  std::ostringstream out;
  // Exit code 0 is expected although two of the presses cannot succeed: a disabled or unknown
  // control is reported in the text and the run goes on.
  EXPECT_EQ(RunExcelHost(options, out), 0);
  std::string text = out.str();
  size_t connect = Find(text, "\"OnConnection mode 1 version 16.0 workbook book.xlsx\"");
  size_t ribbon = Find(text, "<button id=\"FakeButton\" tag=\"t1\"");
  size_t load = Find(text, "\"onLoad ribbon IRibbonUI\"");
  size_t press = Find(text, "\"pressed FakeButton tag t1\"");
  size_t invalidated = Find(text, "ribbon: InvalidateControl FakeButton (host thread)");
  size_t disabled = Find(text, "FakeDisabled is disabled (FakeGetEnabled)");
  size_t activated = Find(text, "activated " + other);
  size_t nowhere = Find(text, "the ribbon has no control \"Nowhere\"");
  size_t disconnect = Find(text, "\"OnDisconnection mode 0\"");
  size_t canUnload = Find(text, "DllCanUnloadNow returned 0x00000000");
  EXPECT_LT(connect, ribbon);
  EXPECT_LT(ribbon, load);
  EXPECT_LT(load, press);
  EXPECT_LT(press, invalidated);
  EXPECT_LT(invalidated, disabled);
  EXPECT_LT(disabled, activated);
  EXPECT_LT(activated, nowhere);
  EXPECT_LT(nowhere, disconnect);
  EXPECT_LT(disconnect, canUnload);
  // The order checks cannot show that a callback stayed uncalled, so the absence of its message is
  // checked separately.
  EXPECT_EQ(text.find("pressed FakeDisabled"), std::string::npos);
}

TEST(ExcelHostTest, ReportsWhatCannotBeLoadedOrCreated) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string says;
  } cases[] = {
      {{"--addin", "/nonexistent/addin.so", "--clsid", kFakeClsid}, 2, "cannot load the add-in module"},
      {{"--addin", KTW_FAKE_ADDIN, "--clsid", "{00000000-0000-0000-0000-000000000001}"},
       3,
       "the add-in class could not be created (0x80040111)"},
      {{"--addin", KTW_FAKE_ADDIN, "--clsid", kFakeClsid, "--workbook", "/nonexistent/book.xlsx"},
       2,
       "cannot open the workbook"},
  };
  for (const Case& c : cases) {
    // The pointers borrow the strings of c.args, which outlive this pass of the loop.
    std::vector<const char*> argv = {"excel-host"};
    for (const auto& a : c.args) argv.push_back(a.c_str());
    CExcelHostOptions options;
    std::string message;
    // Parsing has to succeed even for paths that do not exist; the failure belongs to RunExcelHost
    // and its exit code.
    ASSERT_TRUE(ParseExcelHostArguments(static_cast<int>(argv.size()), argv.data(), options, message));
    std::ostringstream out;
    EXPECT_EQ(RunExcelHost(options, out), c.code) << out.str();
    EXPECT_NE(out.str().find(c.says), std::string::npos) << out.str();
  }
}

TEST(ExcelHostTest, ProgramPrintsAddinTracesAndFindsRegisteredClass) {
  std::string folder = OfficeTestFolder("program");
  std::string registry = folder + "/registry.txt";
  std::string env = "KTW_REGISTRY_FILE='" + registry + "' KTW_PROFILE_ROOT='" + folder + "/profile' ";
  // Without --clsid the class is looked up under the Excel add-ins key, which is empty here.
  int status = 0;
  // This run has to come before the one with --register, because both use the same registry file
  // and the lookup must find nothing.
  std::string none = RunCommand(env + "'" KTW_EXCEL_HOST "' --addin '" KTW_FAKE_ADDIN "'", &status);
  EXPECT_NE(status, 0);
  EXPECT_NE(none.find("no add-in is registered"), std::string::npos) << none;

  // --register runs the module's registration, after which the class is found as Excel finds it.
  std::string out = RunCommand(env + "'" KTW_EXCEL_HOST "' --register --addin '" KTW_FAKE_ADDIN "'", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("add-in FakeAddin.Connect {6F0C5D2E-3B1A-4C8E-9F7D-2A4B6C8E0F13}"), std::string::npos)
      << out;
  // The add-in's OutputDebugString trace reaches the output, before its first message box.
  size_t trace = out.find("FakeAddin::OnConnection");
  ASSERT_NE(trace, std::string::npos) << out;
  EXPECT_LT(trace, out.find("OnConnection mode 1"));
  std::string usage = RunCommand("'" KTW_EXCEL_HOST "' --help", &status);
  EXPECT_EQ(status, 0);
  // rfind with start position 0 can match only at the very beginning, so this is a starts-with
  // check.
  EXPECT_EQ(usage.rfind("usage: excel-host", 0), 0u) << usage;
}

}  // namespace
