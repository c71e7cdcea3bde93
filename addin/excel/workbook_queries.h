// What the command base asks Excel about the host and the active workbook before a conversion:
// the host's major version, the workbook's full name, whether it must be saved first, and the
// save itself. Every call goes through the application object the add-in holds; a null one
// raises E_POINTER.
#pragma once

#include <string>

#include "platform/office/excel_interfaces.h"

namespace ExcelQueries {

// The leading decimal digits of Application.Version ("16.0" gives 16, no digits 0).
int GetVbaVersion(_Application* app);
// The active workbook's full name, "" without workbooks or an active workbook. COM failures raise.
std::u16string GetDocumentFullName(_Application* app);
// True for a name without a folder (never saved) and for a workbook with unsaved changes.
bool DocumentNeedsSaving(_Application* app, const std::u16string& fullName);
// Saves the active workbook in place, or through Excel's Save As dialog when it has no file yet.
// False when it was not saved; never raises.
bool SaveDocument(_Application* app);

}  // namespace ExcelQueries
