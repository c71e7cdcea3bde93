/*
 * Logs ribbon invalidations with the thread that asked for them, and makes the control objects
 * handed to callbacks. One mutex guards the log, since calls may come from several threads.
 */
#include "platform/office/ribbon_ui.h"

#include "platform/office/office_com_util.h"
#include "platform/win32/thread_api.h"

STDMETHODIMP CRibbonUI::Invalidate() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_invalidations.push_back({std::string(), GetCurrentThreadId()});
  return S_OK;
}

STDMETHODIMP CRibbonUI::InvalidateControl(BSTR ControlID) {
  std::string id = KtwTextOf(ControlID);
  // An empty id in the log stands for the whole ribbon, so it is refused here.
  if (id.empty()) return E_INVALIDARG;
  std::lock_guard<std::mutex> guard(m_lock);
  m_invalidations.push_back({id, GetCurrentThreadId()});
  return S_OK;
}

std::vector<CRibbonInvalidation> CRibbonUI::Invalidations() const {
  std::lock_guard<std::mutex> guard(m_lock);
  // The copy is made while the lock is held, so the caller can walk it during later calls.
  return m_invalidations;
}

void CRibbonUI::ClearInvalidations() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_invalidations.clear();
}

STDMETHODIMP CRibbonControl::get_Id(BSTR* RHS) {
  return KtwReturnText(m_id, RHS);
}

STDMETHODIMP CRibbonControl::get_Context(IDispatch** RHS) {
  if (!RHS) return E_POINTER;
  *RHS = nullptr;
  return S_OK;
}

STDMETHODIMP CRibbonControl::get_Tag(BSTR* RHS) {
  return KtwReturnText(m_tag, RHS);
}

IRibbonControl* CRibbonControl::Create(const std::string& id, const std::string& tag) {
  ATL::CComPtr<CRibbonControl> control;
  if (FAILED(KtwCreateObject(control))) return nullptr;
  control->m_id = id;
  control->m_tag = tag;
  // Detach gives the one reference to the caller, who must release it.
  return static_cast<IRibbonControl*>(control.Detach());
}
