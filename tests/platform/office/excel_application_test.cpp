/*
 * Drives the Excel object model through its COM interfaces, early bound through smart pointers and
 * late bound through IDispatch, and checks what it answers and what it writes. The fixture gives a
 * test one application object; a test makes a small workbook in a folder of its own, opens it,
 * changes it and usually saves. Saved files are then judged from outside, by Python's zipfile and
 * XML parser, unzip or LibreOffice, and several are opened again in a second application so that
 * the answers come from disk. OpenWorkbook hands back a raw pointer, null on failure, which some
 * tests wrap in a smart pointer and others use as it is.
 */
#include "platform/office/excel_application.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/com/atl_connection_point.h"
#include "platform/com/com_runtime.h"
#include "tests/platform/office/office_test_support.h"

namespace {

// One COM initialisation and one application for a single test: GoogleTest builds a new fixture
// object each time, so open workbooks, sinks and recorded calls do not carry over from one test to
// the next.
class ExcelApplicationTest : public ::testing::Test {
 protected:
  // COM has to be initialised before the application is created. If Create fails, the fatal
  // assertion skips the test body, but TearDown still runs and balances CoInitialize.
  void SetUp() override {
    CoInitialize(nullptr);
    ASSERT_HRESULT_SUCCEEDED(CExcelApplication::Create(app));
  }
  void TearDown() override {
    // Released by hand because the CComPtr member would otherwise let go only in the fixture's
    // destructor, after CoUninitialize. Smart pointers local to a test body are gone by now.
    app.Release();
    CoUninitialize();
  }
  ATL::CComPtr<CExcelApplication> app;
};

// Reads the names in tab order, through the interface and not the implementation class, so a test
// compares what a client of the object model would see.
std::vector<std::string> SheetNames(_Workbook* book) {
  std::vector<std::string> names;
  SheetsPtr sheets = book->GetSheets();
  // Collections count from 1, so the loop runs from 1 to GetCount() inclusive; for two sheets it
  // asks for items 1 and 2.
  for (LONG i = 1; i <= sheets->GetCount(); ++i) {
    _WorksheetPtr sheet = sheets->GetItem(_variant_t(i));
    names.push_back(static_cast<const char*>(sheet->GetName()));
  }
  return names;
}

TEST_F(ExcelApplicationTest, OpensWorkbookWithSheetNamesPropertiesAndVersion) {
  std::string folder = OfficeTestFolder("open");
  MakeWorkbook(folder + "/book.xlsx", {"Data", "Summary"});
  // The second argument receives an error text; callers that do not need one pass null.
  ASSERT_NE(app->OpenWorkbook(folder + "/book.xlsx", nullptr), nullptr);
  _ApplicationPtr excel(static_cast<_Application*>(app.p));
  EXPECT_EQ(std::string(excel->GetVersion()), "16.0");
  _WorkbookPtr book = excel->GetActiveWorkbook();
  ASSERT_TRUE(book);
  EXPECT_EQ(std::string(book->GetName()), "book.xlsx");
  // The folder joined as the platform writes paths (backslashes on Windows).
  EXPECT_EQ(std::string(book->GetFullName()),
            std::filesystem::path(folder + "/book.xlsx").lexically_normal().string());
  // A workbook just opened counts as saved; the tests below see this turn false once a part is
  // added.
  EXPECT_EQ(book->GetSaved(), VARIANT_TRUE);
  EXPECT_EQ(SheetNames(book), (std::vector<std::string>{"Data", "Summary"}));

  DocumentPropertiesPtr props = book->GetBuiltinDocumentProperties();
  ASSERT_TRUE(props);
  EXPECT_EQ(std::string(_bstr_t(props->GetItem(_variant_t(u"Title"))->GetValue())), "Budget");
  // Excel's own name for this property is "Author"; the lower-case request has to find it too, so
  // names are matched without regard to case.
  EXPECT_EQ(std::string(_bstr_t(props->GetItem(_variant_t(u"author"))->GetValue())), "Ann");
  VARIANT missing;
  // The item for a property without a value is still handed out; it is reading the value that
  // fails. get_Value is called directly so that the HRESULT can be compared.
  EXPECT_EQ(props->GetItem(_variant_t(u"Company"))->get_Value(0, &missing), E_FAIL);

  // Pages: the sheet with a value prints one page, the empty one none.
  IDispatchPtr first = book->GetSheets()->GetItem(_variant_t(1));
  // Each variant owns the object the next call goes through, so all three stay alive until the
  // count is read; pdispVal is only borrowed from them.
  _variant_t setup, pages, count;
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  ASSERT_HRESULT_SUCCEEDED(
      first->Invoke(0x3E6, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &setup, nullptr, nullptr));
  ASSERT_HRESULT_SUCCEEDED(
      setup.pdispVal->Invoke(0xA2C, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &pages, nullptr, nullptr));
  ASSERT_HRESULT_SUCCEEDED(
      pages.pdispVal->Invoke(0x76, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &count, nullptr, nullptr));
  EXPECT_EQ(static_cast<int>(count), 1);
}

TEST_F(ExcelApplicationTest, RefusesFilesThatAreNotWorkbooks) {
  std::string folder = OfficeTestFolder("bad");
  // The temporary stream closes at the end of the statement, so the text is on disk before
  // OpenWorkbook looks at it.
  std::ofstream(folder + "/text.xlsx") << "not a zip";
  MakeWorkbook(folder + "/nobook.xlsx", {"A"});
  RunCommand("cd '" + folder +
             "' && /usr/bin/python3 -c \"import zipfile;z=zipfile.ZipFile('empty.xlsx','w');"
             "z.writestr('x.txt','x');z.close()\"");
  // Three ways to fail: a file that is no zip at all, a file that does not exist, and a sound zip
  // with no workbook inside. Each must give null and also fill in the error text.
  for (const char* name : {"/text.xlsx", "/missing.xlsx", "/empty.xlsx"}) {
    std::string error;
    EXPECT_EQ(app->OpenWorkbook(folder + name, &error), nullptr) << name;
    EXPECT_FALSE(error.empty()) << name;
  }
  _WorkbookPtr none;
  // With nothing open the getter succeeds and leaves the pointer null, so a client has to test the
  // pointer and not just the HRESULT. It also shows that the refused files left no half-open
  // workbook behind.
  EXPECT_HRESULT_SUCCEEDED(app->get_ActiveWorkbook(&none));
  EXPECT_FALSE(none);
}

// Sets an environment variable for the C runtime's getenv, as the stand-in reads its settings.
void SetSetting(const char* name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name, value.c_str());
#else
  // The last argument overwrites a value already there; with 0 a setting inherited from the shell
  // would win over the test's.
  setenv(name, value.c_str(), 1);
#endif
}

