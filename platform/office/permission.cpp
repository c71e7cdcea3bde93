/*
 * Serves a document's permission state from plain fields through COM getters. Grant appends
 * entries to m_entries, and Count and Item read that same vector, so an entry's position is the
 * order in which it was granted.
 */
#include "platform/office/permission.h"

#include "platform/office/office_com_util.h"

STDMETHODIMP CUserPermission::get_UserId(BSTR* RHS) {
  return KtwReturnText(std::u16string_view(m_userId), RHS);
}

STDMETHODIMP CUserPermission::get_Permission(LONG* RHS) {
  if (!RHS) return E_POINTER;
  *RHS = m_rights;
  return S_OK;
}

STDMETHODIMP CPermission::get_Enabled(VARIANT_BOOL* RHS) {
  if (!RHS) return E_POINTER;
  *RHS = m_enabled ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP CPermission::get_Count(LONG* RHS) {
  if (!RHS) return E_POINTER;
  *RHS = static_cast<LONG>(m_entries.size());
  return S_OK;
}

STDMETHODIMP CPermission::Item(VARIANT Index, UserPermission** RHS) {
  if (!RHS) return E_POINTER;
  *RHS = nullptr;
  LONG number = 0;
  std::string name;
  bool isNumber = false;
  if (!KtwReadIndex(Index, &number, &name, &isNumber) || !isNumber) return DISP_E_TYPEMISMATCH;
  // The check comes before the subtraction below: with three entries, 1 to 3 map to elements 0 to
  // 2, while 0 and 4 are refused.
  if (number < 1 || number > static_cast<LONG>(m_entries.size())) return DISP_E_BADINDEX;
  return KtwReturnInterface<UserPermission>(m_entries[number - 1].p, RHS);
}

STDMETHODIMP CPermission::get_DocumentAuthor(BSTR* RHS) {
  return KtwReturnText(std::u16string_view(m_author), RHS);
}

void CPermission::Grant(const std::u16string& userId, LONG rights) {
  ATL::CComPtr<CUserPermission> entry;
  // On failure nothing is added and the caller isn't told; Count stays as it was.
  if (FAILED(KtwCreateObject(entry))) return;
  entry->m_userId = userId;
  entry->m_rights = rights;
  m_entries.push_back(entry);
}
