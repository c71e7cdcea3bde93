/*
 * Answers command queries from preset maps and hands out button controls whose work is done by
 * functions the application sets. FindControl ties a control to those functions, while the Mso
 * calls work on m_enabled and m_pressed by command id. One non-recursive mutex, m_lock, guards
 * both maps and the call record, so it must not be held while outside code runs.
 */
#include "platform/office/command_bars.h"

#include "platform/office/office_com_util.h"

// A control without an m_enabled function counts as enabled.
STDMETHODIMP CCommandBarControl::get_Enabled(VARIANT_BOOL* RHS) {
  if (!RHS) return E_POINTER;
  *RHS = (!m_enabled || m_enabled()) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// Without an m_execute function this succeeds and does nothing, as for the control of id 2520.
STDMETHODIMP CCommandBarControl::Execute() {
  return m_execute ? m_execute() : S_OK;
}

STDMETHODIMP CCommandBars::FindControl(VARIANT Type, VARIANT Id, VARIANT, VARIANT, CommandBarControl** RHS) {
  if (!RHS) return E_POINTER;
  *RHS = nullptr;
  VARIANT type, id;
  VariantInit(&type);
  VariantInit(&id);
  // Both values are converted to VT_I4, so an id given as the text "3" is found like the number 3.
  // The converted values own nothing and need no clearing.
  if (FAILED(VariantChangeType(&type, &Type, 0, VT_I4)) || FAILED(VariantChangeType(&id, &Id, 0, VT_I4)))
    return DISP_E_TYPEMISMATCH;
  // An unknown control is no error: the caller gets S_OK with a null control, and the call is not
  // recorded.
  if (type.lVal != msoControlButton || (id.lVal != 3 && id.lVal != 2520)) return S_OK;
  ATL::CComPtr<CCommandBarControl> control;
  HRESULT hr = KtwCreateObject(control);
  if (FAILED(hr)) return hr;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_calls.push_back({"FindControl", std::to_string(id.lVal)});
  }
  // The control keeps the command bars alive while it is held.
  ATL::CComPtr<CCommandBars> self(this);
  if (id.lVal == 3) {
    // The function is looked up when the control runs, so the application may set it after
    // FindControl.
    control->m_execute = [self]() {
      return self->m_saveActiveWorkbook ? self->m_saveActiveWorkbook() : E_FAIL;
    };
  } else {
    control->m_enabled = [self]() { return !self->m_activeWorkbookSaved || self->m_activeWorkbookSaved(); };
  }
  return KtwReturnInterface<CommandBarControl>(control.p, RHS);
}

STDMETHODIMP CCommandBars::ExecuteMso(BSTR idMso) {
  std::string id = KtwTextOf(idMso);
  if (id.empty()) return E_INVALIDARG;
  std::lock_guard<std::mutex> guard(m_lock);
  m_calls.push_back({"ExecuteMso", id});
  // An id not seen before starts as false, so its first call makes it pressed and its second
  // releases it; one preset as pressed is released first.
  m_pressed[id] = !m_pressed[id];
  return S_OK;
}

STDMETHODIMP CCommandBars::GetEnabledMso(BSTR idMso, VARIANT_BOOL* RHS) {
  if (!RHS) return E_POINTER;
  std::string id = KtwTextOf(idMso);
  std::lock_guard<std::mutex> guard(m_lock);
  m_calls.push_back({"GetEnabledMso", id});
  // Uses find, since operator[] would add the id as false and so turn an unset command into a
  // disabled one.
  auto it = m_enabled.find(id);
  *RHS = (it == m_enabled.end() || it->second) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP CCommandBars::GetPressedMso(BSTR idMso, VARIANT_BOOL* RHS) {
  if (!RHS) return E_POINTER;
  std::string id = KtwTextOf(idMso);
  std::lock_guard<std::mutex> guard(m_lock);
  m_calls.push_back({"GetPressedMso", id});
  auto it = m_pressed.find(id);
  *RHS = (it != m_pressed.end() && it->second) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

void CCommandBars::SetEnabled(const std::string& idMso, bool enabled) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_enabled[idMso] = enabled;
}

void CCommandBars::SetPressed(const std::string& idMso, bool pressed) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_pressed[idMso] = pressed;
}

// Returns a copy made under the lock, so the caller can walk it while further calls are recorded.
std::vector<CCommandBarsCall> CCommandBars::Calls() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_calls;
}

// Runs without m_lock, so a sink may call GetEnabledMso or its siblings from the event; with the
// lock held that would deadlock.
void CCommandBars::FireOnUpdate() {
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  FireEvent(DISPID_CommandBarsEvents_OnUpdate, &none);
}
