/*
 * Implements the AES block cipher with 16-byte blocks and CBC chaining on top of it. The lookup
 * tables are computed at compile time and shared read-only by the key schedule and both block
 * functions. AES_SetKey must succeed first: it fills both key schedules and installs the block
 * functions that the CBC routines call through the context. AES_SetIV then loads the chaining
 * value, which each CBC call advances. Encryption and decryption share that one value, so
 * switching direction on a context needs the IV set again.
 */
#include "core/crypto/aes.h"

#include "core/runtime/memory_manager.h"

namespace {

// Doubles x in the AES field: when the top bit shifts out, 0x1B folds it back in. XTime(0x80)
// gives 0x100 ^ 0x1B, cut to 0x1B.
constexpr uint8_t XTime(uint8_t x) {
  return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0));
}

// Shift-and-add multiplication in which XOR is the addition, so GFMul(a, 3) is a ^ XTime(a).
constexpr uint8_t GFMul(uint8_t a, uint8_t b) {
  uint8_t r = 0;
  while (b) {
    if (b & 1) r ^= a;
    a = XTime(a);
    b >>= 1;
  }
  return r;
}

constexpr uint32_t Word(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  return (static_cast<uint32_t>(b0) << 24) | (static_cast<uint32_t>(b1) << 16) |
         (static_cast<uint32_t>(b2) << 8) | b3;
}

constexpr uint32_t Ror8(uint32_t w) {
  return (w >> 8) | (w << 24);
}

struct AESTables {
  uint8_t sbox[256];
  uint8_t inverseSbox[256];
  uint32_t te[4][256];  // SubBytes + MixColumns for each byte position
  uint32_t td[4][256];  // InvSubBytes + InvMixColumns for each byte position
};

constexpr AESTables MakeTables() {
  AESTables t{};
  // Multiplicative inverses through powers of the generator 3.
  uint8_t exp[256] = {};
  uint8_t log[256] = {};
  uint8_t x = 1;
  // Stops at 255 because the powers of 3 visit each non-zero byte once and then repeat.
  for (int i = 0; i < 255; ++i) {
    exp[i] = x;
    log[x] = static_cast<uint8_t>(i);
    x = static_cast<uint8_t>(x ^ XTime(x));
  }
  for (int i = 0; i < 256; ++i) {
    // Zero has no inverse and stands for itself. The modulo handles i = 1: log[1] is 0, and 255 %
    // 255 brings the index back to exp[0] = 1.
    uint8_t inv = i ? exp[(255 - log[i]) % 255] : 0;
    uint8_t s = inv;
    // XORs the inverse with its left rotations by 1 to 4 bits. For i = 1 the inverse is 1, giving
    // 0x1F, and 0x1F ^ 0x63 = 0x7C.
    for (int r = 1; r <= 4; ++r) s ^= static_cast<uint8_t>((inv << r) | (inv >> (8 - r)));
    s ^= 0x63;
    t.sbox[i] = s;
    t.inverseSbox[s] = static_cast<uint8_t>(i);
  }
  for (int i = 0; i < 256; ++i) {
    uint8_t s = t.sbox[i];
    uint32_t e = Word(GFMul(s, 2), s, s, GFMul(s, 3));
    uint8_t v = t.inverseSbox[i];
    uint32_t d = Word(GFMul(v, 14), GFMul(v, 9), GFMul(v, 13), GFMul(v, 11));
    // Table k is table 0 rotated right by 8 * k bits, which moves the products to the rows where
    // byte k of a column contributes.
    for (int k = 0; k < 4; ++k) {
      t.te[k][i] = e;
      t.td[k][i] = d;
      e = Ror8(e);
      d = Ror8(d);
    }
  }
  return t;
}

constexpr AESTables kTables = MakeTables();

inline uint32_t SubWord(uint32_t w) {
  const uint8_t* s = kTables.sbox;
  return Word(s[w >> 24], s[(w >> 16) & 0xFF], s[(w >> 8) & 0xFF], s[w & 0xFF]);
}

inline uint32_t InvMixColumn(uint32_t w) {
  // The td tables fold the inverse S-box into InvMixColumns; passing each byte through the
  // S-box first cancels it, leaving InvMixColumns alone.
  const uint8_t* s = kTables.sbox;
  return kTables.td[0][s[w >> 24]] ^ kTables.td[1][s[(w >> 16) & 0xFF]] ^ kTables.td[2][s[(w >> 8) & 0xFF]] ^
         kTables.td[3][s[w & 0xFF]];
}

