/*
 * Implements the out-of-line members of an owning BSTR holder and an owning VARIANT holder. Text
 * reaches them through a few helpers that copy or convert it and raise on failure, so constructors
 * and most operators raise while the HRESULT methods report errors as return codes. Replacing a
 * text follows one order: build the new BSTR first, then hand it to Attach, which frees the old
 * one. The variant constructors call VariantInit before setting a type tag and its matching union
 * member, because the destructor later clears by that tag.
 */
#include "platform/com/atl_wrappers.h"

#include <cstring>
#include <memory>

#include "platform/com/bstr_t.h"

namespace ATL {

namespace {

// Copies by byte length rather than up to a terminator, so embedded zeros and an odd last byte
// survive. Null stays null and is not treated as a failed allocation.
BSTR CopyOrRaise(BSTR s) {
  if (!s) return nullptr;
  BSTR copy = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(s), SysStringByteLen(s));
  if (!copy) _com_issue_error(E_OUTOFMEMORY);
  return copy;
}

// With a null s the units come back zero-filled; otherwise s must have at least that many readable
// units, since no terminator is looked for.
BSTR AllocOrRaise(LPCOLESTR s, UINT units) {
  BSTR copy = SysAllocStringLen(s, units);
  if (!copy) _com_issue_error(E_OUTOFMEMORY);
  return copy;
}

// The temporary is the sole owner of its converted text, so Detach hands that BSTR over without a
// second copy. The caller must free it.
BSTR FromNarrow(LPCSTR psz) {
  if (!psz) return nullptr;
  _bstr_t text(psz);
  return text.Detach();
}

}  // namespace

CComBSTR::CComBSTR(int nSize) {
  // Checked before the cast: -1 as a UINT would ask for 4294967295 units.
  if (nSize < 0) _com_issue_error(E_INVALIDARG);
  m_str = AllocOrRaise(nullptr, static_cast<UINT>(nSize));
}

CComBSTR::CComBSTR(int nSize, LPCOLESTR sz) {
  if (nSize < 0) _com_issue_error(E_INVALIDARG);
  m_str = AllocOrRaise(sz, static_cast<UINT>(nSize));
}

CComBSTR::CComBSTR(LPCOLESTR psz) {
  // Null is accepted and leaves m_str at its null default, which is distinct from an empty text.
  if (!psz) return;
  m_str = SysAllocString(psz);
  if (!m_str) _com_issue_error(E_OUTOFMEMORY);
}

CComBSTR::CComBSTR(LPCSTR psz) : m_str(FromNarrow(psz)) {}

CComBSTR::CComBSTR(const CComBSTR& src) : m_str(CopyOrRaise(src.m_str)) {}

CComBSTR& CComBSTR::operator=(const CComBSTR& src) {
  // The copy is made before Attach frees anything, so a raised error leaves the old text in place.
  // Equal pointers mean self-assignment or two null texts.
  if (src.m_str != m_str) Attach(CopyOrRaise(src.m_str));
  return *this;
}

CComBSTR& CComBSTR::operator=(CComBSTR&& src) noexcept {
  // std::addressof is needed because the class overloads &, and that overload would free the text
  // of src.
  if (this != std::addressof(src)) Attach(src.Detach());
  return *this;
}

CComBSTR& CComBSTR::operator=(LPCOLESTR psz) {
  // Covers assigning the object's own text and assigning null to null.
  if (psz == m_str) return *this;
  BSTR fresh = nullptr;
  if (psz) {
    fresh = SysAllocString(psz);
    if (!fresh) _com_issue_error(E_OUTOFMEMORY);
  }
  // The old text is freed last because psz may point into the middle of it.
  Attach(fresh);
  return *this;
}

CComBSTR& CComBSTR::operator=(LPCSTR psz) {
  Attach(FromNarrow(psz));
  return *this;
}

CComBSTR& CComBSTR::operator+=(const CComBSTR& s) {
  HRESULT hr = Append(s);
  if (FAILED(hr)) _com_issue_error(hr);
  return *this;
}

CComBSTR& CComBSTR::operator+=(LPCOLESTR s) {
  HRESULT hr = Append(s);
  if (FAILED(hr)) _com_issue_error(hr);
  return *this;
}

bool CComBSTR::operator==(const CComBSTR& s) const noexcept {
  // A null text equals another null text but not an empty one.
  if (!m_str || !s.m_str) return m_str == s.m_str;
  UINT a = ByteLength();
  return a == s.ByteLength() && std::memcmp(m_str, s.m_str, a) == 0;
}

// Compares against the stored length, so a text with an embedded zero cannot equal a terminated
// string.
bool CComBSTR::operator==(LPCOLESTR s) const noexcept {
  if (!m_str || !s) return !m_str && !s;
  UINT n = Length();
  for (UINT i = 0; i < n; ++i)
    if (!s[i] || s[i] != m_str[i]) return false;
  // The loop proved that s has n matching units; s must also end here. With "ab" against "abc",
  // both units match, then s[2] is 'c' and the result is false.
  return s[n] == 0;
}

