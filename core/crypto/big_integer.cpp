#include "core/crypto/big_integer.h"

#include <atomic>
#include <new>

#include "core/crypto/word_array.h"
#include "core/runtime/lock.h"
#include "core/runtime/memory_manager.h"

namespace {

uint32_t* AllocateWords(uint32_t n) {
  if (n == 0 || n > 0x3FFFFFFFu) return nullptr;
  uint32_t* words = static_cast<uint32_t*>(CoreMemAllocArray(n, 4));
  if (words) SetWords(words, 0, static_cast<int32_t>(n));
  return words;
}

int32_t CompareMagnitudes(const CQV_BigInteger& a, const CQV_BigInteger& b) {
  const uint32_t la = a.WordCount();
  const uint32_t lb = b.WordCount();
  if (la != lb) return la > lb ? 1 : -1;
  return CompareWords(a.Words(), b.Words(), static_cast<int32_t>(la));
}

// result = |a| + |b|, non-negative.
CQV_BigInteger AddMagnitudes(const CQV_BigInteger& a, const CQV_BigInteger& b) {
  const CQV_BigInteger& longer = a.WordCount() >= b.WordCount() ? a : b;
  const CQV_BigInteger& shorter = a.WordCount() >= b.WordCount() ? b : a;
  const int32_t m = static_cast<int32_t>(longer.WordCount());
  const int32_t s = static_cast<int32_t>(shorter.WordCount());
  CQV_BigInteger result;
  if (m == 0) return result;
  if (!result.Resize(static_cast<uint32_t>(m) + 1)) return CQV_BigInteger();
  uint32_t* r = result.Words();
  uint32_t carry = AddWords(r, longer.Words(), shorter.Words(), s);
  CopyWords(r + s, longer.Words() + s, m - s);
  carry = Increment(r + s, m - s, carry);
  r[m] = carry;
  if (!carry) result.Resize(static_cast<uint32_t>(m));
  return result;
}

// result = |a| - |b| for |a| >= |b|, non-negative.
CQV_BigInteger SubtractMagnitudes(const CQV_BigInteger& a, const CQV_BigInteger& b) {
  const int32_t m = static_cast<int32_t>(a.WordCount());
  const int32_t s = static_cast<int32_t>(b.WordCount());
  CQV_BigInteger result;
  if (m == 0) return result;
  if (!result.Resize(static_cast<uint32_t>(m))) return CQV_BigInteger();
  uint32_t* r = result.Words();
  const uint32_t borrow = SubtractWords(r, a.Words(), b.Words(), s);
  CopyWords(r + s, a.Words() + s, m - s);
  Decrement(r + s, m - s, borrow);
  return result;
}

// |a| + |b| or ||a| - |b|| with the sign chosen by the caller's rule.
CQV_BigInteger SignedSum(const CQV_BigInteger& a, bool aNegative, const CQV_BigInteger& b, bool bNegative) {
  CQV_BigInteger result;
  if (aNegative == bNegative) {
    result = AddMagnitudes(a, b);
    if (aNegative) result.Negate();
    return result;
  }
  const int32_t order = CompareMagnitudes(a, b);
  if (order == 0) return result;
  if (order > 0) {
    result = SubtractMagnitudes(a, b);
    if (aNegative) result.Negate();
  } else {
    result = SubtractMagnitudes(b, a);
    if (bNegative) result.Negate();
  }
  return result;
}

bool IsPowerOfTwo(uint32_t w) {
  return w && !(w & (w - 1));
}

// The four shared constants. The table is a function-local static, so the first use from any
// thread builds it once while other first users wait. ReleaseConstants frees the words and
// clears the built flags; the next use builds a constant again under the table's lock. The
// values free their words when the table goes at exit.
struct ConstantTable {
  ConstantTable() {
    lock.Init();
    for (uint32_t word = 0; word < 4; ++word) Build(word);
  }
  ~ConstantTable() { lock.Destroy(); }
  void Build(uint32_t word) {
    values[word] = CQV_BigInteger(word);
    built[word].store(true, std::memory_order_release);
  }

  CQV_Lock lock;
  CQV_BigInteger values[4];
  std::atomic<bool> built[4] = {};
};

ConstantTable& Constants() {
  static ConstantTable table;
  return table;
}

const CQV_BigInteger& GetConstant(uint32_t word) {
  ConstantTable& table = Constants();
  if (!table.built[word].load(std::memory_order_acquire)) {
    CQV_LockScope scope(&table.lock);
    if (!table.built[word].load(std::memory_order_relaxed)) table.Build(word);
  }
  return table.values[word];
}

}  // namespace

