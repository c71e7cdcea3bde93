/*
 * Decides whether a conversion of the active workbook may start, and counts the pages Excel would
 * print. The check first deals with unsaved changes, judged by the state of two command bar
 * buttons, and then has the sheets counted. CountWorkbookPages finds out the kind of each item and
 * hands it to CountSheetPages, which turns a COM error into 0 pages; errors raised elsewhere reach
 * the caller.
 */
#include "addin/excel/conversion_checks.h"

#include "platform/com/com_error.h"
#include "platform/win32/headless_windows.h"
#include "services/localization/addin_localization.h"

namespace ExcelQueries {

namespace {

constexpr UINT kStringSaveFirst = 418;
constexpr UINT kStringBlankWorkbook = 388;
constexpr int32_t kRightToLeft = 49002;

// Null when no such button exists, so callers test the result before use. An argument left out is
// passed as VT_ERROR with DISP_E_PARAMNOTFOUND, since an empty variant would count as a value. The
// smart pointer takes over the reference FindControl returned, hence the false.
CommandBarControlPtr FindButton(_CommandBars* bars, LONG id) {
  _variant_t type(static_cast<LONG>(msoControlButton));
  _variant_t control(id);
  _variant_t missing;
  missing.vt = VT_ERROR;
  missing.scode = DISP_E_PARAMNOTFOUND;
  CommandBarControl* found = nullptr;
  HRESULT hr = bars->FindControl(type, control, missing, missing, &found);
  if (FAILED(hr)) _com_issue_error(hr);
  return CommandBarControlPtr(found, false);
}

bool Enabled(CommandBarControl* control) {
  VARIANT_BOOL enabled = VARIANT_FALSE;
  HRESULT hr = control->get_Enabled(&enabled);
  if (FAILED(hr)) _com_issue_error(hr);
  return enabled != VARIANT_FALSE;
}

// Only asks: the queried reference is released at once. E_NOINTERFACE is the answer no, while
// another failure raises. The object must not be null.
template <class T>
bool Is(IDispatch* object) {
  T* queried = nullptr;
  HRESULT hr = object->QueryInterface(KtwUuidOf<T>(), reinterpret_cast<void**>(&queried));
  if (hr == E_NOINTERFACE) return false;
  if (FAILED(hr)) _com_issue_error(hr);
  queried->Release();
  return true;
}

// PageSetup.Pages.Count, late-bound as Excel's objects allow it for every kind of sheet.
LONG PrintedPages(IDispatch* sheet) {
  auto get = [](IDispatch* object, DISPID dispid) {
    _variant_t value;
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    HRESULT hr = object->Invoke(dispid, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr);
    if (FAILED(hr)) _com_issue_error(hr);
    return value;
  };
  _variant_t setup = get(sheet, DISPID_Worksheet_PageSetup);
  // The variants own the returned objects, so setup and pages stay alive for the call made on
  // them.
  if (setup.vt != VT_DISPATCH || !setup.pdispVal) _com_issue_error(E_POINTER);
  _variant_t pages = get(setup.pdispVal, DISPID_PageSetup_Pages);
  if (pages.vt != VT_DISPATCH || !pages.pdispVal) _com_issue_error(E_POINTER);
  _variant_t count = get(pages.pdispVal, DISPID_Pages_Count);
  _variant_t number;
  if (FAILED(VariantChangeType(&number, &count, 0, VT_I4))) return 0;
  return number.lVal;
}

}  // namespace

int CountSheetPages(IDispatch* sheet, int sheetType) {
  if (!sheet) return 0;
  try {
    // The constant and the object's real interface must agree: a worksheet passed with xlChart
    // counts 0.
    bool kind = sheetType == xlWorksheet     ? Is<_Worksheet>(sheet)
                : sheetType == xlChart       ? Is<_Chart>(sheet)
                : sheetType == xlDialogSheet ? Is<_DialogSheet>(sheet)
                                             : false;
    return kind ? static_cast<int>(PrintedPages(sheet)) : 0;
  } catch (const _com_error&) {
    return 0;
  }
}

int CountWorkbookPages(Sheets* sheets, bool stopAtFirst) {
  if (!sheets) return 0;
  int sum = 0;
  LONG count = sheets->GetCount();
  for (LONG index = 1; index <= count; ++index) {
    IDispatchPtr item = sheets->GetItem(_variant_t(index));
    if (!item) continue;
    if (Is<_Worksheet>(item))
      sum += CountSheetPages(item, xlWorksheet);
    else if (Is<_Chart>(item))
      sum += CountSheetPages(item, xlChart);
    else if (Is<_DialogSheet>(item))
      sum += CountSheetPages(item, xlDialogSheet);
    // For sheets printing 0, 3 and 2 pages the result is 3 with stopAtFirst and 5 without.
    if (stopAtFirst && sum > 0) break;
  }
  return sum;
}

bool CheckBeforeConversion(_Application* app, int hostVersion, const std::function<bool()>& saveDocument) {
  if (!app) _com_issue_error(E_POINTER);
  _CommandBarsPtr bars = app->GetCommandBars();
  if (bars) {
    CommandBarControlPtr save = FindButton(bars, 3);
    // If either button is missing, the save step is skipped and the page count alone decides.
    CommandBarControlPtr saved = FindButton(bars, 2520);
    // Excel's own Save is on and its "saved" button is off: the workbook has unsaved changes.
    if (save && saved && !Enabled(saved) && Enabled(save)) {
      if (MessageBoxById(GetActiveWindow(), kStringSaveFirst, MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK)
        return false;
      // Up to version 14 Excel's own Save button is pressed; later versions go through the
      // callback, whose false ends the check.
      if (hostVersion <= 14) {
        if (FAILED(save->Execute())) return false;
      } else {
        Localization::ILanguage* language = GetAddinLanguage();
        if (language && language->GetLanguageId() == kRightToLeft) InstallRtlLayoutHook();
        if (!saveDocument()) return false;
      }
    }
  }
  // From here a missing object refuses without a message; only a workbook without printed pages is
  // explained to the user.
  WorkbooksPtr books = app->GetWorkbooks();
  if (!books) return false;
  _WorkbookPtr book = app->GetActiveWorkbook();
  if (!book) return false;
  SheetsPtr sheets = book->GetSheets();
  if (!sheets) return false;
  if (CountWorkbookPages(sheets, false) < 1) {
    MessageBoxById(GetActiveWindow(), kStringBlankWorkbook, MB_ICONINFORMATION);
    return false;
  }
  return true;
}

}  // namespace ExcelQueries