// What the private folders of conversions in the temporary folder are called.
std::vector<std::string> ConversionFolders() {
  std::vector<std::string> names;
  // rfind with position 0 can match only at the start of the name, which makes it a prefix test.
  // The scan covers the whole temporary folder, so the expectation of an empty list needs no other
  // conversion to be running there at the same time.
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
    if (entry.path().filename().string().rfind("ktw-open-", 0) == 0) names.push_back(entry.path().string());
  return names;
}

// An .xls, an .ods and an .xlsb open through a copy that LibreOffice converts to .xlsx in a private
// temporary folder, gone afterwards; from Windows under Wine the machine's Linux LibreOffice does
// it. A LibreOffice that cannot be started is named in the message.
TEST_F(ExcelApplicationTest, OpensOtherWorkbookKindsThroughLibreOffice) {
  std::string folder = OfficeTestFolder("converted");
  for (const char* name : {"book.xls", "book.ods", "book.xlsb"}) {
    SCOPED_TRACE(name);
    const std::string path = folder + "/" + name;
    int status = -1;
    const std::string made = RunCommand(
        "/usr/bin/python3 " KTW_SOURCE_DIR "/scripts/make_sample_workbook.py '" + path + "'", &status);
    // Stops the test here with the script's output, since without the sample file the failure of
    // OpenWorkbook below would say nothing about the cause.
    ASSERT_EQ(status, 0) << "making the workbook needs python3 and LibreOffice (bash scripts/setup.sh): "
                         << made;
    std::string error;
    // Declared inside the loop, so this reference is dropped before the next kind of file is
    // opened.
    _WorkbookPtr book(static_cast<_Workbook*>(app->OpenWorkbook(path, &error)));
    ASSERT_TRUE(book) << error;
    // The workbook goes by the name of the file asked for, not by that of the converted .xlsx
    // copy.
    EXPECT_EQ(std::string(book->GetName()), name);
    EXPECT_EQ(SheetNames(book), (std::vector<std::string>{"Budget", "Notes"}));
    // Checked while the workbook is still open: the private folder is already gone, so the open
    // workbook does not depend on the converted copy.
    EXPECT_EQ(ConversionFolders(), std::vector<std::string>{});
  }
  // Another file: the open one would be handed back as it is.
  std::filesystem::copy_file(folder + "/book.xls", folder + "/other.xls");
  // The environment belongs to the whole process, so this value is in force only for the one
  // OpenWorkbook call that must fail.
  SetSetting("KTW_SOFFICE", "/no/such/soffice");
  std::string error;
  EXPECT_EQ(app->OpenWorkbook(folder + "/other.xls", &error), nullptr);
  SetSetting("KTW_SOFFICE", "");
  // rfind from position 0 gives 0 only if the message begins with this text, so the file's name
  // has to come first; the hint about the setup script may stand anywhere after it.
  EXPECT_EQ(
      error.rfind(
          "'other.xls' could not be converted to .xlsx to be opened: LibreOffice could not be started", 0),
      0u)
      << error;
  EXPECT_NE(error.find("(bash scripts/setup.sh installs LibreOffice)"), std::string::npos) << error;
  // A conversion that never started must not leave its folder behind either.
  EXPECT_EQ(ConversionFolders(), std::vector<std::string>{});
}