CQV_BigInteger::CQV_BigInteger(uint32_t word) {
  if (EnsureCapacity(1)) {
    m_Length = 1;
    m_Words[0] = word;
  }
}

CQV_BigInteger::CQV_BigInteger(const CQV_BigInteger& other) {
  Assign(other);
}

CQV_BigInteger::CQV_BigInteger(CQV_BigInteger&& other) noexcept
    : m_Capacity(other.m_Capacity), m_Length(other.m_Length), m_Words(other.m_Words), m_Sign(other.m_Sign) {
  other.m_Capacity = 0;
  other.m_Length = 0;
  other.m_Words = nullptr;
  other.m_Sign = 0;
}

CQV_BigInteger& CQV_BigInteger::operator=(const CQV_BigInteger& other) {
  if (this != &other) Assign(other);
  return *this;
}

CQV_BigInteger& CQV_BigInteger::operator=(CQV_BigInteger&& other) noexcept {
  if (this != &other) {
    Release();
    m_Capacity = other.m_Capacity;
    m_Length = other.m_Length;
    m_Words = other.m_Words;
    m_Sign = other.m_Sign;
    other.m_Capacity = 0;
    other.m_Length = 0;
    other.m_Words = nullptr;
    other.m_Sign = 0;
  }
  return *this;
}

CQV_BigInteger::~CQV_BigInteger() {
  Release();
}

bool CQV_BigInteger::EnsureCapacity(uint32_t n) {
  if (static_cast<uint32_t>(m_Capacity) >= n) return true;
  if (n > 0x1FFFFFFFu) return false;
  uint32_t* words = AllocateWords(2 * n);
  if (!words) return false;
  CopyWords(words, m_Words, static_cast<int32_t>(m_Length));
  CoreMemFree(m_Words);
  m_Words = words;
  m_Capacity = static_cast<int32_t>(2 * n);
  return true;
}

bool CQV_BigInteger::ReserveExact(uint32_t n) {
  if (static_cast<uint32_t>(m_Capacity) >= n) return true;
  uint32_t* words = AllocateWords(n);
  if (!words) return false;
  CopyWords(words, m_Words, static_cast<int32_t>(m_Length));
  CoreMemFree(m_Words);
  m_Words = words;
  m_Capacity = static_cast<int32_t>(n);
  return true;
}

void CQV_BigInteger::Assign(const CQV_BigInteger& other) {
  if (this == &other) return;
  if (static_cast<uint32_t>(m_Capacity) < other.m_Length) {
    // The old words need not survive: the whole source is copied over them.
    m_Length = 0;
    if (!ReserveExact(2 * other.m_Length)) {
      MakeZero();
      return;
    }
  }
  CopyWords(m_Words, other.m_Words, static_cast<int32_t>(other.m_Length));
  m_Length = other.m_Length;
  m_Sign = other.m_Sign;
}

void CQV_BigInteger::Release() {
  CoreMemFree(m_Words);
  m_Words = nullptr;
  m_Capacity = 0;
  m_Length = 0;
  m_Sign = 0;
}

bool CQV_BigInteger::Resize(uint32_t n) {
  if (n > m_Length) {
    if (!EnsureCapacity(n)) return false;
    SetWords(m_Words + m_Length, 0, static_cast<int32_t>(n - m_Length));
  }
  m_Length = n;
  FixZeroSign();
  return true;
}

void CQV_BigInteger::MakeZero() {
  m_Length = 0;
  m_Sign = 0;
}

void CQV_BigInteger::FixZeroSign() {
  if (m_Sign && WordCount() == 0) m_Sign = 0;
}

void CQV_BigInteger::Negate() {
  m_Sign = m_Sign ? 0 : 1;
  FixZeroSign();
}

CQV_BigInteger CQV_BigInteger::Power2(uint32_t k) {
  CQV_BigInteger result;
  if (result.Resize((k + 1 + 31) / 32)) result.m_Words[k / 32] = 1u << (k % 32);
  return result;
}

void CQV_BigInteger::FromBytes(const uint8_t* data, uint32_t n) {
  if (!data) return;
  Release();
  const uint32_t words = RoundupSize((n + 3) / 4);
  if (!ReserveExact(words)) return;
  m_Length = words;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t position = n - 1 - i;  // counted from the least significant end
    m_Words[position / 4] |= static_cast<uint32_t>(data[i]) << (8 * (position % 4));
  }
}

