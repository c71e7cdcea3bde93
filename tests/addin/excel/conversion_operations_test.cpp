// The operations around a conversion over the stand-in Excel: protected view, the marks' fill
// for a transient run, the temporary PDF names and the pages of the marks.
#include "addin/excel/conversion_operations.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "addin/excel/sheet_identity.h"
#include "platform/office/excel_application.h"
#include "platform/win32/special_folders.h"
#include "platform/win32/utf16.h"
#include "tests/platform/office/office_test_support.h"

namespace {

class ConversionOperations : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = OfficeTestFolder(std::string("conversion_operations_") +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                               std::to_string(getpid()));
    ASSERT_EQ(CExcelApplication::Create(app_), S_OK);
    // Data (2 pages: a break after row 10), Hidden, a chart sheet (1 page), Second (1 page).
    MakeWorkbook(folder_ + "/Budget.xlsx", {"Data", "Hidden", "chart:Chart1", "Second"});
    std::string error;
    book_ = app_->OpenWorkbook(folder_ + "/Budget.xlsx", &error);
    ASSERT_TRUE(book_) << error;
    Worksheet(1)->MutableData()->rowBreaks = {10};
    Worksheet(2)->MutableData()->visibility = xlSheetHidden;
    // MakeWorkbook puts a value on the first sheet, so this one is flagged by hand. The index
    // counts chart sheets too: Chart1 is 3 and Second is 4.
    Worksheet(4)->MutableData()->hasValues = true;
    sheetId_ = [this](_Workbook* book, IDispatch* sheet) { return ids_.GetSheetId(app_, book, sheet); };
  }
  // The pointer is borrowed: the smart pointers let go on return and the open workbook keeps the
  // sheet. Callers pass 1, 2 or 4, because sheet 3 is a chart and the cast expects a worksheet.
  CExcelWorksheet* Worksheet(LONG index) {
    IDispatchPtr sheet = book_->GetSheets()->GetItem(_variant_t(index));
    return static_cast<CExcelWorksheet*>(static_cast<_Worksheet*>(_WorksheetPtr(sheet).GetInterfacePtr()));
  }
  // A rectangle on the sheet, filed as a mark unless `marked` is false.
  CExcelShape* Rectangle(LONG sheet, const char16_t* name, float top, float height, bool marked = true) {
    Shapes* raw = nullptr;
    EXPECT_EQ(Worksheet(sheet)->get_Shapes(&raw), S_OK);
    // The false attaches without AddRef, since the out parameter already carries a reference; one
    // more would never be released.
    ShapesPtr shapes(raw, false);
    Shape* added = nullptr;
    EXPECT_EQ(shapes->AddShape(msoShapeRectangle, 10, top, 20, height, &added), S_OK);
    ShapePtr shape(added, false);
    EXPECT_EQ(shape->put_Name(_bstr_t(name)), S_OK);
    CExcelShape* object = static_cast<CExcelShape*>(added);
    IDispatchPtr item = book_->GetSheets()->GetItem(_variant_t(sheet));
    // The record ties the name to the shape's id and its sheet's id. A plain rectangle differs
    // from a mark only in having no record here.
    if (marked) marks_->Add(std::make_shared<CShapeInfo>(name, object->m_id, sheetId_(book_, item)));
    return object;
  }

  std::string folder_;
  ATL::CComPtr<CExcelApplication> app_;
  CExcelWorkbook* book_ = nullptr;
  CSheetIdentity ids_;
  ExcelQueries::SheetIdOf sheetId_;
  std::shared_ptr<CShapeInfoCollection> marks_ = std::make_shared<CShapeInfoCollection>();
};

TEST_F(ConversionOperations, MarksArePlacedOnTheirPagesCountedOverTheVisibleSheets) {
  Rectangle(1, u"Across", 140, 20);  // crosses the break at 150 points: pages 1 and 2
  Rectangle(2, u"Unprinted", 0, 10);
  Rectangle(4, u"Last", 0, 10);  // after Data's 2 pages and the chart's 1: page 4
  Rectangle(4, u"Plain", 30, 10, false);
  std::vector<std::u16string> tags = ExcelQueries::PageTagsOfActiveWorkbook(app_);
  // A tag is the sheet name, a newline and its first page. Data fills pages 1 and 2, so Chart1
  // starts at 3 and Second at 4; Hidden gets no tag.
  EXPECT_EQ(tags, (std::vector<std::u16string>{u"Data\n1", u"Chart1\n3", u"Second\n4"}));
  // The stale entry on page 9 must be gone afterwards, which shows that the map is replaced and
  // not added to.
  MarkedAreaMap areas = {{9, {CQV_ByteString("stale")}}};
  ASSERT_TRUE(ExcelQueries::GetPageAndTagesInfo(app_, tags, sheetId_, marks_, areas));
  MarkedAreaMap expected = {
      {1, {CQV_ByteString("Across")}}, {2, {CQV_ByteString("Across")}}, {4, {CQV_ByteString("Last")}}};
  EXPECT_EQ(areas, expected);
  // Entries that name no sheet, or name it badly, count nothing.
  ASSERT_TRUE(ExcelQueries::GetPageAndTagesInfo(app_, {u"Second", u"x\n\n9", u"x\n1a", u"Second\n4"},
                                                sheetId_, marks_, areas));
  // The 4 inside the tag is not what places the mark. Second is the only sheet named properly, no
  // listed sheet adds pages before it, and so its mark lands on page 1.
  EXPECT_EQ(areas, (MarkedAreaMap{{1, {CQV_ByteString("Last")}}}));
}

