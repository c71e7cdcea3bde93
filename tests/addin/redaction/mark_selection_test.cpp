// Marking the selection over the stand-in Excel: cell areas and drawing objects.
#include "addin/redaction/mark_selection.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/office/excel_application.h"
#include "platform/office/office_com_util.h"
#include "tests/platform/office/office_test_support.h"

namespace {

// Fixture with a worksheet and a chart sheet, and a host whose callbacks are answered by the test.
// Each sheet gets id 1, and the one shape counted as a mark already is the one whose id is in
// knownMark_; -1 there means none. flag_ starts at 5 so that a write of -1 can be told from no
// write.
class MarkSelection : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string folder = OfficeTestFolder(std::string("mark_selection_") +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                          "_" + std::to_string(getpid()));
    ASSERT_EQ(CExcelApplication::Create(app_), S_OK);
    MakeWorkbook(folder + "/book.xlsx", {"Sheet1", "chart:Chart1"});
    std::string error;
    book_ = app_->OpenWorkbook(folder + "/book.xlsx", &error);
    ASSERT_TRUE(book_) << error;
    IDispatchPtr sheet = app_->GetActiveWorkbook()->GetSheets()->GetItem(_variant_t(1L));
    _WorksheetPtr worksheet = sheet;
    Shapes* shapes = nullptr;
    ASSERT_EQ(worksheet->get_Shapes(&shapes), S_OK);
    shapes_ = static_cast<CExcelShapes*>(shapes);
    shapes->Release();
    // The host keeps a pointer into the fixture, so flag_ has to live as long as host_ is used.
    host_.markingFlag = &flag_;
    host_.sheetId = [](_Workbook*, IDispatch*) { return 1; };
    host_.isMarked = [this](int32_t id, int32_t sheet) { return sheet == 1 && id == knownMark_; };
  }

  ATL::CComPtr<CExcelApplication> app_;
  CExcelWorkbook* book_ = nullptr;
  ATL::CComPtr<CExcelShapes> shapes_;
  CMarkSelectionHost host_;
  int32_t flag_ = 5;
  int32_t knownMark_ = -1;
};

// Runs the same selection for two host versions. Version 16 gets half-transparent marks and
// version 12 opaque ones; all else is equal.
TEST_F(MarkSelection, ThreeCellAreasGetThreeGreyMarksThatCoverThemExactly) {
  struct {
    int version;
    float transparency;
  } looks[] = {{16, 0.5f}, {12, 0.0f}};
  // The marks of the pass before are deleted first, so that the three new ones are again items 0
  // to 2.
  for (const auto& look : looks) {
    while (!shapes_->Items().empty()) shapes_->Items().back()->Delete();
    host_.hostVersion = look.version;
    ASSERT_TRUE(app_->SelectCells({"B2:C3", "E5", "A10:A12"}));
    app_->m_commandBars->ExecuteMso(_bstr_t(u"ShapeRectangle"));  // the drawing tool is armed
    EXPECT_EQ(MarkSelectionForRedaction(app_, host_), 0);
    // Starts as true so that the check fails if GetPressedMso writes nothing.
    VARIANT_BOOL pressed = VARIANT_TRUE;
    app_->m_commandBars->GetPressedMso(_bstr_t(u"ShapeRectangle"), &pressed);
    EXPECT_EQ(pressed, VARIANT_FALSE);
    EXPECT_EQ(flag_, -1);

    const auto& marks = shapes_->Items();
    ASSERT_EQ(marks.size(), 3u);
    // Left, top, width and height in points, with columns 48 wide and rows 15 high. B2:C3 starts
    // after one column and one row, at 48 and 15, and spans two of each, 96 by 30. A10:A12 starts
    // below nine rows, at 135, and is 45 high.
    const float expected[3][4] = {{48, 15, 96, 30}, {192, 60, 48, 15}, {0, 135, 48, 45}};
    for (size_t i = 0; i < 3; ++i) {
      const CExcelShape& m = *marks[i];
      EXPECT_EQ(m.m_type, msoShapeRectangle);
      EXPECT_FLOAT_EQ(m.m_left, expected[i][0]);
      EXPECT_FLOAT_EQ(m.m_top, expected[i][1]);
      EXPECT_FLOAT_EQ(m.m_width, expected[i][2]);
      EXPECT_FLOAT_EQ(m.m_height, expected[i][3]);
      EXPECT_FLOAT_EQ(m.m_rotation, 0.0f);
      EXPECT_EQ(m.m_fill->m_visible, msoTrue);
      EXPECT_EQ(m.m_fill->m_type, msoFillSolid);
      EXPECT_FLOAT_EQ(m.m_fill->m_transparency, look.transparency);
      EXPECT_EQ(m.m_fill->m_foreColor->m_rgb, kRedactionGrey);
      _variant_t lineVisible = m.m_formats[CExcelShape::kLine]->Value(0x17);
      // The variant's type is checked before lVal is read, since the union member has a meaning
      // only for VT_I4.
      EXPECT_EQ(lineVisible.vt, VT_I4);
      EXPECT_EQ(lineVisible.lVal, msoFalse);
    }
  }
}

