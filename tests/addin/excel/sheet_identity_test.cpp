// Workbook keys and sheet ids over the stand-in Excel, and their round trip through the sheet id
// map stored in a workbook part.
#include "addin/excel/sheet_identity.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "core/runtime/xml_element.h"
#include "platform/office/excel_application.h"
#include "tests/platform/office/office_test_support.h"

namespace {

// Tests how CSheetIdentity hands out workbook keys and sheet ids, keeps them through renaming and
// restores them from a stored map. Open writes a workbook and opens it, which also makes it the
// active one, and Id then asks for a sheet by its position in whichever workbook is active. The
// identities live in the tests and not in the fixture, so a fresh object stands for a new session
// that knows nothing yet.
class SheetIdentity : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = OfficeTestFolder(std::string("sheet_identity_") +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                               std::to_string(getpid()));
    ASSERT_EQ(CExcelApplication::Create(app_), S_OK);
  }
  CExcelWorkbook* Open(const std::vector<std::string>& sheets, const std::string& name = "book.xlsx") {
    std::string path = folder_ + "/" + name;
    MakeWorkbook(path, sheets);
    std::string error;
    CExcelWorkbook* book = app_->OpenWorkbook(path, &error);
    // EXPECT_ and not ASSERT_, because a function that returns a value cannot use ASSERT_; on
    // failure the caller receives null.
    EXPECT_TRUE(book) << error;
    return book;
  }
  IDispatchPtr Sheet(_Workbook* book, LONG i) { return book->GetSheets()->GetItem(_variant_t(i)); }
  // The position counts chart sheets as well, so it can run ahead of the id: with a chart in
  // second place, position 3 has id 2.
  int32_t Id(CSheetIdentity& ids, LONG i) {
    _WorkbookPtr book = app_->GetActiveWorkbook();
    return ids.GetSheetId(app_, book, Sheet(book, i));
  }

  std::string folder_;
  ATL::CComPtr<CExcelApplication> app_;
};

TEST_F(SheetIdentity, WorkbookKeysFollowTheOrderWorkbooksAreSeen) {
  CSheetIdentity ids;
  EXPECT_EQ(ids.GetWorkbookKey(app_), CSheetIdentity::kNoWorkbook);
  EXPECT_THROW(ids.GetWorkbookKey(nullptr), _com_error);
  CExcelWorkbook* first = Open({"Sheet1"}, "a.xlsx");
  uint32_t a = ids.GetWorkbookKey(app_);
  Open({"Sheet1"}, "b.xlsx");
  uint32_t b = ids.GetWorkbookKey(app_);
  // A key is given when a workbook is first asked about, so the first request for a must come
  // before b is opened. Going back to the first workbook finds its old key again.
  EXPECT_EQ(b, a + 1);
  app_->ActivateWorkbook(first);
  EXPECT_EQ(ids.GetWorkbookKey(app_), a);
}

TEST_F(SheetIdentity, WorksheetsAreNumberedInSheetOrderAndKeepTheirIdsWhenRenamed) {
  Open({"One", "chart:Chart1", "Two", "Three"});
  CSheetIdentity ids;
  _WorkbookPtr book = app_->GetActiveWorkbook();
  ids.BuildSheetIdMap(app_, book);
  EXPECT_EQ(Id(ids, 1), 1);
  EXPECT_EQ(Id(ids, 2), -1);  // a chart sheet takes no id
  EXPECT_EQ(Id(ids, 3), 2);
  EXPECT_EQ(Id(ids, 4), 3);
  EXPECT_EQ(ids.GetSheetId(app_, book, nullptr), -1);

  _WorksheetPtr two = Sheet(book, 3);
  ASSERT_EQ(two->put_Name(_bstr_t(u"Renamed")), S_OK);
  // Building the map a second time must recognise the renamed sheet and keep its 2, not number it
  // as a new one.
  ids.BuildSheetIdMap(app_, book);
  EXPECT_EQ(Id(ids, 3), 2);
  EXPECT_EQ(GetWorksheetName(Sheet(book, 3)), _bstr_t(u"Renamed"));
  EXPECT_EQ(GetWorksheetName(Sheet(book, 2)), _bstr_t(u""));
}

