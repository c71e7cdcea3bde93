// The Excel part of the converter's settings record: the workbook's built-in document properties
// (Title, Subject, Author, Keywords, Comments, Company, Category, Manager), read through
// BuiltinDocumentProperties when the document-information setting is on.
#pragma once

#include "platform/office/excel_interfaces.h"
#include "platform/outside/converter_interface.h"
#include "platform/win32/types.h"

namespace ExcelQueries {

// 1 when done (also with the setting off: nothing is written then), 0 when the active workbook
// or its property collection cannot be reached. A property that cannot be read is skipped; a
// value that is not text writes an empty field. A null application raises E_POINTER.
int ReadDocumentProperties(_Application* app, DWORD settingsFlags, ConvertDocumentInfo& info);

}  // namespace ExcelQueries
