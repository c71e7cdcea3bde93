#include "core/crypto/word_array.h"

#include "core/runtime/memory_manager.h"

namespace {

// Pairs of words as one 64-bit limb, low word first: the schoolbook loops then need a quarter
// of the multiplications.
using Wide = unsigned __int128;
inline uint64_t Load64(const uint32_t* p) {
  return p[0] | static_cast<uint64_t>(p[1]) << 32;
}
inline void Store64(uint32_t* p, uint64_t v) {
  p[0] = static_cast<uint32_t>(v);
  p[1] = static_cast<uint32_t>(v >> 32);
}

// r (na + nb words, cleared) += a * b for even na and nb.
void MultiplyLimbs(const uint32_t* a, int32_t na, const uint32_t* b, int32_t nb, uint32_t* r) {
  for (int32_t i = 0; i < na; i += 2) {
    const uint64_t word = Load64(a + i);
    uint64_t carry = 0;
    for (int32_t j = 0; j < nb; j += 2) {
      const Wide t = static_cast<Wide>(word) * Load64(b + j) + Load64(r + i + j) + carry;
      Store64(r + i + j, static_cast<uint64_t>(t));
      carry = static_cast<uint64_t>(t >> 64);
    }
    Store64(r + i + nb, carry);
  }
}

}  // namespace

uint32_t RoundupSize(uint32_t n) {
  static const uint8_t kSmall[9] = {2, 2, 2, 4, 4, 8, 8, 8, 8};
  if (n <= 8) return kSmall[n];
  uint32_t size = 16;
  while (size < n && size < 0x80000000u) size <<= 1;
  return size;
}

uint32_t EvenWordCount(const uint32_t* a, uint32_t n) {
  while (n >= 2 && a[n - 1] == 0 && a[n - 2] == 0) n -= 2;
  return n;
}

uint32_t BitPrecision(uint32_t w) {
  if (w == 0) return 0;
  uint32_t low = 0;
  uint32_t high = 32;
  while (high - low > 1) {
    const uint32_t middle = (low + high) / 2;
    if (w >> middle) {
      low = middle;
    } else {
      high = middle;
    }
  }
  return high;
}

void SetWords(uint32_t* r, uint32_t value, int32_t n) {
  if (!r) return;
  for (int32_t i = 0; i < n; ++i) r[i] = value;
}

void CopyWords(uint32_t* r, const uint32_t* a, int32_t n) {
  if (!r || !a || n <= 0 || r == a) return;
  CoreMemMove(r, a, static_cast<size_t>(n) * 4);
}

uint32_t AddWords(uint32_t* r, const uint32_t* a, const uint32_t* b, int32_t n) {
  uint64_t carry = 0;
  for (int32_t i = 0; i < n; ++i) {
    carry += static_cast<uint64_t>(a[i]) + b[i];
    r[i] = static_cast<uint32_t>(carry);
    carry >>= 32;
  }
  return static_cast<uint32_t>(carry);
}

uint32_t SubtractWords(uint32_t* r, const uint32_t* a, const uint32_t* b, int32_t n) {
  uint32_t borrow = 0;
  for (int32_t i = 0; i < n; ++i) {
    const uint64_t difference = static_cast<uint64_t>(a[i]) - b[i] - borrow;
    r[i] = static_cast<uint32_t>(difference);
    borrow = static_cast<uint32_t>(difference >> 63);
  }
  return borrow;
}

uint32_t Increment(uint32_t* a, int32_t n, uint32_t w) {
  if (!a) return 0;
  if (n <= 0) return w;
  uint64_t carry = w;
  for (int32_t i = 0; i < n && carry; ++i) {
    carry += a[i];
    a[i] = static_cast<uint32_t>(carry);
    carry >>= 32;
  }
  return static_cast<uint32_t>(carry);
}

uint32_t Decrement(uint32_t* a, int32_t n, uint32_t w) {
  if (!a || n <= 0) return 0;
  uint32_t borrow = w;
  for (int32_t i = 0; i < n && borrow; ++i) {
    const uint32_t old = a[i];
    a[i] = old - borrow;
    borrow = old < borrow ? 1 : 0;
  }
  return borrow;
}

int32_t CompareWords(const uint32_t* a, const uint32_t* b, int32_t n) {
  for (int32_t i = n - 1; i >= 0; --i) {
    if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
  }
  return 0;
}

uint32_t ShiftBitsLeft(uint32_t* r, int32_t n, uint32_t k) {
  if (k == 0 || n <= 0) return 0;
  uint32_t carry = 0;
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t word = r[i];
    r[i] = (word << k) | carry;
    carry = word >> (32 - k);
  }
  return carry;
}

uint32_t ShiftBitsRight(uint32_t* r, int32_t n, uint32_t k) {
  if (k == 0 || n <= 0) return 0;
  uint32_t carry = 0;
  for (int32_t i = n - 1; i >= 0; --i) {
    const uint32_t word = r[i];
    r[i] = (word >> k) | carry;
    carry = word << (32 - k);
  }
  return carry;
}

