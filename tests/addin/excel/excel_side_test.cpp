// The Excel side of the conversion over the stand-in Excel: host version, workbook queries, the
// checks before converting and the workbook's document properties in the converter's record.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "addin/excel/conversion_checks.h"
#include "addin/excel/document_properties_reader.h"
#include "addin/excel/workbook_queries.h"
#include "platform/office/excel_application.h"
#include "platform/win32/headless_windows.h"
#include "platform/win32/library_loader.h"
#include "platform/win32/module_resources.h"
#include "platform/win32/utf16.h"
#include "services/localization/addin_localization.h"
#include "services/util/product_identity.h"
#include "tests/platform/office/office_test_support.h"

namespace fs = std::filesystem;

namespace {

// Checks what ExcelQueries reads from the active workbook and how the checks before a conversion
// lead to a message, a save or a refusal. The texts registered here spell their own ids, so the
// message box journal tells which message was shown. SetUp starts each test with an empty journal
// and a reply of 0, and TearDown closes the workbooks left open. Workbooks with special content
// are made by copying the .xlsx archive part by part with a short Python script, then opened like
// any other.
const KTW_STRING_ENTRY kMessageIds[] = {{388, u"#388"}, {418, u"#418"}};

// Replaces the workbook's property parts (made with python3's zipfile).
void SetProperties(const std::string& book, const std::string& core, const std::string& app) {
  // The script copies all parts except the two property parts into a new archive, adds the new
  // ones and moves the result over the source, because zipfile cannot replace an entry in place.
  // Passing the XML in files spares it any shell quoting.
  std::string script = book + ".props.py";
  std::ofstream(script)
      << "import zipfile,sys,shutil\n"
         "src=sys.argv[1]; tmp=src+'.tmp'\n"
         "with zipfile.ZipFile(src) as a, zipfile.ZipFile(tmp,'w',zipfile.ZIP_DEFLATED) as b:\n"
         "  for i in a.infolist():\n"
         "    if i.filename not in ('docProps/core.xml','docProps/app.xml'):\n"
         "      b.writestr(i, a.read(i.filename))\n"
         "  b.writestr('docProps/core.xml', open(sys.argv[2]).read())\n"
         "  b.writestr('docProps/app.xml', open(sys.argv[3]).read())\n"
         "shutil.move(tmp, src)\n";
  // The unnamed stream is destroyed at the end of the statement, so the file is flushed and closed
  // before Python reads it.
  std::ofstream(book + ".core.xml") << core;
  std::ofstream(book + ".app.xml") << app;
  std::string command =
      "/usr/bin/python3 '" + script + "' '" + book + "' '" + book + ".core.xml' '" + book + ".app.xml'";
  // A failure here leaves only this function; the calling test goes on to its next statement.
  ASSERT_EQ(std::system(command.c_str()), 0);
}

class ExcelSide : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The same module handle goes to the string table and to the localization, so that a lookup of
    // 388 or 418 ends at the texts above.
    HINSTANCE program = GetModuleHandleW(nullptr);
    KtwRegisterStringTable(program, kMessageIds, sizeof(kMessageIds) / sizeof(kMessageIds[0]));
    InitAddinLocalization(AddinAppType, program);
  }
  void SetUp() override {
    folder_ = OfficeTestFolder(std::string("excel_side_") +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                               std::to_string(getpid()));
    ASSERT_EQ(CExcelApplication::Create(app_), S_OK);
    // The reply and the journal belong to the process and not to the fixture, so what an earlier
    // test left must be cleared.
    KtwSetMessageBoxReply(0);
    KtwClearMessageBoxJournal();
  }
  void TearDown() override {
    KtwSetMessageBoxReply(0);
    fs::remove_all(folder_);
    // TearDown also runs when SetUp failed, and then app_ may be empty. The loop takes the front
    // workbook again and again, as closing one removes it from the list.
    if (app_) {
      while (!app_->WorkbookList().empty()) app_->CloseWorkbook(app_->WorkbookList().front());
      app_.Release();
    }
  }
  _Application* App() { return static_cast<_Application*>(app_.p); }
  std::vector<std::u16string> Shown() {
    std::vector<std::u16string> texts;
    for (const auto& box : KtwMessageBoxJournal()) texts.push_back(box.text);
    return texts;
  }

  std::string folder_;
  ATL::CComPtr<CExcelApplication> app_;
};

