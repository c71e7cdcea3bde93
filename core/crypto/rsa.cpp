/*
 * Turns RSA operations on byte strings into arithmetic on big integers and back. Key generation
 * draws two primes from a seeded source, derives the exponents and packs the integers into two
 * blobs, whose order the key readers repeat exactly. Encryption and verification raise a number to
 * e modulo n, while decryption and signing share one path that works modulo p and q separately and
 * then joins the halves. Results leave as minimal big-endian bytes, so data with a leading zero
 * byte takes a framed route that decryption recognises and undoes.
 */
#include "core/crypto/rsa.h"

#include "core/crypto/modular_arithmetic.h"
#include "core/crypto/pkcs7_envelope.h"
#include "core/crypto/sha.h"
#include "core/runtime/byte_string.h"
#include "core/runtime/memory_manager.h"

namespace {

constexpr uint32_t kDigestSize = 20;

// Reads count integers one after another; false when a length prefix runs past the blob.
bool ReadIntegers(const CQV_ByteStringView& blob, CQV_BigInteger* const* integers, int count) {
  // A negative length has to be refused before the cast below, which would turn it into a huge
  // unsigned count.
  if (blob.GetLength() < 0 || (blob.GetLength() > 0 && !blob.GetPtr())) return false;
  const uint8_t* data = blob.GetPtr();
  uint32_t available = static_cast<uint32_t>(blob.GetLength());
  for (int i = 0; i < count; ++i) {
    const uint32_t used = integers[i]->ReadBlob(data, available);
    // A count of zero signals failure, since even the integer 0 takes up its length prefix.
    // Integers read before the failure keep their new values.
    if (used == 0) return false;
    data += used;
    available -= used;
  }
  return true;
}

// The private half of a key in blob order. The array in Read must list the integers in the order
// in which RSAGenerateKeyPair writes them. p and q may not be zero because both serve as moduli.
struct PrivateKey {
  CQV_BigInteger p, q, dp, dq, u;
  bool Read(const CQV_ByteStringView& blob) {
    CQV_BigInteger* const integers[] = {&p, &q, &dp, &dq, &u};
    return ReadIntegers(blob, integers, 5) && !p.IsZero() && !q.IsZero();
  }
};

bool ReadPublicKey(const CQV_ByteStringView& blob, CQV_BigInteger& n, CQV_BigInteger& e) {
  CQV_BigInteger* const integers[] = {&n, &e};
  return ReadIntegers(blob, integers, 2) && !n.IsZero();
}

// An empty view may carry a null pointer; a view with a positive length may not.
bool ValidView(const CQV_ByteStringView& view) {
  return view.GetLength() >= 0 && (view.GetLength() == 0 || view.GetPtr());
}

void StoreMinimalBytes(const CQV_BigInteger& value, CQV_ByteString& output) {
  const uint32_t count = value.ByteCount();
  // Zero has no significant bytes, so it is stored as an empty string.
  if (count == 0) {
    output.Empty();
    return;
  }
  char* buffer = output.GetBuffer(static_cast<int32_t>(count));
  if (!buffer) return;
  value.ToBytes(reinterpret_cast<uint8_t*>(buffer), count);
  output.ReleaseBuffer(static_cast<int32_t>(count));
}

// Plain RSA loses leading zero bytes: the number 00 41 is the number 41. Such data is framed as
// 01 || zeros || data || length (16 bits), one byte shorter than the modulus, so it stays below
// n and above every value that unframed data can reach (at most 4 * words - 11 bytes long).
constexpr uint32_t kFrameMarker = 0x01;

bool FrameData(const CQV_ByteStringView& data, uint32_t modulusBytes, CQV_BigInteger& m) {
  const uint32_t length = static_cast<uint32_t>(data.GetLength());
  // Marker and length field take 3 of the frame's modulusBytes - 1 bytes, which leaves
  // modulusBytes - 4 for data. The first test keeps that subtraction from wrapping.
  if (modulusBytes < 4 || length > modulusBytes - 4 || length > 0xFFFF) return false;
  const uint32_t size = modulusBytes - 1;
  uint8_t* frame = static_cast<uint8_t*>(CoreMemAlloc(size));
  if (!frame) return false;
  CoreMemSet(frame, 0, size);
  frame[0] = kFrameMarker;
  // The data ends right before the 2-byte length. With a 128-byte modulus and 3 data bytes, size
  // is 127, the data fills offsets 122 to 124 and the length sits at 125 and 126.
  CoreMemCopy(frame + size - 2 - length, data.GetPtr(), length);
  frame[size - 2] = static_cast<uint8_t>(length >> 8);
  frame[size - 1] = static_cast<uint8_t>(length);
  m.FromBytes(frame, size);
  CoreMemFree(frame);
  return true;
}

// True (and output set) when y is a frame made by FrameData.
bool UnframeData(const CQV_BigInteger& y, uint32_t modulusBytes, CQV_ByteString& output) {
  // The marker is a nonzero top byte, so a frame has exactly modulusBytes - 1 significant bytes;
  // any other size is unframed data.
  if (modulusBytes < 4 || y.ByteCount() != modulusBytes - 1) return false;
  const uint32_t size = modulusBytes - 1;
  if (y.GetByte(size - 1) != kFrameMarker) return false;
  // GetByte counts from the least significant end: the length is in bytes 0 and 1, the last data
  // byte is at index 2 and the first at length + 1.
  const uint32_t length = (static_cast<uint32_t>(y.GetByte(1)) << 8) | y.GetByte(0);
  if (length == 0 || length > modulusBytes - 4) return false;
  // The frame's data begins at byte index length + 1 counted from the least significant end.
  if (y.GetByte(length + 1) != 0) return false;
  char* buffer = output.GetBuffer(static_cast<int32_t>(length));
  if (!buffer) return false;
  // Walks down from the first data byte, so 3 data bytes are read from indices 4, 3 and 2.
  for (uint32_t i = 0; i < length; ++i) buffer[i] = static_cast<char>(y.GetByte(length + 1 - i));
  output.ReleaseBuffer(static_cast<int32_t>(length));
  return true;
}

bool AppendBlob(const CQV_BigInteger& value, uint8_t* buffer, uint32_t capacity, uint32_t& used) {
  const uint32_t need = value.ByteCount() + 4;
  // Comparing with the space left, rather than adding need to used, cannot overflow as long as
  // used stays within capacity.
  if (need > capacity - used) return false;
  used += value.WriteBlob(buffer + used);
  return true;
}

bool WriteBlobs(const CQV_BigInteger* const* integers, int count, CQV_ByteString& output) {
  uint32_t capacity = 0;
  // The 4 extra bytes per integer hold its length prefix.
  for (int i = 0; i < count; ++i) capacity += integers[i]->ByteCount() + 4;
  uint8_t* buffer = static_cast<uint8_t*>(CoreMemAlloc(capacity));
  if (!buffer) return false;
  CoreMemSet(buffer, 0, capacity);
  uint32_t used = 0;
  bool ok = true;
  for (int i = 0; i < count && ok; ++i) ok = AppendBlob(*integers[i], buffer, capacity, used);
  // The output is assigned after the last integer has been written, so a failure leaves it as it
  // was.
  if (ok) output = CQV_ByteString(buffer, static_cast<int32_t>(used));
  CoreMemFree(buffer);
  return ok;
}

}  // namespace

