// _variant_t: an owning VARIANT of the add-in side. Construction from a C++ value picks the
// matching VT_ kind; extraction converts with VariantChangeType; failures raise _com_error.
#pragma once

#include "platform/com/bstr_t.h"
#include "platform/com/dispatch.h"

class _variant_t : public VARIANT {
 public:
  _variant_t() noexcept { VariantInit(this); }
  _variant_t(const VARIANT& var);   // NOLINT
  _variant_t(const VARIANT* pvar);  // NOLINT
  _variant_t(const _variant_t& var);
  _variant_t(_variant_t&& var) noexcept;
  // fCopy false takes the contents of `var` and leaves it empty.
  _variant_t(VARIANT& var, bool fCopy);
  _variant_t(short s, VARTYPE vtSrc = VT_I2);  // VT_I2 or VT_BOOL
  _variant_t(int l, VARTYPE vtSrc = VT_I4);    // VT_I4, VT_INT, VT_ERROR or VT_BOOL
  _variant_t(long l, VARTYPE vtSrc = VT_I4);   // a 32-bit value as on Windows; wider raises DISP_E_OVERFLOW
  _variant_t(float f) noexcept;
  _variant_t(double d, VARTYPE vtSrc = VT_R8);  // VT_R8 or VT_DATE
  _variant_t(const CY& cy) noexcept;
  _variant_t(const _bstr_t& s);  // NOLINT
  _variant_t(const OLECHAR* s);  // NOLINT
  _variant_t(const char* s);     // NOLINT
  _variant_t(IDispatch* p, bool fAddRef = true) noexcept;
  _variant_t(IUnknown* p, bool fAddRef = true) noexcept;
  _variant_t(bool b) noexcept;
  _variant_t(BYTE b) noexcept;
  _variant_t(char c) noexcept;
  _variant_t(unsigned short u) noexcept;
  _variant_t(unsigned int u, VARTYPE vtSrc = VT_UI4);  // VT_UI4 or VT_UINT
  _variant_t(long long i) noexcept;
  _variant_t(unsigned long long u) noexcept;
  ~_variant_t();

  operator short() const;
  operator int() const;
  operator long() const;
  operator unsigned int() const;
  operator long long() const;
  operator unsigned long long() const;
  operator float() const;
  operator double() const;
  operator bool() const;
  operator BYTE() const;
  operator _bstr_t() const;
  // New references the caller releases; null for an empty variant.
  operator IDispatch*() const;
  operator IUnknown*() const;

  _variant_t& operator=(const VARIANT& var);
  _variant_t& operator=(const _variant_t& var);
  _variant_t& operator=(_variant_t&& var) noexcept;
  template <class T>
  _variant_t& operator=(const T& value) {
    return *this = _variant_t(value);
  }

  bool operator==(const VARIANT& var) const noexcept;
  bool operator!=(const VARIANT& var) const noexcept { return !(*this == var); }

  void Clear();
  // Converts in place, or from `src` into this variant.
  void ChangeType(VARTYPE vartype, const _variant_t* src = nullptr);
  // Takes the contents of `var`, which becomes VT_EMPTY.
  void Attach(VARIANT& var);
  VARIANT Detach() noexcept;
  VARIANT& GetVARIANT() noexcept { return *this; }
  // Clears and returns the address for an out parameter.
  VARIANT* GetAddress();
  void SetString(const char* s);

 private:
  template <class T>
  T Extract(VARTYPE vt) const;
};

// An optional argument left out (VT_ERROR, DISP_E_PARAMNOTFOUND).
extern const _variant_t vtMissing;