inline uint32_t Load32BE(const uint8_t* p) {
  return Word(p[0], p[1], p[2], p[3]);
}
inline void Store32BE(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

#define AES_B0(w) ((w) >> 24)
#define AES_B1(w) (((w) >> 16) & 0xFF)
#define AES_B2(w) (((w) >> 8) & 0xFF)
#define AES_B3(w) ((w)&0xFF)

// Works on four big-endian column words. ShiftRows has no step of its own: it is the choice of
// columns, as t0 takes its bytes from s0, s1, s2 and s3 in turn.
void EncryptBlock128(const AESContext* context, const uint32_t* in, uint32_t* out) {
  const uint32_t* rk = context->encryptKeys;
  const auto& te = kTables.te;
  uint32_t s0 = in[0] ^ rk[0], s1 = in[1] ^ rk[1], s2 = in[2] ^ rk[2], s3 = in[3] ^ rk[3];
  // Runs rounds - 1 times, so 9 times for 10 rounds. The last round omits MixColumns and therefore
  // uses the plain S-box below.
  for (uint32_t r = 1; r < context->rounds; ++r) {
    rk += 4;
    uint32_t t0 = te[0][AES_B0(s0)] ^ te[1][AES_B1(s1)] ^ te[2][AES_B2(s2)] ^ te[3][AES_B3(s3)] ^ rk[0];
    uint32_t t1 = te[0][AES_B0(s1)] ^ te[1][AES_B1(s2)] ^ te[2][AES_B2(s3)] ^ te[3][AES_B3(s0)] ^ rk[1];
    uint32_t t2 = te[0][AES_B0(s2)] ^ te[1][AES_B1(s3)] ^ te[2][AES_B2(s0)] ^ te[3][AES_B3(s1)] ^ rk[2];
    uint32_t t3 = te[0][AES_B0(s3)] ^ te[1][AES_B1(s0)] ^ te[2][AES_B2(s1)] ^ te[3][AES_B3(s2)] ^ rk[3];
    // The old state is replaced only now because each new column reads all four old ones.
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  rk += 4;
  const uint8_t* s = kTables.sbox;
  out[0] = Word(s[AES_B0(s0)], s[AES_B1(s1)], s[AES_B2(s2)], s[AES_B3(s3)]) ^ rk[0];
  out[1] = Word(s[AES_B0(s1)], s[AES_B1(s2)], s[AES_B2(s3)], s[AES_B3(s0)]) ^ rk[1];
  out[2] = Word(s[AES_B0(s2)], s[AES_B1(s3)], s[AES_B2(s0)], s[AES_B3(s1)]) ^ rk[2];
  out[3] = Word(s[AES_B0(s3)], s[AES_B1(s0)], s[AES_B2(s1)], s[AES_B3(s2)]) ^ rk[3];
}

// Mirrors EncryptBlock128 with the rows shifted the other way: t0 reads s0, s3, s2, s1. It depends
// on decryptKeys being already reversed and mixed by AES_SetKey.
void DecryptBlock128(const AESContext* context, const uint32_t* in, uint32_t* out) {
  const uint32_t* rk = context->decryptKeys;
  const auto& td = kTables.td;
  uint32_t s0 = in[0] ^ rk[0], s1 = in[1] ^ rk[1], s2 = in[2] ^ rk[2], s3 = in[3] ^ rk[3];
  for (uint32_t r = 1; r < context->rounds; ++r) {
    rk += 4;
    uint32_t t0 = td[0][AES_B0(s0)] ^ td[1][AES_B1(s3)] ^ td[2][AES_B2(s2)] ^ td[3][AES_B3(s1)] ^ rk[0];
    uint32_t t1 = td[0][AES_B0(s1)] ^ td[1][AES_B1(s0)] ^ td[2][AES_B2(s3)] ^ td[3][AES_B3(s2)] ^ rk[1];
    uint32_t t2 = td[0][AES_B0(s2)] ^ td[1][AES_B1(s1)] ^ td[2][AES_B2(s0)] ^ td[3][AES_B3(s3)] ^ rk[2];
    uint32_t t3 = td[0][AES_B0(s3)] ^ td[1][AES_B1(s2)] ^ td[2][AES_B2(s1)] ^ td[3][AES_B3(s0)] ^ rk[3];
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  rk += 4;
  const uint8_t* v = kTables.inverseSbox;
  out[0] = Word(v[AES_B0(s0)], v[AES_B1(s3)], v[AES_B2(s2)], v[AES_B3(s1)]) ^ rk[0];
  out[1] = Word(v[AES_B0(s1)], v[AES_B1(s0)], v[AES_B2(s3)], v[AES_B3(s2)]) ^ rk[1];
  out[2] = Word(v[AES_B0(s2)], v[AES_B1(s1)], v[AES_B2(s0)], v[AES_B3(s3)]) ^ rk[2];
  out[3] = Word(v[AES_B0(s3)], v[AES_B1(s2)], v[AES_B2(s1)], v[AES_B3(s0)]) ^ rk[3];
}

#undef AES_B0
#undef AES_B1
#undef AES_B2
#undef AES_B3

}  // namespace

// On a bad key or block size the context is left with blockWords at 0, which makes the CBC
// functions return without writing. The IV is not touched here.
bool AES_SetKey(AESContext* context, int32_t blockSize, const uint8_t* key, int32_t keyLength) {
  if (!context) return false;
  bool validKey = keyLength == 16 || keyLength == 24 || keyLength == 32;
  if (!key || !validKey || blockSize != 16) {
    context->blockWords = 0;
    context->rounds = 0;
    context->encryptBlock = nullptr;
    context->decryptBlock = nullptr;
    return false;
  }
  const uint32_t nb = static_cast<uint32_t>(blockSize) / 4;
  const uint32_t nk = static_cast<uint32_t>(keyLength) / 4;
  // Keys of 16, 24 and 32 bytes give 10, 12 and 14 rounds, and so 44, 52 and 60 schedule words.
  const uint32_t rounds = (nb > nk ? nb : nk) + 6;
  const uint32_t total = (rounds + 1) * nb;
  uint32_t* w = context->encryptKeys;
  for (uint32_t i = 0; i < nk; ++i) w[i] = Load32BE(key + 4 * i);
  uint32_t rcon = 1;
  for (uint32_t i = nk; i < total; ++i) {
    uint32_t temp = w[i - 1];
    if (i % nk == 0) {
      // Rotates left by one byte, substitutes, then adds the round constant to the top byte. The
      // constant goes through XTime because a 16-byte key uses ten of them: after 0x80 come 0x1B
      // and 0x36.
      temp = SubWord((temp << 8) | (temp >> 24)) ^ (rcon << 24);
      rcon = XTime(static_cast<uint8_t>(rcon));
    } else if (nk == 8 && i % nk == 4) {
      // Only 32-byte keys take this extra substitution, halfway through each group of eight words,
      // at i = 12, 20 and so on.
      temp = SubWord(temp);
    }
    w[i] = w[i - nk] ^ temp;
  }
  // Round r of the inverse schedule is round (rounds - r) of the forward one; the inner
  // rounds get InvMixColumns so decryption can use the same table-driven round shape.
  uint32_t* d = context->decryptKeys;
  for (uint32_t r = 0; r <= rounds; ++r) {
    const uint32_t* src = w + (rounds - r) * nb;
    for (uint32_t c = 0; c < nb; ++c) {
      // The outermost round keys are copied as they are, since no mixing step applies to them.
      // With 10 rounds, r = 1 takes forward words 36 to 39 and mixes them.
      d[r * nb + c] = (r == 0 || r == rounds) ? src[c] : InvMixColumn(src[c]);
    }
  }
  context->blockWords = static_cast<int32_t>(nb);
  context->rounds = rounds;
  context->encryptBlock = EncryptBlock128;
  context->decryptBlock = DecryptBlock128;
  return true;
}

// Reads 16 bytes. A null iv keeps the previous chaining value.
void AES_SetIV(AESContext* context, const uint8_t* iv) {
  if (!context || !iv) return;
  for (int i = 0; i < 4; ++i) context->iv[i] = Load32BE(iv + 4 * i);
}

// Handles whole blocks only and adds no padding: a length of 40 processes 32 bytes and ignores the
// last 8. Each block is read before it is written, so dest may equal src.
void AES_EncryptCBC(AESContext* context, uint8_t* dest, const uint8_t* src, int32_t length) {
  if (!context || context->blockWords != 4 || !dest || !src || length < 16) return;
  uint32_t chain[4] = {context->iv[0], context->iv[1], context->iv[2], context->iv[3]};
  for (int32_t blocks = length / 16; blocks > 0; --blocks) {
    uint32_t in[4];
    for (int i = 0; i < 4; ++i) in[i] = Load32BE(src + 4 * i) ^ chain[i];
    // Writing the result into chain makes this ciphertext the mask for the next plaintext block.
    context->encryptBlock(context, in, chain);
    for (int i = 0; i < 4; ++i) Store32BE(dest + 4 * i, chain[i]);
    src += 16;
    dest += 16;
  }
  // Keeps the last ciphertext block, so data split at a multiple of 16 bytes across calls encrypts
  // as one stream.
  CoreMemCopy(context->iv, chain, sizeof(chain));
}

void AES_DecryptCBC(AESContext* context, uint8_t* dest, const uint8_t* src, int32_t length) {
  if (!context || context->blockWords != 4 || !dest || !src || length < 16) return;
  uint32_t chain[4] = {context->iv[0], context->iv[1], context->iv[2], context->iv[3]};
  for (int32_t blocks = length / 16; blocks > 0; --blocks) {
    uint32_t in[4];
    uint32_t out[4];
    for (int i = 0; i < 4; ++i) in[i] = Load32BE(src + 4 * i);
    context->decryptBlock(context, in, out);
    for (int i = 0; i < 4; ++i) {
      Store32BE(dest + 4 * i, out[i] ^ chain[i]);
      // The next block needs this block's ciphertext, taken from the copy in in because dest may
      // already have overwritten src.
      chain[i] = in[i];
    }
    src += 16;
    dest += 16;
  }
  CoreMemCopy(context->iv, chain, sizeof(chain));
}
