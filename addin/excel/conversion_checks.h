// The Excel checks before a conversion: a workbook Excel still wants saved is saved first (with
// the user's consent), and a workbook that would print no page is refused.
#pragma once

#include <functional>

#include "platform/office/excel_interfaces.h"

namespace ExcelQueries {

// True when the conversion may go on. saveDocument saves through the add-in's own save (hosts
// from version 15 on). COM failures raise.
bool CheckBeforeConversion(_Application* app, int hostVersion, const std::function<bool()>& saveDocument);
// Printed pages of the sheets of a collection (worksheets, chart and dialog sheets); with
// stopAtFirst the count ends at the first sheet that prints.
int CountWorkbookPages(Sheets* sheets, bool stopAtFirst);
// Printed pages of one sheet of that sheet-type constant (-4167, -4109, -4116); 0 for a sheet of
// another kind or when Excel cannot tell.
int CountSheetPages(IDispatch* sheet, int sheetType);

}  // namespace ExcelQueries