// Computes x^d mod pq with two exponentiations on half-size numbers. For p = 5, q = 11 and d = 13,
// dp is 1, dq is 3 and u is 1; x = 8 gives mq = 8^3 mod 11 = 6 and mp = 3, and the number below 55
// with both remainders is 28, which equals 8^13 mod 55. Note that the q arguments come before the
// p arguments.
CQV_BigInteger RSAPrivateCRT(const CQV_BigInteger& x, const CQV_BigInteger& dq, const CQV_BigInteger& dp,
                             const CQV_BigInteger& q, const CQV_BigInteger& p, const CQV_BigInteger& u) {
  const CQV_BigInteger mq = ModExp(CQV_BigInteger::Modulo(x, q), dq, q);
  const CQV_BigInteger mp = ModExp(CQV_BigInteger::Modulo(x, p), dp, p);
  return CRT(mq, q, mp, p, u);
}

bool GenerateRSAKey(CQV_SeededRandom& source, uint32_t bits, uint32_t e, CQV_RSAKey& key) {
  // Below 16 bits the exponents bits / 2 - 8 used for the range would wrap.
  if (bits < 16 || !source.IsValid()) return false;
  CQV_BigInteger min;
  CQV_BigInteger max;
  // Both ranges make the product exactly `bits` bits long. For an odd size the smallest product is
  // 2^(bits - 1), and 181 * 181 = 32761 stays below 2^15, which keeps the largest under 2^bits.
  if (bits & 1) {
    min = CQV_BigInteger::Power2((bits - 1) / 2);
    max = CQV_BigInteger::MultiplyWord(CQV_BigInteger::Power2((bits + 1) / 2 - 8), 181);
  } else {
    // For an even size 182 * 182 = 33124 exceeds 2^15, so even the smallest product has its top
    // bit set. With 16 bits the primes lie between 182 and 255.
    min = CQV_BigInteger::MultiplyWord(CQV_BigInteger::Power2(bits / 2 - 8), 182);
    max = CQV_BigInteger::Subtract(CQV_BigInteger::Power2(bits / 2), CQV_BigInteger::One());
  }
  // Congruent to 0 modulo 1 holds for every integer, so the primes are limited by the range alone.
  const CQV_BigInteger zero(0u);
  const CQV_BigInteger one(1u);
  if (!GenerateRandom(key.p, source, min, max, kRandomPrime, zero, one)) return false;
  if (!GenerateRandom(key.q, source, min, max, kRandomPrime, zero, one)) return false;
  // Equal primes give no key: u would not exist and n would be a square.
  if (key.p == key.q) return false;
  key.u = InverseMod(key.q, key.p);
  const CQV_BigInteger pMinus1 = CQV_BigInteger::Subtract(key.p, one);
  const CQV_BigInteger qMinus1 = CQV_BigInteger::Subtract(key.q, one);
  // The least common multiple is enough for d to undo e modulo both primes, and it is no larger
  // than (p - 1)(q - 1).
  const CQV_BigInteger lambda = LCM(pMinus1, qMinus1);
  // e has to start odd: lambda is even, so an even value could never be coprime to it, and steps
  // of 2 keep the parity.
  key.e = CQV_BigInteger(e);
  while (GCD(key.e, lambda) != one) key.e = CQV_BigInteger::AddWord(key.e, 2);
  key.d = InverseMod(key.e, lambda);
  key.dq = CQV_BigInteger::Modulo(key.d, qMinus1);
  key.dp = CQV_BigInteger::Modulo(key.d, pMinus1);
  key.n = CQV_BigInteger::Multiply(key.p, key.q);
  // A zero inverse is taken as a missing one and fails the key.
  return !key.u.IsZero() && !key.d.IsZero();
}

