/*
 * Checks that Excel reached through nothing but IDispatch behaves like Excel reached through its
 * interfaces. A table of cases reads and changes a workbook and writes the results into one
 * string. Each case runs once on the test's own Excel objects directly and once through
 * KtwLateBoundApplication over a dispatch-only proxy, and the two strings must agree. The
 * remaining tests cover object identity, ribbon objects, connecting and events. A
 * CDispatchOnlyWorld records the proxies and tokens in use, so its checks have to come after the
 * smart pointers are gone.
 */
#include "platform/office/late_bound.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "platform/com/com_runtime.h"
#include "platform/office/dispatch_only.h"
#include "platform/office/excel_application.h"
#include "platform/office/office_com_util.h"
#include "platform/office/permission.h"
#include "platform/office/ribbon_ui.h"
#include "tests/platform/office/office_test_support.h"

namespace {

// An empty _bstr_t can convert to a null pointer, from which a std::string must not be built, so
// length is tested first.
std::string Text(const _bstr_t& text) {
  return text.length() ? static_cast<const char*>(text) : "";
}
// Gives eight upper-case digits, for example "80004005" for E_FAIL. The cast makes the value fit
// %X, as HRESULT is signed.
std::string Hex(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(hr));
  return text;
}
// Turns a failed HRESULT into a _com_error, which RunCase catches and writes as text. Success
// codes other than S_OK pass.
void Check(HRESULT hr) {
  if (FAILED(hr)) _com_issue_error(hr);
}

// The COM form of an omitted optional argument: an error variant holding DISP_E_PARAMNOTFOUND. A
// default _variant_t would be VT_EMPTY, which is a different value.
_variant_t Missing() {
  _variant_t none;
  none.vt = VT_ERROR;
  none.scode = DISP_E_PARAMNOTFOUND;
  return none;
}

// Items count from 1 and come back as IDispatch, because a sheet may also be a chart. The
// conversion to _WorksheetPtr queries for the interface.
_WorksheetPtr FirstWorksheet(_Application* app) {
  IDispatchPtr item = app->GetActiveWorkbook()->GetSheets()->GetItem(_variant_t(1L));
  return _WorksheetPtr(item);
}

// The value of a member read with a plain Invoke, as the add-in's late-bound helpers read it.
_variant_t Read(IDispatch* object, DISPID id) {
  // The returned variant owns whatever it holds. Callers that take pdispVal from the temporary
  // must store it in a smart pointer within the same statement, since the variant releases its
  // reference at the end of it.
  _variant_t value;
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  Check(object->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr));
  return value;
}

// One scenario for both ways of reaching Excel. Results are joined with "|" so that a mismatch
// shows which step differed.
struct Case {
  // Also the source of the test name and folder name through CaseName, so two cases must still
  // differ once punctuation has become underscores.
  const char* name;
  // Has to use the application it is given and nothing tied to one run, such as a full path, as
  // the two runs work in different folders.
  std::function<std::string(_Application*)> read;
  const char* expected;
};

