#include "core/crypto/primes.h"

#include "core/crypto/modular_arithmetic.h"
#include "core/crypto/sha.h"
#include "core/runtime/memory_manager.h"

namespace {

constexpr uint32_t kStoredPrimes = 552;
constexpr int32_t kSieveWindow = 32768;

// The first 552 primes, 2 to 4003; the rest of the table is computed on first use.
uint32_t g_primeTable[kPrimeTableSize] = {
    2,    3,    5,    7,    11,   13,   17,   19,   23,   29,   31,   37,   41,   43,   47,   53,   59,
    61,   67,   71,   73,   79,   83,   89,   97,   101,  103,  107,  109,  113,  127,  131,  137,  139,
    149,  151,  157,  163,  167,  173,  179,  181,  191,  193,  197,  199,  211,  223,  227,  229,  233,
    239,  241,  251,  257,  263,  269,  271,  277,  281,  283,  293,  307,  311,  313,  317,  331,  337,
    347,  349,  353,  359,  367,  373,  379,  383,  389,  397,  401,  409,  419,  421,  431,  433,  439,
    443,  449,  457,  461,  463,  467,  479,  487,  491,  499,  503,  509,  521,  523,  541,  547,  557,
    563,  569,  571,  577,  587,  593,  599,  601,  607,  613,  617,  619,  631,  641,  643,  647,  653,
    659,  661,  673,  677,  683,  691,  701,  709,  719,  727,  733,  739,  743,  751,  757,  761,  769,
    773,  787,  797,  809,  811,  821,  823,  827,  829,  839,  853,  857,  859,  863,  877,  881,  883,
    887,  907,  911,  919,  929,  937,  941,  947,  953,  967,  971,  977,  983,  991,  997,  1009, 1013,
    1019, 1021, 1031, 1033, 1039, 1049, 1051, 1061, 1063, 1069, 1087, 1091, 1093, 1097, 1103, 1109, 1117,
    1123, 1129, 1151, 1153, 1163, 1171, 1181, 1187, 1193, 1201, 1213, 1217, 1223, 1229, 1231, 1237, 1249,
    1259, 1277, 1279, 1283, 1289, 1291, 1297, 1301, 1303, 1307, 1319, 1321, 1327, 1361, 1367, 1373, 1381,
    1399, 1409, 1423, 1427, 1429, 1433, 1439, 1447, 1451, 1453, 1459, 1471, 1481, 1483, 1487, 1489, 1493,
    1499, 1511, 1523, 1531, 1543, 1549, 1553, 1559, 1567, 1571, 1579, 1583, 1597, 1601, 1607, 1609, 1613,
    1619, 1621, 1627, 1637, 1657, 1663, 1667, 1669, 1693, 1697, 1699, 1709, 1721, 1723, 1733, 1741, 1747,
    1753, 1759, 1777, 1783, 1787, 1789, 1801, 1811, 1823, 1831, 1847, 1861, 1867, 1871, 1873, 1877, 1879,
    1889, 1901, 1907, 1913, 1931, 1933, 1949, 1951, 1973, 1979, 1987, 1993, 1997, 1999, 2003, 2011, 2017,
    2027, 2029, 2039, 2053, 2063, 2069, 2081, 2083, 2087, 2089, 2099, 2111, 2113, 2129, 2131, 2137, 2141,
    2143, 2153, 2161, 2179, 2203, 2207, 2213, 2221, 2237, 2239, 2243, 2251, 2267, 2269, 2273, 2281, 2287,
    2293, 2297, 2309, 2311, 2333, 2339, 2341, 2347, 2351, 2357, 2371, 2377, 2381, 2383, 2389, 2393, 2399,
    2411, 2417, 2423, 2437, 2441, 2447, 2459, 2467, 2473, 2477, 2503, 2521, 2531, 2539, 2543, 2549, 2551,
    2557, 2579, 2591, 2593, 2609, 2617, 2621, 2633, 2647, 2657, 2659, 2663, 2671, 2677, 2683, 2687, 2689,
    2693, 2699, 2707, 2711, 2713, 2719, 2729, 2731, 2741, 2749, 2753, 2767, 2777, 2789, 2791, 2797, 2801,
    2803, 2819, 2833, 2837, 2843, 2851, 2857, 2861, 2879, 2887, 2897, 2903, 2909, 2917, 2927, 2939, 2953,
    2957, 2963, 2969, 2971, 2999, 3001, 3011, 3019, 3023, 3037, 3041, 3049, 3061, 3067, 3079, 3083, 3089,
    3109, 3119, 3121, 3137, 3163, 3167, 3169, 3181, 3187, 3191, 3203, 3209, 3217, 3221, 3229, 3251, 3253,
    3257, 3259, 3271, 3299, 3301, 3307, 3313, 3319, 3323, 3329, 3331, 3343, 3347, 3359, 3361, 3371, 3373,
    3389, 3391, 3407, 3413, 3433, 3449, 3457, 3461, 3463, 3467, 3469, 3491, 3499, 3511, 3517, 3527, 3529,
    3533, 3539, 3541, 3547, 3557, 3559, 3571, 3581, 3583, 3593, 3607, 3613, 3617, 3623, 3631, 3637, 3643,
    3659, 3671, 3673, 3677, 3691, 3697, 3701, 3709, 3719, 3727, 3733, 3739, 3761, 3767, 3769, 3779, 3793,
    3797, 3803, 3821, 3823, 3833, 3847, 3851, 3853, 3863, 3877, 3881, 3889, 3907, 3911, 3917, 3919, 3923,
    3929, 3931, 3943, 3947, 3967, 3989, 4001, 4003,
};

struct PrimeTableBuilder {
  PrimeTableBuilder() {
    // Below 257^2 an odd number that none of 3 .. 251 divides is prime.
    uint32_t count = kStoredPrimes;
    for (uint32_t candidate = g_primeTable[kStoredPrimes - 1] + 2; count < kPrimeTableSize; candidate += 2) {
      bool divisible = false;
      for (uint32_t i = 1; i <= 53 && !divisible; ++i) divisible = candidate % g_primeTable[i] == 0;
      if (!divisible) g_primeTable[count++] = candidate;
    }
  }
};

bool FitsWord(const CQV_BigInteger& n) {
  return n.WordCount() <= 1;
}
uint32_t LowWord(const CQV_BigInteger& n) {
  return n.WordCount() ? n.Words()[0] : 0;
}

uint32_t TrailingZeroBits(const CQV_BigInteger& n) {
  if (n.IsZero()) return 0;
  uint32_t i = 0;
  while (!n.GetBit(i)) ++i;
  return i;
}

}  // namespace

