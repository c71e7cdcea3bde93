#include "core/crypto/modular_arithmetic.h"

#include <new>

#include "core/crypto/word_array.h"
#include "core/runtime/memory_manager.h"

CQV_MontgomeryModulus::CQV_MontgomeryModulus(const CQV_BigInteger& modulus) : m_Modulus(modulus) {
  m_Modulus = m_Modulus.AbsoluteValue();
  if (m_Modulus.IsEven()) return;
  m_N = RoundupSize(m_Modulus.WordCount());
  if (!m_Modulus.Resize(m_N) || !m_Inverse.Resize(m_N)) return;
  if (!InverseModPower2(m_Inverse.Words(), m_Modulus.Words(), static_cast<int32_t>(m_N))) return;
  m_Work = static_cast<uint32_t*>(CoreMemAllocArray(7 * static_cast<uint64_t>(m_N), 4));
}

CQV_MontgomeryModulus::~CQV_MontgomeryModulus() {
  CoreMemFree(m_Work);
  m_Inverse.Release();
  m_Modulus.Release();
}

CQV_BigInteger CQV_MontgomeryModulus::ConvertIn(const CQV_BigInteger& a) const {
  if (!IsValid()) return CQV_BigInteger();
  return CQV_BigInteger::Modulo(a.ShiftedLeft(32 * m_N), m_Modulus);
}

CQV_BigInteger CQV_MontgomeryModulus::ConvertOut(const CQV_BigInteger& a) const {
  CQV_BigInteger result;
  if (!IsValid() || !result.Resize(m_N)) return result;
  const int32_t n = static_cast<int32_t>(m_N);
  SetWords(m_Work, 0, 2 * n);
  CopyWords(m_Work, a.Words(), static_cast<int32_t>(a.WordCount() < m_N ? a.WordCount() : m_N));
  MontgomeryReduce(m_Work, m_Modulus.Words(), m_Inverse.Words(), n, m_Work + 2 * n, result.Words());
  return result;
}

CQV_BigInteger CQV_MontgomeryModulus::Identity() const {
  if (!IsValid()) return CQV_BigInteger();
  return CQV_BigInteger::Modulo(CQV_BigInteger::Power2(32 * m_N), m_Modulus);
}

CQV_BigInteger CQV_MontgomeryModulus::Multiply(const CQV_BigInteger& a, const CQV_BigInteger& b) const {
  CQV_BigInteger result;
  MultiplyInto(result, a, b);
  return result;
}

void CQV_MontgomeryModulus::MultiplyInto(CQV_BigInteger& out, const CQV_BigInteger& a,
                                         const CQV_BigInteger& b) const {
  const uint32_t la = a.WordCount();
  const uint32_t lb = b.WordCount();
  // Operands above the modulus' size are no elements of it.
  if (!IsValid() || la > m_N || lb > m_N) {
    out = CQV_BigInteger();
    return;
  }
  const int32_t n = static_cast<int32_t>(m_N);
  // Even word counts let the product run on 64-bit limbs; the padding words are zero.
  const int32_t ea = static_cast<int32_t>((la + 1) & ~1u);
  const int32_t eb = static_cast<int32_t>((lb + 1) & ~1u);
  uint32_t* paddedA = m_Work + 5 * n;
  uint32_t* paddedB = m_Work + 6 * n;
  paddedA[ea ? ea - 1 : 0] = 0;
  paddedB[eb ? eb - 1 : 0] = 0;
  CopyWords(paddedA, a.Words(), static_cast<int32_t>(la));
  CopyWords(paddedB, b.Words(), static_cast<int32_t>(lb));
  SetWords(m_Work, 0, 2 * n);
  MultiplyWords(paddedA, ea, paddedB, eb, m_Work);
  // The operands are consumed: out may be one of them, and its words are reused in place.
  if (!out.Resize(m_N)) {
    out = CQV_BigInteger();
    return;
  }
  MontgomeryReduce(m_Work, m_Modulus.Words(), m_Inverse.Words(), n, m_Work + 2 * n, out.Words());
  if (out.IsNegative()) out.Negate();
}

CQV_BigInteger CQV_MontgomeryModulus::AddMod(const CQV_BigInteger& a, const CQV_BigInteger& b) const {
  CQV_BigInteger sum = CQV_BigInteger::Add(a, b);
  if (sum >= m_Modulus) sum = CQV_BigInteger::Subtract(sum, m_Modulus);
  return sum;
}

