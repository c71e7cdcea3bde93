// The few cryptographic steps the stand-ins take, over the system's own provider: OpenSSL's
// libcrypto on Linux, Windows' CNG (bcrypt) on Windows, so the outside libraries built for
// Windows import only Windows' DLLs. The results are the same bytes on both.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// The SHA-256 digest of the bytes; false when the provider fails.
bool KtwStandInSha256(const void* bytes, size_t size, unsigned char digest[32]);

// AES-256-GCM with a 12-byte nonce and a 16-byte tag over the additional data `bound`. Sealing
// writes the ciphertext (the size of `in`) and the tag; opening checks the tag and is false when
// it does not match, with `out` then cleared.
bool KtwStandInAesGcmSeal(const unsigned char key[32], const unsigned char nonce[12],
                          const std::string& bound, const std::string& in, std::string& out,
                          unsigned char tag[16]);
bool KtwStandInAesGcmOpen(const unsigned char key[32], const unsigned char nonce[12],
                          const std::string& bound, const std::string& in, const unsigned char tag[16],
                          std::string& out);

// Base64 (RFC 4648, padded, one line).
std::string KtwStandInBase64(const unsigned char* bytes, size_t size);

// Overwrites secret bytes in a way the compiler keeps.
void KtwStandInCleanse(void* bytes, size_t size);

// The SHA-1 digest of the bytes; false when the provider fails.
bool KtwStandInSha1(const void* bytes, size_t size, unsigned char digest[20]);

// An RSA private key, for the raw private operation (no padding) the stand-in service signs
// with.
class KtwStandInRsaKey {
 public:
  // The key of a PEM text ("RSA PRIVATE KEY"); null when it holds none.
  static std::unique_ptr<KtwStandInRsaKey> FromPem(const char* pem);
  // A new key of that many bits; null when the provider cannot make one.
  static std::unique_ptr<KtwStandInRsaKey> Generate(int bits);
  ~KtwStandInRsaKey();

  // Bytes of the modulus.
  size_t Size() const;
  // block (Size() bytes, big-endian, below the modulus) raised to the private exponent, as
  // Size() big-endian bytes; false when the provider fails.
  bool Raw(const std::vector<unsigned char>& block, std::vector<unsigned char>& out) const;

  struct Parts;

 private:
  explicit KtwStandInRsaKey(Parts* parts) : m_Parts(parts) {}
  Parts* m_Parts;
};