void BuildPrimeTable() {
  // A function-local static: built exactly once, and never seen half-built by another thread.
  static const PrimeTableBuilder builder;
  (void)builder;
}

const uint32_t* GetPrimeTable(uint32_t* count) {
  BuildPrimeTable();
  if (count) *count = kPrimeTableSize;
  return g_primeTable;
}

bool IsSmallPrime(const CQV_BigInteger& n) {
  if (n.IsNegative() || !FitsWord(n)) return false;
  const uint32_t value = LowWord(n);
  if (value > kLargestTablePrime) return false;
  BuildPrimeTable();
  uint32_t low = 0;
  uint32_t high = kPrimeTableSize;
  while (low < high) {
    const uint32_t middle = (low + high) / 2;
    if (g_primeTable[middle] == value) return true;
    if (g_primeTable[middle] < value) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return false;
}

bool TrialDivision(const CQV_BigInteger& n, uint32_t bound) {
  BuildPrimeTable();
  for (uint32_t i = 0; i < kPrimeTableSize && g_primeTable[i] <= bound; ++i) {
    if (CQV_BigInteger::ModWord(n, g_primeTable[i]) == 0) return true;
  }
  return false;
}

bool SmallDivisorsTest(const CQV_BigInteger& n) {
  return !TrialDivision(n, kLargestTablePrime);
}

bool IsStrongProbablePrime(const CQV_BigInteger& n, const CQV_BigInteger& b) {
  const CQV_BigInteger& three = CQV_BigInteger::Three();
  if (n <= three) return n == CQV_BigInteger::Two() || n == three;
  if (n.IsEven()) return false;
  if (GCD(b, n) != CQV_BigInteger::One()) return false;
  const CQV_BigInteger nMinus1 = CQV_BigInteger::Subtract(n, CQV_BigInteger::One());
  const uint32_t a = TrailingZeroBits(nMinus1);
  const CQV_BigInteger d = nMinus1.ShiftedRight(a);
  CQV_BigInteger z = ModExp(b, d, n);
  if (z == CQV_BigInteger::One() || z == nMinus1) return true;
  for (uint32_t j = 1; j < a; ++j) {
    z = CQV_BigInteger::Modulo(CQV_BigInteger::Multiply(z, z), n);
    if (z == nMinus1) return true;
    if (z == CQV_BigInteger::One()) return false;
  }
  return false;
}

bool IsStrongLucasProbablePrime(const CQV_BigInteger& n) {
  if (n <= CQV_BigInteger::One()) return false;
  if (n.IsEven()) return n == CQV_BigInteger::Two();
  CQV_BigInteger p(3u);
  int32_t jacobi = 0;
  for (uint32_t i = 0;;) {
    const CQV_BigInteger discriminant =
        CQV_BigInteger::Subtract(CQV_BigInteger::Multiply(p, p), CQV_BigInteger(4u));
    jacobi = Jacobi(discriminant, n);
    if (jacobi != 1) break;
    // A square never yields -1, so the search for one is cut short once it has gone on a while.
    if (++i == 64 && IsSquare(n)) return false;
    p = CQV_BigInteger::AddWord(p, 2);
  }
  if (jacobi == 0) return false;
  const CQV_BigInteger nPlus1 = CQV_BigInteger::AddWord(n, 1);
  const uint32_t a = TrailingZeroBits(nPlus1);
  const CQV_BigInteger m = nPlus1.ShiftedRight(a);
  const CQV_BigInteger two(2u);
  const CQV_BigInteger nMinus2 = CQV_BigInteger::Subtract(n, two);
  CQV_BigInteger z = LucasV(m, p, n);
  if (z == two || z == nMinus2) return true;
  for (uint32_t j = 1; j < a; ++j) {
    z = CQV_BigInteger::Modulo(CQV_BigInteger::Subtract(CQV_BigInteger::Multiply(z, z), two), n);
    if (z == nMinus2) return true;
    if (z == two) return false;
  }
  return false;
}

bool IsPrime(const CQV_BigInteger& n) {
  const CQV_BigInteger largest(kLargestTablePrime);
  if (n <= largest) return IsSmallPrime(n);
  if (n <= CQV_BigInteger::Multiply(largest, largest)) return SmallDivisorsTest(n);
  return SmallDivisorsTest(n) && IsStrongProbablePrime(n, CQV_BigInteger::Three()) &&
         IsStrongLucasProbablePrime(n);
}

CQV_PrimeSieve::CQV_PrimeSieve(const CQV_BigInteger& first, const CQV_BigInteger& last,
                               const CQV_BigInteger& step)
    : m_First(first), m_Last(last), m_Step(step) {
  Sieve();
}

CQV_PrimeSieve::~CQV_PrimeSieve() {
  CoreMemFree(m_Flags);
}

void CQV_PrimeSieve::Sieve() {
  BuildPrimeTable();
  CoreMemFree(m_Flags);
  m_Flags = nullptr;
  m_Size = 0;
  if (m_Step.IsZero() || m_Step.IsNegative() || m_Last < m_First) return;
  const CQV_BigInteger count =
      CQV_BigInteger::AddWord(CQV_BigInteger::Quotient(CQV_BigInteger::Subtract(m_Last, m_First), m_Step), 1);
  int32_t size = kSieveWindow;
  if (count < CQV_BigInteger(static_cast<uint32_t>(kSieveWindow)))
    size = static_cast<int32_t>(LowWord(count));
  m_Flags = static_cast<uint32_t*>(CoreMemAllocArray(static_cast<uint64_t>(size), 4));
  if (!m_Flags) return;
  CoreMemSet(m_Flags, 0, static_cast<size_t>(size) * 4);
  m_Size = size;
  const bool firstIsSmall = FitsWord(m_First) && m_First.NotNegative();
  for (uint32_t i = 0; i < kPrimeTableSize; ++i) {
    const uint32_t p = g_primeTable[i];
    const uint32_t s = CQV_BigInteger::InverseModWord(m_Step, p);
    if (s == 0) continue;
    // j is the first index whose value first + step * j is a multiple of p.
    uint32_t j = ((p - CQV_BigInteger::ModWord(m_First, p)) * s) % p;
    if (firstIsSmall) {
      const uint64_t value = m_Step.WordCount() <= 1
                                 ? LowWord(m_First) + static_cast<uint64_t>(LowWord(m_Step)) * j
                                 : (j == 0 ? LowWord(m_First) : UINT64_MAX);
      if (value == p) j += p;  // p itself stays a candidate
    }
    for (uint64_t k = j; k < static_cast<uint64_t>(size); k += p) m_Flags[k] = 1;
  }
}

bool CQV_PrimeSieve::NextCandidate(CQV_BigInteger& c) {
  for (;;) {
    for (int32_t i = m_Next; i < m_Size; ++i) {
      if (!m_Flags[i]) {
        c = CQV_BigInteger::Add(m_First, CQV_BigInteger::MultiplyWord(m_Step, static_cast<uint32_t>(i)));
        m_Next = i + 1;
        return true;
      }
    }
    if (m_Size <= 0) return false;
    m_First =
        CQV_BigInteger::Add(m_First, CQV_BigInteger::MultiplyWord(m_Step, static_cast<uint32_t>(m_Size)));
    if (m_First > m_Last) return false;
    m_Next = 0;
    Sieve();
  }
}

bool FirstPrime(CQV_BigInteger& p, const CQV_BigInteger& max, const CQV_BigInteger& equiv,
                const CQV_BigInteger& mod) {
  if (mod.IsZero() || mod.IsNegative()) return false;
  const CQV_BigInteger g = GCD(equiv, mod);
  if (g != CQV_BigInteger::One()) {
    if (p <= g && g <= max && IsPrime(g)) {
      p = g;
      return true;
    }
    return false;
  }
  BuildPrimeTable();
  const CQV_BigInteger largest(kLargestTablePrime);
  if (p <= largest) {
    for (uint32_t i = 0; i < kPrimeTableSize; ++i) {
      const CQV_BigInteger q(g_primeTable[i]);
      if (q < p) continue;
      if (CQV_BigInteger::Modulo(q, mod) == equiv) {
        p = q;
        return q <= max;
      }
    }
    p = CQV_BigInteger(kLargestTablePrime + 1);
  }
  if (mod.IsOdd()) {
    const CQV_BigInteger one(1u);
    return FirstPrime(p, max, CRT(equiv, mod, one, CQV_BigInteger::Two(), one), mod.ShiftedLeft(1));
  }
  p = CQV_BigInteger::Add(p, CQV_BigInteger::Modulo(CQV_BigInteger::Subtract(equiv, p), mod));
  if (p > max) return false;
  CQV_PrimeSieve sieve(p, max, mod);
  const CQV_BigInteger& two = CQV_BigInteger::Two();
  while (sieve.NextCandidate(p)) {
    if (IsStrongProbablePrime(p, two) && IsPrime(p)) return true;
  }
  return false;
}

CQV_SeededRandom::CQV_SeededRandom(const uint8_t* seed, uint32_t length) {
  static const uint8_t kNothing = 0;
  SHA1_Digest(seed ? seed : &kNothing, seed ? length : 0, m_Digest);
  uint32_t sum = 0;
  for (int i = 0; i < 5; ++i) {
    sum += static_cast<uint32_t>(m_Digest[4 * i]) | (static_cast<uint32_t>(m_Digest[4 * i + 1]) << 8) |
           (static_cast<uint32_t>(m_Digest[4 * i + 2]) << 16) |
           (static_cast<uint32_t>(m_Digest[4 * i + 3]) << 24);
  }
  m_Generator = RandomCreate(sum);
}

CQV_SeededRandom::~CQV_SeededRandom() {
  if (m_Generator) RandomDestroy(m_Generator);
}

uint8_t CQV_SeededRandom::NextByte() {
  const uint32_t x = m_Generator ? RandomNext(m_Generator) : 0;
  const uint32_t i = m_Index == 20 ? 0 : m_Index;
  m_Index = i + 1;
  return static_cast<uint8_t>(m_Digest[i] ^ (x & 0xFF));
}

void CQV_SeededRandom::GenerateBlock(uint8_t* output, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) output[i] = NextByte();
}