BSTR CComBSTR::Copy() const {
  return CopyOrRaise(m_str);
}

HRESULT CComBSTR::CopyTo(BSTR* pbstr) const noexcept {
  if (!pbstr) return E_POINTER;
  *pbstr = nullptr;
  // A null text counts as success and yields a null BSTR.
  if (!m_str) return S_OK;
  *pbstr = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(m_str), SysStringByteLen(m_str));
  return *pbstr ? S_OK : E_OUTOFMEMORY;
}

// Overwrites the destination without clearing it, so it must hold nothing that needs freeing. A
// null text gives VT_BSTR with a null pointer. On failure the destination is untouched.
HRESULT CComBSTR::CopyTo(VARIANT* pvarDest) const noexcept {
  if (!pvarDest) return E_POINTER;
  BSTR copy = nullptr;
  HRESULT hr = CopyTo(&copy);
  if (FAILED(hr)) return hr;
  pvarDest->vt = VT_BSTR;
  pvarDest->bstrVal = copy;
  return S_OK;
}

HRESULT CComBSTR::Append(LPCOLESTR lpsz, int nLen) noexcept {
  if (nLen < 0) return E_INVALIDARG;
  // With no text yet, a zero-length append goes on and allocates an empty one, turning null into
  // empty.
  if (nLen == 0 && m_str) return S_OK;
  if (nLen > 0 && !lpsz) return E_INVALIDARG;
  UINT have = Length();
  // The sum is taken in 64 bits so it cannot wrap. With 2147483647 units held, adding 1 gives
  // 2147483648, over the limit, and the old text stays.
  if (static_cast<unsigned long long>(have) + static_cast<unsigned>(nLen) > 0x7FFFFFFFu) return E_OUTOFMEMORY;
  BSTR joined = SysAllocStringLen(nullptr, have + static_cast<UINT>(nLen));
  if (!joined) return E_OUTOFMEMORY;
  if (have) std::memcpy(joined, m_str, have * sizeof(OLECHAR));
  if (nLen) std::memcpy(joined + have, lpsz, static_cast<size_t>(nLen) * sizeof(OLECHAR));
  // Both parts have been read by now, so lpsz may point into the text being replaced.
  Attach(joined);
  return S_OK;
}

HRESULT CComBSTR::Append(LPCOLESTR lpsz) noexcept {
  // Appending a null pointer changes nothing, and a null text stays null.
  if (!lpsz) return S_OK;
  int n = 0;
  while (lpsz[n]) ++n;
  return Append(lpsz, n);
}

HRESULT CComBSTR::Append(const CComBSTR& bstrSrc) noexcept {
  // A copy first: appending a text to itself must read it before it is replaced.
  CComBSTR source;
  HRESULT hr = bstrSrc.CopyTo(&source.m_str);
  if (FAILED(hr)) return hr;
  return Append(source.m_str, static_cast<int>(source.Length()));
}

HRESULT CComBSTR::Append(OLECHAR ch) noexcept {
  return Append(&ch, 1);
}

// Stores a byte-exact copy; the caller keeps bstrSrc. A failed allocation leaves the current text
// alone.
HRESULT CComBSTR::AssignBSTR(const BSTR bstrSrc) noexcept {
  if (bstrSrc == m_str) return S_OK;
  BSTR copy = nullptr;
  if (bstrSrc) {
    copy = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(bstrSrc), SysStringByteLen(bstrSrc));
    if (!copy) return E_OUTOFMEMORY;
  }
  Attach(copy);
  return S_OK;
}

CComVariant::CComVariant(const VARIANT& src) {
  // VariantCopy clears its destination first, so the tag must be valid before the call.
  VariantInit(this);
  HRESULT hr = VariantCopy(this, &src);
  if (FAILED(hr)) _com_issue_error(hr);
}

CComVariant::CComVariant(const CComVariant& src) : VARIANT() {
  VariantInit(this);
  HRESULT hr = VariantCopy(this, &src);
  if (FAILED(hr)) _com_issue_error(hr);
}

CComVariant::CComVariant(LPCOLESTR s) {
  VariantInit(this);
  vt = VT_BSTR;
  // A null string still produces a VT_BSTR value, with a null pointer, not VT_EMPTY.
  bstrVal = s ? SysAllocString(s) : nullptr;
  if (s && !bstrVal) _com_issue_error(E_OUTOFMEMORY);
}

CComVariant::CComVariant(LPCSTR s) {
  VariantInit(this);
  vt = VT_BSTR;
  bstrVal = FromNarrow(s);
}