// How the add-in reads and changes Excel, each step's result written down in order.
const Case kCases[] = {
    {"application",
     [](_Application* app) {
       BSTR name = nullptr;
       Check(app->get_Name(&name));
       // The false argument attaches the BSTR without copying it, so the _bstr_t frees it. The
       // same form is used for the other string results below.
       return Text(app->GetVersion()) + "|" + Text(_bstr_t(name, false));
     },
     "16.0|Microsoft Excel"},
    {"workbooks by number and by name",
     [](_Application* app) {
       WorkbooksPtr books = app->GetWorkbooks();
       // The upper-case name must find book.xlsx, so lookup by name ignores case.
       return std::to_string(books->GetCount()) + "|" + Text(books->GetItem(_variant_t(1L))->GetName()) +
              "|" + Text(books->GetItem(_variant_t("BOOK.XLSX"))->GetName());
     },
     "1|book.xlsx|book.xlsx"},
    {"active workbook",
     [](_Application* app) {
       _WorkbookPtr book = app->GetActiveWorkbook();
       BSTR path = nullptr;
       Check(book->get_Path(0, &path));
       _bstr_t folder(path, false);
       std::string full = Text(book->GetFullName());
       // The full path differs between the runs, so only the fact that it is longer than its
       // folder is recorded, as 1. The saved state prints as -1, the value of VARIANT_TRUE.
       return Text(book->GetName()) + "|" + std::to_string(full.size() > folder.length()) + "|" +
              std::to_string(book->GetSaved());
     },
     "book.xlsx|1|-1"},
    {"sheets, their kinds and their order",
     [](_Application* app) {
       SheetsPtr sheets = app->GetActiveWorkbook()->GetSheets();
       std::string out = std::to_string(sheets->GetCount());
       for (LONG i = 1; i <= sheets->GetCount(); ++i) {
         IDispatchPtr item = sheets->GetItem(_variant_t(i));
         // A query for an interface the object lacks leaves the smart pointer null, so the two
         // conversions tell worksheets from charts. In this workbook the second item gives a null
         // worksheet and a valid chart.
         _WorksheetPtr worksheet(item);
         _ChartPtr chart(item);
         if (worksheet) {
           LONG index = 0, visible = 0;
           // The index counts charts too: Notes is the second worksheet but has index 3.
           Check(worksheet->get_Index(0, &index));
           Check(worksheet->get_Visible(0, &visible));
           out += "|sheet " + Text(worksheet->GetName()) + " " + std::to_string(index) + " " +
                  std::to_string(visible);
         } else if (chart) {
           BSTR name = nullptr;
           Check(chart->get_Name(&name));
           out += "|chart " + Text(_bstr_t(name, false));
         }
       }
       Sheets* worksheets = nullptr;
       Check(app->GetActiveWorkbook()->get_Worksheets(&worksheets));
       // Attaches the pointer from get_Worksheets without another AddRef. This collection leaves
       // the chart out, so it counts 2 where Sheets counts 3.
       out += "|" + std::to_string(SheetsPtr(worksheets, false)->GetCount());
       return out;
     },
     "3|sheet Data 1 -1|chart Graph|sheet Notes 3 -1|2"},
    {"printed pages through the sheet's IDispatch",
     [](_Application* app) {
       // Both steps go through Invoke with DISPIDs even in the early-bound run, so this case also
       // covers callers that skip the typed interfaces.
       IDispatchPtr setup = Read(FirstWorksheet(app), DISPID_Worksheet_PageSetup).pdispVal;
       IDispatchPtr pages = Read(setup, DISPID_PageSetup_Pages).pdispVal;
       return std::to_string(static_cast<long>(Read(pages, DISPID_Pages_Count)));
     },
     "1"},
    {"custom XML parts",
     [](_Application* app) {
       _CustomXMLPartsPtr parts = app->GetActiveWorkbook()->GetCustomXMLParts();
       std::string out = std::to_string(parts->GetCount());
       _CustomXMLPartPtr first = parts->GetItem(_variant_t(1L));
       BSTR uri = nullptr;
       Check(first->get_NamespaceURI(&uri));
       out += "|" + Text(first->GetXML()) + "|" + Text(_bstr_t(uri, false));
       _CustomXMLPart* found = nullptr;
       // Searching by the id of the first part must lead back to the same XML.
       Check(parts->SelectByID(first->GetId(), &found));
       out += "|" + Text(_CustomXMLPartPtr(found, false)->GetXML());
       _CustomXMLPartPtr added = parts->AddPart(_bstr_t("<more xmlns=\"urn:more\"/>"));
       VARIANT_BOOL loaded = VARIANT_FALSE;
       // LoadXML replaces the content of the part just added, so the count stays at 2 while its
       // XML changes from "more" to "again".
       Check(added->LoadXML(_bstr_t("<again xmlns=\"urn:more\"/>"), &loaded));
       out += "|" + std::to_string(parts->GetCount()) + " " + std::to_string(loaded) + " " +
              Text(added->GetXML());
       _CustomXMLPart* missing = nullptr;
       // The failure is part of the expected result, so it is recorded and not passed to Check.
       // 8002000B is DISP_E_BADINDEX.
       out += "|" + Hex(parts->get_Item(_variant_t(99L), &missing));
       // Brings the count back to 1, which the last field confirms.
       added->DeleteOrRaise();
       return out + "|" + std::to_string(parts->GetCount());
     },
     "1|<ids xmlns=\"urn:ktw\"><id>7</id></ids>|urn:ktw|<ids xmlns=\"urn:ktw\"><id>7</id></ids>|2 -1 <again "
     "xmlns=\"urn:more\"/>|8002000B|1"},
    {"document properties",
     [](_Application* app) {
       IDispatchPtr builtin = app->GetActiveWorkbook()->GetBuiltinDocumentProperties();
       DocumentPropertiesPtr properties(builtin);
       // Asked for in lower case, while the property reports its name as "Title".
       DocumentPropertyPtr title = properties->GetItem(_variant_t("title"));
       LONG type = 0;
       Check(title->get_Type(0, &type));
       DocumentProperty* none = nullptr;
       HRESULT missing = properties->get_Item(_variant_t("No such property"), 0, &none);
       // For the missing property the text records that the call failed, not which code it gave.
       // The type 4 is msoPropertyTypeString.
       return Text(title->GetName()) + "|" + Text(_bstr_t(title->GetValue())) + "|" + std::to_string(type) +
              "|" + Text(_bstr_t(properties->GetItem(_variant_t("Author"))->GetValue())) + "|" +
              std::to_string(FAILED(missing));
     },
     "Title|Budget|4|Ann|1"},
    {"command bars",
     [](_Application* app) {
       _CommandBarsPtr bars = app->GetCommandBars();
       CommandBarControl* save = nullptr;
       // Both optional arguments are passed as omitted, so the wrapper has to carry such variants
       // through Invoke.
       Check(bars->FindControl(_variant_t(1L), _variant_t(3L), Missing(), Missing(), &save));
       CommandBarControlPtr held(save, false);
       VARIANT_BOOL enabled = VARIANT_FALSE;
       Check(held->get_Enabled(&enabled));
       // Read before the command runs: the state goes from 0 to -1, which shows that ExecuteMso
       // took effect on the same object that is read afterwards.
       VARIANT_BOOL before = bars->GetPressedMsoOrRaise(_bstr_t("ShapeRectangle"));
       bars->ExecuteMsoOrRaise(_bstr_t("ShapeRectangle"));
       return std::to_string(enabled) + "|" +
              std::to_string(bars->GetEnabledMsoOrRaise(_bstr_t("FileSaveAsPdfOrXps"))) + "|" +
              std::to_string(before) + "|" +
              std::to_string(bars->GetPressedMsoOrRaise(_bstr_t("ShapeRectangle")));
     },
     "-1|-1|0|-1"},
    {"shapes and their formats",
     [](_Application* app) {
       Shapes* raw = nullptr;
       Check(FirstWorksheet(app)->get_Shapes(&raw));
       ShapesPtr shapes(raw, false);
       Shape* made = nullptr;
       // Every out pointer in this case is attached to a smart pointer at once, so a later Check
       // that throws leaks none of them.
       Check(shapes->AddShape(msoShapeRectangle, 10.5f, 20, 30, 40, &made));
       ShapePtr shape(made, false);
       // 12.25 and the 0.5 below are exact in binary floating point, so they come back unchanged
       // as 12.250000 and 0.500000.
       Check(shape->put_Left(12.25f));
       FillFormat* fill = nullptr;
       Check(shape->get_Fill(&fill));
       FillFormatPtr held(fill, false);
       Check(held->put_Transparency(0.5f));
       ColorFormat* colour = nullptr;
       Check(held->get_ForeColor(&colour));
       ColorFormatPtr fore(colour, false);
       // 0x336699 is 51 * 65536 + 102 * 256 + 153 = 3368601, the decimal number in the expected
       // text.
       Check(fore->put_RGB(0x336699));
       LONG id = 0, rgb = 0, count = 0;
       FLOAT left = 0, transparency = 0;
       BSTR name = nullptr;
       Check(shape->get_ID(&id));
       Check(shape->get_Name(&name));
       Check(shape->get_Left(&left));
       Check(held->get_Transparency(&transparency));
       Check(fore->get_RGB(&rgb));
       Shape* byName = nullptr;
       // Finds the shape again by the name it was given on creation. Deleting it through this
       // second pointer empties the collection, hence the count 0.
       Check(shapes->Item(_variant_t(_bstr_t(name, false)), &byName));
       ShapePtr again(byName, false);
       Check(again->Delete());
       Check(shapes->get_Count(&count));
       return std::to_string(id) + "|" + std::to_string(left) + "|" + std::to_string(transparency) + "|" +
              std::to_string(rgb) + "|" + std::to_string(count);
     },
     "1025|12.250000|0.500000|3368601|0"},
    {"renaming, adding a sheet before another and saving",
     [](_Application* app) {
       _WorkbookPtr book = app->GetActiveWorkbook();
       _WorksheetPtr first = FirstWorksheet(app);
       Check(first->put_Name(_bstr_t("Renamed")));
       // Differs from the existing sheet "Notes" only in case, and must be refused with E_FAIL.
       // The code is kept for the result text.
       HRESULT taken = first->put_Name(_bstr_t("notes"));
       IDispatch* added = nullptr;
       // The sheet goes in as the object it wraps: the workbook must know it for its own.
       Check(book->GetSheets()->Add(_variant_t(static_cast<IDispatch*>(first.GetInterfacePtr())), Missing(),
                                    &added));
       // Takes over the reference from Add, so the new sheet's object is released at the end of
       // the case.
       _WorksheetPtr fresh(IDispatchPtr(added, false));
       std::string path = Text(book->GetFullName()) + ".saved.xlsx";
       Check(book->SaveAs(_variant_t(path.c_str()), 0));
       // The new sheet went in before the renamed one, so the first sheet is now "Sheet1". After
       // SaveAs the workbook has the new file's name and counts as saved.
       return Text(FirstWorksheet(app)->GetName()) + "|" + Hex(taken) + "|" +
              std::to_string(book->GetSaved()) + "|" + Text(book->GetName());
     },
     "Sheet1|80004005|-1|book.xlsx.saved.xlsx"},
    {"permission, protected view and the file dialog",
     [](_Application* app) {
       Permission* raw = nullptr;
       Check(app->GetActiveWorkbook()->get_Permission(&raw));
       PermissionPtr permission(raw, false);
       VARIANT_BOOL enabled = VARIANT_TRUE;
       // Starting at -1 makes an untouched count visible, since the number of protected view
       // windows is expected to be 0.
       LONG users = -1, views = -1, reply = 0;
       BSTR author = nullptr;
       Check(permission->get_Enabled(&enabled));
       Check(permission->get_Count(&users));
       Check(permission->get_DocumentAuthor(&author));
       _bstr_t held(author, false);
       UserPermission* first = nullptr;
       Check(permission->Item(_variant_t(1L), &first));
       UserPermissionPtr user(first, false);
       LONG rights = 0;
       // The rights are those granted in RunCase: print is 16 and extract is 8, together 24.
       Check(user->get_Permission(&rights));
       ProtectedViewWindows* windows = nullptr;
       Check(app->get_ProtectedViewWindows(&windows));
       Check(ProtectedViewWindowsPtr(windows, false)->get_Count(&views));
       IDispatch* protectedView = nullptr;
       // With no protected view open the call must succeed and give null; the comparison below
       // turns that into 1.
       Check(app->get_ActiveProtectedViewWindow(&protectedView));
       FileDialog* dialog = nullptr;
       Check(app->get_FileDialog(msoFileDialogSaveAs, &dialog));
       FileDialogPtr saveAs(dialog, false);
       Check(saveAs->put_InitialFileName(_bstr_t("chosen.xlsx")));
       BSTR chosen = nullptr;
       Check(saveAs->get_InitialFileName(&chosen));
       // Show must report -1 as its reply, and the name set beforehand is the one read back.
       Check(saveAs->Show(&reply));
       return std::to_string(enabled) + "|" + std::to_string(users) + "|" + Text(held) + "|" +
              std::to_string(rights) + "|" + std::to_string(views) + "|" +
              std::to_string(protectedView == nullptr) + "|" + Text(_bstr_t(chosen, false)) + "|" +
              std::to_string(reply);
     },
     "-1|1|Ann|24|0|1|chosen.xlsx|-1"},
    {"the selection and its range",
     [](_Application* app) {
       IDispatch* raw = nullptr;
       Check(app->get_Selection(0, &raw));
       IDispatchPtr selection(raw, false);
       IDispatch* window = nullptr;
       Check(app->get_ActiveWindow(&window));
       IDispatchPtr held(window, false);
       Range* range = nullptr;
       // The selection is asked what it is by querying for interfaces: it must answer Range with
       // 00000000 and refuse Shape with 80004002, E_NOINTERFACE.
       HRESULT isRange = selection->QueryInterface(KtwUuidOf<Range>(), reinterpret_cast<void**>(&range));
       // Only the answer matters here, so the reference is dropped straight away.
       if (range) range->Release();
       Shape* shape = nullptr;
       HRESULT isShape = selection->QueryInterface(KtwUuidOf<Shape>(), reinterpret_cast<void**>(&shape));
       // RunCase selects B2:C3, so Left is the width of column A, 48 points, and Top is the height
       // of row 1, 15 points.
       return Hex(isRange) + "|" + Hex(isShape) + "|" +
              std::to_string(static_cast<double>(Read(selection, DISPID_Range_Left))) + "|" +
              std::to_string(static_cast<double>(Read(selection, DISPID_Range_Top))) + "|" +
              std::to_string(held != nullptr);
     },
     "00000000|80004002|48.000000|15.000000|1"},
};