void CQV_BigInteger::FromBytesTrimmed(const uint8_t* data, uint32_t n) {
  if (!data) return;
  while (n > 0 && *data == 0) {
    ++data;
    --n;
  }
  FromBytes(data, n);
}

void CQV_BigInteger::ToBytes(uint8_t* output, uint32_t n) const {
  for (uint32_t i = 0; i < n; ++i) output[i] = GetByte(n - 1 - i);
}

uint32_t CQV_BigInteger::ReadBlob(const uint8_t* data, uint32_t available) {
  MakeZero();
  if (!data || available < 4) return 0;
  const uint32_t length = (static_cast<uint32_t>(data[0]) << 24) | (static_cast<uint32_t>(data[1]) << 16) |
                          (static_cast<uint32_t>(data[2]) << 8) | data[3];
  if (length > available - 4) return 0;
  const uint32_t words = (length + 3) / 4;
  if (words && !Resize(words)) return 0;
  SetWords(m_Words, 0, static_cast<int32_t>(words));
  const uint8_t* bytes = data + 4;
  for (uint32_t i = 0; i < length; ++i) {
    const uint32_t position = length - 1 - i;
    m_Words[position / 4] |= static_cast<uint32_t>(bytes[i]) << (8 * (position % 4));
  }
  return length + 4;
}

uint32_t CQV_BigInteger::WriteBlob(uint8_t* output) const {
  const uint32_t n = ByteCount();
  output[0] = static_cast<uint8_t>(n >> 24);
  output[1] = static_cast<uint8_t>(n >> 16);
  output[2] = static_cast<uint8_t>(n >> 8);
  output[3] = static_cast<uint8_t>(n);
  ToBytes(output + 4, n);
  return n + 4;
}

uint32_t CQV_BigInteger::WordCount() const {
  uint32_t n = m_Length;
  while (n > 0 && m_Words[n - 1] == 0) --n;
  return n;
}

uint32_t CQV_BigInteger::BitCount() const {
  const uint32_t n = WordCount();
  return n ? 32 * (n - 1) + BitPrecision(m_Words[n - 1]) : 0;
}

uint32_t CQV_BigInteger::ByteCount() const {
  return (BitCount() + 7) / 8;
}

uint32_t CQV_BigInteger::GetBit(uint32_t i) const {
  if (i / 32 >= m_Length) return 0;
  return (m_Words[i / 32] >> (i % 32)) & 1;
}

uint8_t CQV_BigInteger::GetByte(uint32_t i) const {
  if (i / 4 >= m_Length) return 0;
  return static_cast<uint8_t>(m_Words[i / 4] >> (8 * (i % 4)));
}

int32_t CQV_BigInteger::ToSignedWord() const {
  if (WordCount() == 0) return 0;
  const uint32_t low = m_Words[0];
  return static_cast<int32_t>(m_Sign ? 0u - low : low);
}

CQV_BigInteger CQV_BigInteger::AbsoluteValue() const {
  CQV_BigInteger result(*this);
  result.m_Sign = 0;
  return result;
}

int32_t CQV_BigInteger::Compare(const CQV_BigInteger& a, const CQV_BigInteger& b) {
  const bool aNegative = a.IsNegative() && a.WordCount() > 0;
  const bool bNegative = b.IsNegative() && b.WordCount() > 0;
  if (aNegative != bNegative) return aNegative ? -1 : 1;
  const int32_t order = CompareMagnitudes(a, b);
  return aNegative ? -order : order;
}

CQV_BigInteger CQV_BigInteger::Add(const CQV_BigInteger& a, const CQV_BigInteger& b) {
  return SignedSum(a, a.IsNegative(), b, b.IsNegative());
}

CQV_BigInteger CQV_BigInteger::Subtract(const CQV_BigInteger& a, const CQV_BigInteger& b) {
  return SignedSum(a, a.IsNegative(), b, !b.IsNegative());
}

CQV_BigInteger CQV_BigInteger::Multiply(const CQV_BigInteger& a, const CQV_BigInteger& b) {
  CQV_BigInteger result;
  const uint32_t la = a.WordCount();
  const uint32_t lb = b.WordCount();
  if (la == 0 || lb == 0) return CQV_BigInteger(0u);
  if (!result.Resize(la + lb)) return CQV_BigInteger();
  MultiplyWords(a.m_Words, static_cast<int32_t>(la), b.m_Words, static_cast<int32_t>(lb), result.m_Words);
  result.m_Sign = a.IsNegative() != b.IsNegative() ? 1 : 0;
  result.FixZeroSign();
  return result;
}