TEST_F(ConversionOperations, TransientRunHidesTheMarksOfVisibleSheetsAndShowsThemAgain) {
  CExcelShape* shown = Rectangle(1, u"Shown", 0, 10);
  CExcelShape* hidden = Rectangle(2, u"OnHiddenSheet", 0, 10);
  CExcelShape* plain = Rectangle(1, u"Plain", 20, 10, false);
  // A show of 0 makes the marks fully transparent whatever the version; a show of 1 gives half
  // transparency for 13 and 16 but opaque marks for 11 and 12. The cases run on the same shapes,
  // so each starts from the fill that the one before it left.
  struct {
    int show;
    int version;
    float expected;
  } cases[] = {{0, 16, 1.0f},
               {1, 16, 0.5f},
               {1, 13, 0.5f},
               {1, 11, 0.0f},
               {0, 11, 1.0f},
               // Excel 2007 draws its marks opaque: shown again, they are opaque as before.
               {0, 12, 1.0f},
               {1, 12, 0.0f}};
  for (const auto& c : cases) {
    ASSERT_TRUE(ExcelQueries::PrepareTransientRun(app_, c.show, c.version, sheetId_, marks_));
    EXPECT_FLOAT_EQ(shown->m_fill->m_transparency, c.expected) << c.show << " " << c.version;
    // Each of these misses one condition: one is a mark on a hidden sheet, the other lies on a
    // visible sheet but has no record. A shape that has no fill object counts as untouched too.
    for (CExcelShape* untouched : {hidden, plain})
      EXPECT_FALSE(untouched->m_fill && untouched->m_fill->m_transparency != 0.0f) << untouched->m_name;
  }
}

TEST_F(ConversionOperations, TemporaryNamesKeepTheWorkbookExtension) {
#ifdef _WIN32
  // Windows takes the temporary folder from TMP.
  const char* const variable = "TMP";
#else
  const char* const variable = "TMPDIR";
#endif
  const char* before = getenv(variable);
  // Copied before setenv, which may invalidate the pointer that getenv returned.
  const std::string kept = before ? before : "";
  setenv(variable, folder_.c_str(), 1);
  std::u16string first, second;
  ASSERT_TRUE(ExcelQueries::GetTempPdfPaths(app_, first, second));
  WCHAR temp[261] = {};
  DWORD length = GetTempPathW(261, temp);
  ASSERT_GT(length, 0u);
  std::u16string folder(temp, length);
  EXPECT_EQ(folder.rfind(KtwUtf8ToUtf16(folder_), 0), 0u) << KtwUtf16ToUtf8(folder);
  // The folder already ends in a separator, so the names are appended directly. Keeping the
  // extension means that Budget.xlsx and Budget.xlsm would not share a temporary name.
  EXPECT_EQ(first, folder + u"Budget.xlsxw.pdf");
  EXPECT_EQ(second, folder + u"Budget.xlsx_temp.pdf");
  if (before)
    setenv(variable, kept.c_str(), 1);
  else
    unsetenv(variable);
}

TEST_F(ConversionOperations, ProtectedViewNeedsTheRibbonAndAnActiveProtectedWindow) {
  // Three calls vary the two conditions: ribbon without a protected window, window without the
  // ribbon, then both. Only the last may be true.
  EXPECT_FALSE(ExcelQueries::IsProtectedViewWindow(app_, true));
  app_->m_protectedViews->m_count = 1;
  EXPECT_FALSE(ExcelQueries::IsProtectedViewWindow(app_, false));
  EXPECT_TRUE(ExcelQueries::IsProtectedViewWindow(app_, true));
  EXPECT_THROW(ExcelQueries::IsProtectedViewWindow(nullptr, true), _com_error);
  EXPECT_TRUE(ExcelQueries::GetCommandBars(app_));
}

TEST_F(ConversionOperations, WithoutAnOpenWorkbookNothingIsDone) {
  // From here on the test goes through app_ alone; book_ and the helpers that reach through it are
  // not used again.
  app_->CloseWorkbook(book_);
  std::u16string first = u"kept", second = u"kept";
  EXPECT_FALSE(ExcelQueries::GetTempPdfPaths(app_, first, second));
  // A failed call leaves both output strings as they were.
  EXPECT_EQ(first + second, u"keptkept");
  EXPECT_FALSE(ExcelQueries::PrepareTransientRun(app_, 0, 16, sheetId_, marks_));
  MarkedAreaMap areas = {{1, {CQV_ByteString("kept")}}};
  EXPECT_FALSE(ExcelQueries::GetPageAndTagesInfo(app_, {u"Data\n1"}, sheetId_, marks_, areas));
  EXPECT_EQ(areas.size(), 1u);
}

}  // namespace