CQV_BigInteger CQV_MontgomeryModulus::SubtractMod(const CQV_BigInteger& a, const CQV_BigInteger& b) const {
  if (a >= b) return CQV_BigInteger::Subtract(a, b);
  return CQV_BigInteger::Subtract(CQV_BigInteger::Add(a, m_Modulus), b);
}

CQV_BigInteger CQV_MontgomeryModulus::NegateMod(const CQV_BigInteger& b) const {
  if (b.IsZero()) return CQV_BigInteger(0u);
  return CQV_BigInteger::Subtract(m_Modulus, b);
}

uint32_t CQV_ExponentWindow::WindowSizeForBits(uint32_t b) {
  if (b <= 17) return 1;
  if (b <= 24) return 2;
  if (b <= 70) return 3;
  if (b <= 197) return 4;
  if (b <= 539) return 5;
  if (b <= 1434) return 6;
  return 7;
}

CQV_ExponentWindow::CQV_ExponentWindow(const CQV_BigInteger& exponent, const CQV_BigInteger& identity)
    : m_Exponent(&exponent), m_BitCount(exponent.BitCount()), m_WindowSize(WindowSizeForBits(m_BitCount)) {
  const uint32_t count = 1u << (m_WindowSize - 1);
  m_Buckets = static_cast<CQV_BigInteger*>(CoreMemAllocArray(count, sizeof(CQV_BigInteger)));
  if (!m_Buckets) return;
  for (uint32_t i = 0; i < count; ++i) new (&m_Buckets[i]) CQV_BigInteger(identity);
  m_BucketCount = count;
}

CQV_ExponentWindow::~CQV_ExponentWindow() {
  for (uint32_t i = 0; i < m_BucketCount; ++i) m_Buckets[i].~CQV_BigInteger();
  CoreMemFree(m_Buckets);
}

bool FindNextWindow(CQV_ExponentWindow& window) {
  window.m_WindowStart = window.m_NextStart;
  if (window.m_WindowStart >= window.m_BitCount) return false;
  while (!window.m_Exponent->GetBit(window.m_WindowStart)) ++window.m_WindowStart;
  window.m_NextStart = window.m_WindowStart + window.m_WindowSize;
  window.m_BucketIndex = 0;
  for (uint32_t j = 0; window.m_WindowStart + 1 + j < window.m_NextStart; ++j) {
    const uint32_t bit = window.m_WindowStart + 1 + j;
    if (bit < window.m_BitCount && window.m_Exponent->GetBit(bit)) window.m_BucketIndex |= 1u << j;
  }
  return true;
}

bool Exponentiate(const CQV_MontgomeryModulus& modulus, const CQV_BigInteger& g,
                  const CQV_BigInteger* exponents, uint32_t count, CQV_BigInteger* results) {
  if (!modulus.IsValid() || count == 0) return false;
  CQV_ExponentWindow* windows =
      static_cast<CQV_ExponentWindow*>(CoreMemAllocArray(count, sizeof(CQV_ExponentWindow)));
  if (!windows) return false;
  const CQV_BigInteger identity = modulus.Identity();
  bool ok = true;
  for (uint32_t i = 0; i < count; ++i) {
    new (&windows[i]) CQV_ExponentWindow(exponents[i], identity);
    if (!windows[i].m_BucketCount) ok = false;
    FindNextWindow(windows[i]);
  }
  CQV_BigInteger power(g);
  for (uint32_t position = 0; ok;) {
    bool more = false;
    for (uint32_t i = 0; i < count; ++i) {
      CQV_ExponentWindow& window = windows[i];
      if (window.m_WindowStart == position && window.m_WindowStart < window.m_BitCount) {
        modulus.Accumulate(window.m_Buckets[window.m_BucketIndex], power);
        FindNextWindow(window);
      }
      if (window.m_WindowStart < window.m_BitCount) more = true;
    }
    if (!more) break;
    modulus.Accumulate(power, power);
    ++position;
  }
  for (uint32_t i = 0; i < count && ok; ++i) {
    CQV_BigInteger* b = windows[i].m_Buckets;
    const uint32_t s = windows[i].m_BucketCount;
    CQV_BigInteger r(b[s - 1]);
    if (s > 1) {
      for (uint32_t j = s - 2; j >= 1; --j) {
        modulus.Accumulate(b[j], b[j + 1]);
        modulus.Accumulate(r, b[j]);
      }
      modulus.Accumulate(b[0], b[1]);
      modulus.Accumulate(r, r);
      modulus.Accumulate(r, b[0]);
    }
    results[i] = static_cast<CQV_BigInteger&&>(r);
  }
  for (uint32_t i = 0; i < count; ++i) windows[i].~CQV_ExponentWindow();
  CoreMemFree(windows);
  return ok;
}

