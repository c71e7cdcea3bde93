/*
 * Copies the built-in properties of the active workbook into the fixed-size fields of the settings
 * record. It walks the whole collection and picks entries by name, so their order does not matter
 * and a field whose property is absent is left untouched.
 */
#include "addin/excel/document_properties_reader.h"

#include "platform/com/bstr.h"
#include "platform/com/com_error.h"
#include "platform/win32/utf16.h"

namespace ExcelQueries {

namespace {

constexpr DWORD kSettingDocInfo = 0x2;

// The size comes from the array type itself, so the length passed on always fits the field.
template <size_t N>
void Put(WCHAR (&field)[N], std::u16string_view text) {
  KtwCopyWide(field, N, text);
}

}  // namespace

int ReadDocumentProperties(_Application* app, DWORD settingsFlags, ConvertDocumentInfo& info) {
  if (!(settingsFlags & kSettingDocInfo)) return 1;
  if (!app) _com_issue_error(E_POINTER);
  _WorkbookPtr book = app->GetActiveWorkbook();
  if (!book) return 0;
  IDispatchPtr builtin = book->GetBuiltinDocumentProperties();
  if (!builtin) return 0;
  DocumentProperties* raw = nullptr;
  if (FAILED(builtin->QueryInterface(KtwUuidOf<DocumentProperties>(), reinterpret_cast<void**>(&raw))) ||
      !raw)
    return 0;
  DocumentPropertiesPtr properties(raw, false);
  LONG count = properties->GetCount();
  for (LONG index = 1; index <= count; ++index) {
    // The try sits inside the loop so that one unreadable property costs only itself. A failure of
    // GetCount lies outside it and raises.
    try {
      DocumentPropertyPtr property = properties->GetItem(_variant_t(index));
      if (!property) continue;
      _bstr_t name = property->GetName();
      _variant_t value = property->GetValue();
      std::u16string text;
      // Text stays empty for dates, numbers and other types, which clears the field. SysStringLen
      // gives the stored length, so the copy does not depend on a terminator.
      if (value.vt == VT_BSTR && value.bstrVal) text.assign(value.bstrVal, SysStringLen(value.bstrVal));
      // An empty _bstr_t can hold a null pointer, which is replaced before the view is built. The
      // comparison is exact, including case.
      std::u16string_view key(static_cast<const WCHAR*>(name) ? static_cast<const WCHAR*>(name) : u"",
                              name.length());
      if (key == u"Title")
        Put(info.szTitle, text);
      else if (key == u"Author")
        Put(info.szAuthor, text);
      else if (key == u"Subject")
        Put(info.szSubject, text);
      else if (key == u"Keywords")
        Put(info.szKeywords, text);
      else if (key == u"Company")
        Put(info.szCompany, text);
      else if (key == u"Comments")
        Put(info.szComments, text);
      else if (key == u"Category")
        Put(info.szCategory, text);
      else if (key == u"Manager")
        Put(info.szManager, text);
    } catch (const _com_error&) {
      // Excel could not read this property: the next one.
    }
  }
  return 1;
}

}  // namespace ExcelQueries
