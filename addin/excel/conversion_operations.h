// The Excel side of the operations around a conversion: is Excel showing a Protected View window,
// the marks' fill before and after a transient run, the temporary PDF names of the redacted
// road, the page-and-tags step that tells which output pages the marks lie on, and Excel's
// command bars. Excel's failures raise _com_error unless said otherwise.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "addin/redaction/shape_info_collection.h"
#include "platform/office/excel_interfaces.h"
#include "services/convert/post_process.h"

namespace ExcelQueries {

using SheetIdOf = std::function<int32_t(_Workbook*, IDispatch*)>;

// Slots 17 and 18: false without a ribbon; a null application raises E_POINTER.
bool IsProtectedViewWindow(_Application* app, bool ribbonLoaded);
// Slot 21: every mark on a visible worksheet gets fill transparency 1.0 (show 0) or the mark's own
// 0.5 (0.0 below host version 12). False without a workbook.
bool PrepareTransientRun(_Application* app, int show, int hostVersion, const SheetIdOf& sheetId,
                         const std::shared_ptr<CShapeInfoCollection>& marks);
// Slot 23: the temporary folder + the workbook's name + "w.pdf" and + "_temp.pdf"; both left as
// they were (and false) without a workbook.
bool GetTempPdfPaths(_Application* app, std::u16string& first, std::u16string& second);
// One entry per visible sheet of the active workbook, in sheet order: "<name>\n<index>".
std::vector<std::u16string> PageTagsOfActiveWorkbook(_Application* app);
// Slot 24: empties `areas` and fills it from the page tags (see PageTagsOfActiveWorkbook): for each
// tagged worksheet the pages of its marks, counted over all tagged sheets. False, with `areas`
// unchanged, without a workbook.
bool GetPageAndTagesInfo(_Application* app, const std::vector<std::u16string>& tags, const SheetIdOf& sheetId,
                         const std::shared_ptr<CShapeInfoCollection>& marks, MarkedAreaMap& areas);
// Slot 25; a null application raises E_POINTER.
_CommandBarsPtr GetCommandBars(_Application* app);

}  // namespace ExcelQueries
