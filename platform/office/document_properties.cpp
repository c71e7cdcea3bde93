/*
 * Serves a document's properties to Automation callers from the records read out of its package.
 * Load wraps each record in a COM object of its own, keeping the order given; get_Item finds one
 * by position or name, and that object then answers from its record. Values stay as text and are
 * converted to the property's type on every read. Calls that would change, add or delete a
 * property answer E_NOTIMPL.
 */
#include "platform/office/document_properties.h"

#include "platform/office/office_com_util.h"
#include "platform/win32/utf16.h"

STDMETHODIMP CDocumentProperty::get_Name(LONG, BSTR* RHS) {
  return KtwReturnText(m_property.name, RHS);
}

STDMETHODIMP CDocumentProperty::get_Value(LONG, VARIANT* RHS) {
  if (!RHS) return E_POINTER;
  VariantInit(RHS);
  // Excel reports a built-in property the document does not carry as an error.
  if (!m_property.present) return E_FAIL;
  VARIANT text;
  VariantInit(&text);
  // vt is set only once the text has been made, so a failure here leaves both VARIANTs empty with
  // nothing to free.
  HRESULT hr = KtwReturnText(m_property.value, &text.bstrVal);
  if (FAILED(hr)) return hr;
  text.vt = VT_BSTR;
  // Types other than these three, dates for instance, go out as text.
  VARTYPE wanted = m_property.type == msoPropertyTypeNumber    ? VT_I4
                   : m_property.type == msoPropertyTypeBoolean ? VT_BOOL
                   : m_property.type == msoPropertyTypeFloat   ? VT_R8
                                                               : VT_BSTR;
  // Booleans are matched by hand and case counts: "1" and "true" give VARIANT_TRUE, anything else
  // VARIANT_FALSE.
  if (wanted == VT_BOOL) {
    // The package writes booleans as "true"/"false" or "1"/"0".
    bool on = m_property.value == "true" || m_property.value == "1";
    VariantClear(&text);
    RHS->vt = VT_BOOL;
    RHS->boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  // A number property holding "12" goes out as VT_I4 12. One holding "abc" fails the conversion
  // and goes out as the text itself; the BSTR then passes to the caller, so it is not cleared on
  // that path.
  if (wanted != VT_BSTR && SUCCEEDED(VariantChangeType(RHS, &text, 0, wanted))) {
    VariantClear(&text);
    return S_OK;
  }
  *RHS = text;
  return S_OK;
}

STDMETHODIMP CDocumentProperty::put_Value(LONG, VARIANT) {
  return E_NOTIMPL;
}

STDMETHODIMP CDocumentProperty::get_Type(LONG, LONG* RHS) {
  if (!RHS) return E_POINTER;
  *RHS = m_property.type;
  return S_OK;
}

STDMETHODIMP CDocumentProperty::Delete() {
  return E_NOTIMPL;
}

STDMETHODIMP CDocumentProperties::get_Count(LONG* RHS) {
  if (!RHS) return E_POINTER;
  *RHS = static_cast<LONG>(m_items.size());
  return S_OK;
}

STDMETHODIMP CDocumentProperties::get_Item(VARIANT Index, LONG, DocumentProperty** RHS) {
  if (!RHS) return E_POINTER;
  *RHS = nullptr;
  LONG number = 0;
  std::string name;
  bool isNumber = false;
  if (!KtwReadIndex(Index, &number, &name, &isNumber)) return DISP_E_TYPEMISMATCH;
  if (isNumber) {
    // Positions count from 1: with three items, 3 reads m_items[2], while 0 and 4 are refused.
    if (number < 1 || number > static_cast<LONG>(m_items.size())) return DISP_E_BADINDEX;
    return KtwReturnInterface<DocumentProperty>(m_items[static_cast<size_t>(number - 1)].p, RHS);
  }
  // The first match wins, so a later item with an equal name can be reached only by number.
  for (auto& item : m_items)
    if (KtwEqualNoCase(KtwUtf8ToUtf16(item->m_property.name), KtwUtf8ToUtf16(name)))
      return KtwReturnInterface<DocumentProperty>(item.p, RHS);
  return DISP_E_BADINDEX;
}

STDMETHODIMP CDocumentProperties::Add(BSTR, VARIANT_BOOL, VARIANT, VARIANT, VARIANT, LONG,
                                      DocumentProperty** RHS) {
  if (RHS) *RHS = nullptr;
  return E_NOTIMPL;
}

// Replaces the whole list. If an object cannot be created, the items made before it stay in the
// list.
HRESULT CDocumentProperties::Load(const std::vector<CXlsxProperty>& properties) {
  m_items.clear();
  for (const auto& p : properties) {
    ATL::CComPtr<CDocumentProperty> item;
    HRESULT hr = KtwCreateObject(item);
    if (FAILED(hr)) return hr;
    item->m_property = p;
    m_items.push_back(item);
  }
  return S_OK;
}