void CQV_BigInteger::Divide(const CQV_BigInteger& a, const CQV_BigInteger& d, CQV_BigInteger& q,
                            CQV_BigInteger& r) {
  const uint32_t ld = d.WordCount();
  if (ld == 0) return;
  CQV_BigInteger quotient;
  CQV_BigInteger remainder;
  if (CompareMagnitudes(a, d) < 0) {
    remainder = a.AbsoluteValue();
    quotient = CQV_BigInteger(0u);
  } else {
    const uint32_t na = (a.WordCount() + 1) & ~1u;
    const uint32_t nb = (ld + 1) & ~1u;
    CQV_BigInteger dividend(a);
    CQV_BigInteger divisor(d);
    uint32_t* work = static_cast<uint32_t*>(CoreMemAllocArray(na + 2 * static_cast<uint64_t>(nb) + 4, 4));
    if (!work || !dividend.Resize(na) || !divisor.Resize(nb) || !remainder.Resize(nb) ||
        !quotient.Resize(na - nb + 2)) {
      CoreMemFree(work);
      q = CQV_BigInteger();
      r = CQV_BigInteger();
      return;
    }
    DivideWords(remainder.m_Words, quotient.m_Words, work, dividend.m_Words, static_cast<int32_t>(na),
                divisor.m_Words, static_cast<int32_t>(nb));
    CoreMemFree(work);
  }
  if (a.IsNegative()) {
    quotient.m_Sign = 1;
    if (remainder.WordCount() != 0) {
      quotient = Subtract(quotient, One());
      remainder = SubtractMagnitudes(d, remainder);
    }
  }
  if (d.IsNegative()) quotient.m_Sign ^= 1;
  quotient.FixZeroSign();
  q = static_cast<CQV_BigInteger&&>(quotient);
  r = static_cast<CQV_BigInteger&&>(remainder);
}

CQV_BigInteger CQV_BigInteger::Quotient(const CQV_BigInteger& a, const CQV_BigInteger& d) {
  CQV_BigInteger q(0u);
  if (d.WordCount() == 1 && d.NotNegative()) {
    DivideByWord(a, d.m_Words[0], q);
    return q;
  }
  CQV_BigInteger r;
  Divide(a, d, q, r);
  return q;
}

CQV_BigInteger CQV_BigInteger::Modulo(const CQV_BigInteger& a, const CQV_BigInteger& d) {
  if (d.WordCount() == 1) return CQV_BigInteger(ModWord(a, d.m_Words[0]));
  CQV_BigInteger q;
  CQV_BigInteger r(0u);
  Divide(a, d, q, r);
  return r;
}

CQV_BigInteger CQV_BigInteger::AddWord(const CQV_BigInteger& a, uint32_t w) {
  CQV_BigInteger word(w);
  return Add(a, word);
}

CQV_BigInteger CQV_BigInteger::MultiplyWord(const CQV_BigInteger& a, uint32_t w) {
  CQV_BigInteger result;
  const uint32_t n = a.WordCount();
  if (!result.Resize(n + 1)) return CQV_BigInteger();
  result.m_Words[n] = LinearMultiply(result.m_Words, a.m_Words, w, static_cast<int32_t>(n));
  result.m_Sign = a.m_Sign;
  result.FixZeroSign();
  return result;
}

uint32_t CQV_BigInteger::ModWord(const CQV_BigInteger& a, uint32_t w) {
  if (w == 0) return 0;
  const uint32_t n = a.WordCount();
  uint32_t r = 0;
  if (IsPowerOfTwo(w)) {
    r = n ? a.m_Words[0] & (w - 1) : 0;
  } else if (w == 3 || w == 5) {
    // 2^32 leaves remainder 1 for both, so the words can simply be summed.
    uint64_t sum = 0;
    for (uint32_t i = 0; i < n; ++i) sum += a.m_Words[i];
    r = static_cast<uint32_t>(sum % w);
  } else {
    uint64_t remainder = 0;
    for (uint32_t i = n; i-- > 0;) remainder = ((remainder << 32) | a.m_Words[i]) % w;
    r = static_cast<uint32_t>(remainder);
  }
  return a.IsNegative() && r ? w - r : r;
}