bool RSAGenerateKeyPair(uint32_t bits, const CQV_ByteStringView& seed, CQV_ByteString& publicKey,
                        CQV_ByteString& privateKey) {
  publicKey.Empty();
  privateKey.Empty();
  if (!ValidView(seed)) return false;
  CQV_SeededRandom source(seed.GetPtr(), static_cast<uint32_t>(seed.GetLength()));
  CQV_RSAKey key;
  if (!GenerateRSAKey(source, bits, 17, key)) return false;
  // These two lists fix the blob layouts that ReadPublicKey and PrivateKey::Read expect.
  const CQV_BigInteger* const publicIntegers[] = {&key.n, &key.e};
  const CQV_BigInteger* const privateIntegers[] = {&key.p, &key.q, &key.dp, &key.dq, &key.u};
  if (!WriteBlobs(publicIntegers, 2, publicKey) || !WriteBlobs(privateIntegers, 5, privateKey)) {
    publicKey.Empty();
    privateKey.Empty();
    return false;
  }
  return true;
}

bool RSAEncrypt(const CQV_ByteStringView& data, const CQV_ByteStringView& publicKey, CQV_ByteString& output) {
  CQV_BigInteger n;
  CQV_BigInteger e;
  if (!ValidView(data) || !ReadPublicKey(publicKey, n, e)) return false;
  // A 128-byte modulus has 32 words and admits 117 bytes. With one or two words the limit is
  // negative, so even empty data is refused; the signed 64-bit type makes that comparison work.
  const int64_t limit = 4 * static_cast<int64_t>(n.Length()) - 11;
  if (data.GetLength() > limit) return false;
  CQV_BigInteger m;
  if (data.GetLength() > 0 && data[0] == 0) {
    if (!FrameData(data, n.ByteCount(), m)) return false;
  } else {
    static const uint8_t kNothing = 0;
    // Empty data becomes the number 0, with a non-null pointer passed along.
    m.FromBytes(data.GetLength() ? data.GetPtr() : &kNothing, static_cast<uint32_t>(data.GetLength()));
  }
  StoreMinimalBytes(ModExp(m, e, n), output);
  return true;
}

