/*
 * Provides hashing, AES-256-GCM, raw RSA, memory wiping and base64 on one of two backends chosen
 * at compile time: Windows CNG or OpenSSL. Both branches define the same functions and the same
 * key class, so a change to one signature or contract has to be made in both. A key comes from
 * FromPem or Generate, Size gives the block length it takes, and Raw applies the private exponent
 * to one such block. OpenSSL does that arithmetic itself; the Windows branch reads n and d out of
 * the key and computes the power here with Montgomery multiplication. Base64 is shared.
 */
#include "platform/outside/stand_in_crypto.h"

#ifdef _WIN32
#include <windows.h>
// The system's own headers after windows.h.
#include <bcrypt.h>
#include <wincrypt.h>
#else
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

// The full GCM tag length; the 16-byte tag arrays in the signatures below must match it.
constexpr size_t kTagSize = 16;

}  // namespace

#ifdef _WIN32

namespace {

constexpr size_t kNonceSize = 12;

// CNG handles are plain void pointers, so unique_ptr can own them directly; it skips the deleter
// for a null handle.
struct AlgorithmCloser {
  void operator()(void* algorithm) const { ::BCryptCloseAlgorithmProvider(algorithm, 0); }
};
struct KeyCloser {
  void operator()(void* key) const { ::BCryptDestroyKey(key); }
};
using Algorithm = std::unique_ptr<void, AlgorithmCloser>;
using Key = std::unique_ptr<void, KeyCloser>;

// An empty Algorithm means the provider could not be opened; callers test for that before using
// it.
Algorithm OpenAlgorithm(const wchar_t* name) {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&algorithm, name, nullptr, 0))) return Algorithm();
  return Algorithm(algorithm);
}

// The GCM key and the call's authenticated-cipher record over nonce, bound data and tag.
bool GcmKey(const unsigned char key[32], Algorithm& algorithm, Key& handle) {
  // The provider goes to the caller along with the key, so that it stays open while the key is in
  // use. Callers declare the Algorithm before the Key, and reverse destruction then destroys the
  // key first.
  algorithm = OpenAlgorithm(BCRYPT_AES_ALGORITHM);
  if (!algorithm) return false;
  // A writable copy, because the property call takes a non-const pointer; sizeof counts the
  // terminating NUL too.
  wchar_t mode[] = BCRYPT_CHAIN_MODE_GCM;
  if (!BCRYPT_SUCCESS(::BCryptSetProperty(algorithm.get(), BCRYPT_CHAINING_MODE,
                                          reinterpret_cast<PUCHAR>(mode), sizeof mode, 0)))
    return false;
  BCRYPT_KEY_HANDLE made = nullptr;
  if (!BCRYPT_SUCCESS(
          ::BCryptGenerateSymmetricKey(algorithm.get(), &made, nullptr, 0, const_cast<PUCHAR>(key), 32, 0)))
    return false;
  handle.reset(made);
  return true;
}

// digestSize must be the algorithm's exact output length, 32 for SHA-256 and 20 for SHA-1, or
// finishing the hash fails.
bool Digest(const wchar_t* algorithmName, const void* bytes, size_t size, unsigned char* digest,
            ULONG digestSize) {
  Algorithm algorithm = OpenAlgorithm(algorithmName);
  BCRYPT_HASH_HANDLE hash = nullptr;
  if (!algorithm || !BCRYPT_SUCCESS(::BCryptCreateHash(algorithm.get(), &hash, nullptr, 0, nullptr, 0, 0)))
    return false;
  // The result is kept rather than returned at once, so the hash object is destroyed on failure as
  // well.
  const bool ok = BCRYPT_SUCCESS(::BCryptHashData(hash, static_cast<PUCHAR>(const_cast<void*>(bytes)),
                                                  static_cast<ULONG>(size), 0)) &&
                  BCRYPT_SUCCESS(::BCryptFinishHash(hash, digest, digestSize, 0));
  ::BCryptDestroyHash(hash);
  return ok;
}

// The record only points at nonce, bound and tag, so all three must outlive the cipher call.
// Encryption writes through pbTag, decryption reads the expected tag from it.
BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO GcmInfo(const unsigned char nonce[kNonceSize], const std::string& bound,
                                              unsigned char* tag) {
  BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info;
  // Clears the record and fills in its size and version; it has to run before the fields are set.
  BCRYPT_INIT_AUTH_MODE_INFO(info);
  info.pbNonce = const_cast<PUCHAR>(nonce);
  info.cbNonce = kNonceSize;
  info.pbAuthData = reinterpret_cast<PUCHAR>(const_cast<char*>(bound.data()));
  info.cbAuthData = static_cast<ULONG>(bound.size());
  info.pbTag = tag;
  info.cbTag = kTagSize;
  return info;
}

}  // namespace