uint32_t CQV_BigInteger::DivideByWord(const CQV_BigInteger& a, uint32_t w, CQV_BigInteger& q) {
  if (w == 0) {
    q = CQV_BigInteger(0u);
    return 0;
  }
  const uint32_t n = a.WordCount();
  CQV_BigInteger quotient;
  if (!quotient.Resize(n ? n : 1)) {
    q = CQV_BigInteger();
    return 0;
  }
  uint32_t r = 0;
  if (IsPowerOfTwo(w)) {
    CopyWords(quotient.m_Words, a.m_Words, static_cast<int32_t>(n));
    quotient.ShiftRight(BitPrecision(w) - 1);
    r = n ? a.m_Words[0] & (w - 1) : 0;
  } else {
    uint64_t remainder = 0;
    for (uint32_t i = n; i-- > 0;) {
      const uint64_t value = (remainder << 32) | a.m_Words[i];
      quotient.m_Words[i] = static_cast<uint32_t>(value / w);
      remainder = value % w;
    }
    r = static_cast<uint32_t>(remainder);
  }
  if (a.IsNegative()) {
    quotient.m_Sign = 1;
    if (r) {
      quotient = Subtract(quotient, One());
      r = w - r;
    }
    quotient.FixZeroSign();
  }
  q = static_cast<CQV_BigInteger&&>(quotient);
  return r;
}

uint32_t CQV_BigInteger::InverseModWord(const CQV_BigInteger& a, uint32_t m) {
  if (m == 0) return 0;
  uint32_t g0 = m;
  uint32_t g1 = ModWord(a, m);
  if (g1 == 0) return 0;
  uint32_t s0 = 0;
  uint32_t s1 = 1;
  for (;;) {
    if (g1 == 1) return s1;
    uint32_t quotient = g0 / g1;
    g0 %= g1;
    s0 += quotient * s1;
    if (g0 == 0) return 0;
    if (g0 == 1) return m - s0;
    quotient = g1 / g0;
    g1 %= g0;
    s1 += quotient * s0;
    if (g1 == 0) return 0;
  }
}

void CQV_BigInteger::ShiftLeft(uint32_t k) {
  const uint32_t count = WordCount();
  if (count == 0 || k == 0) return;
  const uint32_t wordShift = k / 32;
  const uint32_t length = count + (k + 31) / 32;
  if (length < count || !EnsureCapacity(length)) {
    MakeZero();
    return;
  }
  SetWords(m_Words + count, 0, static_cast<int32_t>(length - count));
  m_Length = length;
  ShiftWordsUp(m_Words, static_cast<int32_t>(length), static_cast<int32_t>(wordShift));
  ShiftBitsLeft(m_Words + wordShift, static_cast<int32_t>(length - wordShift), k % 32);
}

void CQV_BigInteger::ShiftRight(uint32_t k) {
  const uint32_t wordShift = k / 32;
  if (wordShift >= m_Length) {
    SetWords(m_Words, 0, static_cast<int32_t>(m_Length));
  } else {
    ShiftWordsDown(m_Words, static_cast<int32_t>(m_Length), static_cast<int32_t>(wordShift));
    ShiftBitsRight(m_Words, static_cast<int32_t>(m_Length - wordShift), k % 32);
  }
  FixZeroSign();
}

CQV_BigInteger CQV_BigInteger::ShiftedLeft(uint32_t k) const {
  CQV_BigInteger result(*this);
  result.ShiftLeft(k);
  return result;
}

CQV_BigInteger CQV_BigInteger::ShiftedRight(uint32_t k) const {
  CQV_BigInteger result(*this);
  result.ShiftRight(k);
  return result;
}

const CQV_BigInteger& CQV_BigInteger::Zero() {
  return GetConstant(0);
}
const CQV_BigInteger& CQV_BigInteger::One() {
  return GetConstant(1);
}
const CQV_BigInteger& CQV_BigInteger::Two() {
  return GetConstant(2);
}
const CQV_BigInteger& CQV_BigInteger::Three() {
  return GetConstant(3);
}

void CQV_BigInteger::ReleaseConstants() {
  ConstantTable& table = Constants();
  CQV_LockScope scope(&table.lock);
  for (uint32_t word = 0; word < 4; ++word) {
    table.built[word].store(false, std::memory_order_relaxed);
    table.values[word].Release();
  }
}
