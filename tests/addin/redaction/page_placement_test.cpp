// Page placement of marks over a stand-in worksheet with manual page breaks after rows 10 and 20
// (tops 150 and 300 points) and after column 3 (left 144 points): three rows and two columns of
// pages.
#include "addin/redaction/page_placement.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/office/excel_application.h"
#include "tests/platform/office/office_test_support.h"

namespace {

class PagePlacement : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string folder = OfficeTestFolder(std::string("page_placement_") +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                          "_" + std::to_string(getpid()));
    ASSERT_EQ(CExcelApplication::Create(app_), S_OK);
    MakeWorkbook(folder + "/book.xlsx", {"Sheet1"});
    std::string error;
    ASSERT_TRUE(app_->OpenWorkbook(folder + "/book.xlsx", &error)) << error;
    IDispatchPtr sheet = app_->GetActiveWorkbook()->GetSheets()->GetItem(_variant_t(1L));
    sheet_ = sheet;
    Shapes* shapes = nullptr;
    ASSERT_EQ(sheet_->get_Shapes(&shapes), S_OK);
    shapes_.Attach(shapes);
  }
  CXlsxSheet& Layout() { return *static_cast<CExcelWorksheet*>(sheet_.GetInterfacePtr())->MutableData(); }
  ShapePtr Add(float left, float top, float width, float height) {
    Shape* shape = nullptr;
    EXPECT_EQ(shapes_->AddShape(msoShapeRectangle, left, top, width, height, &shape), S_OK);
    return ShapePtr(shape, false);
  }
  void ThreeRowsTwoColumns(int order) {
    Layout().rowBreaks = {10, 20};
    Layout().colBreaks = {3};
    Layout().pageOrder = order;
  }

  ATL::CComPtr<CExcelApplication> app_;
  _WorksheetPtr sheet_;
  ShapesPtr shapes_;
  MarkedAreaMap areas_;
};

TEST_F(PagePlacement, ShapeAcrossBothBreaksFollowsThePageOrder) {
  struct {
    int order;
    int32_t first;
    std::vector<uint32_t> further;
  } cases[] = {{xlOverThenDown, 3, {4, 5, 6}}, {xlDownThenOver, 2, {3, 5, 6}}};
  for (const auto& c : cases) {
    ThreeRowsTwoColumns(c.order);
    areas_.clear();
    ShapePtr shape = Add(100, 200, 100, 150);  // row 2, column 1; past 300 and past 144
    int32_t first = 0;
    ASSERT_TRUE(PlaceShapeOnPages(app_, shape, sheet_, 0, first, CQV_ByteString("Rectangle 1"), areas_));
    EXPECT_EQ(first, c.first);
    std::vector<uint32_t> pages;
    for (const auto& entry : areas_) pages.push_back(entry.first);
    EXPECT_EQ(pages, c.further) << "order " << c.order;
    shape->Delete();
  }
}

TEST_F(PagePlacement, EdgesOnABreakAndSheetsWithoutBreaks) {
  struct {
    float left, top, width, height;
    int32_t first;  // over, then down
    size_t further;
  } cases[] = {
      {10, 150, 10, 10, 3, 0},  // a top exactly on a break starts on the page below
      {10, 140, 10, 10, 1, 0},  // a bottom edge exactly on the break does not cross it
      {10, 299, 10, 5, 3, 1},   // crosses the second row break only
      {150, 10, 40, 10, 2, 0},  // right of the column break
      {140, 10, 10, 10, 1, 1},  // across the column break only
  };
  ThreeRowsTwoColumns(xlOverThenDown);
  for (const auto& c : cases) {
    areas_.clear();
    ShapePtr shape = Add(c.left, c.top, c.width, c.height);
    int32_t first = 0;
    ASSERT_TRUE(PlaceShapeOnPages(app_, shape, sheet_, 10, first, CQV_ByteString("m"), areas_));
    EXPECT_EQ(first, c.first) << c.left << "," << c.top;
    EXPECT_EQ(areas_.size(), c.further) << c.left << "," << c.top;
    shape->Delete();
  }

  Layout().rowBreaks.clear();
  Layout().colBreaks.clear();
  areas_.clear();
  ShapePtr shape = Add(1000, 5000, 900, 900);
  int32_t first = 0;
  ASSERT_TRUE(PlaceShapeOnPages(app_, shape, sheet_, 0, first, CQV_ByteString("m"), areas_));
  EXPECT_EQ(first, 1);
  EXPECT_TRUE(areas_.empty());
  EXPECT_FALSE(PlaceShapeOnPages(nullptr, shape, sheet_, 0, first, CQV_ByteString("m"), areas_));
  EXPECT_FALSE(PlaceShapeOnPages(app_, nullptr, sheet_, 0, first, CQV_ByteString("m"), areas_));
}

TEST_F(PagePlacement, LocatorAddsThePageBaseAndSharesPagesBetweenMarks) {
  ThreeRowsTwoColumns(xlOverThenDown);
  Add(10, 140, 10, 20);  // spills onto page 3
  Add(20, 145, 10, 20);  // the same
  uint32_t pageBase = 4;
  _Worksheet* sheet = sheet_;
  Shapes* shapes = shapes_;
  ShapePageLocator locate(app_, sheet, shapes, pageBase, areas_);
  for (int32_t i = 1; i <= 2; ++i) EXPECT_EQ(locate(i), 5);
  int32_t missing = 3;
  EXPECT_THROW(locate(missing), _com_error);  // Excel's index error reaches the caller
  ASSERT_EQ(areas_.size(), 1u);
  ASSERT_EQ(areas_.count(7), 1u);
  EXPECT_EQ(areas_[7].size(), 2u);
  EXPECT_EQ(*areas_[7].begin(), CQV_ByteString("Rectangle 1"));
  int32_t again = 1;
  locate(again);
  EXPECT_EQ(areas_[7].size(), 2u);  // the same name twice is stored once
}

}  // namespace
