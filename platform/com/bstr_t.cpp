/*
 * Implements a reference-counted text whose copies share one Data block holding the BSTR and a
 * narrow version made on demand. Operations that replace the text build the new BSTR first and
 * then either move to a fresh block or, when the block is unshared, reuse it. No text has two
 * forms, a null m_data or a block whose wide is null, and the reading methods accept both.
 */
#include "platform/com/bstr_t.h"

#include <cstring>
#include <new>

#include "platform/com/variant_t.h"
#include "platform/win32/code_page_api.h"

namespace {

BSTR WideFromNarrow(const char* s) {
  if (!s) return nullptr;
  int bytes = static_cast<int>(std::strlen(s));
  // MultiByteToWideChar fails on a zero length, which would raise below, so an empty string is
  // handled separately.
  if (bytes == 0) {
    BSTR empty = SysAllocStringLen(nullptr, 0);
    if (!empty) _com_issue_error(E_OUTOFMEMORY);
    return empty;
  }
  // The first call measures, the second fills. The explicit byte count leaves the terminator out
  // of the result; SysAllocStringLen supplies its own.
  int units = MultiByteToWideChar(CP_ACP, 0, s, bytes, nullptr, 0);
  if (units <= 0) _com_issue_error(E_INVALIDARG);
  BSTR wide = SysAllocStringLen(nullptr, static_cast<UINT>(units));
  if (!wide) _com_issue_error(E_OUTOFMEMORY);
  MultiByteToWideChar(CP_ACP, 0, s, bytes, wide, units);
  return wide;
}

BSTR CopyOrRaise(BSTR s) {
  if (!s) return nullptr;
  BSTR copy = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(s), SysStringByteLen(s));
  if (!copy) _com_issue_error(E_OUTOFMEMORY);
  return copy;
}

}  // namespace

// Takes ownership of owned even on failure: it is freed before the error is raised, so callers
// need no cleanup.
_bstr_t::Data* _bstr_t::NewData(BSTR owned) {
  Data* data = new (std::nothrow) Data;
  if (!data) {
    SysFreeString(owned);
    _com_issue_error(E_OUTOFMEMORY);
  }
  data->wide = owned;
  return data;
}

void _bstr_t::ReleaseData() noexcept {
  // fetch_sub returns the count before the decrement, so 1 means this was the last owner. The
  // acquire-release order makes other owners' earlier writes visible before the block is freed.
  if (m_data && m_data->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    SysFreeString(m_data->wide);
    delete[] m_data->narrow;
    delete m_data;
  }
  m_data = nullptr;
}

_bstr_t::_bstr_t(const _bstr_t& other) noexcept : m_data(other.m_data) {
  if (m_data) m_data->refs.fetch_add(1, std::memory_order_relaxed);
}

_bstr_t::_bstr_t(const char* s) {
  if (s) m_data = NewData(WideFromNarrow(s));
}

_bstr_t::_bstr_t(const OLECHAR* s) {
  if (!s) return;
  BSTR wide = SysAllocString(s);
  if (!wide) _com_issue_error(E_OUTOFMEMORY);
  m_data = NewData(wide);
}

_bstr_t::_bstr_t(const _variant_t& var) {
  if (var.vt == VT_BSTR) {
    // A string variant is copied directly, byte for byte, leaving var as the owner of its own
    // text.
    m_data = NewData(CopyOrRaise(var.bstrVal));
    return;
  }
  VARIANT text;
  VariantInit(&text);
  HRESULT hr = VariantChangeType(&text, &var, 0, VT_BSTR);
  if (FAILED(hr)) _com_issue_error(hr);
  // The converted BSTR passes to the new block, so text must not be cleared here.
  m_data = NewData(text.bstrVal);
}

_bstr_t::_bstr_t(BSTR bstr, bool fCopy) {
  // Without fCopy the object adopts bstr and will free it. A null bstr still gets a block.
  m_data = NewData(fCopy ? CopyOrRaise(bstr) : bstr);
}

_bstr_t::~_bstr_t() {
  ReleaseData();
}

_bstr_t& _bstr_t::operator=(const _bstr_t& other) noexcept {
  // Equal blocks cover self-assignment and two objects already sharing, where nothing has to
  // change.
  if (m_data != other.m_data) {
    if (other.m_data) other.m_data->refs.fetch_add(1, std::memory_order_relaxed);
    ReleaseData();
    m_data = other.m_data;
  }
  return *this;
}

_bstr_t& _bstr_t::operator=(_bstr_t&& other) noexcept {
  if (this != &other) {
    ReleaseData();
    m_data = other.m_data;
    other.m_data = nullptr;
  }
  return *this;
}

_bstr_t& _bstr_t::operator=(const char* s) {
  return *this = _bstr_t(s);
}
_bstr_t& _bstr_t::operator=(const OLECHAR* s) {
  return *this = _bstr_t(s);
}
_bstr_t& _bstr_t::operator=(const _variant_t& var) {
  return *this = _bstr_t(var);
}