TEST_F(SheetIdentity, StoredMapGivesItsIdsBackAndNumbersUnknownSheetsAfterTheHighest) {
  Open({"One", "Two", "Three"});
  // Stored ids go to the sheets with the same name, and the others are numbered in sheet order
  // from one above the highest id in use. In the second case Two keeps 3 and Gone is dropped with
  // its 40, so One gets 4 and Three gets 5.
  struct {
    const char* map;
    int32_t one, two, three;
  } cases[] = {
      // ids 1 and 7 on matching sheets: the next id is 8
      {R"(<ExtraData><SheetIDMap><SheetID name="One" id="7"/><SheetID name="Three" id="1"/></SheetIDMap></ExtraData>)",
       7, 8, 1},
      // a name no sheet bears is ignored and does not count for the next id
      {R"(<ExtraData><SheetIDMap><SheetID name="Two" id="3"/><SheetID name="Gone" id="40"/></SheetIDMap></ExtraData>)",
       4, 3, 5},
      // no map: numbered afresh from 1
      {R"(<ExtraData/>)", 1, 2, 3},
  };
  for (const auto& c : cases) {
    CSheetIdentity ids;
    std::unique_ptr<CXML_Element> extra(CXML_Element::Parse(c.map, strlen(c.map)));
    ASSERT_TRUE(extra);
    ASSERT_TRUE(ids.SerializeSheetIDMap(app_, extra.get(), true)) << c.map;
    EXPECT_FALSE(ids.SerializeSheetIDMap(app_, extra.get(), true));  // the entry exists now
    EXPECT_EQ(Id(ids, 1), c.one) << c.map;
    EXPECT_EQ(Id(ids, 2), c.two) << c.map;
    EXPECT_EQ(Id(ids, 3), c.three) << c.map;

    // Written back, the map reads as the same ids.
    std::unique_ptr<CXML_Element> out(new CXML_Element("ExtraData"));
    ASSERT_TRUE(ids.SerializeSheetIDMap(app_, out.get(), false));
    CSheetIdentity again;
    // The map is read into a fresh object, since loading is refused once a workbook has an entry,
    // as the second call above shows.
    ASSERT_TRUE(again.SerializeSheetIDMap(app_, out.get(), true));
    EXPECT_EQ(Id(again, 1), c.one);
    EXPECT_EQ(Id(again, 2), c.two);
    EXPECT_EQ(Id(again, 3), c.three);
  }
  CSheetIdentity empty;
  std::unique_ptr<CXML_Element> out(new CXML_Element("ExtraData"));
  // This object has not met the workbook, so it has no ids to write and reports false; a null
  // parent gives false too.
  EXPECT_FALSE(empty.SerializeSheetIDMap(app_, out.get(), false));
  EXPECT_FALSE(empty.SerializeSheetIDMap(app_, nullptr, true));
}

TEST_F(SheetIdentity, RectanglesBecomeRecordsUnderTheirSheetId) {
  Open({"One", "Two"});
  _WorkbookPtr book = app_->GetActiveWorkbook();
  _WorksheetPtr two = Sheet(book, 2);
  Shapes* raw = nullptr;
  ASSERT_EQ(two->get_Shapes(&raw), S_OK);
  ShapesPtr shapes(raw, false);
  Shape* s = nullptr;
  ASSERT_EQ(shapes->AddShape(msoShapeOval, 1, 1, 5, 5, &s), S_OK);
  // Only the caller's reference is given back; the sheet keeps the shape.
  s->Release();
  ASSERT_EQ(shapes->AddShape(msoShapeRectangle, 1, 1, 5, 5, &s), S_OK);
  s->Release();
  ASSERT_EQ(shapes->AddShape(msoShapeRectangle, 9, 9, 5, 5, &s), S_OK);
  s->Release();
  CSheetIdentity ids;
  std::shared_ptr<CShapeInfoCollection> all = ids.CollectRectangles(app_);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->Count(), 2u);
  // The oval was drawn first and used up shape id 1025, but gets no record, so the rectangles are
  // 1026 and 1027. The sheet id is 2 although no map was built beforehand: collecting numbers the
  // sheets itself.
  EXPECT_TRUE(all->ContainsMark(1026, 2));
  EXPECT_TRUE(all->ContainsMark(1027, 2));
}

}  // namespace
