/*
 * Computes SHA-1, SHA-256, SHA-384 and SHA-512 digests, either in one call or piece by piece. A
 * start function loads the initial state, updates push bytes through a shared block feeder that
 * compresses whole blocks and keeps the remainder, and a finish function pads, adds the bit length
 * and writes the state big-endian. The feeder does not keep the fill level itself; each update
 * derives it from the context and advances the counters afterwards. SHA-384 runs on the SHA-512
 * context and update, differing in its initial values and in how much of the state it outputs.
 */
#include "core/crypto/sha.h"

#include "core/runtime/memory_manager.h"

namespace {

// The count must lie between 1 and 31: with 0 the second shift would be by 32 bits, which is
// undefined in C++. The callers here pass 1, 5 and 30.
inline uint32_t Rotl32(uint32_t x, int n) {
  return (x << n) | (x >> (32 - n));
}
inline uint32_t Rotr32(uint32_t x, int n) {
  return (x >> n) | (x << (32 - n));
}
// Here the count must lie between 1 and 63, for the same reason.
inline uint64_t Rotr64(uint64_t x, int n) {
  return (x >> n) | (x << (64 - n));
}

// Builds the word byte by byte, so the result depends neither on the machine's byte order nor on
// alignment. The casts come before the shifts because a byte promotes to signed int, where a shift
// by 24 can reach the sign bit. The bytes 61 62 63 80 give 0x61626380.
inline uint32_t Load32BE(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
inline uint64_t Load64BE(const uint8_t* p) {
  return (static_cast<uint64_t>(Load32BE(p)) << 32) | Load32BE(p + 4);
}
inline void Store32BE(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}
// The high half goes first, so all eight bytes end up in big-endian order.
inline void Store64BE(uint8_t* p, uint64_t v) {
  Store32BE(p, static_cast<uint32_t>(v >> 32));
  Store32BE(p + 4, static_cast<uint32_t>(v));
}

// ---- SHA-1 ----

void SHA1Compress(uint32_t state[5], const uint8_t block[64]) {
  // The 16 words of the block are expanded to 80, one for each round. Each new word depends on
  // words 3, 8, 14 and 16 places back, so the array has to be filled in rising order.
  uint32_t w[80];
  for (int t = 0; t < 16; ++t) w[t] = Load32BE(block + 4 * t);
  for (int t = 16; t < 80; ++t) w[t] = Rotl32(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
  for (int t = 0; t < 80; ++t) {
    uint32_t f;
    uint32_t k;
    if (t < 20) {
      // Bitwise choice: where b has a 1 the bit comes from c, elsewhere from d.
      f = (b & c) | (~b & d);
      k = 0x5A827999;
    } else if (t < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1;
    } else if (t < 60) {
      // Bitwise majority: a bit is set when at least two of b, c and d have it.
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDC;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6;
    }
    // The new a has to be computed before the shift below overwrites e and the variables it was
    // built from. Sums wrap modulo 2^32, as the algorithm requires.
    uint32_t temp = Rotl32(a, 5) + f + e + k + w[t];
    e = d;
    d = c;
    c = Rotl32(b, 30);
    b = a;
    a = temp;
  }
  // Adding the old state chains this block to those before it and keeps the rounds from simply
  // being run backwards.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
}

// ---- SHA-256 ----

constexpr uint32_t kK256[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// One round with the roles of the eight working variables rotated by the caller, so the
// unrolled body needs no variable shuffling.
#define SHA256_ROUND(a, b, c, d, e, f, g, h, i)                                                      \
  do {                                                                                               \
    uint32_t t1 =                                                                                    \
        h + (Rotr32(e, 6) ^ Rotr32(e, 11) ^ Rotr32(e, 25)) + ((e & f) ^ (~e & g)) + kK256[i] + w[i]; \
    uint32_t t2 = (Rotr32(a, 2) ^ Rotr32(a, 13) ^ Rotr32(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));    \
    d += t1;                                                                                         \
    h = t1 + t2;                                                                                     \
  } while (0)

// Mixes one 64-byte block into the state; the block may be the context's buffer or lie directly in
// the caller's data.
void SHA256Compress(uint32_t state[8], const uint8_t block[64]) {
  uint32_t w[64];
  for (int t = 0; t < 16; ++t) w[t] = Load32BE(block + 4 * t);
  // s0 and s1 combine two rotations with a plain shift, which drops bits instead of bringing them
  // round. The oldest word used is w[t - 16], so t = 16 starts from w[0].
  for (int t = 16; t < 64; ++t) {
    uint32_t s0 = Rotr32(w[t - 15], 7) ^ Rotr32(w[t - 15], 18) ^ (w[t - 15] >> 3);
    uint32_t s1 = Rotr32(w[t - 2], 17) ^ Rotr32(w[t - 2], 19) ^ (w[t - 2] >> 10);
    w[t] = w[t - 16] + s0 + w[t - 7] + s1;
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
  // Each round assigns just d and h. The next call names the old h as its a, which has the effect
  // of moving all eight variables along by one. After eight calls the names are back in their
  // first places, so the step must stay 8 and the calls must keep this order.
  for (int i = 0; i < 64; i += 8) {
    SHA256_ROUND(a, b, c, d, e, f, g, h, i + 0);
    SHA256_ROUND(h, a, b, c, d, e, f, g, i + 1);
    SHA256_ROUND(g, h, a, b, c, d, e, f, i + 2);
    SHA256_ROUND(f, g, h, a, b, c, d, e, i + 3);
    SHA256_ROUND(e, f, g, h, a, b, c, d, i + 4);
    SHA256_ROUND(d, e, f, g, h, a, b, c, i + 5);
    SHA256_ROUND(c, d, e, f, g, h, a, b, i + 6);
    SHA256_ROUND(b, c, d, e, f, g, h, a, i + 7);
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  state[5] += f;
  state[6] += g;
  state[7] += h;
}
#undef SHA256_ROUND

// ---- SHA-512 ----

constexpr uint64_t kK512[80] = {
    0x428a2f98d728ae22, 0x7137449123ef65cd, 0xb5c0fbcfec4d3b2f, 0xe9b5dba58189dbbc, 0x3956c25bf348b538,
    0x59f111f1b605d019, 0x923f82a4af194f9b, 0xab1c5ed5da6d8118, 0xd807aa98a3030242, 0x12835b0145706fbe,
    0x243185be4ee4b28c, 0x550c7dc3d5ffb4e2, 0x72be5d74f27b896f, 0x80deb1fe3b1696b1, 0x9bdc06a725c71235,
    0xc19bf174cf692694, 0xe49b69c19ef14ad2, 0xefbe4786384f25e3, 0x0fc19dc68b8cd5b5, 0x240ca1cc77ac9c65,
    0x2de92c6f592b0275, 0x4a7484aa6ea6e483, 0x5cb0a9dcbd41fbd4, 0x76f988da831153b5, 0x983e5152ee66dfab,
    0xa831c66d2db43210, 0xb00327c898fb213f, 0xbf597fc7beef0ee4, 0xc6e00bf33da88fc2, 0xd5a79147930aa725,
    0x06ca6351e003826f, 0x142929670a0e6e70, 0x27b70a8546d22ffc, 0x2e1b21385c26c926, 0x4d2c6dfc5ac42aed,
    0x53380d139d95b3df, 0x650a73548baf63de, 0x766a0abb3c77b2a8, 0x81c2c92e47edaee6, 0x92722c851482353b,
    0xa2bfe8a14cf10364, 0xa81a664bbc423001, 0xc24b8b70d0f89791, 0xc76c51a30654be30, 0xd192e819d6ef5218,
    0xd69906245565a910, 0xf40e35855771202a, 0x106aa07032bbd1b8, 0x19a4c116b8d2d0c8, 0x1e376c085141ab53,
    0x2748774cdf8eeb99, 0x34b0bcb5e19b48a8, 0x391c0cb3c5c95a63, 0x4ed8aa4ae3418acb, 0x5b9cca4f7763e373,
    0x682e6ff3d6b2b8a3, 0x748f82ee5defb2fc, 0x78a5636f43172f60, 0x84c87814a1f0ab72, 0x8cc702081a6439ec,
    0x90befffa23631e28, 0xa4506cebde82bde9, 0xbef9a3f7b2c67915, 0xc67178f2e372532b, 0xca273eceea26619c,
    0xd186b8c721c0c207, 0xeada7dd6cde0eb1e, 0xf57d4f7fee6ed178, 0x06f067aa72176fba, 0x0a637dc5a2c898a6,
    0x113f9804bef90dae, 0x1b710b35131c471b, 0x28db77f523047d84, 0x32caab7b40c72493, 0x3c9ebe0a15c9bebc,
    0x431d67c49c100d4c, 0x4cc5d4becb3e42b6, 0x597f299cfc657e2a, 0x5fcb6fab3ad6faec, 0x6c44198c4a475817};

// Has the same shape as the SHA-256 round, with 64-bit words, other rotation counts and its own
// constants. The d and h arguments are assigned to, so they must be plain variables, and an array
// w must be in scope where the macro is used.
#define SHA512_ROUND(a, b, c, d, e, f, g, h, i)                                                       \
  do {                                                                                                \
    uint64_t t1 =                                                                                     \
        h + (Rotr64(e, 14) ^ Rotr64(e, 18) ^ Rotr64(e, 41)) + ((e & f) ^ (~e & g)) + kK512[i] + w[i]; \
    uint64_t t2 = (Rotr64(a, 28) ^ Rotr64(a, 34) ^ Rotr64(a, 39)) + ((a & b) ^ (a & c) ^ (b & c));    \
    d += t1;                                                                                          \
    h = t1 + t2;                                                                                      \
  } while (0)

// Works on 128-byte blocks and runs 80 rounds, which makes ten passes of the eight-call loop.
void SHA512Compress(uint64_t state[8], const uint8_t block[128]) {
  uint64_t w[80];
  for (int t = 0; t < 16; ++t) w[t] = Load64BE(block + 8 * t);
  // The recurrence looks back as far as in SHA-256, but the rotation and shift counts belong to
  // the 64-bit words.
  for (int t = 16; t < 80; ++t) {
    uint64_t s0 = Rotr64(w[t - 15], 1) ^ Rotr64(w[t - 15], 8) ^ (w[t - 15] >> 7);
    uint64_t s1 = Rotr64(w[t - 2], 19) ^ Rotr64(w[t - 2], 61) ^ (w[t - 2] >> 6);
    w[t] = w[t - 16] + s0 + w[t - 7] + s1;
  }
  uint64_t a = state[0], b = state[1], c = state[2], d = state[3];
  uint64_t e = state[4], f = state[5], g = state[6], h = state[7];
  for (int i = 0; i < 80; i += 8) {
    SHA512_ROUND(a, b, c, d, e, f, g, h, i + 0);
    SHA512_ROUND(h, a, b, c, d, e, f, g, i + 1);
    SHA512_ROUND(g, h, a, b, c, d, e, f, i + 2);
    SHA512_ROUND(f, g, h, a, b, c, d, e, i + 3);
    SHA512_ROUND(e, f, g, h, a, b, c, d, i + 4);
    SHA512_ROUND(d, e, f, g, h, a, b, c, i + 5);
    SHA512_ROUND(c, d, e, f, g, h, a, b, i + 6);
    SHA512_ROUND(b, c, d, e, f, g, h, a, i + 7);
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  state[5] += f;
  state[6] += g;
  state[7] += h;
}
#undef SHA512_ROUND

// Feeds bytes into a block buffer that already holds `used` bytes, compressing every block
// it completes; shared by the three context layouts.
template <uint32_t kBlock, typename Word, typename Compress>
void FeedBlocks(Word* state, uint8_t* buffer, uint32_t used, const uint8_t* data, uint32_t length,
                Compress compress) {
  // Bytes left from an earlier call come first in the message, so the started block must be
  // completed before new data is compressed. With 60 bytes held and 100 arriving in 64-byte
  // blocks, 4 complete the buffer, 64 are compressed in place and 32 are kept.
  if (used) {
    uint32_t take = kBlock - used;
    if (take > length) take = length;
    CoreMemCopy(buffer + used, data, take);
    used += take;
    data += take;
    length -= take;
    // Still short of a block, which means that all the input has been taken in.
    if (used < kBlock) return;
    compress(state, buffer);
  }
  // Whole blocks are read straight from the caller's data, without a copy through the buffer.
  while (length >= kBlock) {
    compress(state, data);
    data += kBlock;
    length -= kBlock;
  }
  // The remainder goes to the start of the buffer, which is empty at this point. The new fill
  // level is not reported back; the caller works it out from the length.
  if (length) CoreMemCopy(buffer, data, length);
}

}  // namespace

// ---- SHA-1 ----

void SHA1_Start(SHA1Context* context) {
  if (!context) return;
  // Clearing the whole context resets the length counters and the fill level, so a used context
  // can be started again.
  CoreMemSet(context, 0, sizeof(*context));
  context->state[0] = 0x67452301;
  context->state[1] = 0xEFCDAB89;
  context->state[2] = 0x98BADCFE;
  context->state[3] = 0x10325476;
  context->state[4] = 0xC3D2E1F0;
}

void SHA1_Update(SHA1Context* context, const void* data, uint32_t length) {
  if (!context || !data || length == 0) return;
  FeedBlocks<64>(context->state, context->buffer, context->bufferCount, static_cast<const uint8_t*>(data),
                 length, SHA1Compress);
  // Matches what FeedBlocks left behind: 60 held plus 100 new bytes is 160, and 160 & 63 is 32. It
  // has to follow the feeding, which needs the old level.
  context->bufferCount = (context->bufferCount + length) & 63;
  uint32_t low = context->lengthLow + length;
  // An unsigned sum smaller than one of its terms has wrapped, and the carry goes to the high
  // word: 0xFFFFFFF0 + 0x20 gives 0x10.
  if (low < context->lengthLow) ++context->lengthHigh;
  context->lengthLow = low;
}

// Pads the message with a 1 bit, zeros and its length in bits, then writes the digest. The context
// is spent afterwards and must be started again before it hashes another message.
void SHA1_Finish(SHA1Context* context, uint8_t digest[20]) {
  // Bytes times 8 over two words: the top three bits of the low word move into the high one. A
  // count of 0x20000000 bytes gives bitsHigh 1 and bitsLow 0.
  uint32_t bitsHigh = (context->lengthHigh << 3) | (context->lengthLow >> 29);
  uint32_t bitsLow = context->lengthLow << 3;
  uint32_t used = context->bufferCount;
  // There is room for this byte because updates leave at most 63 bytes in the buffer.
  context->buffer[used++] = 0x80;
  // The length needs the last 8 bytes of a block. With 55 bytes held, used becomes 56 and
  // everything fits; with 56 it becomes 57, so this block is filled with zeros and the length goes
  // into one more.
  if (used > 56) {
    CoreMemSet(context->buffer + used, 0, 64 - used);
    SHA1Compress(context->state, context->buffer);
    used = 0;
  }
  CoreMemSet(context->buffer + used, 0, 56 - used);
  Store32BE(context->buffer + 56, bitsHigh);
  Store32BE(context->buffer + 60, bitsLow);
  SHA1Compress(context->state, context->buffer);
  for (int i = 0; i < 5; ++i) Store32BE(digest + 4 * i, context->state[i]);
}

// Null data or a zero length is skipped by the update, so the result is the digest of the empty
// message. RSASign and RSAVerify rely on this for an empty view with a null pointer.
void SHA1_Digest(const void* data, uint32_t length, uint8_t digest[20]) {
  SHA1Context context;
  SHA1_Start(&context);
  SHA1_Update(&context, data, length);
  SHA1_Finish(&context, digest);
}

// ---- SHA-256 ----

void SHA256_Start(SHA256Context* context) {
  if (!context) return;
  CoreMemSet(context, 0, sizeof(*context));
  static const uint32_t kInitial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  CoreMemCopy(context->state, kInitial, sizeof(kInitial));
}

void SHA256_Update(SHA256Context* context, const void* data, uint32_t length) {
  if (!context || !data || length == 0) return;
  // This context's fill level is the low six bits of the byte count, so the count may be raised
  // only after the blocks have been fed.
  FeedBlocks<64>(context->state, context->buffer, context->lengthLow & 63, static_cast<const uint8_t*>(data),
                 length, SHA256Compress);
  uint32_t low = context->lengthLow + length;
  // Carries a wrapped low word into the high word, as in SHA-1.
  if (low < context->lengthLow) ++context->lengthHigh;
  context->lengthLow = low;
}

void SHA256_Finish(SHA256Context* context, uint8_t digest[32]) {
  uint32_t bitsHigh = (context->lengthHigh << 3) | (context->lengthLow >> 29);
  uint32_t bitsLow = context->lengthLow << 3;
  // The length words were computed above from the message alone; the padding bytes are not counted
  // in them.
  uint32_t used = context->lengthLow & 63;
  context->buffer[used++] = 0x80;
  if (used > 56) {
    CoreMemSet(context->buffer + used, 0, 64 - used);
    SHA256Compress(context->state, context->buffer);
    used = 0;
  }
  CoreMemSet(context->buffer + used, 0, 56 - used);
  Store32BE(context->buffer + 56, bitsHigh);
  Store32BE(context->buffer + 60, bitsLow);
  SHA256Compress(context->state, context->buffer);
  // All eight state words are written, 32 bytes in total.
  for (int i = 0; i < 8; ++i) Store32BE(digest + 4 * i, context->state[i]);
}

void SHA256_Digest(const void* data, uint32_t length, uint8_t digest[32]) {
  SHA256Context context;
  SHA256_Start(&context);
  SHA256_Update(&context, data, length);
  SHA256_Finish(&context, digest);
}

// ---- SHA-384 / SHA-512 ----

namespace {

// Shared ending of SHA-384 and SHA-512, which leaves the final state for the caller to write out.
// The length field takes 16 bytes here, so 111 held bytes still fit in one block with the 0x80
// byte, while 112 need a second one.
void SHA512Pad(SHA512Context* context) {
  // Three bits cross between the 64-bit halves when bytes become bits, hence the shift by 61.
  uint64_t bitsHigh = (context->lengthHigh << 3) | (context->lengthLow >> 61);
  uint64_t bitsLow = context->lengthLow << 3;
  uint32_t used = static_cast<uint32_t>(context->lengthLow & 127);
  context->buffer[used++] = 0x80;
  if (used > 112) {
    CoreMemSet(context->buffer + used, 0, 128 - used);
    SHA512Compress(context->state, context->buffer);
    used = 0;
  }
  CoreMemSet(context->buffer + used, 0, 112 - used);
  Store64BE(context->buffer + 112, bitsHigh);
  Store64BE(context->buffer + 120, bitsLow);
  SHA512Compress(context->state, context->buffer);
}

}  // namespace

// Starts a SHA-512 context with different initial values, so the result is not a shortened SHA-512
// digest. Nothing in the context records the choice; the caller must end with SHA384_Finish.
void SHA384_Start(SHA512Context* context) {
  if (!context) return;
  CoreMemSet(context, 0, sizeof(*context));
  static const uint64_t kInitial[8] = {0xcbbb9d5dc1059ed8, 0x629a292a367cd507, 0x9159015a3070dd17,
                                       0x152fecd8f70e5939, 0x67332667ffc00b31, 0x8eb44a8768581511,
                                       0xdb0c2e0d64f98fa7, 0x47b5481dbefa4fa4};
  CoreMemCopy(context->state, kInitial, sizeof(kInitial));
}

void SHA512_Start(SHA512Context* context) {
  if (!context) return;
  CoreMemSet(context, 0, sizeof(*context));
  static const uint64_t kInitial[8] = {0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b,
                                       0xa54ff53a5f1d36f1, 0x510e527fade682d1, 0x9b05688c2b3e6c1f,
                                       0x1f83d9abfb41bd6b, 0x5be0cd19137e2179};
  CoreMemCopy(context->state, kInitial, sizeof(kInitial));
}

// Serves both variants, as they differ neither in block size nor in compression.
void SHA512_Update(SHA512Context* context, const void* data, uint32_t length) {
  if (!context || !data || length == 0) return;
  FeedBlocks<128>(context->state, context->buffer, static_cast<uint32_t>(context->lengthLow & 127),
                  static_cast<const uint8_t*>(data), length, SHA512Compress);
  uint64_t low = context->lengthLow + length;
  if (low < context->lengthLow) ++context->lengthHigh;
  context->lengthLow = low;
}

// Writes the first six of the eight state words, which gives 48 bytes.
void SHA384_Finish(SHA512Context* context, uint8_t digest[48]) {
  SHA512Pad(context);
  for (int i = 0; i < 6; ++i) Store64BE(digest + 8 * i, context->state[i]);
}

void SHA512_Finish(SHA512Context* context, uint8_t digest[64]) {
  SHA512Pad(context);
  for (int i = 0; i < 8; ++i) Store64BE(digest + 8 * i, context->state[i]);
}

// Start and finish must be the SHA-384 pair, while the update between them is the common one.
void SHA384_Digest(const void* data, uint32_t length, uint8_t digest[48]) {
  SHA512Context context;
  SHA384_Start(&context);
  SHA512_Update(&context, data, length);
  SHA384_Finish(&context, digest);
}

void SHA512_Digest(const void* data, uint32_t length, uint8_t digest[64]) {
  SHA512Context context;
  SHA512_Start(&context);
  SHA512_Update(&context, data, length);
  SHA512_Finish(&context, digest);
}