bool KtwStandInSha256(const void* bytes, size_t size, unsigned char digest[32]) {
  return Digest(BCRYPT_SHA256_ALGORITHM, bytes, size, digest, 32);
}

// Encrypts in and authenticates bound along with it without storing bound in out; opening needs
// the identical bound bytes. A nonce must not be used twice with the same key, as GCM then loses
// both secrecy and authenticity.
bool KtwStandInAesGcmSeal(const unsigned char key[32], const unsigned char nonce[12],
                          const std::string& bound, const std::string& in, std::string& out,
                          unsigned char tag[16]) {
  Algorithm algorithm;
  Key handle;
  if (!GcmKey(key, algorithm, handle)) return false;
  BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info = GcmInfo(nonce, bound, tag);
  // GCM adds no padding, so the ciphertext is exactly as long as the input, which the final
  // comparison with done confirms.
  out.assign(in.size(), '\0');
  ULONG done = 0;
  return BCRYPT_SUCCESS(::BCryptEncrypt(handle.get(), reinterpret_cast<PUCHAR>(const_cast<char*>(in.data())),
                                        static_cast<ULONG>(in.size()), &info, nullptr, 0,
                                        reinterpret_cast<PUCHAR>(out.data()), static_cast<ULONG>(out.size()),
                                        &done, 0)) &&
         done == in.size();
}

// Returns true only if the tag matches the key, nonce, bound data and ciphertext together.
bool KtwStandInAesGcmOpen(const unsigned char key[32], const unsigned char nonce[12],
                          const std::string& bound, const std::string& in, const unsigned char tag[16],
                          std::string& out) {
  Algorithm algorithm;
  Key handle;
  unsigned char expected[kTagSize];
  // The record's tag pointer is not const, so the caller's tag is copied first.
  std::copy(tag, tag + kTagSize, expected);
  bool ok = GcmKey(key, algorithm, handle);
  if (ok) {
    BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info = GcmInfo(nonce, bound, expected);
    out.assign(in.size(), '\0');
    ULONG done = 0;
    ok = BCRYPT_SUCCESS(::BCryptDecrypt(handle.get(), reinterpret_cast<PUCHAR>(const_cast<char*>(in.data())),
                                        static_cast<ULONG>(in.size()), &info, nullptr, 0,
                                        reinterpret_cast<PUCHAR>(out.data()), static_cast<ULONG>(out.size()),
                                        &done, 0)) &&
         done == in.size();
  }
  // Drops whatever was decrypted before the tag check failed, so no unauthenticated text reaches
  // the caller.
  if (!ok) out.clear();
  return ok;
}

// A plain memset just before memory is released may be optimised away; this call is not.
void KtwStandInCleanse(void* bytes, size_t size) {
  ::SecureZeroMemory(bytes, size);
}

namespace {

// Numbers of the raw RSA operation: 32-bit limbs, least significant first.
using Limbs = std::vector<uint32_t>;

// Fills limbs from the last byte backwards: 01 02 03 04 05 in two limbs gives 0x02030405, then
// 0x00000001. Missing high bytes become zero, and bytes beyond the given limb count are ignored,
// so callers check sizes themselves.
Limbs FromBigEndian(const unsigned char* bytes, size_t size, size_t limbs) {
  Limbs value(limbs, 0);
  for (size_t i = 0; i < size && i / 4 < limbs; ++i)
    value[i / 4] |= static_cast<uint32_t>(bytes[size - 1 - i]) << (8 * (i % 4));
  return value;
}

// Compares from the most significant limb down; equal numbers count as at least. Both must have
// the same number of limbs.
bool AtLeast(const Limbs& a, const Limbs& b) {
  for (size_t i = a.size(); i-- > 0;)
    if (a[i] != b[i]) return a[i] > b[i];
  return true;
}

// Subtracts in place. A borrow out of the top limb is dropped, which callers rely on when a carry
// beyond that limb is pending: the two cancel.
void Subtract(Limbs& a, const Limbs& b) {
  uint64_t borrow = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    // A negative difference wraps in 64 bits and sets bit 63: 0 - 1 stores 0xFFFFFFFF and borrows
    // 1 from the next limb.
    const uint64_t difference = static_cast<uint64_t>(a[i]) - b[i] - borrow;
    a[i] = static_cast<uint32_t>(difference);
    borrow = (difference >> 63) & 1;
  }
}