bool RandomBits(CQV_BigInteger& out, CQV_SeededRandom& source, uint32_t nbits) {
  const uint32_t nbytes = nbits / 8 + (nbits % 8 ? 1 : 0);
  uint8_t local[1] = {0};
  uint8_t* bytes = nbytes ? static_cast<uint8_t*>(CoreMemAlloc(nbytes)) : local;
  if (!bytes) return false;
  source.GenerateBlock(bytes, nbytes);
  if (nbits) {
    const uint32_t keep = nbits - 8 * (nbytes - 1);
    if (keep < 8) bytes[0] &= static_cast<uint8_t>((1u << keep) - 1);
  }
  out.FromBytes(bytes, nbytes);
  if (bytes != local) CoreMemFree(bytes);
  return true;
}

bool RandomInRange(CQV_BigInteger& out, CQV_SeededRandom& source, const CQV_BigInteger& min,
                   const CQV_BigInteger& max) {
  if (max < min) return false;
  const CQV_BigInteger range = CQV_BigInteger::Subtract(max, min);
  const uint32_t nbits = range.BitCount();
  CQV_BigInteger value;
  do {
    if (!RandomBits(value, source, nbits)) return false;
  } while (value > range);
  out = CQV_BigInteger::Add(value, min);
  return true;
}

