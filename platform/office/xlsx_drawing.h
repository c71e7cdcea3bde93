// The drawing part of a worksheet (SpreadsheetML drawing, xdr:wsDr): its rectangle-like shapes
// (xdr:sp) read into the stand-in's shape records and written back. Positions are held in points
// and anchored to cells of Excel's default size, as the stand-in's ranges measure them.
#pragma once

#include <string>
#include <vector>

#include "platform/office/xlsx_package.h"

// Adds the xdr:sp shapes of a drawing part to `shapes`, in document order. Anchors of other
// kinds (pictures, charts, groups) are not shapes here and are left out. A part that does not
// parse adds nothing.
void ReadDrawingShapes(const std::string& drawingXml, std::vector<CXlsxShape>& shapes);

// The drawing part for `shapes`: every anchor of `previous` (the part as it was, or null) that
// holds no xdr:sp is kept, in its order, then each shape follows as a twoCellAnchor.
std::string WriteDrawingShapes(const std::string* previous, const std::vector<CXlsxShape>& shapes);