CQV_BigInteger ModExp(const CQV_BigInteger& base, const CQV_BigInteger& exponent, const CQV_BigInteger& m) {
  const CQV_BigInteger modulus = m.AbsoluteValue();
  if (modulus.IsZero()) return CQV_BigInteger(0u);
  const CQV_BigInteger reduced = CQV_BigInteger::Modulo(base, modulus);
  if (modulus.IsEven()) {
    CQV_BigInteger result = CQV_BigInteger::Modulo(CQV_BigInteger(1u), modulus);
    CQV_BigInteger x(reduced);
    const uint32_t bits = exponent.BitCount();
    for (uint32_t i = 0; i < bits; ++i) {
      if (exponent.GetBit(i)) result = CQV_BigInteger::Modulo(CQV_BigInteger::Multiply(x, result), modulus);
      if (i + 1 < bits) x = CQV_BigInteger::Modulo(CQV_BigInteger::Multiply(x, x), modulus);
    }
    return result;
  }
  CQV_MontgomeryModulus montgomery(modulus);
  CQV_BigInteger result;
  const CQV_BigInteger absoluteExponent = exponent.AbsoluteValue();
  if (!Exponentiate(montgomery, montgomery.ConvertIn(reduced), &absoluteExponent, 1, &result)) {
    return CQV_BigInteger();
  }
  return montgomery.ConvertOut(result);
}

uint32_t AlmostInverse(CQV_BigInteger& r, const CQV_BigInteger& a, const CQV_BigInteger& m) {
  // Invariants: a b = (-1)^s f 2^k and a c = -(-1)^s g 2^k (mod m); f reaches 1 exactly when
  // gcd(a, m) = 1, and reaches 0 otherwise.
  CQV_BigInteger b(1u);
  CQV_BigInteger c(0u);
  CQV_BigInteger f(a);
  CQV_BigInteger g(m);
  uint32_t k = 0;
  bool swapped = false;
  for (;;) {
    if (f.IsZero()) {
      r = CQV_BigInteger(0u);
      return 0;
    }
    uint32_t zeros = 0;
    while (!f.GetBit(zeros)) ++zeros;
    if (zeros) {
      f.ShiftRight(zeros);
      c.ShiftLeft(zeros);
      k += zeros;
    }
    if (f == CQV_BigInteger::One()) {
      r = swapped ? CQV_BigInteger::Subtract(m, b) : b;
      r = CQV_BigInteger::Modulo(r, m);
      return k;
    }
    if (f < g) {
      CQV_BigInteger t(static_cast<CQV_BigInteger&&>(f));
      f = static_cast<CQV_BigInteger&&>(g);
      g = static_cast<CQV_BigInteger&&>(t);
      t = static_cast<CQV_BigInteger&&>(b);
      b = static_cast<CQV_BigInteger&&>(c);
      c = static_cast<CQV_BigInteger&&>(t);
      swapped = !swapped;
    }
    f = CQV_BigInteger::Subtract(f, g);
    b = CQV_BigInteger::Add(b, c);
  }
}

void DivideByPower2Mod(CQV_BigInteger& r, const CQV_BigInteger& a, uint32_t k, const CQV_BigInteger& m) {
  CQV_BigInteger value(a);
  for (uint32_t i = 0; i < k; ++i) {
    if (value.IsOdd()) value = CQV_BigInteger::Add(value, m);
    value.ShiftRight(1);
  }
  r = static_cast<CQV_BigInteger&&>(value);
}

CQV_BigInteger InverseMod(const CQV_BigInteger& a, const CQV_BigInteger& m) {
  if (m.IsZero() || m.IsNegative()) return CQV_BigInteger(0u);
  if (a.IsNegative() || a >= m) return InverseMod(CQV_BigInteger::Modulo(a, m), m);
  if (m.IsOdd()) {
    CQV_BigInteger r;
    const uint32_t k = AlmostInverse(r, a, m);
    if (r.IsZero()) return CQV_BigInteger(0u);
    DivideByPower2Mod(r, r, k, m);
    return r;
  }
  if (a.IsEven()) return CQV_BigInteger(0u);
  if (a == CQV_BigInteger::One()) return CQV_BigInteger(1u);
  const CQV_BigInteger u = InverseMod(m, a);
  if (u.IsZero()) return CQV_BigInteger(0u);
  // m (a - u) + 1 is a multiple of a, and its quotient inverts a modulo m.
  const CQV_BigInteger t =
      CQV_BigInteger::AddWord(CQV_BigInteger::Multiply(m, CQV_BigInteger::Subtract(a, u)), 1);
  return CQV_BigInteger::Quotient(t, a);
}