// Makes a name fit for both a folder and a GoogleTest parameter, which allows letters, digits and
// underscores. "active workbook" becomes "active_workbook". The cast avoids passing a negative
// char to isalnum.
std::string CaseName(const Case& c) {
  std::string name;
  for (const char* p = c.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in
// messages; without it a Case would appear as raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// Prepares COM and a source workbook for one case. The workbook itself is not opened: RunCase
// makes a separate copy for each of the two runs.
class LateBoundTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    CoInitialize(nullptr);
    // Each case in a folder of its own: the cases may run at once.
    folder = OfficeTestFolder("late_bound_" + CaseName(GetParam()));
    // The "chart:" prefix makes Graph a chart sheet, and the last argument becomes the custom XML
    // part. Sheet order, names and XML all appear in the expected texts.
    MakeWorkbook(folder + "/book.xlsx", {"Data", "chart:Graph", "Notes"},
                 {"<ids xmlns=\"urn:ktw\"><id>7</id></ids>"});
  }
  void TearDown() override { CoUninitialize(); }

  std::string folder;
};

// The stand-in as the early-bound calls see it and as the wrapper sees it through IDispatch
// alone: each case reads the same.
std::string RunCase(const Case& c, const std::string& folder, bool lateBound, CDispatchOnlyWorld* world) {
  // The folder has to exist before the copy, because the source path goes through it with "..".
  std::filesystem::create_directories(folder);
  // A fresh copy for each run, since a case may change or save the workbook and the second run
  // must start from the same state.
  std::filesystem::copy_file(folder + "/../book.xlsx", folder + "/book.xlsx",
                             std::filesystem::copy_options::overwrite_existing);
  ATL::CComPtr<CExcelApplication> stand;
  Check(CExcelApplication::Create(stand));
  CExcelWorkbook* book = stand->OpenWorkbook(folder + "/book.xlsx", nullptr);
  // This text matches no expected result, so a workbook that will not open fails the case.
  if (!book) return "cannot open";
  // Sets the state that the permission case reads. It is done on the object directly, before the
  // case starts, and is the same in both runs.
  book->m_permission->m_enabled = true;
  book->m_permission->m_author = u"Ann";
  book->m_permission->Grant(u"ann@example.com", msoPermissionPrint | msoPermissionExtract);
  stand->SelectCells({"B2:C3"});
  std::string out;
  try {
    if (!lateBound) {
      out = c.read(static_cast<_Application*>(stand.p));
    } else {
      // The proxy offers the application through IDispatch alone, and world keeps track of it and
      // of the objects reached through it.
      IDispatch* proxy = KtwDispatchOnly(static_cast<_Application*>(stand.p), world);
      _Application* app = nullptr;
      HRESULT hr = KtwLateBoundApplication(proxy, &app);
      // Released before the result is checked, so a failure does not leak it. From here on the
      // wrapper's own reference has to keep the proxy alive.
      proxy->Release();
      Check(hr);
      // Declared inside the try block, so the wrapper goes away before RunCase returns, also when
      // the case throws.
      _ApplicationPtr held(app, false);
      out = c.read(held);
    }
  } catch (const _com_error& error) {
    // A COM error becomes the result text, so it shows up as a mismatch with its code and does not
    // end the test early.
    out = "error " + Hex(error.Error());
  }
  return out;
}