CComVariant::CComVariant(const CComBSTR& s) {
  VariantInit(this);
  vt = VT_BSTR;
  bstrVal = s.Copy();
}

CComVariant::CComVariant(bool b) noexcept {
  VariantInit(this);
  vt = VT_BOOL;
  // Automation's true is -1 (all 16 bits set), not 1, so the bool cannot simply be stored.
  boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
}

CComVariant::CComVariant(int n, VARTYPE vtSrc) noexcept {
  VariantInit(this);
  // A type other than VT_INT falls back to VT_I4, so the tag matches the 32-bit member written
  // below.
  vt = vtSrc == VT_INT ? VT_INT : VT_I4;
  lVal = n;
}

CComVariant::CComVariant(short n) noexcept {
  VariantInit(this);
  vt = VT_I2;
  iVal = n;
}

CComVariant::CComVariant(BYTE n) noexcept {
  VariantInit(this);
  vt = VT_UI1;
  bVal = n;
}

CComVariant::CComVariant(unsigned int n, VARTYPE vtSrc) noexcept {
  VariantInit(this);
  vt = vtSrc == VT_UINT ? VT_UINT : VT_UI4;
  ulVal = n;
}

CComVariant::CComVariant(long long n) noexcept {
  VariantInit(this);
  vt = VT_I8;
  llVal = n;
}

CComVariant::CComVariant(double d, VARTYPE vtSrc) noexcept {
  VariantInit(this);
  // VT_DATE shares the double representation, so d is stored unconverted under either tag.
  vt = vtSrc == VT_DATE ? VT_DATE : VT_R8;
  dblVal = d;
}

CComVariant::CComVariant(float f) noexcept {
  VariantInit(this);
  vt = VT_R4;
  fltVal = f;
}

CComVariant::CComVariant(IDispatch* p) noexcept {
  VariantInit(this);
  vt = VT_DISPATCH;
  pdispVal = p;
  // The variant needs its own reference because VariantClear releases one on destruction.
  if (p) p->AddRef();
}

CComVariant::CComVariant(IUnknown* p) noexcept {
  VariantInit(this);
  vt = VT_UNKNOWN;
  punkVal = p;
  if (p) p->AddRef();
}

CComVariant& CComVariant::operator=(const CComVariant& src) {
  // The cast selects the VARIANT overload; without it this operator would call itself forever.
  return *this = static_cast<const VARIANT&>(src);
}

CComVariant& CComVariant::operator=(const VARIANT& src) {
  if (&src != static_cast<VARIANT*>(this)) {
    HRESULT hr = VariantCopy(this, &src);
    if (FAILED(hr)) _com_issue_error(hr);
  }
  return *this;
}

// Equality needs identical type tags, with no conversion: a VT_I2 of 5 differs from a VT_I4 of 5.
bool CComVariant::operator==(const VARIANT& other) const noexcept {
  if (vt != other.vt) return false;
  switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
      return true;
    case VT_BSTR: {
      UINT a = SysStringByteLen(bstrVal);
      // A null BSTR has length 0 and so equals an empty one here, unlike in CComBSTR. The a == 0
      // test keeps null pointers away from memcmp.
      return a == SysStringByteLen(other.bstrVal) && (a == 0 || std::memcmp(bstrVal, other.bstrVal, a) == 0);
    }
    case VT_I1:
    case VT_UI1:
      return bVal == other.bVal;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      return iVal == other.iVal;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
      return lVal == other.lVal;
    case VT_R4:
      return fltVal == other.fltVal;
    case VT_R8:
    case VT_DATE:
      return dblVal == other.dblVal;
    default:
      // Remaining types are compared by the raw eight bytes of the union, so pointers are
      // compared, not what they point to.
      return llVal == other.llVal;
  }
}

HRESULT CComVariant::CopyTo(VARIANT* dest) const noexcept {
  if (!dest) return E_POINTER;
  // VariantCopy clears dest before writing, so dest must be an initialised variant.
  return VariantCopy(dest, this);
}

HRESULT CComVariant::Attach(VARIANT* src) noexcept {
  if (!src) return E_INVALIDARG;
  HRESULT hr = VariantClear(this);
  if (FAILED(hr)) return hr;
  *static_cast<VARIANT*>(this) = *src;
  // Ownership moved with the bitwise copy above; emptying the tag stops src from freeing the same
  // resource. If the clear failed, src still owns its value.
  src->vt = VT_EMPTY;
  return S_OK;
}

HRESULT CComVariant::Detach(VARIANT* dest) noexcept {
  if (!dest) return E_POINTER;
  // dest must be initialised, as its old value is released here. On failure this object keeps its
  // value.
  HRESULT hr = VariantClear(dest);
  if (FAILED(hr)) return hr;
  *dest = *this;
  vt = VT_EMPTY;
  return S_OK;
}

}  // namespace ATL