TEST_F(MarkSelection, WholeColumnsAreCutAndZeroHeightRowsGetNoMark) {
  // Row 7 is given zero height, so the area 7:7 has nothing to cover. Column D keeps its width of
  // 48 while its height is cut to the limit, which leaves one mark from two areas.
  ASSERT_TRUE(app_->SelectCells({"D:D", "7:7"}, {7}));
  EXPECT_EQ(MarkSelectionForRedaction(app_, host_), 0);
  ASSERT_EQ(shapes_->Items().size(), 1u);
  EXPECT_FLOAT_EQ(shapes_->Items()[0]->m_height, kMaxMarkExtent);
  EXPECT_FLOAT_EQ(shapes_->Items()[0]->m_width, 48.0f);
}

TEST_F(MarkSelection, ObjectsGetAMarkOfTheirGeometryUnlessTheyAreMarksAlready) {
  Shape* picture = nullptr;
  ASSERT_EQ(shapes_->AddShape(msoShapeOval, 30, 40, 50, 60, &picture), S_OK);
  picture->put_Rotation(30.0f);
  Shape* mark = nullptr;
  ASSERT_EQ(shapes_->AddShape(msoShapeRectangle, 1, 1, 2, 2, &mark), S_OK);
  LONG markId = 0;
  mark->get_ID(&markId);
  // From here on isMarked answers true for this rectangle, so marking must pass over it.
  knownMark_ = markId;

  ATL::CComPtr<CExcelDrawingSelection> several;
  ASSERT_EQ(KtwCreateObject(several), S_OK);
  // Each IDispatchPtr takes its own reference; the raw pointers stay owned by the test until the
  // two Release calls below.
  several->m_shapes = {IDispatchPtr(picture), IDispatchPtr(mark)};
  app_->SelectObject(several);
  EXPECT_EQ(MarkSelectionForRedaction(app_, host_), 0);
  // The oval, the known mark and one new mark for the oval. The new one copies the rotation as
  // well as the frame.
  ASSERT_EQ(shapes_->Items().size(), 3u);
  const CExcelShape& added = *shapes_->Items()[2];
  EXPECT_FLOAT_EQ(added.m_left, 30);
  EXPECT_FLOAT_EQ(added.m_top, 40);
  EXPECT_FLOAT_EQ(added.m_width, 50);
  EXPECT_FLOAT_EQ(added.m_height, 60);
  EXPECT_FLOAT_EQ(added.m_rotation, 30);

  app_->SelectObject(mark);  // one known mark alone: nothing added
  EXPECT_EQ(MarkSelectionForRedaction(app_, host_), 0);
  EXPECT_EQ(shapes_->Items().size(), 3u);
  picture->Release();
  mark->Release();

  // The index counts from 0, so 1 is Chart1. It has no cells or worksheet shapes to mark, and the
  // result is 2, the same as for a null application.
  ASSERT_EQ(book_->ActivateSheet(1), S_OK);  // a chart sheet is active
  EXPECT_EQ(MarkSelectionForRedaction(app_, host_), 2);
  EXPECT_EQ(MarkSelectionForRedaction(nullptr, host_), 2);
}