// Runs the case both ways and compares the texts, then looks at what the proxies recorded. By then
// RunCase has released its objects, which the counts at the end depend on.
TEST_P(LateBoundTest, ReadsWhatTheEarlyBoundCallsRead) {
  const Case& c = GetParam();
  CDispatchOnlyWorld world;
  std::string early = RunCase(c, folder + "/early", false, nullptr);
  std::string late = RunCase(c, folder + "/late", true, &world);
  // The direct run is held against the table and the late-bound run against the direct one, so a
  // failure tells whether the Excel objects or the wrapper are at fault.
  EXPECT_EQ(early, c.expected);
  EXPECT_EQ(late, early);
  // Shows that the late-bound run really went through the proxies' Invoke.
  EXPECT_FALSE(world.invoked.empty());
  EXPECT_EQ(world.foreignArguments, 0) << "an argument that is no object of this world reached Excel";
  // Every kind answer went back unused, and every proxy the wrappers held was released.
  EXPECT_EQ(world.liveTokens, 0);
  EXPECT_TRUE(world.proxies.empty());
}

// Test names come from the case names, and GoogleTest requires them to be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Cases, LateBoundTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return CaseName(info.param); });

TEST(LateBoundIdentityTest, AnObjectKeepsOneWrapperAndWorkbooksAndSheetsKeepTheirsWhileTheApplicationLives) {
  CoInitialize(nullptr);
  std::string folder = OfficeTestFolder("late_bound_identity");
  MakeWorkbook(folder + "/book.xlsx", {"Data", "Notes"});
  // Declared outside the block below, so it can be examined after the application, its wrappers
  // and the proxies have been released.
  CDispatchOnlyWorld world;
  {
    ATL::CComPtr<CExcelApplication> stand;
    ASSERT_HRESULT_SUCCEEDED(CExcelApplication::Create(stand));
    ASSERT_NE(stand->OpenWorkbook(folder + "/book.xlsx", nullptr), nullptr);
    IDispatch* proxy = KtwDispatchOnly(static_cast<_Application*>(stand.p), &world);
    _Application* raw = nullptr;
    ASSERT_HRESULT_SUCCEEDED(KtwLateBoundApplication(proxy, &raw));
    proxy->Release();
    _ApplicationPtr app(raw, false);

    // The temporary smart pointer is gone after this statement. The bare address stays meaningful
    // because the application keeps its workbook wrappers while it lives, which the comparison on
    // the next line relies on.
    _Workbook* first = app->GetActiveWorkbook().GetInterfacePtr();
    EXPECT_EQ(app->GetWorkbooks()->GetItem(_variant_t(1L)).GetInterfacePtr(), first);
    _Worksheet* sheet =
        _WorksheetPtr(app->GetActiveWorkbook()->GetSheets()->GetItem(_variant_t(2L))).GetInterfacePtr();
    // Sheet 2 looked up as "notes" must give the very same wrapper as the lookup by number.
    EXPECT_EQ(
        _WorksheetPtr(app->GetActiveWorkbook()->GetSheets()->GetItem(_variant_t("notes"))).GetInterfacePtr(),
        sheet);
    // One identity whatever interface it is reached through.
    IUnknown* viaSheet = nullptr;
    // COM requires a query for IUnknown to give the same pointer from whichever interface it
    // starts. The reference is dropped at once, and the address is kept for the comparison.
    ASSERT_HRESULT_SUCCEEDED(sheet->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&viaSheet)));
    viaSheet->Release();
    IUnknown* identity = nullptr;
    // Starts from the plain IDispatch that Item returns, not from the worksheet interface used
    // above.
    ASSERT_HRESULT_SUCCEEDED(app->GetActiveWorkbook()
                                 ->GetSheets()
                                 ->GetItem(_variant_t(2L))
                                 ->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
    EXPECT_EQ(identity, viaSheet);
    identity->Release();
    // A wrapper handed to the wrapper function again is the same object, not a wrapper of a wrapper.
    _Application* again = nullptr;
    ASSERT_HRESULT_SUCCEEDED(KtwLateBoundApplication(app, &again));
    EXPECT_EQ(std::string(_ApplicationPtr(again, false)->GetVersion()), "16.0");
  }
  EXPECT_TRUE(world.proxies.empty());
  EXPECT_EQ(world.liveTokens, 0);
  CoUninitialize();
}

