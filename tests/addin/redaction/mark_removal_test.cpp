// Finding and removing marking rectangles over the stand-in Excel, and the rectangle tool driven
// through the command bars.
#include "addin/redaction/mark_removal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/office/command_bars.h"
#include "platform/office/excel_application.h"
#include "platform/office/office_com_util.h"
#include "tests/platform/office/office_test_support.h"

namespace {

// Fixture over one freshly written workbook with a single worksheet. The folder name joins the
// test name and the process id, so runs side by side don't share a file. The helpers and tests
// work on shapes_, the shape collection of that sheet.
class MarkRemoval : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string folder = OfficeTestFolder(std::string("mark_removal_") +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                          "_" + std::to_string(getpid()));
    ASSERT_EQ(CExcelApplication::Create(app_), S_OK);
    MakeWorkbook(folder + "/book.xlsx", {"Sheet1"});
    std::string error;
    ASSERT_TRUE(app_->OpenWorkbook(folder + "/book.xlsx", &error)) << error;
    _WorksheetPtr sheet = app_->GetActiveWorkbook()->GetSheets()->GetItem(_variant_t(1L));
    Shapes* raw = nullptr;
    ASSERT_EQ(sheet->get_Shapes(&raw), S_OK);
    // Attach takes over the reference get_Shapes handed out, so no Release is needed here.
    shapes_.Attach(raw);
  }
  // A shape of that kind and name on the sheet; its shape id.
  int32_t Add(const char16_t* name, int type = msoShapeRectangle) {
    Shape* added = nullptr;
    EXPECT_EQ(shapes_->AddShape(type, 10, 10, 20, 20, &added), S_OK);
    // false adopts the reference AddShape returned instead of adding a second one.
    ShapePtr shape(added, false);
    EXPECT_EQ(shape->put_Name(_bstr_t(name)), S_OK);
    LONG id = 0;
    EXPECT_EQ(shape->get_ID(&id), S_OK);
    return id;
  }
  // Gives -1 for a null result or an object that is not a Shape, which is how the table below
  // writes "none".
  LONG IdOf(const IDispatchPtr& shape) {
    LONG id = -1;
    ShapePtr typed = shape;
    if (typed) typed->get_ID(&id);
    return id;
  }
  LONG Count() {
    LONG count = 0;
    shapes_->get_Count(&count);
    return count;
  }

  ATL::CComPtr<CExcelApplication> app_;
  ShapesPtr shapes_;
};

// A matching name is not enough. In the second case u"First" exists but its id differs from the
// record's, so the rectangle bearing the recorded id is returned. With the name u"Gone" nothing is
// found although the id is valid, so an id alone does not identify a mark either.
TEST_F(MarkRemoval, MarksAreFoundByNameThenByShapeIdOfARectangle) {
  const int32_t first = Add(u"First");
  const int32_t second = Add(u"Second");
  const int32_t oval = Add(u"Oval", msoShapeOval);
  struct {
    const char* name;
    CShapeInfo record;
    int32_t sheet;
    LONG found;  // -1: none
  } cases[] = {
      {"by its name", CShapeInfo(u"First", first, 1), 1, first},
      {"names swapped: by its id among the rectangles", CShapeInfo(u"First", second, 1), 1, second},
      {"renamed: not found", CShapeInfo(u"Gone", first, 1), 1, -1},
      {"another sheet's mark", CShapeInfo(u"First", first, 2), 1, -1},
      {"an oval bearing the id is no mark", CShapeInfo(u"Second", oval, 1), 1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IdOf(FindMarkShape(shapes_, c.record, c.sheet)), c.found);
  }
}

TEST_F(MarkRemoval, SheetMarksGoWithTheirRectanglesAndOtherRecordsStay) {
  const int32_t marked = Add(u"Marked");
  Add(u"Plain");
  CShapeInfoCollection marks;
  marks.Add(std::make_shared<CShapeInfo>(u"Marked", marked, 1));
  marks.Add(std::make_shared<CShapeInfo>(u"Marked", marked, 2));  // the same id on another sheet
  marks.Add(std::make_shared<CShapeInfo>(u"Vanished", 99, 1));    // its rectangle was deleted
  // Of the three records just the first has both sheet 1 and a living rectangle. Its shape and
  // record go, which leaves Plain as the one shape.
  RemoveSheetMarks(shapes_, 1, &marks);
  EXPECT_EQ(Count(), 1);
  EXPECT_FALSE(marks.ContainsMark(marked, 1));
  EXPECT_TRUE(marks.ContainsMark(marked, 2));
  EXPECT_TRUE(marks.ContainsMark(99, 1));
}

TEST_F(MarkRemoval, RectangleToolIsSwitchedOnOnceAndReleasedWhenPressed) {
  CCommandBars* bars = app_->m_commandBars;
  // Adds 1 for each logged ExecuteMso call, because the comparison yields a bool; other logged
  // calls add 0.
  auto executions = [&] {
    int n = 0;
    for (const CCommandBarsCall& call : bars->Calls()) n += call.method == "ExecuteMso";
    return n;
  };
  int32_t flag = 0;
  bars->SetPressed("ShapeRectangle", true);
  EXPECT_TRUE(StartRectangleTool(bars, flag));
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(executions(), 0);  // already on: left as it is
  // The button is still pressed, so stopping sends the command once to release it. The next start
  // finds it released and sends it again, hence 2.
  EXPECT_TRUE(StopRectangleTool(bars, flag));
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(executions(), 1);
  EXPECT_TRUE(StartRectangleTool(bars, flag));
  EXPECT_EQ(executions(), 2);
  EXPECT_EQ(flag, 1);
  EXPECT_FALSE(StartRectangleTool(nullptr, flag));
}

}  // namespace