// Montgomery's product a * b / 2^(32k) mod n (a, b below n), the limbs interleaved as in the
// coarsely integrated operand scanning form.
Limbs MontgomeryProduct(const Limbs& a, const Limbs& b, const Limbs& n, uint32_t nInverse) {
  const size_t k = n.size();
  std::vector<uint32_t> t(k + 2, 0);
  for (size_t i = 0; i < k; ++i) {
    uint64_t carry = 0;
    for (size_t j = 0; j < k; ++j) {
      // Cannot overflow: (2^32-1)^2 plus two values of at most 2^32-1 is at most 2^64-1.
      const uint64_t sum = t[j] + static_cast<uint64_t>(a[j]) * b[i] + carry;
      t[j] = static_cast<uint32_t>(sum);
      carry = sum >> 32;
    }
    uint64_t sum = t[k] + carry;
    t[k] = static_cast<uint32_t>(sum);
    t[k + 1] = static_cast<uint32_t>(sum >> 32);
    // Picks m so that adding m * n clears the lowest limb. With n[0] = 3, nInverse is 0x55555555;
    // for t[0] = 1, m * 3 + 1 is 2^32, so the low limb is 0 and the carry 1.
    const uint32_t m = t[0] * nInverse;
    carry = (t[0] + static_cast<uint64_t>(m) * n[0]) >> 32;
    for (size_t j = 1; j < k; ++j) {
      sum = t[j] + static_cast<uint64_t>(m) * n[j] + carry;
      // Storing one place lower drops the cleared limb, which is the division by 2^32 in each
      // round.
      t[j - 1] = static_cast<uint32_t>(sum);
      carry = sum >> 32;
    }
    sum = t[k] + carry;
    t[k - 1] = static_cast<uint32_t>(sum);
    t[k] = t[k + 1] + static_cast<uint32_t>(sum >> 32);
  }
  Limbs result(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(k));
  // With both factors below n the sum stays below 2n, so one subtraction is enough. t[k] holds a
  // bit beyond the k limbs.
  if (t[k] || AtLeast(result, n)) Subtract(result, n);
  return result;
}

// block^d mod n for an odd n.
Limbs ModularPower(const Limbs& block, const Limbs& d, const Limbs& n) {
  // All three numbers must have the same limb count, and block must be below n.
  const size_t k = n.size();
  // -1/n mod 2^32 by Newton's iteration.
  uint32_t inverse = 1;
  // Each round doubles the correct low bits, 1 to 32 in five rounds, which needs an odd n. For
  // n[0] = 3 the values run 1, -1, -5, -85, -21845, 0xAAAAAAAB, and 3 * 0xAAAAAAAB is 1 mod 2^32.
  for (int i = 0; i < 5; ++i) inverse *= 2 - n[0] * inverse;
  const uint32_t nInverse = 0u - inverse;
  // 2^(64k) mod n, by doubling 1.
  Limbs r2(k, 0);
  r2[0] = 1;
  // r2 is below n before each doubling, so one subtraction brings it back. For a 2048-bit modulus
  // k is 64 and this takes 4096 doublings.
  for (size_t bit = 0; bit < 64 * k; ++bit) {
    uint32_t carry = 0;
    for (uint32_t& limb : r2) {
      const uint32_t next = limb >> 31;
      limb = (limb << 1) | carry;
      carry = next;
    }
    // A carry means the doubled value no longer fits in k limbs and so exceeds n, even if the
    // remaining limbs look smaller.
    if (carry || AtLeast(r2, n)) Subtract(r2, n);
  }
  Limbs one(k, 0);
  one[0] = 1;
  // Multiplying by r2 brings a number into Montgomery form, x * 2^(32k) mod n; this is 1 in that
  // form, the start of the power.
  Limbs result = MontgomeryProduct(one, r2, n, nInverse);
  const Limbs base = MontgomeryProduct(block, r2, n, nInverse);
  // Square-and-multiply from the top bit of d; leading zero bits just square 1.
  for (size_t bit = 32 * k; bit-- > 0;) {
    result = MontgomeryProduct(result, result, n, nInverse);
    if ((d[bit / 32] >> (bit % 32)) & 1) result = MontgomeryProduct(result, base, n, nInverse);
  }
  // A product with plain 1 divides the factor 2^(32k) out again.
  return MontgomeryProduct(result, one, n, nInverse);
}