// The wrapper has to find out what an object is from IDispatch alone, so a control must be
// accepted as a control and refused as a ribbon.
TEST(LateBoundIdentityTest, RibbonObjectsAnswerTheirKindAndNoOther) {
  CoInitialize(nullptr);
  CDispatchOnlyWorld world;
  {
    // Create hands over a reference, and false attaches it without another AddRef.
    IRibbonControlPtr stand(CRibbonControl::Create("VarneCreate", "tag"), false);
    IDispatchPtr proxy(KtwDispatchOnly(stand, &world), false);
    IRibbonControl* control = nullptr;
    ASSERT_HRESULT_SUCCEEDED(
        KtwLateBoundQuery(proxy, KtwUuidOf<IRibbonControl>(), reinterpret_cast<void**>(&control)));
    IRibbonControlPtr held(control, false);
    EXPECT_EQ(std::string(held->GetId()), "VarneCreate");
    EXPECT_EQ(std::string(held->GetTag()), "tag");
    IRibbonUI* ribbon = nullptr;
    // The refusal must also leave the out pointer null; the same variable is used for a real
    // ribbon further down.
    EXPECT_EQ(KtwLateBoundQuery(proxy, KtwUuidOf<IRibbonUI>(), reinterpret_cast<void**>(&ribbon)),
              E_NOINTERFACE);
    EXPECT_EQ(ribbon, nullptr);

    ATL::CComPtr<CRibbonUI> standRibbon;
    ASSERT_HRESULT_SUCCEEDED(KtwCreateObject(standRibbon));
    IDispatchPtr ribbonProxy(KtwDispatchOnly(static_cast<IRibbonUI*>(standRibbon.p), &world), false);
    ASSERT_HRESULT_SUCCEEDED(
        KtwLateBoundQuery(ribbonProxy, KtwUuidOf<IRibbonUI>(), reinterpret_cast<void**>(&ribbon)));
    IRibbonUIPtr ui(ribbon, false);
    EXPECT_HRESULT_SUCCEEDED(ui->InvalidateControl(_bstr_t("VarneSignIn")));
    EXPECT_HRESULT_SUCCEEDED(ui->Invalidate());
    // Counted on the object behind the proxy: InvalidateControl and Invalidate must both have
    // arrived there.
    EXPECT_EQ(standRibbon->Invalidations().size(), 2u);
  }
  EXPECT_TRUE(world.proxies.empty());
  CoUninitialize();
}

