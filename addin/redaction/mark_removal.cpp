/*
 * Drives Excel's rectangle tool and deletes the rectangles that stand for redaction marks.
 * RemoveSheetMarks matches records to shapes through FindMarkShape, then drops record and shape
 * together. COM errors are caught inside each function and do not reach the caller.
 */
#include "addin/redaction/mark_removal.h"

#include <vector>

#include "addin/redaction/late_bound.h"

namespace {

const OLECHAR kRectangleTool[] = u"ShapeRectangle";

}  // namespace

bool StartRectangleTool(_CommandBars* bars, int32_t& markingFlag) {
  if (!bars) return false;
  try {
    const _bstr_t tool(kRectangleTool);
    // The command is a toggle: executing it while pressed would switch the tool off.
    if (bars->GetPressedMsoOrRaise(tool) != VARIANT_FALSE) {
      markingFlag = 1;
      return true;
    }
    // A failed HRESULT leaves the flag as it was, and the answer is still true.
    if (SUCCEEDED(bars->ExecuteMso(tool))) markingFlag = 1;
    return true;
  } catch (const _com_error& error) {
    (void)error.Description();
    return false;
  }
}

bool StopRectangleTool(_CommandBars* bars, int32_t& markingFlag) {
  markingFlag = 0;
  if (!bars) return true;
  try {
    const _bstr_t tool(kRectangleTool);
    if (bars->GetPressedMsoOrRaise(tool) == VARIANT_TRUE) bars->ExecuteMsoOrRaise(tool);
  } catch (const _com_error& error) {
    (void)error.Description();
  }
  return true;
}

IDispatchPtr FindMarkShape(IDispatch* shapes, const CShapeInfo& record, int32_t sheetId) {
  // A record of another sheet is refused before any COM call, so an equal shape id there cannot
  // match.
  if (!shapes || sheetId != record.nExID) return nullptr;
  try {
    IDispatchPtr named =
        LateBound::GetObject(shapes, DISPID_Shapes_Item, {_variant_t(_bstr_t(record.name.c_str()))});
    if (!named) return nullptr;
    // A record {"Rectangle 1", 5} whose name now leads to shape 8 fails here, and the walk below
    // looks for the rectangle with id 5.
    if (LateBound::GetLong(named, DISPID_Shape_ID) == record.id) return named;
    // Another shape bears the name now (the user swapped names): look for the rectangle by id.
    const LONG count = LateBound::GetLong(shapes, DISPID_Shapes_Count);
    for (LONG index = 1; index <= count; ++index) {
      IDispatchPtr shape = LateBound::GetObject(shapes, DISPID_Shapes_Item, {_variant_t(index)});
      if (shape && LateBound::GetLong(shape, DISPID_Shape_AutoShapeType) == msoShapeRectangle &&
          LateBound::GetLong(shape, DISPID_Shape_ID) == record.id)
        return shape;
    }
  } catch (const _com_error& error) {
    (void)error.Description();
  }
  return nullptr;
}

void RemoveSheetMarks(IDispatch* shapes, int32_t sheetId, CShapeInfoCollection* marks) {
  if (!shapes || !marks) return;
  try {
    if (LateBound::GetLong(shapes, DISPID_Shapes_Count) < 1) return;
    // Found first, deleted after: deleting ends the walk over the records.
    std::vector<IDispatchPtr> found;
    // The walk position lives in the collection, so it must be rewound before GetNext.
    marks->Reset();
    while (std::shared_ptr<CShapeInfo> record = marks->GetNext())
      if (IDispatchPtr shape = FindMarkShape(shapes, *record, sheetId)) found.push_back(shape);
    for (const IDispatchPtr& shape : found) {
      // The id has to be read while the shape still exists, hence before Delete.
      marks->RemoveMark(LateBound::GetLong(shape, DISPID_Shape_ID), sheetId);
      LateBound::Call(shape, DISPID_Shape_Delete);
    }
  } catch (const _com_error& error) {
    (void)error.Description();
  }
}