CQV_BigInteger GCD(const CQV_BigInteger& a, const CQV_BigInteger& b) {
  CQV_BigInteger first(a);
  CQV_BigInteger second(b);
  while (!second.IsZero()) {
    CQV_BigInteger third = CQV_BigInteger::Modulo(first, second);
    first = static_cast<CQV_BigInteger&&>(second);
    second = static_cast<CQV_BigInteger&&>(third);
  }
  return first;
}

CQV_BigInteger LCM(const CQV_BigInteger& a, const CQV_BigInteger& b) {
  return CQV_BigInteger::Multiply(CQV_BigInteger::Quotient(a, GCD(a, b)), b);
}

CQV_BigInteger CRT(const CQV_BigInteger& x1, const CQV_BigInteger& m1, const CQV_BigInteger& x2,
                   const CQV_BigInteger& m2, const CQV_BigInteger& u) {
  const CQV_BigInteger h =
      CQV_BigInteger::Modulo(CQV_BigInteger::Multiply(u, CQV_BigInteger::Subtract(x2, x1)), m2);
  return CQV_BigInteger::Add(x1, CQV_BigInteger::Multiply(m1, h));
}

CQV_BigInteger SquareRoot(const CQV_BigInteger& n) {
  if (n.IsZero() || n.IsNegative()) return CQV_BigInteger(0u);
  CQV_BigInteger y = CQV_BigInteger::Power2((n.BitCount() + 1) / 2);
  CQV_BigInteger x;
  do {
    x = y;
    y = CQV_BigInteger::Add(x, CQV_BigInteger::Quotient(n, x));
    y.ShiftRight(1);
  } while (y < x);
  return x;
}

bool IsSquare(const CQV_BigInteger& n) {
  const CQV_BigInteger root = SquareRoot(n);
  return CQV_BigInteger::Multiply(root, root) == n;
}

int32_t Jacobi(const CQV_BigInteger& a, const CQV_BigInteger& b) {
  if (b.IsZero()) return 0;
  CQV_BigInteger bb(b);
  CQV_BigInteger aa = CQV_BigInteger::Modulo(a, b);
  int32_t result = 1;
  while (!aa.IsZero()) {
    uint32_t i = 0;
    while (!aa.GetBit(i)) ++i;
    aa.ShiftRight(i);
    const uint32_t b8 = CQV_BigInteger::ModWord(bb, 8);
    if ((i & 1) && (b8 == 3 || b8 == 5)) result = -result;
    if (CQV_BigInteger::ModWord(aa, 4) == 3 && CQV_BigInteger::ModWord(bb, 4) == 3) result = -result;
    CQV_BigInteger t(static_cast<CQV_BigInteger&&>(aa));
    aa = CQV_BigInteger::Modulo(bb, t);
    bb = static_cast<CQV_BigInteger&&>(t);
  }
  return bb == CQV_BigInteger::One() ? result : 0;
}

CQV_BigInteger LucasV(const CQV_BigInteger& e, const CQV_BigInteger& p, const CQV_BigInteger& n) {
  const uint32_t bits = e.BitCount();
  if (bits == 0) return CQV_BigInteger(2u);
  CQV_MontgomeryModulus m(n);
  if (!m.IsValid()) return CQV_BigInteger();
  const CQV_BigInteger pm = m.ConvertIn(CQV_BigInteger::Modulo(p, n));
  const CQV_BigInteger two = m.ConvertIn(CQV_BigInteger(2u));
  CQV_BigInteger v(pm);
  CQV_BigInteger w = m.SubtractMod(m.Square(pm), two);
  for (uint32_t i = bits - 1; i-- > 0;) {
    if (e.GetBit(i)) {
      v = m.SubtractMod(m.Multiply(v, w), pm);
      w = m.SubtractMod(m.Square(w), two);
    } else {
      w = m.SubtractMod(m.Multiply(v, w), pm);
      v = m.SubtractMod(m.Square(v), two);
    }
  }
  return m.ConvertOut(v);
}
