// Arithmetic on bare arrays of 32-bit words, least significant word first, counts passed
// alongside. Nothing here knows signs or owns storage: callers size every output and work area.
// Products form 64-bit intermediates; every division step divides 64 bits by 32.
#pragma once

#include <cstdint>

// The even word count the recursive routines use for an n-word operand.
uint32_t RoundupSize(uint32_t n);
// For even n: the smallest even count that still covers every non-zero word of a.
uint32_t EvenWordCount(const uint32_t* a, uint32_t n);
// Bit length of a word, 0 for 0.
uint32_t BitPrecision(uint32_t w);
inline uint32_t BitsToWords(uint32_t k) {
  return (k + 31) / 32;
}

void SetWords(uint32_t* r, uint32_t value, int32_t n);
void CopyWords(uint32_t* r, const uint32_t* a, int32_t n);

// r = a + b (a - b) over n words; returns the carry (borrow). r may be a or b.
uint32_t AddWords(uint32_t* r, const uint32_t* a, const uint32_t* b, int32_t n);
uint32_t SubtractWords(uint32_t* r, const uint32_t* a, const uint32_t* b, int32_t n);
// Adds (subtracts) w at the bottom and propagates; returns the carry (borrow) out of n words.
uint32_t Increment(uint32_t* a, int32_t n, uint32_t w = 1);
uint32_t Decrement(uint32_t* a, int32_t n, uint32_t w = 1);
// 1, 0 or -1, from the top word down.
int32_t CompareWords(const uint32_t* a, const uint32_t* b, int32_t n);

// Bit shifts by 0 < k < 32; each returns the bits shifted out (for the right shift in the high
// bits of the returned word).
uint32_t ShiftBitsLeft(uint32_t* r, int32_t n, uint32_t k);
uint32_t ShiftBitsRight(uint32_t* r, int32_t n, uint32_t k);
void ShiftWordsUp(uint32_t* r, int32_t n, int32_t k);
void ShiftWordsDown(uint32_t* r, int32_t n, int32_t k);
// a = 2^(32n) - a.
void TwosComplement(uint32_t* a, int32_t n);

// r = a * w over n words; returns the carry word. r may be a.
uint32_t LinearMultiply(uint32_t* r, const uint32_t* a, uint32_t w, int32_t n);
// r (na + nb words, must not overlap a or b) = a * b.
void MultiplyWords(const uint32_t* a, int32_t na, const uint32_t* b, int32_t nb, uint32_t* r);

// 2-word by 2-word products: r gets 4 words (2 for the bottom forms).
void Multiply2(uint32_t* r, uint32_t a0, uint32_t a1, uint32_t b0, uint32_t b1);
uint32_t Multiply2Add(uint32_t* r, uint32_t a0, uint32_t a1, uint32_t b0, uint32_t b1);
void MultiplyBottom2(uint32_t* r, uint32_t a0, uint32_t a1, uint32_t b0, uint32_t b1);
void MultiplyBottom2Add(uint32_t* r, uint32_t a0, uint32_t a1, uint32_t b0, uint32_t b1);

// r (N words) = (a * b) mod 2^(32N). The work area holds 2N words.
void MultiplyBottom(const uint32_t* a, const uint32_t* b, int32_t N, uint32_t* work, uint32_t* r);
// r (N words) = the high N words of a * b, given l = its low N words. The work area holds 2N
// words.
void MultiplyTop(const uint32_t* l, const uint32_t* a, const uint32_t* b, int32_t N, uint32_t* work,
                 uint32_t* r);
// r = x * 2^(-32N) mod m for x (2N words) < m * 2^(32N), odd m, u = m^(-1) mod 2^(32N). The work
// area holds 3N words.
void MontgomeryReduce(const uint32_t* x, const uint32_t* m, const uint32_t* u, int32_t N, uint32_t* work,
                      uint32_t* r);
// r = a^(-1) mod 2^(32N) for odd a. Returns false when the work memory cannot be had.
bool InverseModPower2(uint32_t* r, const uint32_t* a, int32_t N);
// q (NA - NB + 2 words) = a div b and r (NB words) = a mod b, for even NA >= NB >= 2 and b not
// zero. The work area holds NA + 2 * NB + 4 words.
void DivideWords(uint32_t* r, uint32_t* q, uint32_t* work, const uint32_t* a, int32_t NA, const uint32_t* b,
                 int32_t NB);
