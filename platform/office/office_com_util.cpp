/*
 * Converts text between UTF-8 and BSTR, and reads a collection index out of a VARIANT as either a
 * name or a number.
 */
#include "platform/office/office_com_util.h"

#include "platform/win32/utf16.h"

HRESULT KtwReturnText(std::string_view utf8, BSTR* out) {
  return KtwReturnText(KtwUtf8ToUtf16(utf8), out);
}

HRESULT KtwReturnText(std::u16string_view text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

std::string KtwTextOf(BSTR text) {
  if (!text) return std::string();
  return KtwUtf16ToUtf8(std::u16string_view(text, SysStringLen(text)));
}

bool KtwReadIndex(const VARIANT& index, LONG* number, std::string* name, bool* isNumber) {
  const VARIANT* v = &index;
  if (v->vt == (VT_VARIANT | VT_BYREF) && v->pvarVal) v = v->pvarVal;
  if (v->vt == VT_BSTR || v->vt == (VT_BSTR | VT_BYREF)) {
    *name = KtwTextOf(v->vt == VT_BSTR ? v->bstrVal : *v->pbstrVal);
    *isNumber = false;
    return true;
  }
  // Text was taken above as a name, so "3" never becomes a number. Everything else is converted
  // into a separate VARIANT, which leaves the caller's index unchanged; a VT_I4 result owns
  // nothing, so it needs no VariantClear.
  VARIANT converted;
  VariantInit(&converted);
  if (FAILED(VariantChangeType(&converted, v, 0, VT_I4))) return false;
  *number = converted.lVal;
  *isNumber = true;
  return true;
}