TEST_F(ExcelSide, HostVersionIsTheLeadingDigitsOfTheVersionText) {
  // Reading stops at the first character that is not a digit: "16.0" gives 16, while "v16" and the
  // empty text have no leading digit and give 0.
  const std::pair<const char*, int> cases[] = {{"16.0", 16}, {"15.0", 15}, {"12", 12}, {"", 0}, {"v16", 0}};
  for (const auto& [text, major] : cases) {
    app_->m_version = text;
    EXPECT_EQ(ExcelQueries::GetVbaVersion(App()), major) << text;
  }
  EXPECT_THROW(ExcelQueries::GetVbaVersion(nullptr), _com_error);
}

TEST_F(ExcelSide, WorkbookQueriesFollowTheActiveWorkbook) {
  // No workbook at all.
  EXPECT_EQ(ExcelQueries::GetDocumentFullName(App()), u"");
  // With no workbook open, the name alone decides: an empty one counts as never saved, a full path
  // as saved.
  EXPECT_TRUE(ExcelQueries::DocumentNeedsSaving(App(), u""));
  EXPECT_FALSE(ExcelQueries::DocumentNeedsSaving(App(), u"/books/a.xlsx"));
  EXPECT_FALSE(ExcelQueries::SaveDocument(App()));

  // A new workbook: a bare name, and Save As offers it; the user cancels.
  CExcelWorkbook* fresh = app_->AddWorkbook();
  ASSERT_NE(fresh, nullptr);
  std::u16string name = ExcelQueries::GetDocumentFullName(App());
  EXPECT_EQ(name.find_first_of(u"\\/"), std::u16string::npos) << KtwUtf16ToUtf8(name);
  EXPECT_TRUE(ExcelQueries::DocumentNeedsSaving(App(), name));
  // A dialog reply of 0 stands for the user's cancel: the save reports false and the workbook
  // still has no path.
  app_->m_fileDialogReply = 0;
  EXPECT_FALSE(ExcelQueries::SaveDocument(App()));
  EXPECT_TRUE(fresh->m_path.empty());

  // A workbook from a file: saved until changed, then saved in place.
  std::string path = folder_ + "/book.xlsx";
  MakeWorkbook(path, {"Data"});
  CExcelWorkbook* book = app_->OpenWorkbook(path, nullptr);
  ASSERT_NE(book, nullptr);
  name = ExcelQueries::GetDocumentFullName(App());
  EXPECT_EQ(name, KtwUtf8ToUtf16(AbsoluteWorkbookPath(path)));
  EXPECT_FALSE(ExcelQueries::DocumentNeedsSaving(App(), name));
  // The name stays the same and only the saved flag changes, so a full path by itself does not
  // make a workbook count as saved.
  book->m_saved = false;
  EXPECT_TRUE(ExcelQueries::DocumentNeedsSaving(App(), name));
  EXPECT_TRUE(ExcelQueries::SaveDocument(App()));
  EXPECT_FALSE(ExcelQueries::DocumentNeedsSaving(App(), name));
}