bool GenerateRandom(CQV_BigInteger& out, CQV_SeededRandom& source, const CQV_BigInteger& min,
                    const CQV_BigInteger& max, uint32_t kind, const CQV_BigInteger& equiv,
                    const CQV_BigInteger& mod) {
  if (kind == kRandomPrime) {
    const CQV_BigInteger span = CQV_BigInteger::MultiplyWord(mod, max.BitCount());
    for (int attempt = 1; attempt <= 15; ++attempt) {
      if (!RandomInRange(out, source, min, max)) return false;
      if (out.WordCount() == 0 && !out.Resize(1)) return false;
      out.Words()[0] |= 1;
      CQV_BigInteger end = CQV_BigInteger::Add(out, span);
      if (end > max) end = max;
      if (FirstPrime(out, end, equiv, mod)) return true;
    }
    CQV_BigInteger first(min);
    if (!FirstPrime(first, max, equiv, mod)) return false;
    out = first;
    CQV_BigInteger next = CQV_BigInteger::AddWord(first, 1);
    return !FirstPrime(next, max, equiv, mod);
  }
  if (mod == CQV_BigInteger::One()) {
    RandomInRange(out, source, min, max);
    return false;
  }
  const CQV_BigInteger start =
      CQV_BigInteger::Add(min, CQV_BigInteger::Modulo(CQV_BigInteger::Subtract(equiv, min), mod));
  if (max < start) return false;
  CQV_BigInteger steps;
  if (!RandomInRange(steps, source, CQV_BigInteger(0u),
                     CQV_BigInteger::Quotient(CQV_BigInteger::Subtract(max, start), mod))) {
    return false;
  }
  out = CQV_BigInteger::Add(CQV_BigInteger::Multiply(steps, mod), start);
  return false;
}
