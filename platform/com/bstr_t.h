// _bstr_t: a shared, reference-counted BSTR of the add-in side. Narrow texts are converted with
// the ANSI code page (CP_ACP); allocation failures raise _com_error(E_OUTOFMEMORY). A null and
// an empty text compare equal.
#pragma once

#include <atomic>

#include "platform/com/com_error.h"
#include "platform/com/variant.h"

class _variant_t;

class _bstr_t {
 public:
  _bstr_t() noexcept = default;
  _bstr_t(const _bstr_t& other) noexcept;
  _bstr_t(_bstr_t&& other) noexcept : m_data(other.m_data) { other.m_data = nullptr; }
  _bstr_t(const char* s);          // NOLINT
  _bstr_t(const OLECHAR* s);       // NOLINT
  _bstr_t(const _variant_t& var);  // NOLINT
  // fCopy false takes ownership of `bstr`.
  _bstr_t(BSTR bstr, bool fCopy);
  ~_bstr_t();

  _bstr_t& operator=(const _bstr_t& other) noexcept;
  _bstr_t& operator=(_bstr_t&& other) noexcept;
  _bstr_t& operator=(const char* s);
  _bstr_t& operator=(const OLECHAR* s);
  _bstr_t& operator=(const _variant_t& var);

  _bstr_t& operator+=(const _bstr_t& s);
  _bstr_t operator+(const _bstr_t& s) const;
  friend _bstr_t operator+(const char* a, const _bstr_t& b);
  friend _bstr_t operator+(const OLECHAR* a, const _bstr_t& b);

  operator const OLECHAR*() const noexcept;  // NOLINT
  operator OLECHAR*() const noexcept;        // NOLINT
  // The text in the ANSI code page, kept with the object; null for a null text.
  operator const char*() const;  // NOLINT
  operator char*() const;        // NOLINT

  bool operator!() const noexcept { return !m_data || !m_data->wide; }
  bool operator==(const _bstr_t& s) const noexcept { return Compare(s) == 0; }
  bool operator!=(const _bstr_t& s) const noexcept { return Compare(s) != 0; }
  bool operator<(const _bstr_t& s) const noexcept { return Compare(s) < 0; }
  bool operator>(const _bstr_t& s) const noexcept { return Compare(s) > 0; }
  bool operator<=(const _bstr_t& s) const noexcept { return Compare(s) <= 0; }
  bool operator>=(const _bstr_t& s) const noexcept { return Compare(s) >= 0; }

  // Takes ownership of `s`, dropping what was held.
  void Attach(BSTR s);
  // Hands the BSTR over to the caller; this object becomes null.
  BSTR Detach() noexcept;
  // A BSTR the caller owns (fCopy) or the held one (not fCopy).
  BSTR copy(bool fCopy = true) const;
  // Replaces the text with a copy of `s`.
  void Assign(BSTR s);
  unsigned int length() const noexcept;
  BSTR& GetBSTR();
  // Frees the held text and returns the address of a null BSTR for an out parameter.
  BSTR* GetAddress();

 private:
  struct Data {
    BSTR wide = nullptr;
    mutable char* narrow = nullptr;
    std::atomic<ULONG> refs{1};
  };
  static Data* NewData(BSTR owned);
  void ReleaseData() noexcept;
  int Compare(const _bstr_t& s) const noexcept;

  Data* m_data = nullptr;
};