// The DER element at `at`: its tag, and its contents as [start, start + length).
bool DerElement(const std::string& der, size_t& at, unsigned char& tag, size_t& start, size_t& length) {
  if (at + 2 > der.size()) return false;
  tag = static_cast<unsigned char>(der[at]);
  size_t size = static_cast<unsigned char>(der[at + 1]);
  size_t header = 2;
  // Long form: the low seven bits count the length bytes that follow. 82 01 0A means two bytes, a
  // length of 266 and a four-byte header. The indefinite form (80) and lengths of more than four
  // bytes are refused.
  if (size & 0x80) {
    const size_t bytes = size & 0x7F;
    if (bytes == 0 || bytes > 4 || at + 2 + bytes > der.size()) return false;
    size = 0;
    for (size_t i = 0; i < bytes; ++i) size = (size << 8) | static_cast<unsigned char>(der[at + 2 + i]);
    header += bytes;
  }
  if (at + header + size > der.size()) return false;
  start = at + header;
  length = size;
  at = start + size;
  return true;
}

}  // namespace

bool KtwStandInSha1(const void* bytes, size_t size, unsigned char digest[20]) {
  return Digest(BCRYPT_SHA1_ALGORITHM, bytes, size, digest, 20);
}

// Both numbers have the same limb count; bytes is the modulus length without leading zeros, and
// the block length Raw demands.
struct KtwStandInRsaKey::Parts {
  Limbs n;
  Limbs d;
  size_t bytes;
};

std::unique_ptr<KtwStandInRsaKey> KtwStandInRsaKey::FromPem(const char* pem) {
  // PKCS #1: SEQUENCE { version, n, e, d, p, q, dp, dq, qinv }.
  DWORD size = 0;
  // The first call only asks for the decoded size; a length of 0 means pem is NUL-terminated.
  if (!::CryptStringToBinaryA(pem, 0, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr))
    return nullptr;
  std::string der(size, '\0');
  if (!::CryptStringToBinaryA(pem, 0, CRYPT_STRING_BASE64HEADER, reinterpret_cast<BYTE*>(der.data()), &size,
                              nullptr, nullptr))
    return nullptr;
  der.resize(size);
  size_t at = 0, start = 0, length = 0;
  unsigned char tag = 0;
  if (!DerElement(der, at, tag, start, length) || tag != 0x30) return nullptr;
  // Steps into the SEQUENCE instead of past it.
  at = start;
  std::string integers[4];
  // Reads only version, n, e and d. A PKCS #8 key ends here with null, since its second element is
  // a SEQUENCE and not an INTEGER.
  for (std::string& integer : integers) {
    if (!DerElement(der, at, tag, start, length) || tag != 0x02) return nullptr;
    // DER puts a zero byte before an integer whose top bit is set. Without removing it, a 2048-bit
    // modulus would count as 257 bytes and Size would be wrong.
    integer = der.substr(start, length);
    while (integer.size() > 1 && integer[0] == 0) integer.erase(0, 1);
  }
  const std::string& modulus = integers[1];
  const std::string& exponent = integers[3];
  // The Montgomery inverse exists only for an odd modulus, and d has to fit in the modulus's
  // limbs.
  if (modulus.empty() || !(static_cast<unsigned char>(modulus.back()) & 1) ||
      exponent.size() > modulus.size())
    return nullptr;
  const size_t limbs = (modulus.size() + 3) / 4;
  auto* parts = new Parts{
      FromBigEndian(reinterpret_cast<const unsigned char*>(modulus.data()), modulus.size(), limbs),
      FromBigEndian(reinterpret_cast<const unsigned char*>(exponent.data()), exponent.size(), limbs),
      modulus.size()};
  KtwStandInCleanse(der.data(), der.size());
  return std::unique_ptr<KtwStandInRsaKey>(new KtwStandInRsaKey(parts));
}

