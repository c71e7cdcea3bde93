// What the user reads on the road: the host's help, the add-in's English messages of the sign-in
// and cloud-identity commands (with the product name in their caption), and the host's trace of
// the extensibility answers and of where a conversion's time went.
#include <cstdio>

#include "tests/addin/host/road/road_test_support.h"

namespace {

using road::Quote;
using road::ReadFile;
using road::RunShell;

using TextsRoad = road::RoadTest;

TEST_F(TextsRoad, HelpGoesToStdoutWithControlsSettingsAndTheInstallStep) {
  int status = 0;
  const std::string out = RunShell("{ " + Quote(KTW_EXCEL_HOST) + " --help 2>/dev/null; }", &status);
  EXPECT_EQ(status, 0);
  for (const char* text :
       {"usage: excel-host", "VarneCreateButton", "VarneEmailButton", "VarneSignOutItem",
        "VarnePersonalHomePageItem", "VarneOPDFRemoveOPDFButton", "KTW_REGISTRY_FILE", "KTW_PROFILE_ROOT",
        "KTW_UI_JOURNAL", "KTW_MESSAGEBOX_REPLY", "~/.ktw/", "Creating a PDF\nneeds it"})
    EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
  EXPECT_EQ(RunShell("{ " + Quote(KTW_EXCEL_HOST) + " --help >/dev/null; }"), "");
  // A wrong argument is still an error, told on stderr.
  EXPECT_EQ(RunShell("{ " + Quote(KTW_EXCEL_HOST) + " --no-such-option 2>/dev/null; }", &status), "");
  EXPECT_NE(status, 0);
  EXPECT_EQ(
      RunShell("{ " + Quote(KTW_EXCEL_HOST) + " --no-such-option >/dev/null; }").rfind("unknown argument", 0),
      0u);
}

TEST_F(TextsRoad, SignInAndIdentityCommandsShowTheirEnglishTexts) {
  const fs::path install = CloudInstall();
  ASSERT_FALSE(HasFailure());
  const fs::path plain = Workbook("books/plain.xlsx");
  // A workbook that carries a cloud document identity, as one converted with OstrelPDF on.
  const fs::path withId = Workbook("books/with-id.xlsx");
  ASSERT_EQ(
      RunShell("/usr/bin/python3 -c " +
               Quote("import sys,zipfile; zipfile.ZipFile(sys.argv[1],'a').writestr('customXml/item1.xml',"
                     "'<DocID Value=\"DOC-1\"/>')") +
               " " + Quote(withId.string())),
      "");
  const std::string caption = "\"caption\":\"Varne PDF Rivider Add-in\"";
  const struct {
    const char* name;
    const char* script;  // the cloud stand-in's answers
    const fs::path& book;
    const char* reply;
    const char* actions;
    std::string box;    // the message box shown, as the journal has it
    const char* after;  // a further line of the host's output
  } cases[] = {
      {"sign out through the gallery's item",
       R"({"user":{"id":"u-1","token":"t","email":"a@b.c","name":"Ann"}})", plain, "IDOK",
       "--wait-enabled VarneSignInButton --press VarneSignOutItem --state VarneSignInGallery",
       "\"caption\":\"Sign Out\",\"text\":\"Are you sure you want to sign out?\"",
       "state VarneSignInGallery enabled=- visible=0"},
      {"personal home page without the service", R"({"initResult":1})", plain, "IDOK",
       "--press VarnePersonalHomePageItem", caption + ",\"text\":\"Failed to open personal homepage.\"",
       "OnClickGalleryItem returned 0x00000000"},
      {"document home page without the service", R"({"initResult":1})", withId, "IDOK",
       "--press VarneOPDFHomePageButton --wait-enabled VarneOPDFHomePageButton",
       caption + ",\"text\":\"Failed to open document homepage.\"", "VarneOPDFHomePageButton is enabled"},
      {"removing the identity, cancelled", "{}", withId, "IDCANCEL", "--press VarneOPDFRemoveOPDFButton",
       caption + ",\"text\":\"Are you sure to remove the OstrelPDF ID?\"",
       "OnClickRemoveOPDF returned 0x00000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(journal_);
    const fs::path script = root_ / "cloud.json";
    std::ofstream(script) << c.script;
    int status = 0;
    const std::string out = RunShell(
        "env " +
            Environment("KTW_CLOUD_SCRIPT=" + Quote(script.string()) + " KTW_MESSAGEBOX_REPLY=" + c.reply) +
            Quote(KTW_EXCEL_HOST) + " --install " + Quote(install.string()) + " --register --workbook " +
            Quote(c.book.string()) + " " + c.actions,
        &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(ReadFile(journal_).find(c.box), std::string::npos) << ReadFile(journal_) << out;
    EXPECT_NE(out.find(c.after), std::string::npos) << out;
  }
}

TEST_F(TextsRoad, HostTraceShowsTheExpectedNotImplementedAnswersAndTheTimeSplit) {
  const fs::path book = Workbook("books/sample.xlsx");
  int status = 0;
  const std::string out = RunShell(Press(book, "VarneCreateButton"), &status);
  ASSERT_EQ(status, 0) << out;
  ExpectValidPdf(root_ / "books/sample.pdf");
  for (const char* call : {"OnStartupComplete", "OnBeginShutdown"})
    EXPECT_NE(out.find(std::string("excel-host: ") + call +
                       " returned 0x80004001 (E_NOTIMPL: nothing to do there, as expected)"),
              std::string::npos)
        << out;
  // The conversion ran LibreOffice, and the two parts make the whole.
  const size_t at = out.find("excel-host: time: ");
  ASSERT_NE(at, std::string::npos) << out;
  double all = -1, libreOffice = -1, elsewhere = -1;
  ASSERT_EQ(std::sscanf(
                out.c_str() + at,
                "excel-host: time: %lf s in all: %lf s in the converter's LibreOffice runs, %lf s elsewhere",
                &all, &libreOffice, &elsewhere),
            3)
      << out.substr(at);
  EXPECT_GT(libreOffice, 0.0);
  EXPECT_NEAR(all, libreOffice + elsewhere, 0.002);
}

}  // namespace
