#include "platform/com/com_error.h"

#include <cstdio>

#include "platform/com/bstr_t.h"

namespace {

struct KnownError {
  HRESULT hr;
  const char* text;
};

const KnownError kKnownErrors[] = {
    {E_FAIL, "Unspecified error"},
    {E_NOTIMPL, "Not implemented"},
    {E_NOINTERFACE, "No such interface supported"},
    {E_POINTER, "Invalid pointer"},
    {E_ABORT, "Operation aborted"},
    {E_UNEXPECTED, "Catastrophic failure"},
    {E_ACCESSDENIED, "Access is denied."},
    {E_HANDLE, "The handle is invalid."},
    {E_OUTOFMEMORY, "Not enough memory resources are available to complete this operation."},
    {E_INVALIDARG, "The parameter is incorrect."},
    {CLASS_E_NOAGGREGATION, "Class does not support aggregation (or class object is remote)"},
    {CLASS_E_CLASSNOTAVAILABLE, "ClassFactory cannot supply requested class"},
    {REGDB_E_CLASSNOTREG, "Class not registered"},
    {CO_E_NOTINITIALIZED, "CoInitialize has not been called."},
    {DISP_E_MEMBERNOTFOUND, "Member not found."},
    {DISP_E_TYPEMISMATCH, "Type mismatch."},
    {DISP_E_UNKNOWNNAME, "Unknown name."},
    {DISP_E_BADPARAMCOUNT, "Invalid number of parameters."},
    {DISP_E_OVERFLOW, "Out of present range."},
    {DISP_E_BADINDEX, "Invalid index."},
    {DISP_E_EXCEPTION, "Exception occurred."},
};

}  // namespace

WORD _com_error::WCode() const noexcept {
  return HRESULTToWCode(m_hresult);
}

const WCHAR* _com_error::ErrorMessage() const noexcept {
  char text[sizeof(m_message) / sizeof(m_message[0])];
  const char* known = nullptr;
  for (const KnownError& e : kKnownErrors)
    if (e.hr == m_hresult) known = e.text;
  if (known)
    std::snprintf(text, sizeof(text), "%s", known);
  else if (WCode() != 0)
    std::snprintf(text, sizeof(text), "IDispatch error #%u", static_cast<unsigned>(WCode()));
  else
    std::snprintf(text, sizeof(text), "Unknown error 0x%08X", static_cast<unsigned>(m_hresult));
  size_t i = 0;
  for (; text[i]; ++i) m_message[i] = static_cast<WCHAR>(static_cast<unsigned char>(text[i]));
  m_message[i] = 0;
  return m_message;
}

_bstr_t _com_error::Description() const {
  return _bstr_t();
}

void _com_issue_error(HRESULT hr) {
  throw _com_error(hr);
}

void _com_issue_errorex(HRESULT hr, IUnknown*, REFIID) {
  throw _com_error(hr);
}