std::unique_ptr<KtwStandInRsaKey> KtwStandInRsaKey::Generate(int bits) {
  Algorithm algorithm = OpenAlgorithm(BCRYPT_RSA_ALGORITHM);
  BCRYPT_KEY_HANDLE made = nullptr;
  if (!algorithm ||
      !BCRYPT_SUCCESS(::BCryptGenerateKeyPair(algorithm.get(), &made, static_cast<ULONG>(bits), 0)))
    return nullptr;
  // Owns the handle from here on, so the early returns below release it.
  Key key(made);
  ULONG size = 0;
  // CNG neither exports nor uses a new key pair until it is finalised.
  if (!BCRYPT_SUCCESS(::BCryptFinalizeKeyPair(key.get(), 0)) ||
      !BCRYPT_SUCCESS(
          ::BCryptExportKey(key.get(), nullptr, BCRYPT_RSAFULLPRIVATE_BLOB, nullptr, 0, &size, 0)))
    return nullptr;
  std::vector<unsigned char> blob(size);
  if (!BCRYPT_SUCCESS(
          ::BCryptExportKey(key.get(), nullptr, BCRYPT_RSAFULLPRIVATE_BLOB, blob.data(), size, &size, 0)) ||
      size < sizeof(BCRYPT_RSAKEY_BLOB))
    return nullptr;
  // The header, then big-endian: the public exponent, the modulus, the two primes, the two
  // prime exponents, the coefficient and the private exponent (as long as the modulus).
  BCRYPT_RSAKEY_BLOB header;
  std::memcpy(&header, blob.data(), sizeof header);
  const size_t modulusAt = sizeof header + header.cbPublicExp;
  // Prime 1's length counts three times (prime, exponent, coefficient), prime 2's twice. For 2048
  // bits with a 3-byte public exponent, the modulus starts at 24 + 3 = 27 and d at 27 + 256 + 640
  // = 923.
  const size_t exponentAt = modulusAt + header.cbModulus + 3 * header.cbPrime1 + 2 * header.cbPrime2;
  if (exponentAt + header.cbModulus > size || !(blob[modulusAt + header.cbModulus - 1] & 1)) return nullptr;
  const size_t limbs = (header.cbModulus + 3) / 4;
  auto* parts = new Parts{FromBigEndian(blob.data() + modulusAt, header.cbModulus, limbs),
                          FromBigEndian(blob.data() + exponentAt, header.cbModulus, limbs), header.cbModulus};
  KtwStandInCleanse(blob.data(), blob.size());
  return std::unique_ptr<KtwStandInRsaKey>(new KtwStandInRsaKey(parts));
}

KtwStandInRsaKey::~KtwStandInRsaKey() {
  // The vector counts limbs while the wipe takes bytes; it must run before the delete frees them.
  KtwStandInCleanse(m_Parts->d.data(), m_Parts->d.size() * sizeof(uint32_t));
  delete m_Parts;
}

size_t KtwStandInRsaKey::Size() const {
  return m_Parts->bytes;
}

bool KtwStandInRsaKey::Raw(const std::vector<unsigned char>& block, std::vector<unsigned char>& out) const {
  const Limbs& n = m_Parts->n;
  const Limbs value = FromBigEndian(block.data(), block.size(), n.size());
  // The block must be exactly Size() bytes and, as a number, below n; otherwise out is left
  // untouched.
  if (block.size() != m_Parts->bytes || AtLeast(value, n)) return false;
  const Limbs power = ModularPower(value, m_Parts->d, n);
  // Writes the power back big-endian at full width, keeping leading zeros.
  out.assign(m_Parts->bytes, 0);
  for (size_t i = 0; i < m_Parts->bytes; ++i)
    out[m_Parts->bytes - 1 - i] = static_cast<unsigned char>(power[i / 4] >> (8 * (i % 4)));
  return true;
}

#else

namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

}  // namespace

bool KtwStandInSha256(const void* bytes, size_t size, unsigned char digest[32]) {
  return ::SHA256(static_cast<const unsigned char*>(bytes), size, digest) != nullptr;
}

bool KtwStandInAesGcmSeal(const unsigned char key[32], const unsigned char nonce[12],
                          const std::string& bound, const std::string& in, std::string& out,
                          unsigned char tag[16]) {
  CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  out.assign(in.size(), '\0');
  auto* cipher = reinterpret_cast<unsigned char*>(out.data());
  int length = 0, final = 0;
  // The order is fixed: key and nonce, then bound data (a null output marks it as such), then the
  // text, then final, and only then can the tag be read. The 12-byte nonce is OpenSSL's default
  // for GCM, so no length is set.
  return context && EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key, nonce) == 1 &&
         EVP_EncryptUpdate(context.get(), nullptr, &length,
                           reinterpret_cast<const unsigned char*>(bound.data()),
                           static_cast<int>(bound.size())) == 1 &&
         EVP_EncryptUpdate(context.get(), cipher, &length, reinterpret_cast<const unsigned char*>(in.data()),
                           static_cast<int>(in.size())) == 1 &&
         EVP_EncryptFinal_ex(context.get(), cipher + length, &final) == 1 &&
         EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag) == 1;
}