bool RSADecrypt(const CQV_ByteStringView& data, const CQV_ByteStringView& privateKey,
                CQV_ByteString& output) {
  PrivateKey key;
  if (!ValidView(data) || !key.Read(privateKey)) return false;
  CQV_BigInteger x;
  static const uint8_t kNothing = 0;
  x.FromBytes(data.GetLength() ? data.GetPtr() : &kNothing, static_cast<uint32_t>(data.GetLength()));
  const CQV_BigInteger y = RSAPrivateCRT(x, key.dq, key.dp, key.q, key.p, key.u);
  // The private blob does not carry n, so its size is recovered from the primes; UnframeData needs
  // the same byte count that RSAEncrypt took from n.
  const uint32_t modulusBytes = CQV_BigInteger::Multiply(key.p, key.q).ByteCount();
  // The frame test comes first, because minimal bytes would hand out the marker and length along
  // with the data.
  if (!UnframeData(y, modulusBytes, output)) StoreMinimalBytes(y, output);
  return true;
}

bool RSASign(const CQV_ByteStringView& message, const CQV_ByteStringView& privateKey,
             CQV_ByteString& output) {
  PrivateKey key;
  if (!ValidView(message) || !key.Read(privateKey)) return false;
  uint8_t digest[kDigestSize];
  SHA1_Digest(message.GetPtr(), static_cast<uint32_t>(message.GetLength()), digest);
  CQV_BigInteger x;
  // The 20 digest bytes are used directly as one big-endian number.
  x.FromBytes(digest, kDigestSize);
  StoreMinimalBytes(RSAPrivateCRT(x, key.dq, key.dp, key.q, key.p, key.u), output);
  return true;
}

bool RSAVerify(const CQV_ByteStringView& message, const CQV_ByteStringView& signature,
               const CQV_ByteStringView& publicKey) {
  CQV_BigInteger n;
  CQV_BigInteger e;
  if (!ValidView(message) || !ValidView(signature) || !ReadPublicKey(publicKey, n, e)) return false;
  uint8_t digest[kDigestSize];
  SHA1_Digest(message.GetPtr(), static_cast<uint32_t>(message.GetLength()), digest);
  CQV_BigInteger h;
  h.FromBytesTrimmed(digest, kDigestSize);
  CQV_BigInteger s;
  static const uint8_t kNothing = 0;
  s.FromBytesTrimmed(signature.GetLength() ? signature.GetPtr() : &kNothing,
                     static_cast<uint32_t>(signature.GetLength()));
  // Integers are compared, not byte strings, so leading zero bytes dropped from the signature or
  // present in the digest do not matter.
  return ModExp(s, e, n) == h;
}

int32_t DecryptEnvelopedData(const uint8_t* data, uint32_t length, uint8_t* out, uint32_t& outLength) {
  // Reading the hook once makes the null test and the call use the same pointer.
  const EnvelopeStoreDecryptor decryptor = CryptoHookTable.systemStore;
  return decryptor && decryptor(data, length, out, outLength) ? 1 : 0;
}