void ShiftWordsUp(uint32_t* r, int32_t n, int32_t k) {
  if (n <= 0 || k <= 0) return;
  if (k >= n) {
    SetWords(r, 0, n);
    return;
  }
  CoreMemMove(r + k, r, static_cast<size_t>(n - k) * 4);
  SetWords(r, 0, k);
}

void ShiftWordsDown(uint32_t* r, int32_t n, int32_t k) {
  if (n <= 0 || k <= 0) return;
  if (k >= n) {
    SetWords(r, 0, n);
    return;
  }
  CoreMemMove(r, r + k, static_cast<size_t>(n - k) * 4);
  SetWords(r + n - k, 0, k);
}

void TwosComplement(uint32_t* a, int32_t n) {
  Decrement(a, n, 1);
  for (int32_t i = 0; i < n; ++i) a[i] = ~a[i];
}

uint32_t LinearMultiply(uint32_t* r, const uint32_t* a, uint32_t w, int32_t n) {
  uint64_t carry = 0;
  for (int32_t i = 0; i < n; ++i) {
    carry += static_cast<uint64_t>(a[i]) * w;
    r[i] = static_cast<uint32_t>(carry);
    carry >>= 32;
  }
  return static_cast<uint32_t>(carry);
}

void MultiplyWords(const uint32_t* a, int32_t na, const uint32_t* b, int32_t nb, uint32_t* r) {
  if (na <= 0 || nb <= 0) return;
  SetWords(r, 0, na + nb);
  if (na < nb) {
    const uint32_t* t = a;
    a = b;
    b = t;
    const int32_t tn = na;
    na = nb;
    nb = tn;
  }
  if (nb == 2 && b[1] == 0) {
    if (b[0] == 0) return;
    if (b[0] == 1) {
      CopyWords(r, a, na);
      return;
    }
    r[na] = LinearMultiply(r, a, b[0], na);
    return;
  }
  if (!(na & 1) && !(nb & 1)) {
    MultiplyLimbs(a, na, b, nb, r);
    return;
  }
  for (int32_t i = 0; i < na; ++i) {
    uint64_t carry = 0;
    const uint64_t word = a[i];
    for (int32_t j = 0; j < nb; ++j) {
      carry += word * b[j] + r[i + j];
      r[i + j] = static_cast<uint32_t>(carry);
      carry >>= 32;
    }
    r[i + nb] = static_cast<uint32_t>(carry);
  }
}

void Multiply2(uint32_t* r, uint32_t a0, uint32_t a1, uint32_t b0, uint32_t b1) {
  const uint32_t a[2] = {a0, a1};
  const uint32_t b[2] = {b0, b1};
  SetWords(r, 0, 4);
  for (int i = 0; i < 2; ++i) {
    uint64_t carry = 0;
    for (int j = 0; j < 2; ++j) {
      carry += static_cast<uint64_t>(a[i]) * b[j] + r[i + j];
      r[i + j] = static_cast<uint32_t>(carry);
      carry >>= 32;
    }
    r[i + 2] = static_cast<uint32_t>(carry);
  }
}

uint32_t Multiply2Add(uint32_t* r, uint32_t a0, uint32_t a1, uint32_t b0, uint32_t b1) {
  uint32_t product[4];
  Multiply2(product, a0, a1, b0, b1);
  return AddWords(r, r, product, 4);
}

void MultiplyBottom2(uint32_t* r, uint32_t a0, uint32_t a1, uint32_t b0, uint32_t b1) {
  const uint64_t low = static_cast<uint64_t>(a0) * b0;
  const uint32_t high = static_cast<uint32_t>(low >> 32) + a1 * b0 + a0 * b1;
  r[0] = static_cast<uint32_t>(low);
  r[1] = high;
}

void MultiplyBottom2Add(uint32_t* r, uint32_t a0, uint32_t a1, uint32_t b0, uint32_t b1) {
  uint32_t product[2];
  MultiplyBottom2(product, a0, a1, b0, b1);
  AddWords(r, r, product, 2);
}

void MultiplyBottom(const uint32_t* a, const uint32_t* b, int32_t N, uint32_t* /*work*/, uint32_t* r) {
  // The truncated schoolbook product: only the partial products that reach the low N words.
  SetWords(r, 0, N);
  if (!(N & 1)) {
    for (int32_t i = 0; i < N; i += 2) {
      const uint64_t word = Load64(a + i);
      uint64_t carry = 0;
      for (int32_t j = 0; i + j < N; j += 2) {
        const Wide t = static_cast<Wide>(word) * Load64(b + j) + Load64(r + i + j) + carry;
        Store64(r + i + j, static_cast<uint64_t>(t));
        carry = static_cast<uint64_t>(t >> 64);
      }
    }
    return;
  }
  for (int32_t i = 0; i < N; ++i) {
    uint64_t carry = 0;
    const uint64_t word = a[i];
    for (int32_t j = 0; i + j < N; ++j) {
      carry += word * b[j] + r[i + j];
      r[i + j] = static_cast<uint32_t>(carry);
      carry >>= 32;
    }
  }
}