// Covers the entry points KtwConnectExcelApplication and KtwQueryExcelObject. On Windows the
// application comes as a dispatch-only proxy, elsewhere as the object itself, and the version must
// read the same.
TEST(LateBoundIdentityTest, TheConnectionGivesAnApplicationOverWhatExcelHandsOver) {
  CoInitialize(nullptr);
  CDispatchOnlyWorld world;
  {
    ATL::CComPtr<CExcelApplication> stand;
    ASSERT_HRESULT_SUCCEEDED(CExcelApplication::Create(stand));
    IDispatch* given = static_cast<_Application*>(stand.p);
#ifdef _WIN32
    // Excel as the add-in meets it on Windows: nothing but IDispatch to call.
    IDispatchPtr proxy(KtwDispatchOnly(given, &world), false);
    // A borrowed pointer: proxy owns the reference and lives to the end of the block.
    given = proxy;
#endif
    _Application* app = nullptr;
    ASSERT_HRESULT_SUCCEEDED(KtwConnectExcelApplication(given, &app));
    _ApplicationPtr held(app, false);
    EXPECT_EQ(std::string(held->GetVersion()), "16.0");
    IRibbonControlPtr control(CRibbonControl::Create("VarneSignIn", ""), false);
    IRibbonControl* queried = nullptr;
    // The control is passed directly on both platforms, not behind a proxy, and must still answer
    // with its id.
    ASSERT_HRESULT_SUCCEEDED(KtwQueryExcelObject(control, &queried));
    EXPECT_EQ(std::string(IRibbonControlPtr(queried, false)->GetId()), "VarneSignIn");
  }
  EXPECT_TRUE(world.proxies.empty());
  CoUninitialize();
}

