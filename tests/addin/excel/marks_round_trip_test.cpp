// Marks drawn over a selection, stored in the workbook's marks part with the sheet id map, survive
// saving the .xlsx and opening it in another Excel session; a mark whose rectangle was deleted
// before saving is pruned when the marks are loaded again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "addin/excel/sheet_identity.h"
#include "addin/redaction/mark_registry.h"
#include "addin/redaction/mark_selection.h"
#include "core/runtime/xml_element.h"
#include "platform/office/excel_application.h"
#include "tests/platform/office/office_test_support.h"

namespace {

// One Excel session: the application, the add-in's identities and its mark registry.
struct Session {
  ATL::CComPtr<CExcelApplication> app;
  CSheetIdentity ids;
  CMarkRegistry registry;
  CMarkRegistryHost host;

  Session() {
    EXPECT_EQ(CExcelApplication::Create(app), S_OK);
    host.workbookKey = [this] { return ids.GetWorkbookKey(app); };
    host.serializeSheetIdMap = [this](CXML_Element* parent, bool load) {
      return ids.SerializeSheetIDMap(app, parent, load);
    };
    host.syncMarksWithShapes = [this](DocMarks* entry) {
      std::shared_ptr<CShapeInfoCollection> current = ids.CollectRectangles(app);
      PruneDocMarks(entry, current.get());
    };
    host.invalidateControl = [](const std::u16string&) { return S_OK; };
  }
  CMarkSelectionHost MarkHost() {
    CMarkSelectionHost mark;
    mark.hostVersion = 16;
    mark.sheetId = [this](_Workbook* book, IDispatch* sheet) { return ids.GetSheetId(app, book, sheet); };
    return mark;
  }
};

TEST(MarksRoundTrip, MarksStoredInTheWorkbookSurviveSaveAndReopen) {
  std::string folder = OfficeTestFolder("marks_round_trip_" + std::to_string(getpid()));
  std::string path = folder + "/book.xlsx";
  MakeWorkbook(path, {"Data", "Other"});
  {
    Session first;
    CExcelWorkbook* book = first.app->OpenWorkbook(path, nullptr);
    ASSERT_NE(book, nullptr);
    _WorkbookPtr workbook(book);
    first.ids.BuildSheetIdMap(first.app, workbook);
    ASSERT_TRUE(first.app->SelectCells({"B2:C3", "E5", "A10:A12"}));
    ASSERT_EQ(MarkSelectionForRedaction(first.app, first.MarkHost()), 0);

    // The marks part, as a writer that follows the stored format makes it.
    std::shared_ptr<CShapeInfoCollection> rectangles = first.ids.CollectRectangles(first.app);
    ASSERT_EQ(rectangles->Count(), 3u);
    auto* root = new CXML_Element("Redacted");
    rectangles->Reset();
    while (std::shared_ptr<CShapeInfo> mark = rectangles->GetNext()) {
      auto* entry = new CXML_Element("Mark");
      entry->SetAttribute("name", CQV_WideString(mark->name.c_str()).AsView());
      entry->SetAttribute("id", mark->id);
      entry->SetAttribute("nExID", mark->nExID);
      root->AppendChildElement(entry);
    }
    auto* extra = new CXML_Element("ExtraData");
    root->AppendChildElement(extra);
    ASSERT_TRUE(first.ids.SerializeSheetIDMap(first.app, extra, false));
    CQV_ByteString xml = root->Serialize();
    delete root;
    workbook->GetCustomXMLParts()->AddPart(_bstr_t(CQV_WideString::UTF8Decode(xml).c_str()));

    // The user deletes the second mark's rectangle before saving.
    Shapes* raw = nullptr;
    _WorksheetPtr data = workbook->GetSheets()->GetItem(_variant_t(1L));
    ASSERT_EQ(data->get_Shapes(&raw), S_OK);
    ShapesPtr shapes(raw, false);
    Shape* second = nullptr;
    ASSERT_EQ(shapes->Item(_variant_t(2L), &second), S_OK);
    ShapePtr(second, false)->Delete();
    ASSERT_EQ(workbook->Save(0), S_OK);
  }

  Session second;
  CExcelWorkbook* book = second.app->OpenWorkbook(path, nullptr);
  ASSERT_NE(book, nullptr);
  _WorkbookPtr workbook(book);
  ASSERT_TRUE(second.registry.LoadDocMarks(workbook->GetCustomXMLParts(), false, second.host));
  std::shared_ptr<CShapeInfoCollection> marks = second.registry.GetDocMarks(second.host);
  ASSERT_TRUE(marks);
  EXPECT_EQ(marks->Count(), 2u);
  EXPECT_TRUE(second.registry.HasMarkedAreas(second.host));
  EXPECT_TRUE(marks->ContainsMark(1025, 1));
  EXPECT_FALSE(marks->ContainsMark(1026, 1));
  EXPECT_TRUE(marks->ContainsMark(1027, 1));
  // The rectangles came back with their place and look.
  Shapes* raw = nullptr;
  _WorksheetPtr data = workbook->GetSheets()->GetItem(_variant_t(1L));
  ASSERT_EQ(data->get_Shapes(&raw), S_OK);
  ShapesPtr shapes(raw, false);
  Shape* last = nullptr;
  ASSERT_EQ(shapes->Item(_variant_t(2L), &last), S_OK);
  CExcelShape* mark = static_cast<CExcelShape*>(last);
  EXPECT_FLOAT_EQ(mark->m_left, 0);
  EXPECT_FLOAT_EQ(mark->m_top, 135);
  EXPECT_FLOAT_EQ(mark->m_height, 45);
  EXPECT_EQ(mark->m_fill->m_foreColor->m_rgb, kRedactionGrey);
  EXPECT_FLOAT_EQ(mark->m_fill->m_transparency, 0.5f);
  last->Release();
  // And the sheet ids with them: a third session numbering afresh would give the same.
  EXPECT_EQ(second.ids.GetSheetId(second.app, workbook, data), 1);
}

}  // namespace