void MultiplyTop(const uint32_t* /*l*/, const uint32_t* a, const uint32_t* b, int32_t N, uint32_t* work,
                 uint32_t* r) {
  MultiplyWords(a, N, b, N, work);
  CopyWords(r, work + N, N);
}

void MontgomeryReduce(const uint32_t* x, const uint32_t* m, const uint32_t* u, int32_t N, uint32_t* work,
                      uint32_t* r) {
  uint32_t* t = work;            // N words: x0 * u, so that t * m has x0 as its low half
  uint32_t* product = work + N;  // 2N words: t * m
  MultiplyBottom(x, u, N, nullptr, t);
  MultiplyWords(t, N, m, N, product);
  // (x - t * m) / 2^(32N): the low halves cancel, so only the high halves are subtracted.
  if (SubtractWords(r, x + N, product + N, N)) AddWords(r, r, m, N);
}

bool InverseModPower2(uint32_t* r, const uint32_t* a, int32_t N) {
  if (N <= 0) return true;
  // Newton's iteration x = x (2 - a x) doubles the number of correct low bits each step; a mod 8
  // starts it correct to 3 bits for every odd a.
  uint32_t x = a[0] & 7;
  for (int i = 0; i < 4; ++i) x *= 2 - a[0] * x;
  SetWords(r, 0, N);
  r[0] = x;
  if (N == 1) return true;
  uint32_t* work =
      static_cast<uint32_t*>(CoreMemAllocArray(2 * static_cast<uint64_t>(N), 4, kCoreMemQuietFailure));
  if (!work) return false;
  uint32_t* t = work;
  uint32_t* next = work + N;
  for (int64_t bits = 32; bits < 32 * static_cast<int64_t>(N); bits *= 2) {
    MultiplyBottom(a, r, N, nullptr, t);
    TwosComplement(t, N);
    Increment(t, N, 2);
    MultiplyBottom(r, t, N, nullptr, next);
    CopyWords(r, next, N);
  }
  CoreMemFree(work);
  return true;
}

void DivideWords(uint32_t* r, uint32_t* q, uint32_t* work, const uint32_t* a, int32_t NA, const uint32_t* b,
                 int32_t NB) {
  SetWords(q, 0, NA - NB + 2);
  SetWords(r, 0, NB);
  int32_t n = NB;
  while (n > 0 && b[n - 1] == 0) --n;
  if (n == 0) return;
  int32_t total = NA;
  while (total > 0 && a[total - 1] == 0) --total;
  if (total < n) {
    CopyWords(r, a, total);
    return;
  }
  if (n == 1) {
    uint64_t remainder = 0;
    for (int32_t i = total - 1; i >= 0; --i) {
      const uint64_t value = (remainder << 32) | a[i];
      q[i] = static_cast<uint32_t>(value / b[0]);
      remainder = value % b[0];
    }
    r[0] = static_cast<uint32_t>(remainder);
    return;
  }
  // Knuth's algorithm D: normalise so that the divisor's top bit is set, then estimate each
  // quotient word from the top two words and correct it at most twice.
  const int32_t m = total - n;
  uint32_t* un = work;           // total + 1 words
  uint32_t* vn = work + NA + 2;  // n words
  const uint32_t shift = 32 - BitPrecision(b[n - 1]);
  CopyWords(vn, b, n);
  ShiftBitsLeft(vn, n, shift);
  CopyWords(un, a, total);
  un[total] = ShiftBitsLeft(un, total, shift);
  const uint64_t top = vn[n - 1];
  for (int32_t j = m; j >= 0; --j) {
    const uint64_t numerator = (static_cast<uint64_t>(un[j + n]) << 32) | un[j + n - 1];
    uint64_t qhat = numerator / top;
    uint64_t rhat = numerator % top;
    while (qhat > 0xFFFFFFFFu || qhat * vn[n - 2] > ((rhat << 32) | un[j + n - 2])) {
      --qhat;
      rhat += top;
      if (rhat > 0xFFFFFFFFu) break;
    }
    uint64_t carry = 0;
    uint32_t borrow = 0;
    for (int32_t i = 0; i < n; ++i) {
      carry += qhat * vn[i];
      const uint32_t low = static_cast<uint32_t>(carry);
      carry >>= 32;
      const uint64_t difference = static_cast<uint64_t>(un[i + j]) - low - borrow;
      un[i + j] = static_cast<uint32_t>(difference);
      borrow = static_cast<uint32_t>(difference >> 63);
    }
    const uint64_t difference = static_cast<uint64_t>(un[j + n]) - carry - borrow;
    un[j + n] = static_cast<uint32_t>(difference);
    if (difference >> 63) {
      --qhat;
      un[j + n] += AddWords(un + j, un + j, vn, n);
    }
    q[j] = static_cast<uint32_t>(qhat);
  }
  CopyWords(r, un, n);
  ShiftBitsRight(r, n, shift);
}