// A sink that keeps the object arguments of the events it gets.
class CEventRecorder : public IDispatch {
 public:
  STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    // The event interface id must be accepted too, since a connection point may ask the sink for
    // it during Advise.
    if (riid != IID_IUnknown && riid != IID_IDispatch && riid != DIID_AppEvents) return E_NOINTERFACE;
    *ppv = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  // Constant counts, because the recorder lives on the test's stack and must not be deleted
  // through Release.
  STDMETHOD_(ULONG, AddRef)() override { return 2; }
  STDMETHOD_(ULONG, Release)() override { return 1; }
  STDMETHOD(GetTypeInfoCount)(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHOD(Invoke)
  (DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
    // Stores the event's DISPID with each object argument. The smart pointer adds a reference, so
    // the object stays valid after the event call returns.
    for (UINT i = 0; i < params->cArgs; ++i)
      if (params->rgvarg[i].vt == VT_DISPATCH) objects.emplace_back(id, params->rgvarg[i].pdispVal);
    return S_OK;
  }
  // These references keep the proxies alive, so the list has to be emptied before the world is
  // checked.
  std::vector<std::pair<DISPID, IDispatchPtr>> objects;
};

// Connects a sink through the wrapper, then opens a workbook on the Excel object itself so that it
// raises its events. The object in the event must be the one a normal property read gives.
TEST(LateBoundIdentityTest, EventsHandTheSinkTheSameWrappedObjectsTheApplicationGives) {
  CoInitialize(nullptr);
  std::string folder = OfficeTestFolder("late_bound_events");
  MakeWorkbook(folder + "/book.xlsx", {"Data"});
  CDispatchOnlyWorld world;
  CEventRecorder sink;
  {
    ATL::CComPtr<CExcelApplication> stand;
    ASSERT_HRESULT_SUCCEEDED(CExcelApplication::Create(stand));
    IDispatchPtr proxy(KtwDispatchOnly(static_cast<_Application*>(stand.p), &world), false);
    _Application* raw = nullptr;
    ASSERT_HRESULT_SUCCEEDED(KtwLateBoundApplication(proxy, &raw));
    _ApplicationPtr app(raw, false);
    IConnectionPointContainer* container = nullptr;
    ASSERT_HRESULT_SUCCEEDED(
        app->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)));
    IConnectionPoint* point = nullptr;
    ASSERT_HRESULT_SUCCEEDED(container->FindConnectionPoint(DIID_AppEvents, &point));
    container->Release();
    DWORD cookie = 0;
    // Connected before the workbook is opened, or the opening would go unrecorded.
    ASSERT_HRESULT_SUCCEEDED(point->Advise(&sink, &cookie));
    ASSERT_NE(stand->OpenWorkbook(folder + "/book.xlsx", nullptr), nullptr);
    ASSERT_FALSE(sink.objects.empty());
    // What the sink got is the proxy Excel's own calls hand out, never the stand-in itself.
    IDispatchPtr opened = sink.objects.front().second;
    // Read from the proxy and not from the wrapper, so the comparison is between two dispatch
    // pointers of the same world.
    _variant_t active = Read(proxy, DISPID_Application_ActiveWorkbook);
    EXPECT_EQ(opened.GetInterfacePtr(), active.pdispVal);
    EXPECT_HRESULT_SUCCEEDED(point->Unadvise(cookie));
    point->Release();
    // The sink outlives the block, so its stored references would otherwise still hold proxies
    // when the checks below run.
    sink.objects.clear();
  }
  EXPECT_TRUE(world.proxies.empty());
  EXPECT_EQ(world.liveTokens, 0);
  CoUninitialize();
}

}  // namespace