_bstr_t& _bstr_t::operator+=(const _bstr_t& s) {
  UINT a = length();
  UINT b = s.length();
  // Appending nothing keeps the shared block. With no block yet, it goes on and creates an empty
  // text.
  if (b == 0 && m_data) return *this;
  if (static_cast<unsigned long long>(a) + b > 0x7FFFFFFFu) _com_issue_error(E_OUTOFMEMORY);
  BSTR joined = SysAllocStringLen(nullptr, a + b);
  if (!joined) _com_issue_error(E_OUTOFMEMORY);
  if (a) std::memcpy(joined, m_data->wide, a * sizeof(OLECHAR));
  if (b) std::memcpy(joined + a, s.m_data->wide, b * sizeof(OLECHAR));
  Data* fresh = NewData(joined);
  // Released last because s may share this block, as in x += x. Other sharers keep the old text.
  ReleaseData();
  m_data = fresh;
  return *this;
}

_bstr_t _bstr_t::operator+(const _bstr_t& s) const {
  _bstr_t result(*this);
  result += s;
  return result;
}

_bstr_t operator+(const char* a, const _bstr_t& b) {
  return _bstr_t(a) + b;
}
_bstr_t operator+(const OLECHAR* a, const _bstr_t& b) {
  return _bstr_t(a) + b;
}

_bstr_t::operator const OLECHAR*() const noexcept {
  // Returns the shared buffer itself, not a copy; it lives as long as the block keeps this text.
  return m_data ? m_data->wide : nullptr;
}
_bstr_t::operator OLECHAR*() const noexcept {
  return m_data ? m_data->wide : nullptr;
}

_bstr_t::operator const char*() const {
  if (!m_data || !m_data->wide) return nullptr;
  // Converted once and cached in the block, which owns the result; the caller must not free it.
  // The units are passed without a terminator, so room for one is added and it is written by hand.
  if (!m_data->narrow) {
    int units = static_cast<int>(SysStringLen(m_data->wide));
    int bytes = units ? WideCharToMultiByte(CP_ACP, 0, m_data->wide, units, nullptr, 0, nullptr, nullptr) : 0;
    if (bytes < 0) bytes = 0;
    char* narrow = new (std::nothrow) char[static_cast<size_t>(bytes) + 1];
    if (!narrow) _com_issue_error(E_OUTOFMEMORY);
    if (bytes) WideCharToMultiByte(CP_ACP, 0, m_data->wide, units, narrow, bytes, nullptr, nullptr);
    narrow[bytes] = 0;
    m_data->narrow = narrow;
  }
  return m_data->narrow;
}

_bstr_t::operator char*() const {
  return const_cast<char*>(static_cast<const char*>(*this));
}

void _bstr_t::Attach(BSTR s) {
  Data* fresh = NewData(s);
  ReleaseData();
  m_data = fresh;
}

BSTR _bstr_t::Detach() noexcept {
  if (!m_data) return nullptr;
  BSTR result = nullptr;
  // A sole owner can give its text away; wide is nulled so ReleaseData does not free it. If the
  // block is shared, the others still need it and the caller gets a copy.
  if (m_data->refs.load(std::memory_order_acquire) == 1) {
    result = m_data->wide;
    m_data->wide = nullptr;
  } else {
    result = m_data->wide ? SysAllocStringByteLen(reinterpret_cast<LPCSTR>(m_data->wide),
                                                  SysStringByteLen(m_data->wide))
                          : nullptr;
  }
  ReleaseData();
  return result;
}

BSTR _bstr_t::copy(bool fCopy) const {
  if (!m_data) return nullptr;
  // Without fCopy the pointer still belongs to the block and must not be freed; with it, the
  // caller owns the copy.
  return fCopy ? CopyOrRaise(m_data->wide) : m_data->wide;
}

void _bstr_t::Assign(BSTR s) {
  // Copied first because s may be the text this object is about to free.
  BSTR fresh = CopyOrRaise(s);
  if (m_data && m_data->refs.load(std::memory_order_acquire) == 1) {
    SysFreeString(m_data->wide);
    delete[] m_data->narrow;
    // The cached narrow text belongs to the old value; dropping it forces a new conversion on the
    // next request.
    m_data->narrow = nullptr;
    m_data->wide = fresh;
    return;
  }
  Data* data = NewData(fresh);
  ReleaseData();
  m_data = data;
}

unsigned int _bstr_t::length() const noexcept {
  return m_data ? SysStringLen(m_data->wide) : 0;
}

BSTR& _bstr_t::GetBSTR() {
  // A block is created so that there is a BSTR to refer to. The reference points into the block,
  // which copies of this object share.
  if (!m_data) m_data = NewData(nullptr);
  return m_data->wide;
}

// Meant for an out parameter: a fresh block with a null BSTR means a write through the address
// cannot alter other sharers. The previous text is let go.
BSTR* _bstr_t::GetAddress() {
  Data* fresh = NewData(nullptr);
  ReleaseData();
  m_data = fresh;
  return &m_data->wide;
}

// Orders by code unit value, without locale or case rules; on a common prefix the shorter text
// comes first. "ab" against "abc" matches for 2 units, then 2 < 3 gives -1. A null text equals an
// empty one, as the loop does not run.
int _bstr_t::Compare(const _bstr_t& s) const noexcept {
  UINT a = length();
  UINT b = s.length();
  UINT n = a < b ? a : b;
  for (UINT i = 0; i < n; ++i) {
    OLECHAR x = m_data->wide[i];
    OLECHAR y = s.m_data->wide[i];
    if (x != y) return x < y ? -1 : 1;
  }
  return a == b ? 0 : (a < b ? -1 : 1);
}