TEST_F(ExcelApplicationTest, CustomXmlPartsSurviveSaveAndReopen) {
  std::string folder = OfficeTestFolder("parts");
  std::string path = folder + "/book.xlsx";
  MakeWorkbook(path, {"Data"}, {"<DocID Value=\"old\"/>", "<Redacted><m name=\"R1\" id=\"3\"/></Redacted>"});
  _WorkbookPtr book(static_cast<_Workbook*>(app->OpenWorkbook(path, nullptr)));
  ASSERT_TRUE(book);
  _CustomXMLPartsPtr parts = book->GetCustomXMLParts();
  // The two parts given to MakeWorkbook, in the order given: item 1 is the DocID part and item 2
  // the Redacted one.
  ASSERT_EQ(parts->GetCount(), 2);
  EXPECT_EQ(std::string(parts->GetItem(_variant_t(1))->GetXML()), "<DocID Value=\"old\"/>");

  // Replace the first, add one, and refuse broken XML.
  parts->GetItem(_variant_t(1))->DeleteOrRaise();
  // Deleting item 1 moved the Redacted part up to first place, so the new part becomes item 2. The
  // reopened workbook below is checked for this order.
  _CustomXMLPartPtr added = parts->AddPart(_bstr_t(u"<VersionID Value=\"v&amp;2\"/>"));
  _CustomXMLPart* broken = nullptr;
  _variant_t none;
  // The raw Add is used here because it returns the HRESULT. The refused text must not become a
  // part, which the count after reopening confirms.
  EXPECT_EQ(parts->Add(_bstr_t(u"<DocID Value="), none, &broken), E_INVALIDARG);
  EXPECT_EQ(book->GetSaved(), VARIANT_FALSE);
  _CustomXMLPartPtr found;
  ASSERT_HRESULT_SUCCEEDED(parts->SelectByID(added->GetId(), &found));
  // Smart pointers compare by COM identity, so the lookup by id must give back the same object,
  // not another one with equal XML.
  EXPECT_TRUE(found == added);
  ASSERT_HRESULT_SUCCEEDED(book->Save(0));
  EXPECT_EQ(book->GetSaved(), VARIANT_TRUE);

  // Outside tools agree on the package.
  std::string listing = RunCommand("/usr/bin/python3 -m zipfile -l '" + path + "'");
  // Items are numbered afresh from 1 on saving: the two parts that remain are item1 and item2. An
  // item3 would mean that the deleted or the refused part had been written as well.
  EXPECT_NE(listing.find("customXml/item1.xml"), std::string::npos) << listing;
  EXPECT_NE(listing.find("customXml/item2.xml"), std::string::npos) << listing;
  EXPECT_NE(listing.find("customXml/itemProps2.xml"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("customXml/item3.xml"), std::string::npos) << listing;
  std::string second = RunCommand("unzip -p '" + path + "' customXml/item2.xml");
  // The part is stored with its text as given; the &amp; is neither resolved to a bare ampersand
  // nor escaped a second time.
  EXPECT_EQ(second, "<VersionID Value=\"v&amp;2\"/>");
  // unzip reads its member argument as a pattern in which [ opens a set of characters. The set [[]
  // matches one literal [, which is how the name [Content_Types].xml can be given.
  std::string types = RunCommand("unzip -p '" + path + "' '[[]Content_Types].xml'");
  EXPECT_NE(types.find("/customXml/itemProps1.xml"), std::string::npos) << types;

  // A second application reads what the first wrote, ids included.
  ATL::CComPtr<CExcelApplication> other;
  // The first application still has this path open and would hand back that workbook, so only
  // another application really reads the file.
  ASSERT_HRESULT_SUCCEEDED(CExcelApplication::Create(other));
  _WorkbookPtr reopened(static_cast<_Workbook*>(other->OpenWorkbook(path, nullptr)));
  ASSERT_TRUE(reopened);
  _CustomXMLPartsPtr again = reopened->GetCustomXMLParts();
  ASSERT_EQ(again->GetCount(), 2);
  EXPECT_EQ(std::string(again->GetItem(_variant_t(1))->GetXML()),
            "<Redacted><m name=\"R1\" id=\"3\"/></Redacted>");
  EXPECT_EQ(std::string(again->GetItem(_variant_t(2))->GetXML()), "<VersionID Value=\"v&amp;2\"/>");
  // Ids are stored in the package beside the XML, in the itemProps parts, so a client may keep an
  // id and find its part again in a later session.
  EXPECT_EQ(std::string(again->GetItem(_variant_t(2))->GetId()), std::string(added->GetId()));
  EXPECT_EQ(SheetNames(reopened), (std::vector<std::string>{"Data"}));
}

// A relationship id of the workbook that looks like one of ours is not handed out again.
TEST_F(ExcelApplicationTest, CustomXmlItemsTakeRelationshipIdsTheWorkbookLeavesFree) {
  std::string folder = OfficeTestFolder("parts_ids");
  std::string path = folder + "/book.xlsx";
  MakeWorkbook(path, {"Data"}, {"<DocID Value=\"old\"/>"});
  // A fatal failure inside a helper ends only the helper; this macro ends the test as well. The
  // edit puts a styles relationship named rIdKtw1 into the package, which takes the first id the
  // save would otherwise try.
  ASSERT_NO_FATAL_FAILURE(EditWorkbookEntries(
      path,
      R"(items['xl/_rels/workbook.xml.rels']=items['xl/_rels/workbook.xml.rels'].replace(b'</Relationships>',b'<Relationship Id="rIdKtw1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/></Relationships>')
items['xl/styles.xml']=b'<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"/>')"));
  _WorkbookPtr book(static_cast<_Workbook*>(app->OpenWorkbook(path, nullptr)));
  ASSERT_TRUE(book);
  book->GetCustomXMLParts()->AddPart(_bstr_t(u"<VersionID Value=\"v2\"/>"));
  ASSERT_HRESULT_SUCCEEDED(book->Save(0));
  std::string ids = RunCommand(
      "/usr/bin/python3 -c \"import zipfile,xml.etree.ElementTree as E;z=zipfile.ZipFile('" + path +
      "');print(sorted((r.get('Id'),r.get('Target')) for r in "
      "E.fromstring(z.read('xl/_rels/workbook.xml.rels'))))\"");
  // rId1 and the foreign rIdKtw1 keep their ids and targets, and the two custom XML items take the
  // next free numbers, rIdKtw2 and rIdKtw3. Sorting by id makes the result independent of the
  // order in the file.
  EXPECT_EQ(ids,
            "[('rId1', 'worksheets/sheet1.xml'), ('rIdKtw1', 'styles.xml'), "
            "('rIdKtw2', '../customXml/item1.xml'), ('rIdKtw3', '../customXml/item2.xml')]\n");
}

TEST_F(ExcelApplicationTest, RenamedSheetIsKeptBySaveAs) {
  std::string folder = OfficeTestFolder("rename");
  MakeWorkbook(folder + "/a.xlsx", {"One", "Two"});
  _WorkbookPtr book(static_cast<_Workbook*>(app->OpenWorkbook(folder + "/a.xlsx", nullptr)));
  _WorksheetPtr two = book->GetSheets()->GetItem(_variant_t(2));
  // The clash is with "One": sheet names that differ only in case count as the same name.
  EXPECT_EQ(two->put_Name(_bstr_t(u"one")), E_FAIL);  // another sheet bears it
  ASSERT_HRESULT_SUCCEEDED(two->put_Name(_bstr_t(u"Totals")));
  ASSERT_HRESULT_SUCCEEDED(book->SaveAs(_variant_t((folder + "/b.xlsx").c_str()), 0));
  // After SaveAs the open workbook stands for the new file, so its name changes with it.
  EXPECT_EQ(std::string(book->GetName()), "b.xlsx");
  ATL::CComPtr<CExcelApplication> other;
  ASSERT_HRESULT_SUCCEEDED(CExcelApplication::Create(other));
  _WorkbookPtr reopened(static_cast<_Workbook*>(other->OpenWorkbook(folder + "/b.xlsx", nullptr)));
  ASSERT_TRUE(reopened);
  EXPECT_EQ(SheetNames(reopened), (std::vector<std::string>{"One", "Totals"}));
}

TEST_F(ExcelApplicationTest, EventsReachEveryAdvisedSinkInOrder) {
  std::string folder = OfficeTestFolder("events");
  MakeWorkbook(folder + "/a.xlsx", {"S1", "S2"});
  MakeWorkbook(folder + "/b.xlsx", {"T"});
  // Both sinks write to this one log, which is what makes the order between them visible. It is
  // declared before them so that it outlives them.
  std::vector<std::string> log;
  RecordingSink first("1", &log), second("2", &log);
  // The cookies are needed to unadvise. The sinks live on the stack and the application is
  // released only in TearDown, so each must be unadvised before the body ends.
  DWORD c1 = 0, c2 = 0;
  ASSERT_HRESULT_SUCCEEDED(ATL::AtlAdvise(static_cast<_Application*>(app.p), &first, DIID_AppEvents, &c1));
  ASSERT_HRESULT_SUCCEEDED(ATL::AtlAdvise(static_cast<_Application*>(app.p), &second, DIID_AppEvents, &c2));
  CExcelWorkbook* a = app->OpenWorkbook(folder + "/a.xlsx", nullptr);
  ASSERT_NE(a, nullptr);
  // An entry reads as sink, event number, name. Each event reaches both sinks, in the order they
  // were advised, before the next event is fired. No workbook was active yet, so opening a.xlsx
  // brings no deactivation.
  EXPECT_EQ(log,
            (std::vector<std::string>{"1:1567:a.xlsx", "2:1567:a.xlsx", "1:1568:a.xlsx", "2:1568:a.xlsx"}));
  log.clear();
  ASSERT_NE(app->OpenWorkbook(folder + "/b.xlsx", nullptr), nullptr);
  // Open, then deactivation of the old workbook before activation of the new one.
  EXPECT_EQ(log, (std::vector<std::string>{"1:1567:b.xlsx", "2:1567:b.xlsx", "1:1569:a.xlsx", "2:1569:a.xlsx",
                                           "1:1568:b.xlsx", "2:1568:b.xlsx"}));
  log.clear();
  // Opening b.xlsx did not close a.xlsx, so the raw pointer is still good and can be made active
  // again.
  ASSERT_HRESULT_SUCCEEDED(a->Activate(0));
  EXPECT_EQ(log,
            (std::vector<std::string>{"1:1569:b.xlsx", "2:1569:b.xlsx", "1:1568:a.xlsx", "2:1568:a.xlsx"}));
  log.clear();
  ASSERT_HRESULT_SUCCEEDED(a->Activate(0));  // active already: nothing
  EXPECT_TRUE(log.empty());

  // A cancelled save writes nothing; sheet events go to the workbook's own sinks.
  second.cancelSave = true;
  // The digest of the file's bytes is compared before and after, because Save reports success even
  // when a sink has cancelled it.
  std::string before = RunCommand("md5sum < '" + folder + "/a.xlsx'");
  ASSERT_HRESULT_SUCCEEDED(a->Save(0));
  EXPECT_EQ(RunCommand("md5sum < '" + folder + "/a.xlsx'"), before);
  log.clear();
  RecordingSink sheets("w", &log);
  DWORD c3 = 0;
  ASSERT_HRESULT_SUCCEEDED(ATL::AtlAdvise(static_cast<_Workbook*>(a), &sheets, DIID_WorkbookEvents, &c3));
  // ActivateSheet counts from 0, unlike the collections, so 1 means S2. The sheet being left is
  // reported before the one being entered, and the two application sinks, still advised, add
  // nothing to the log.
  ASSERT_HRESULT_SUCCEEDED(a->ActivateSheet(1));
  EXPECT_EQ(log, (std::vector<std::string>{"w:1562:S1", "w:1561:S2"}));
  EXPECT_HRESULT_SUCCEEDED(ATL::AtlUnadvise(static_cast<_Workbook*>(a), DIID_WorkbookEvents, c3));

  EXPECT_HRESULT_SUCCEEDED(ATL::AtlUnadvise(static_cast<_Application*>(app.p), DIID_AppEvents, c1));
  log.clear();
  // The log is cleared before this call, so the two entries expected below also show that setting
  // Saved fires no event.
  a->put_Saved(0, VARIANT_TRUE);
  // WorkbookList keeps the order of opening and counts from 0, so [1] is b.xlsx. With the first
  // sink unadvised, only entries of the second may appear.
  app->ActivateWorkbook(app->WorkbookList()[1]);
  EXPECT_EQ(log, (std::vector<std::string>{"2:1569:a.xlsx", "2:1568:b.xlsx"}));
  EXPECT_HRESULT_SUCCEEDED(ATL::AtlUnadvise(static_cast<_Application*>(app.p), DIID_AppEvents, c2));
}

TEST_F(ExcelApplicationTest, CommandBarsRecordCallsAndToggleTools) {
  _CommandBarsPtr bars = _ApplicationPtr(static_cast<_Application*>(app.p))->GetCommandBars();
  EXPECT_EQ(bars->GetEnabledMsoOrRaise(_bstr_t("FileSaveAsPdfOrXps")), VARIANT_TRUE);
  // Set on the implementation object and read back through the interface: both look at the same
  // state.
  app->m_commandBars->SetEnabled("FileSaveAsPdfOrXps", false);
  EXPECT_EQ(bars->GetEnabledMsoOrRaise(_bstr_t("FileSaveAsPdfOrXps")), VARIANT_FALSE);
  EXPECT_EQ(bars->GetPressedMsoOrRaise(_bstr_t("ShapeRectangle")), VARIANT_FALSE);
  // Executing a drawing tool turns it on, and its pressed state follows.
  bars->ExecuteMsoOrRaise(_bstr_t("ShapeRectangle"));
  EXPECT_EQ(bars->GetPressedMsoOrRaise(_bstr_t("ShapeRectangle")), VARIANT_TRUE);
  auto calls = app->m_commandBars->Calls();
  // The calls made through the interface are recorded, the queries included: two for enabled, one
  // for pressed, the execution, one more for pressed. SetEnabled is not among them, so there are
  // five and the execution is number 3 counting from 0.
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[3].method + " " + calls[3].idMso, "ExecuteMso ShapeRectangle");

  // The built-in Save button (3) and button 2520, which is off while the workbook has changes.
  std::string folder = OfficeTestFolder("controls");
  MakeWorkbook(folder + "/a.xlsx", {"S"});
  CExcelWorkbook* book = app->OpenWorkbook(folder + "/a.xlsx", nullptr);
  ASSERT_NE(book, nullptr);
  _variant_t none;
  // The COM convention for an optional argument left out: an error variant holding
  // DISP_E_PARAMNOTFOUND.
  none.vt = VT_ERROR;
  none.scode = DISP_E_PARAMNOTFOUND;
  CommandBarControlPtr save, other, missing;
  ASSERT_HRESULT_SUCCEEDED(bars->FindControl(_variant_t(1), _variant_t(3), none, none, &save));
  ASSERT_HRESULT_SUCCEEDED(bars->FindControl(_variant_t(1), _variant_t(2520), none, none, &other));
  // An unknown id is no error: the call succeeds and leaves the pointer null.
  ASSERT_HRESULT_SUCCEEDED(bars->FindControl(_variant_t(1), _variant_t(99), none, none, &missing));
  ASSERT_TRUE(save && other);
  EXPECT_FALSE(missing);
  VARIANT_BOOL enabled = VARIANT_FALSE;
  // Adding a part is the change that makes the workbook unsaved and so switches button 2520 off.
  book->GetCustomXMLParts()->AddPart(_bstr_t(u"<x/>"));
  ASSERT_HRESULT_SUCCEEDED(other->get_Enabled(&enabled));
  EXPECT_EQ(enabled, VARIANT_FALSE);
  // Executing the control saves the active workbook for real: the other button comes back on and
  // the new part is found in the file.
  ASSERT_HRESULT_SUCCEEDED(save->Execute());
  ASSERT_HRESULT_SUCCEEDED(other->get_Enabled(&enabled));
  EXPECT_EQ(enabled, VARIANT_TRUE);
  EXPECT_NE(RunCommand("unzip -l '" + folder + "/a.xlsx'").find("customXml/item1.xml"), std::string::npos);

  std::vector<std::string> log;
  RecordingSink sink("c", &log);
  DWORD cookie = 0;
  ASSERT_HRESULT_SUCCEEDED(ATL::AtlAdvise(bars, &sink, DIID__CommandBarsEvents, &cookie));
  app->m_commandBars->FireOnUpdate();
  EXPECT_EQ(log, (std::vector<std::string>{"c:1"}));
  EXPECT_HRESULT_SUCCEEDED(ATL::AtlUnadvise(bars, DIID__CommandBarsEvents, cookie));
}

// Late-bound property get (or method call without arguments).
_variant_t Get(IDispatch* object, DISPID id, WORD kind = DISPATCH_PROPERTYGET) {
  // A failing call is reported without ending the test, and the result is then an empty variant.
  // The caller owns the result: a pdispVal taken from a temporary has to be used, or put in a
  // smart pointer, within the same statement.
  _variant_t result;
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  EXPECT_HRESULT_SUCCEEDED(object->Invoke(id, IID_NULL, 0, kind, &none, &result, nullptr, nullptr));
  return result;
}

TEST_F(ExcelApplicationTest, ShapesAreAddedFoundFormattedAndDeletedLateBound) {
  std::string folder = OfficeTestFolder("shapes");
  MakeWorkbook(folder + "/a.xlsx", {"S"});
  CExcelWorkbook* book = app->OpenWorkbook(folder + "/a.xlsx", nullptr);
  ASSERT_NE(book, nullptr);
  _WorksheetPtr sheet = book->GetSheets()->GetItem(_variant_t(1));
  // The smart pointer takes its own reference before the temporary variant releases the one it
  // holds.
  IDispatchPtr shapes = Get(sheet, DISPID_Worksheet_Shapes).pdispVal;
  ASSERT_TRUE(shapes);
  // AddShape(1, left, top, width, height): arguments last first.
  VARIANT args[5];
  float values[] = {20.0f, 30.0f, 40.5f, 10.0f};
  // IDispatch wants arguments last to first: left (20) goes to args[3], top to args[2], width to
  // args[1] and height (10) to args[0], while the shape type, the first argument, takes args[4].
  for (int i = 0; i < 4; ++i) {
    args[3 - i].vt = VT_R4;
    args[3 - i].fltVal = values[i];
  }
  args[4].vt = VT_I4;
  args[4].lVal = msoShapeRectangle;
  DISPPARAMS params = {args, nullptr, 5, 0};
  // Two shapes, so that ids, names and the index can be told apart. The result variant is made
  // anew each round and releases its shape.
  for (int n = 0; n < 2; ++n) {
    _variant_t added;
    ASSERT_HRESULT_SUCCEEDED(shapes->Invoke(DISPID_Shapes_AddShape, IID_NULL, 0, DISPATCH_METHOD, &params,
                                            &added, nullptr, nullptr));
  }
  EXPECT_EQ(static_cast<int>(Get(shapes, DISPID_Shapes_Count)), 2);
  VARIANT index;
  index.vt = VT_I4;
  index.lVal = 2;
  DISPPARAMS byIndex = {&index, nullptr, 1, 0};
  _variant_t second;
  ASSERT_HRESULT_SUCCEEDED(
      shapes->Invoke(DISPID_Shapes_Item, IID_NULL, 0, DISPATCH_METHOD, &byIndex, &second, nullptr, nullptr));
  // Shape ids on the sheet start at 1025, so the second shape has 1026, while the number in its
  // name starts at 1.
  EXPECT_EQ(static_cast<int>(Get(second.pdispVal, DISPID_Shape_ID)), 1026);
  EXPECT_EQ(std::string(_bstr_t(Get(second.pdispVal, DISPID_Shape_Name))), "Rectangle 2");
  EXPECT_EQ(static_cast<int>(Get(second.pdispVal, DISPID_Shape_AutoShapeType)), 1);
  // The width is the third of the four values; swapped arguments would show up here.
  EXPECT_EQ(static_cast<float>(Get(second.pdispVal, DISPID_Shape_Width)), 40.5f);

  ShapePtr shape(second.pdispVal);
  FillFormatPtr fill;
  ASSERT_HRESULT_SUCCEEDED(shape->get_Fill(&fill));
  // Transparency runs from 0 to 1, and a value outside is refused and not clamped. The 0.5 that
  // follows is set through the typed interface and read back late bound, so both must reach the
  // same fill.
  EXPECT_EQ(fill->put_Transparency(1.5f), E_INVALIDARG);
  ASSERT_HRESULT_SUCCEEDED(fill->put_Transparency(0.5f));
  EXPECT_EQ(static_cast<float>(Get(Get(shape, DISPID_Shape_Fill).pdispVal, DISPID_FillFormat_Transparency)),
            0.5f);

  ShapesPtr typed(shapes);
  ShapePtr byName;
  // Shapes are found by name without regard to case: the name given out was "Rectangle 1".
  ASSERT_HRESULT_SUCCEEDED(typed->Item(_variant_t(u"rectangle 1"), &byName));
  Get(byName, DISPID_Shape_Delete, DISPATCH_METHOD);
  EXPECT_EQ(static_cast<int>(Get(shapes, DISPID_Shapes_Count)), 1);
  LONG id = 0;
  // The reference keeps the deleted shape's object alive, but the object no longer belongs to a
  // sheet, and its calls say so instead of touching freed memory.
  EXPECT_EQ(byName->get_ID(&id), CO_E_OBJNOTCONNECTED);
}

}  // namespace

