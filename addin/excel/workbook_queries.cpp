#include "addin/excel/workbook_queries.h"

#include "platform/com/com_error.h"

namespace ExcelQueries {

namespace {

void RequireApp(_Application* app) {
  if (!app) _com_issue_error(E_POINTER);
}

std::u16string Text(const _bstr_t& text) {
  const WCHAR* units = static_cast<const WCHAR*>(text);
  return units ? std::u16string(units, text.length()) : std::u16string();
}

// A full name that names a file: one with a drive or scheme (':'), or one rooted at a folder of
// the file system or a share, which is how paths look on this platform and on a network.
bool LivesInFile(const std::u16string& fullName) {
  if (fullName.find(u':') != std::u16string::npos) return true;
  return !fullName.empty() && (fullName[0] == u'/' || fullName[0] == u'\\');
}

}  // namespace

int GetVbaVersion(_Application* app) {
  RequireApp(app);
  _bstr_t version = app->GetVersion(0);
  const WCHAR* text = static_cast<const WCHAR*>(version);
  int major = 0;
  for (; text && *text >= u'0' && *text <= u'9'; ++text) {
    if (major > 100000) break;  // no host has such a version; stop before the number overflows
    major = major * 10 + (*text - u'0');
  }
  return major;
}

std::u16string GetDocumentFullName(_Application* app) {
  RequireApp(app);
  WorkbooksPtr books = app->GetWorkbooks();
  if (!books) return std::u16string();
  _WorkbookPtr book = app->GetActiveWorkbook();
  if (!book) return std::u16string();
  return Text(book->GetFullName(0));
}

bool DocumentNeedsSaving(_Application* app, const std::u16string& fullName) {
  if (fullName.find_first_of(u"\\/") == std::u16string::npos) return true;
  RequireApp(app);
  WorkbooksPtr books = app->GetWorkbooks();
  if (!books) return false;
  _WorkbookPtr book = app->GetActiveWorkbook();
  if (!book) return false;
  return book->GetSaved(0) == VARIANT_FALSE;
}

bool SaveDocument(_Application* app) {
  try {
    RequireApp(app);
    WorkbooksPtr books = app->GetWorkbooks();
    if (!books) return false;
    if (!app->GetActiveWorkbook()) return false;
    _WorkbookPtr book = app->GetActiveWorkbook();
    FileDialog* raw = nullptr;
    HRESULT hr = app->get_FileDialog(msoFileDialogSaveAs, &raw);
    if (FAILED(hr)) _com_issue_error(hr);
    FileDialogPtr dialog(raw, false);
    if (!book || !dialog) return false;
    if (LivesInFile(Text(book->GetFullName(0)))) return SUCCEEDED(book->Save(0));
    _bstr_t name = book->GetName();
    hr = dialog->put_InitialFileName(name);
    if (FAILED(hr)) _com_issue_error(hr);
    LONG shown = 0;
    hr = dialog->Show(&shown);
    if (FAILED(hr)) _com_issue_error(hr);
    if (shown == 0) return false;
    return SUCCEEDED(dialog->Execute());
  } catch (const _com_error&) {
    return false;
  }
}

}  // namespace ExcelQueries
