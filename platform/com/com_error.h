// _com_error: the exception the smart wrappers raise for a failed HRESULT.
#pragma once

#include "platform/com/unknown.h"

class _bstr_t;

class _com_error {
 public:
  explicit _com_error(HRESULT hr) noexcept : m_hresult(hr) {}
  _com_error(const _com_error&) noexcept = default;
  _com_error& operator=(const _com_error&) noexcept = default;
  virtual ~_com_error() = default;

  HRESULT Error() const noexcept { return m_hresult; }
  // The 16-bit dispatch exception code of a DISP_E_EXCEPTION-range error, else 0.
  WORD WCode() const noexcept;
  // A fixed text for the common codes, else "Unknown error 0xXXXXXXXX".
  const WCHAR* ErrorMessage() const noexcept;
  // No rich error information is kept here: always an empty text.
  _bstr_t Description() const;

  static HRESULT WCodeToHRESULT(WORD wCode) noexcept {
    return wCode >= 0xFE00 ? static_cast<HRESULT>(0x8004FFFFu) : static_cast<HRESULT>(0x80040200u + wCode);
  }
  static WORD HRESULTToWCode(HRESULT hr) noexcept {
    ULONG u = static_cast<ULONG>(hr);
    return (u >= 0x80040200u && u <= 0x8004FFFFu) ? static_cast<WORD>(u - 0x80040200u) : 0;
  }

 private:
  HRESULT m_hresult;
  mutable WCHAR m_message[96] = {};
};

[[noreturn]] void _com_issue_error(HRESULT hr);
// The interface and IID say where the error came from; with no rich error information here the
// raised error carries the HRESULT only.
[[noreturn]] void _com_issue_errorex(HRESULT hr, IUnknown* punk, REFIID riid);