TEST_F(ExcelSide, DocumentPropertiesLandInTheirFieldsCutToTheirWidth) {
  std::string path = folder_ + "/props.xlsx";
  MakeWorkbook(path, {"Data"});
  // Longer than the field on purpose: it holds 500 characters with the closing null, so 499 of the
  // 600 must arrive.
  std::string keywords(600, 'k');
  SetProperties(
      path,
      "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/"
      "core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>Budget 2024</dc:title>"
      "<dc:subject>Household</dc:subject><dc:creator>Ann Example</dc:creator><cp:keywords>" +
          keywords +
          "</cp:keywords><dc:description>Figures in EUR</dc:description><cp:category>Finance"
          "</cp:category><cp:lastModifiedBy>Bob</cp:lastModifiedBy></cp:coreProperties>",
      "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
      "<Company>Example Ltd</Company><Manager>Carla</Manager></Properties>");
  ASSERT_NE(app_->OpenWorkbook(path, nullptr), nullptr);

  ConvertDocumentInfo info;
  KtwCopyWide(info.szTitle, 200, u"left alone");
  // Without flag 0x2 nothing is read, yet the result is 1 as well; the return value does not tell
  // whether the fields were filled.
  EXPECT_EQ(ExcelQueries::ReadDocumentProperties(App(), 0, info), 1);
  EXPECT_EQ(std::u16string(info.szTitle), u"left alone");

  EXPECT_EQ(ExcelQueries::ReadDocumentProperties(App(), 0x2, info), 1);
  EXPECT_EQ(std::u16string(info.szTitle), u"Budget 2024");
  EXPECT_EQ(std::u16string(info.szSubject), u"Household");
  EXPECT_EQ(std::u16string(info.szAuthor), u"Ann Example");
  EXPECT_EQ(std::u16string(info.szKeywords), std::u16string(499, u'k'));
  EXPECT_EQ(std::u16string(info.szComments), u"Figures in EUR");
  EXPECT_EQ(std::u16string(info.szCategory), u"Finance");
  EXPECT_EQ(std::u16string(info.szCompany), u"Example Ltd");
  EXPECT_EQ(std::u16string(info.szManager), u"Carla");
  // Only the eight names count: the last author is nowhere.
  EXPECT_EQ(std::u16string(info.szCompanyText), u"");
}

TEST_F(ExcelSide, BlankWorkbookIsRefusedAndUnsavedChangesAreSavedFirst) {
  // Despite its name this workbook has a 1 in A1. It is the source for the empty one and later
  // serves as the workbook that passes the check.
  std::string blank = folder_ + "/blank.xlsx";
  MakeWorkbook(blank, {"Data"});
  // The first sheet of MakeWorkbook holds a value; a workbook made only of empty sheets is blank.
  std::string empty = folder_ + "/empty.xlsx";
  // The replaced text must match byte for byte what MakeWorkbook writes for that row. Otherwise
  // the copy keeps its value and is not refused as blank.
  std::ofstream(empty + ".py") << "import zipfile,sys\n"
                                  "src,dst=sys.argv[1],sys.argv[2]\n"
                                  "with zipfile.ZipFile(src) as a, zipfile.ZipFile(dst,'w') as b:\n"
                                  "  for i in a.infolist():\n"
                                  "    d=a.read(i.filename)\n"
                                  "    if i.filename.startswith('xl/worksheets/'):\n"
                                  "      d=d.replace(b'<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>',b'')\n"
                                  "    b.writestr(i,d)\n";
  ASSERT_EQ(std::system(("/usr/bin/python3 '" + empty + ".py' '" + blank + "' '" + empty + "'").c_str()), 0);
  int saves = 0;
  // The comma expression counts the call and returns true, so the check sees a save that
  // succeeded.
  auto save = [&] { return ++saves, true; };

  ASSERT_NE(app_->OpenWorkbook(empty, nullptr), nullptr);
  EXPECT_FALSE(ExcelQueries::CheckBeforeConversion(App(), 16, save));
  EXPECT_EQ(Shown(), std::vector<std::u16string>{u"#388"});

  KtwClearMessageBoxJournal();
  // Opening makes this the active workbook, which is the one the check looks at; the empty one
  // stays open behind it.
  CExcelWorkbook* book = app_->OpenWorkbook(blank, nullptr);
  ASSERT_NE(book, nullptr);
  EXPECT_TRUE(ExcelQueries::CheckBeforeConversion(App(), 16, save));
  EXPECT_TRUE(Shown().empty());
  EXPECT_EQ(saves, 0);

  // Unsaved changes: the question, then the add-in's own save (Excel 2013 and later).
  book->m_saved = false;
  // The reply is still the 0 from SetUp, which lets the check go on to the save.
  EXPECT_TRUE(ExcelQueries::CheckBeforeConversion(App(), 16, save));
  EXPECT_EQ(Shown(), std::vector<std::u16string>{u"#418"});
  EXPECT_EQ(saves, 1);
  KtwSetMessageBoxReply(IDCANCEL);
  // The callback only counts and never sets m_saved, so the question comes up again without a new
  // change. Cancel ends the check before the save, and the count stays at 1.
  EXPECT_FALSE(ExcelQueries::CheckBeforeConversion(App(), 16, save));
  EXPECT_EQ(saves, 1);
}

}  // namespace