namespace {

void PutValue(IDispatch* object, DISPID id, _variant_t value) {
  // A property put has to pass its value as a named argument with this id, hence one argument and
  // one name in the parameters below.
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params = {&value, &named, 1, 1};
  EXPECT_HRESULT_SUCCEEDED(
      object->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr));
}

ShapePtr AddRectangle(IDispatch* shapes, float left, float top, float width, float height) {
  VARIANT args[5];
  float values[] = {left, top, width, height};
  // Same reversed layout as any late-bound call: values[i] lands in args[3 - i], and the shape
  // type in args[4].
  for (int i = 0; i < 4; ++i) {
    args[3 - i].vt = VT_R4;
    args[3 - i].fltVal = values[i];
  }
  args[4].vt = VT_I4;
  args[4].lVal = msoShapeRectangle;
  DISPPARAMS params = {args, nullptr, 5, 0};
  _variant_t added;
  EXPECT_HRESULT_SUCCEEDED(shapes->Invoke(DISPID_Shapes_AddShape, IID_NULL, 0, DISPATCH_METHOD, &params,
                                          &added, nullptr, nullptr));
  // The returned pointer gets a reference of its own before the local variant gives up the one it
  // holds.
  return ShapePtr(added.pdispVal);
}

// Every XML part of the package parses with Python's parser; prints the drawing anchors of the
// first sheet's drawing as "kind name id" lines, and the sheet's drawing relationship target.
std::string DescribeWithPython(const std::string& path) {
  std::string script = path + ".check.py";
  // The stream is a temporary, so the script is closed and complete before Python starts. A part
  // that does not parse ends the script with an exception, and the lines the caller expects are
  // then missing from the output.
  std::ofstream(script) << R"(import zipfile,sys,xml.etree.ElementTree as ET
z=zipfile.ZipFile(sys.argv[1])
for n in z.namelist():
  if n.endswith('.xml') or n.endswith('.rels'): ET.fromstring(z.read(n))
X='{http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing}'
R='{http://schemas.openxmlformats.org/officeDocument/2006/relationships}'
s=ET.fromstring(z.read('xl/worksheets/sheet1.xml'))
d=s.find('{http://schemas.openxmlformats.org/spreadsheetml/2006/main}drawing')
rid=d.get(R+'id')
for r in ET.fromstring(z.read('xl/worksheets/_rels/sheet1.xml.rels')):
  if r.get('Id')==rid: print('target',r.get('Target'))
ct=z.read('[Content_Types].xml').decode()
print('typed', 'drawing+xml' in ct)
for a in ET.fromstring(z.read('xl/drawings/drawing1.xml')):
  k=a.tag.split('}')[1]
  for c in a:
    t=c.tag.split('}')[1]
    if t in ('sp','pic'):
      p=c.find('.//'+X+'cNvPr')
      print(k,t,p.get('name'),p.get('id'))
)";
  return RunCommand("/usr/bin/python3 '" + script + "' '" + path + "'");
}

