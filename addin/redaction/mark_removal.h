// Excel's rectangle drawing tool, which the user marks areas with, and the removal of a sheet's
// marking rectangles together with their records.
#pragma once

#include <cstdint>

#include "addin/redaction/shape_info_collection.h"
#include "platform/office/excel_interfaces.h"
#include "platform/office/office_interfaces.h"

// Switches the built-in "ShapeRectangle" command on unless it is on already; the flag becomes 1
// once the tool is (or was) on. False without command bars or on a COM error.
bool StartRectangleTool(_CommandBars* bars, int32_t& markingFlag);
// Clears the flag and releases the tool when it is pressed. Always true.
bool StopRectangleTool(_CommandBars* bars, int32_t& markingFlag);

// The rectangle a record stands for on the sheet with that id: the shape of the record's name
// when it bears the record's shape id, else the rectangle with that shape id; null when there is
// none or on a COM error.
IDispatchPtr FindMarkShape(IDispatch* shapes, const CShapeInfo& record, int32_t sheetId);
// Deletes every rectangle of the shapes that one of the marks stands for and forgets its record.
// A COM error ends the work on this sheet; what was deleted stays deleted.
void RemoveSheetMarks(IDispatch* shapes, int32_t sheetId, CShapeInfoCollection* marks);