// The selected object carries just a name, and the mark is made from the shape of that name. The
// object says "picture 7" and the shape "Picture 7", so the lookup has to ignore case.
TEST_F(MarkSelection, DrawingObjectsAndEmbeddedChartsAreFoundByTheirShapesName) {
  Shape* picture = nullptr;
  ASSERT_EQ(shapes_->AddShape(msoShapeOval, 30, 40, 50, 60, &picture), S_OK);
  ShapePtr held(picture, false);
  ASSERT_EQ(picture->put_Name(_bstr_t(u"Picture 7")), S_OK);
  // Excel's drawing-object interfaces (Picture, Rectangle, ... and the name-property one).
  const DWORD kinds[] = {0x0002089C, 0x0002089E, 0x000208A0, 0x0002089A, 0x000208A8, 0x000208A4,
                         0x000208CC, 0x000208A6, 0x00020898, 0x000208A2, 0x000244C8};
  // Counts the oval; each kind in the loop then adds one mark.
  size_t expected = 1;
  for (DWORD kind : kinds) {
    // The kinds differ in the first field of the IID alone; the rest is the common ending of COM's
    // own interface ids.
    IID iid = {kind, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    IDispatch* object = nullptr;
    ASSERT_EQ(CExcelDrawingObject::Create(iid, "picture 7", &object), S_OK);
    app_->SelectObject(object);
    object->Release();
    EXPECT_EQ(MarkSelectionForRedaction(app_, host_), 0) << std::hex << kind;
    ASSERT_EQ(shapes_->Items().size(), ++expected) << std::hex << kind;
    EXPECT_FLOAT_EQ(shapes_->Items().back()->m_width, 50) << std::hex << kind;
  }

  // An object of no known kind, with an embedded chart active: the chart's frame gets the mark.
  IDispatchPtr sheet = app_->GetActiveWorkbook()->GetSheets()->GetItem(_variant_t(1L));
  CExcelWorksheet* worksheet =
      static_cast<CExcelWorksheet*>(static_cast<_Worksheet*>(_WorksheetPtr(sheet).GetInterfacePtr()));
  CExcelChartObject* first = nullptr;
  CExcelChartObject* second = nullptr;
  ASSERT_EQ(worksheet->AddChartObject("Chart 1", &first), S_OK);
  ASSERT_EQ(worksheet->AddChartObject("Chart 2", &second), S_OK);
  IDispatch* area = nullptr;
  ASSERT_EQ(CExcelDrawingObject::Create(IID_NULL, "Chart Area", &area), S_OK);
  app_->SelectObject(area);
  area->Release();
  expected += 2;  // the two frames
  EXPECT_EQ(MarkSelectionForRedaction(app_, host_), 0);
  EXPECT_EQ(shapes_->Items().size(), expected);  // no chart active: nothing found
  // The second chart is made active, so a search that simply took the first embedded chart is not
  // what is asked for. The new mark takes its width, 240, from the chart's frame.
  book_->m_activeChart = static_cast<IDispatch*>(static_cast<_Chart*>(second->m_chart.p));
  EXPECT_EQ(MarkSelectionForRedaction(app_, host_), 0);
  ASSERT_EQ(shapes_->Items().size(), expected + 1);
  EXPECT_FLOAT_EQ(shapes_->Items().back()->m_width, 240);
  // Cleared before the chart objects are released, so the workbook no longer names a chart the
  // test has let go.
  book_->m_activeChart = nullptr;
  first->Release();
  second->Release();

  // A drawing object whose name no shape bears ends the operation with 2.
  IDispatch* stray = nullptr;
  // The first of the kinds above, which was found when a shape bore its name; here the name is the
  // one difference.
  IID pictureKind = {0x0002089C, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  ASSERT_EQ(CExcelDrawingObject::Create(pictureKind, "Nowhere", &stray), S_OK);
  app_->SelectObject(stray);
  stray->Release();
  EXPECT_EQ(MarkSelectionForRedaction(app_, host_), 2);
}

}  // namespace