TEST_F(ExcelApplicationTest, ShapesSurviveSaveAndReopenAndOpenInLibreOffice) {
  std::string folder = OfficeTestFolder("shapes_saved");
  MakeWorkbook(folder + "/a.xlsx", {"Data", "Other"});
  CExcelWorkbook* book = app->OpenWorkbook(folder + "/a.xlsx", nullptr);
  ASSERT_NE(book, nullptr);
  _WorksheetPtr sheet = book->GetSheets()->GetItem(_variant_t(1));
  IDispatchPtr shapes = Get(sheet, DISPID_Worksheet_Shapes).pdispVal;
  ShapePtr plain = AddRectangle(shapes, 10.0f, 20.0f, 30.0f, 40.0f);
  // DrawingML measures in EMU, 12700 to the point. This width is 2,146,300,000 EMU and the right
  // edge, 60.5 points further on, 2,147,068,350, just below the signed 32-bit limit of
  // 2,147,483,647.
  ShapePtr mark = AddRectangle(shapes, 60.5f, 100.25f, 169000.0f, 15.0f);
  IDispatchPtr fill = Get(mark, DISPID_Shape_Fill).pdispVal;
  PutValue(fill, DISPID_FillFormat_Transparency, _variant_t(0.5f));
  // The variant returned by Get lives until the end of the whole statement, so the colour object
  // is still held while PutValue uses it.
  PutValue(Get(fill, DISPID_FillFormat_ForeColor).pdispVal, DISPID_ColorFormat_RGB, _variant_t(0x336699L));
  PutValue(Get(mark, DISPID_Shape_Line).pdispVal, DISPID_FillFormat_Visible, _variant_t(0L));
  PutValue(mark, DISPID_Shape_Rotation, _variant_t(30.0f));
  ASSERT_HRESULT_SUCCEEDED(book->SaveAs(_variant_t((folder + "/b.xlsx").c_str()), 0));

  std::string described = DescribeWithPython(folder + "/b.xlsx");
  // Each shape is anchored between two cells and carries its id from memory, 1025 and 1026, into
  // the file.
  EXPECT_EQ(described,
            "target ../drawings/drawing1.xml\ntyped True\n"
            "twoCellAnchor sp Rectangle 1 1025\ntwoCellAnchor sp Rectangle 2 1026\n");

  ATL::CComPtr<CExcelApplication> other;
  ASSERT_HRESULT_SUCCEEDED(CExcelApplication::Create(other));
  CExcelWorkbook* reopened = other->OpenWorkbook(folder + "/b.xlsx", nullptr);
  ASSERT_NE(reopened, nullptr);
  _WorksheetPtr again = reopened->GetSheets()->GetItem(_variant_t(1));
  IDispatchPtr kept = Get(again, DISPID_Worksheet_Shapes).pdispVal;
  ASSERT_EQ(static_cast<int>(Get(kept, DISPID_Shapes_Count)), 2);
  ShapesPtr typed(kept);
  ShapePtr second;
  ASSERT_HRESULT_SUCCEEDED(typed->Item(_variant_t(2), &second));
  EXPECT_EQ(static_cast<int>(Get(second, DISPID_Shape_ID)), 1026);
  EXPECT_EQ(std::string(_bstr_t(Get(second, DISPID_Shape_Name))), "Rectangle 2");
  EXPECT_EQ(static_cast<int>(Get(second, DISPID_Shape_AutoShapeType)), msoShapeRectangle);
  struct {
    DISPID dispid;
    float value;
  } geometry[] = {{DISPID_Shape_Left, 60.5f},
                  {DISPID_Shape_Top, 100.25f},
                  {DISPID_Shape_Width, 169000.0f},
                  {DISPID_Shape_Height, 15.0f},
                  {DISPID_Shape_Rotation, 30.0f}};
  // Position and size pass through cell anchors in the file, so they are compared within 0.001
  // point, about 13 EMU, and not for equality.
  for (const auto& g : geometry)
    EXPECT_NEAR(static_cast<float>(Get(second, g.dispid)), g.value, 0.001f) << g.dispid;
  IDispatchPtr keptFill = Get(second, DISPID_Shape_Fill).pdispVal;
  EXPECT_EQ(static_cast<float>(Get(keptFill, DISPID_FillFormat_Transparency)), 0.5f);
  EXPECT_EQ(
      static_cast<long>(Get(Get(keptFill, DISPID_FillFormat_ForeColor).pdispVal, DISPID_ColorFormat_RGB)),
      0x336699L);
  // Shapes added after reopening get ids and names of their own.
  ShapePtr third = AddRectangle(kept, 0, 0, 5, 5);
  // Numbering goes on from the shapes read from the file: after 1026 and "Rectangle 2" come 1027
  // and "Rectangle 3".
  EXPECT_EQ(static_cast<int>(Get(third, DISPID_Shape_ID)), 1027);
  EXPECT_EQ(std::string(_bstr_t(Get(third, DISPID_Shape_Name))), "Rectangle 3");

  // LibreOffice reads the drawing: a PDF comes out, and the rectangles are in its own .xlsx.
  std::string converted = RunCommand("cd '" + folder + "' && HOME='" + folder +
                                     "' libreoffice --headless --convert-to pdf --outdir out b.xlsx");
  ASSERT_TRUE(std::ifstream(folder + "/out/b.pdf").good())
      << "needs LibreOffice (apt-get install libreoffice-calc-nogui): " << converted;
  // The output has the same name as the input, so it goes to a folder of its own. HOME in the test
  // folder gives LibreOffice a profile apart from the user's.
  RunCommand("cd '" + folder + "' && HOME='" + folder +
             "' libreoffice --headless --convert-to xlsx --outdir lo b.xlsx");
  std::string listing = RunCommand("unzip -p '" + folder + "/lo/b.xlsx' 'xl/drawings/drawing1.xml'");
  EXPECT_NE(listing.find("Rectangle 1"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Rectangle 2"), std::string::npos) << listing;
}

// A drawing made elsewhere (Python writes it here) keeps its picture and the text of its shape
// when the stand-in moves the shape and saves.
TEST_F(ExcelApplicationTest, SavingKeepsPicturesAndShapeTextOfAnExistingDrawing) {
  std::string folder = OfficeTestFolder("shapes_existing");
  std::string path = folder + "/a.xlsx";
  MakeWorkbook(path, {"Data"});
  // Builds a drawing with a picture at a fixed position and an ellipse "Note" hung on a cell, with
  // a gradient fill and text. Its part is drawing7 and its relationship rId9, where a drawing made
  // by a save above was drawing1, so a save that built the drawing anew would be noticed.
  ASSERT_NO_FATAL_FAILURE(EditWorkbookEntries(
      path,
      R"(X='xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
items['xl/worksheets/sheet1.xml']=items['xl/worksheets/sheet1.xml'].replace(b'</worksheet>',b'<drawing xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" r:id="rId9"/></worksheet>')
items['xl/worksheets/_rels/sheet1.xml.rels']=b'<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing" Target="../drawings/drawing7.xml"/></Relationships>'
items['xl/drawings/_rels/drawing7.xml.rels']=b'<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="../media/image1.png"/></Relationships>'
items['xl/media/image1.png']=b'\x89PNG not really'
items['xl/drawings/drawing7.xml']=('<xdr:wsDr '+X+'><xdr:absoluteAnchor><xdr:pos x="0" y="0"/><xdr:ext cx="127000" cy="127000"/><xdr:pic><xdr:nvPicPr><xdr:cNvPr id="2" name="Picture 1"/><xdr:cNvPicPr/></xdr:nvPicPr><xdr:blipFill><a:blip r:embed="rId1"/></xdr:blipFill><xdr:spPr/></xdr:pic><xdr:clientData/></xdr:absoluteAnchor>'
 '<xdr:oneCellAnchor><xdr:from><xdr:col>2</xdr:col><xdr:colOff>12700</xdr:colOff><xdr:row>3</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:ext cx="254000" cy="381000"/><xdr:sp><xdr:nvSpPr><xdr:cNvPr id="3" name="Note"/><xdr:cNvSpPr/></xdr:nvSpPr><xdr:spPr><a:prstGeom prst="ellipse"><a:avLst/></a:prstGeom><a:gradFill/></xdr:spPr><xdr:txBody><a:bodyPr/><a:p><a:r><a:t>Keep me</a:t></a:r></a:p></xdr:txBody></xdr:sp><xdr:clientData/></xdr:oneCellAnchor></xdr:wsDr>').encode()
items['[Content_Types].xml']=items['[Content_Types].xml'].replace(b'</Types>',b'<Default Extension="png" ContentType="image/png"/><Override PartName="/xl/drawings/drawing7.xml" ContentType="application/vnd.openxmlformats-officedocument.drawing+xml"/></Types>'))"));

  CExcelWorkbook* book = app->OpenWorkbook(path, nullptr);
  ASSERT_NE(book, nullptr);
  _WorksheetPtr sheet = book->GetSheets()->GetItem(_variant_t(1));
  IDispatchPtr shapes = Get(sheet, DISPID_Worksheet_Shapes).pdispVal;
  ASSERT_EQ(static_cast<int>(Get(shapes, DISPID_Shapes_Count)), 1);  // the picture is no shape here
  ShapesPtr typed(shapes);
  ShapePtr note;
  ASSERT_HRESULT_SUCCEEDED(typed->Item(_variant_t(u"Note"), &note));
  // The preset geometry "ellipse" in the file is what the object model calls an oval.
  EXPECT_EQ(static_cast<int>(Get(note, DISPID_Shape_AutoShapeType)), msoShapeOval);
  // Two columns of 48 points make 96, and the offset of 12700 EMU adds 1 point.
  EXPECT_EQ(static_cast<float>(Get(note, DISPID_Shape_Left)), 97.0f);  // column C plus 1 point
  // The anchor starts at row index 3 with no offset: three rows of 15 points.
  EXPECT_EQ(static_cast<float>(Get(note, DISPID_Shape_Top)), 45.0f);
  // The extent of 254000 EMU divided by 12700 per point.
  EXPECT_EQ(static_cast<float>(Get(note, DISPID_Shape_Width)), 20.0f);
  // Only the top is changed, so everything else about the shape must come out of the save as it
  // went in.
  PutValue(note, DISPID_Shape_Top, _variant_t(50.0f));
  ASSERT_HRESULT_SUCCEEDED(book->Save(0));

  std::string drawing = RunCommand("unzip -p '" + path + "' xl/drawings/drawing7.xml");
  EXPECT_NE(drawing.find("Picture 1"), std::string::npos) << drawing;
  EXPECT_NE(drawing.find("r:embed=\"rId1\""), std::string::npos) << drawing;
  EXPECT_NE(drawing.find("<a:t>Keep me</a:t>"), std::string::npos) << drawing;
  EXPECT_NE(drawing.find("<a:gradFill"), std::string::npos) << drawing;  // the fill was not touched
  // The saved offset in EMU: 97 points times 12700 is 1231900, the left edge unchanged, and 50
  // times 12700 is 635000, the new top.
  EXPECT_NE(drawing.find("<a:off x=\"1231900\" y=\"635000\"/>"), std::string::npos) << drawing;
  EXPECT_EQ(RunCommand("unzip -p '" + path + "' xl/media/image1.png"), "\x89PNG not really");
  std::string sheetXml = RunCommand("unzip -p '" + path + "' xl/worksheets/sheet1.xml");
  // The first and the last match fall together for a single element; a second one appended by the
  // save would pull them apart.
  EXPECT_EQ(sheetXml.find("<drawing"), sheetXml.rfind("<drawing")) << sheetXml;  // still one
  std::string listing = RunCommand(
      "/usr/bin/python3 -c \"import zipfile,xml.etree.ElementTree as E;z=zipfile.ZipFile('" + path +
      "');[E.fromstring(z.read(n)) for n in z.namelist() if n.endswith(('.xml','.rels'))];"
      "print(sorted(n for n in z.namelist() if 'drawing' in n))\"");
  // The drawing was saved into the part it came from, together with the relationships that lead to
  // the picture; no drawing1.xml appeared beside it.
  EXPECT_EQ(listing, "['xl/drawings/_rels/drawing7.xml.rels', 'xl/drawings/drawing7.xml']\n");
}

TEST_F(ExcelApplicationTest, SheetsAddedAndDeletedAreSavedWithTheirParts) {
  std::string folder = OfficeTestFolder("sheets_add_delete");
  MakeWorkbook(folder + "/a.xlsx", {"One", "Two", "Three"});
  CExcelWorkbook* book = app->OpenWorkbook(folder + "/a.xlsx", nullptr);
  ASSERT_NE(book, nullptr);
  SheetsPtr sheets = book->GetSheets();
  _WorksheetPtr two = sheets->GetItem(_variant_t(2));
  EXPECT_EQ(two->Delete(0), S_OK);
  // The held reference outlives the sheet, as with a deleted shape: the second call answers with
  // an error.
  EXPECT_EQ(two->Delete(0), CO_E_OBJNOTCONNECTED);
  EXPECT_EQ(sheets->GetCount(), 2);  // the collection follows the workbook
  IDispatch* added = nullptr;
  VARIANT none, after;
  none.vt = VT_ERROR;
  after.vt = VT_DISPATCH;
  IDispatchPtr three = sheets->GetItem(_variant_t(2));
  // A plain VARIANT neither adds nor releases a reference, so the smart pointer above must stay
  // alive for as long as this variant is used.
  after.pdispVal = three;
  ASSERT_EQ(sheets->Add(none, after, &added), S_OK);
  // Add returns a reference the caller owns; false makes the smart pointer take it over without
  // adding another, which would leak.
  IDispatchPtr fresh(added, false);
  EXPECT_EQ(SheetNames(book), (std::vector<std::string>{"One", "Three", "Sheet1"}));
  // The collection must hand out the same COM object for the sheet that Add returned.
  EXPECT_TRUE(IDispatchPtr(_WorkbookPtr(book)->GetSheets()->GetItem(_variant_t(3))) == fresh);
  IDispatch* active = nullptr;
  ASSERT_EQ(book->get_ActiveSheet(&active), S_OK);
  // An added sheet becomes the active one.
  EXPECT_TRUE(IDispatchPtr(active, false) == fresh);
  IDispatchPtr shapes = Get(fresh, DISPID_Worksheet_Shapes).pdispVal;
  AddRectangle(shapes, 1, 2, 3, 4);
  _WorksheetPtr one = sheets->GetItem(_variant_t(1));
  // Fetched before One is deleted: afterwards the sheets move up and item 2 would be Sheet1
  // instead of Three.
  _WorksheetPtr last = sheets->GetItem(_variant_t(2));
  EXPECT_EQ(one->Delete(0), S_OK);
  EXPECT_EQ(last->Delete(0), S_OK);
  _WorksheetPtr only = sheets->GetItem(_variant_t(1));
  EXPECT_EQ(only->Delete(0), E_FAIL);  // the last visible sheet stays
  MakeWorkbook(folder + "/b.xlsx", {"One", "Two", "Three"});
  CExcelWorkbook* other = app->OpenWorkbook(folder + "/b.xlsx", nullptr);
  ASSERT_NE(other, nullptr);
  _WorksheetPtr(_WorkbookPtr(other)->GetSheets()->GetItem(_variant_t(2)))->Delete(0);
  IDispatch* ignored = nullptr;
  ASSERT_EQ(_WorkbookPtr(other)->GetSheets()->Add(none, none, &ignored), S_OK);  // before the active sheet
  // The temporary takes over the returned reference and releases it at once; the sheet itself
  // stays in the workbook.
  IDispatchPtr(ignored, false);
  ASSERT_HRESULT_SUCCEEDED(other->Save(0));
  ASSERT_HRESULT_SUCCEEDED(book->SaveAs(_variant_t((folder + "/c.xlsx").c_str()), 0));

  // Python's parser reads every part; the lists of parts and sheets agree with what was done.
  std::string script = folder + "/list.py";
  std::ofstream(script) << R"(import zipfile,sys,xml.etree.ElementTree as ET
z=zipfile.ZipFile(sys.argv[1])
for n in z.namelist():
  if n.endswith(('.xml','.rels')): ET.fromstring(z.read(n))
M='{http://schemas.openxmlformats.org/spreadsheetml/2006/main}'
print([s.get('name') for s in ET.fromstring(z.read('xl/workbook.xml')).iter(M+'sheet')])
print(sorted(n for n in z.namelist() if n.startswith('xl/worksheets/') or n.startswith('xl/drawings/')))
ct=z.read('[Content_Types].xml').decode()
print([p for p in ('sheet1','sheet2','sheet3','sheet4') if '/xl/worksheets/'+p+'.xml' in ct])
)";
  // Tab order comes from the workbook part, not from part numbers: the new sheet stands first but
  // is stored as sheet4. The deleted sheet's number 2 is not used again, and its part is gone from
  // both the package and the content types.
  EXPECT_EQ(RunCommand("/usr/bin/python3 '" + script + "' '" + folder + "/b.xlsx'"),
            "['Sheet1', 'One', 'Three']\n['xl/worksheets/sheet1.xml', 'xl/worksheets/sheet3.xml', "
            "'xl/worksheets/sheet4.xml']\n['sheet1', 'sheet3', 'sheet4']\n");
  // With One, Two and Three deleted only sheet4 is left. The rectangle added to it brings the
  // drawing part and the relationships that tie the sheet to it.
  EXPECT_EQ(RunCommand("/usr/bin/python3 '" + script + "' '" + folder + "/c.xlsx'"),
            "['Sheet1']\n['xl/drawings/drawing1.xml', 'xl/worksheets/_rels/sheet4.xml.rels', "
            "'xl/worksheets/sheet4.xml']\n['sheet4']\n");
  ATL::CComPtr<CExcelApplication> again;
  ASSERT_HRESULT_SUCCEEDED(CExcelApplication::Create(again));
  CExcelWorkbook* reopened = again->OpenWorkbook(folder + "/c.xlsx", nullptr);
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(SheetNames(reopened), (std::vector<std::string>{"Sheet1"}));
  _WorksheetPtr kept = _WorkbookPtr(reopened)->GetSheets()->GetItem(_variant_t(1));
  // The rectangle was put on the sheet before the other sheets were deleted and is still on it
  // after saving and reopening.
  EXPECT_EQ(static_cast<int>(Get(Get(kept, DISPID_Worksheet_Shapes).pdispVal, DISPID_Shapes_Count)), 1);
}

}  // namespace
