// The engine's arbitrary-precision signed integer: a sign and a magnitude of 32-bit words, least
// significant first. Normalisation is lazy (the length may include leading zero words), zero is
// never negative, and storage comes from the engine's allocator. When memory runs out in the
// middle of an operation its result is zero rather than a write past the storage.
#pragma once

#include <cstdint>

class CQV_BigInteger {
 public:
  CQV_BigInteger() = default;
  explicit CQV_BigInteger(uint32_t word);
  CQV_BigInteger(const CQV_BigInteger& other);
  CQV_BigInteger(CQV_BigInteger&& other) noexcept;
  CQV_BigInteger& operator=(const CQV_BigInteger& other);
  CQV_BigInteger& operator=(CQV_BigInteger&& other) noexcept;
  ~CQV_BigInteger();

  // Storage: doubling growth, exact growth, copying assignment, release. The growth calls keep
  // the storage as it was and return false when the allocator gives nothing.
  bool EnsureCapacity(uint32_t n);
  bool ReserveExact(uint32_t n);
  void Assign(const CQV_BigInteger& other);
  void Release();
  // Sets the length to n words, zero-filling new words; false when memory runs out.
  bool Resize(uint32_t n);

  static CQV_BigInteger Power2(uint32_t k);

  // Big-endian unsigned bytes; a null pointer leaves the integer unchanged.
  void FromBytes(const uint8_t* data, uint32_t n);
  void FromBytesTrimmed(const uint8_t* data, uint32_t n);
  // Exactly n bytes, big-endian: padded with zeros in front, or losing the high bytes.
  void ToBytes(uint8_t* output, uint32_t n) const;
  // The serial form: a 4-byte big-endian length L, then L magnitude bytes. Returns the bytes
  // consumed, or 0 (the integer left zero) when the length runs past the available bytes.
  uint32_t ReadBlob(const uint8_t* data, uint32_t available);
  // Writes ByteCount() + 4 bytes; the sign is not written.
  uint32_t WriteBlob(uint8_t* output) const;

  uint32_t WordCount() const;
  uint32_t BitCount() const;
  uint32_t ByteCount() const;
  uint32_t GetBit(uint32_t i) const;
  uint8_t GetByte(uint32_t i) const;
  bool IsOdd() const { return m_Length > 0 && (m_Words[0] & 1); }
  bool IsEven() const { return !IsOdd(); }
  bool IsZero() const { return WordCount() == 0; }
  bool IsNegative() const { return m_Sign != 0; }
  bool NotNegative() const { return m_Sign == 0; }
  int32_t ToSignedWord() const;
  CQV_BigInteger AbsoluteValue() const;

  uint32_t* Words() { return m_Words; }
  const uint32_t* Words() const { return m_Words; }
  uint32_t Length() const { return m_Length; }
  int32_t Capacity() const { return m_Capacity; }
  void Negate();

  static int32_t Compare(const CQV_BigInteger& a, const CQV_BigInteger& b);
  bool operator<(const CQV_BigInteger& other) const { return Compare(*this, other) < 0; }
  bool operator>(const CQV_BigInteger& other) const { return Compare(*this, other) > 0; }
  bool operator<=(const CQV_BigInteger& other) const { return Compare(*this, other) <= 0; }
  bool operator>=(const CQV_BigInteger& other) const { return Compare(*this, other) >= 0; }
  bool operator==(const CQV_BigInteger& other) const { return Compare(*this, other) == 0; }
  bool operator!=(const CQV_BigInteger& other) const { return Compare(*this, other) != 0; }

  static CQV_BigInteger Add(const CQV_BigInteger& a, const CQV_BigInteger& b);
  static CQV_BigInteger Subtract(const CQV_BigInteger& a, const CQV_BigInteger& b);
  static CQV_BigInteger Multiply(const CQV_BigInteger& a, const CQV_BigInteger& b);
  // Floor division for d > 0: r in [0, d). For d < 0 the quotient is negated, so a = q d + r
  // with r in [0, |d|). A zero divisor writes nothing.
  static void Divide(const CQV_BigInteger& a, const CQV_BigInteger& d, CQV_BigInteger& q, CQV_BigInteger& r);
  // Zero for a zero divisor.
  static CQV_BigInteger Quotient(const CQV_BigInteger& a, const CQV_BigInteger& d);
  static CQV_BigInteger Modulo(const CQV_BigInteger& a, const CQV_BigInteger& d);

  static CQV_BigInteger AddWord(const CQV_BigInteger& a, uint32_t w);
  static CQV_BigInteger MultiplyWord(const CQV_BigInteger& a, uint32_t w);
  // a mod w in [0, w), also for negative a; 0 for w = 0.
  static uint32_t ModWord(const CQV_BigInteger& a, uint32_t w);
  // q = floor(a / w); returns the remainder in [0, w). w = 0 gives q = 0 and 0.
  static uint32_t DivideByWord(const CQV_BigInteger& a, uint32_t w, CQV_BigInteger& q);
  // The inverse of a modulo m, or 0 when there is none.
  static uint32_t InverseModWord(const CQV_BigInteger& a, uint32_t m);

  void ShiftLeft(uint32_t k);
  void ShiftRight(uint32_t k);
  CQV_BigInteger ShiftedLeft(uint32_t k) const;
  CQV_BigInteger ShiftedRight(uint32_t k) const;

  // Shared constants, built once on first use from any thread.
  static const CQV_BigInteger& Zero();
  static const CQV_BigInteger& One();
  static const CQV_BigInteger& Two();
  static const CQV_BigInteger& Three();
  // Frees all four; the next use rebuilds them. Not while another thread uses them.
  static void ReleaseConstants();

 private:
  void FixZeroSign();
  void MakeZero();

  int32_t m_Capacity = 0;
  uint32_t m_Length = 0;
  uint32_t* m_Words = nullptr;
  uint32_t m_Sign = 0;
};