bool KtwStandInAesGcmOpen(const unsigned char key[32], const unsigned char nonce[12],
                          const std::string& bound, const std::string& in, const unsigned char tag[16],
                          std::string& out) {
  CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  out.assign(in.size(), '\0');
  unsigned char expected[kTagSize];
  std::copy(tag, tag + kTagSize, expected);
  auto* plain = reinterpret_cast<unsigned char*>(out.data());
  int length = 0, final = 0;
  // The expected tag has to be set before the final step, since that is where it is compared.
  const bool ok =
      context && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key, nonce) == 1 &&
      EVP_DecryptUpdate(context.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(bound.data()),
                        static_cast<int>(bound.size())) == 1 &&
      EVP_DecryptUpdate(context.get(), plain, &length, reinterpret_cast<const unsigned char*>(in.data()),
                        static_cast<int>(in.size())) == 1 &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, expected) == 1 &&
      EVP_DecryptFinal_ex(context.get(), plain + length, &final) == 1;
  if (!ok) out.clear();
  return ok;
}

void KtwStandInCleanse(void* bytes, size_t size) {
  OPENSSL_cleanse(bytes, size);
}

bool KtwStandInSha1(const void* bytes, size_t size, unsigned char digest[20]) {
  return ::SHA1(static_cast<const unsigned char*>(bytes), size, digest) != nullptr;
}

struct KtwStandInRsaKey::Parts {
  EVP_PKEY* key;
};

std::unique_ptr<KtwStandInRsaKey> KtwStandInRsaKey::FromPem(const char* pem) {
  // The BIO reads pem in place up to its NUL; the key read from it is independent, so the BIO is
  // freed at once.
  BIO* text = BIO_new_mem_buf(pem, -1);
  EVP_PKEY* read = text ? PEM_read_bio_PrivateKey(text, nullptr, nullptr, nullptr) : nullptr;
  BIO_free(text);
  if (!read) return nullptr;
  return std::unique_ptr<KtwStandInRsaKey>(new KtwStandInRsaKey(new Parts{read}));
}

std::unique_ptr<KtwStandInRsaKey> KtwStandInRsaKey::Generate(int bits) {
  EVP_PKEY* made = EVP_RSA_gen(static_cast<unsigned int>(bits));
  if (!made) return nullptr;
  return std::unique_ptr<KtwStandInRsaKey>(new KtwStandInRsaKey(new Parts{made}));
}

KtwStandInRsaKey::~KtwStandInRsaKey() {
  // Parts has no destructor of its own, so the key is released before the struct.
  EVP_PKEY_free(m_Parts->key);
  delete m_Parts;
}

size_t KtwStandInRsaKey::Size() const {
  return static_cast<size_t>(EVP_PKEY_get_size(m_Parts->key));
}

bool KtwStandInRsaKey::Raw(const std::vector<unsigned char>& block, std::vector<unsigned char>& out) const {
  // Overwrites out before block is read, so the two must be different vectors.
  out.assign(Size(), 0);
  EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(m_Parts->key, nullptr);
  size_t length = out.size();
  // Signing with no padding and no digest is the bare private-key operation, block^d mod n;
  // OpenSSL refuses a block of the wrong length or not below n.
  const bool ok = context && EVP_PKEY_sign_init(context) > 0 &&
                  EVP_PKEY_CTX_set_rsa_padding(context, RSA_NO_PADDING) > 0 &&
                  EVP_PKEY_sign(context, out.data(), &length, block.data(), block.size()) > 0;
  EVP_PKEY_CTX_free(context);
  out.resize(ok ? length : 0);
  return ok;
}

#endif

// Turns each three bytes into four digits and pads the last group with '='. The single byte 4D
// gives the group 0x4D0000, digits 19 and 16, hence "TQ=="; size 0 gives an empty text.
std::string KtwStandInBase64(const unsigned char* bytes, size_t size) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((size + 2) / 3 * 4);
  for (size_t at = 0; at < size; at += 3) {
    const size_t left = size - at;
    const uint32_t group = (uint32_t{bytes[at]} << 16) | (left > 1 ? uint32_t{bytes[at + 1]} << 8 : 0) |
                           (left > 2 ? uint32_t{bytes[at + 2]} : 0);
    text += kDigits[(group >> 18) & 63];
    text += kDigits[(group >> 12) & 63];
    text += left > 1 ? kDigits[(group >> 6) & 63] : '=';
    text += left > 2 ? kDigits[group & 63] : '=';
  }
  return text;
}
