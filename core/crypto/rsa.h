// Plain RSA over CQV_BigInteger: key pairs generated from a seed, public-key encryption,
// private-key decryption through the Chinese remainder theorem, and signatures over a message's
// SHA-1 digest. No padding and no digest identifier: the number is raised to the exponent as it
// is. Keys travel as blobs of length-prefixed big-endian integers:
//   public key  n, e
//   private key p, q, dp, dq, u   (dp = d mod (p - 1), dq = d mod (q - 1), u = q^(-1) mod p)
// Every blob is checked against its length before an integer is read from it; a blob that runs
// short makes the operation fail with its output untouched.
#pragma once

#include <cstdint>

#include "core/crypto/big_integer.h"
#include "core/crypto/primes.h"

class CQV_ByteString;
struct CQV_ByteStringView;

// A generated key; it lives only during key generation.
struct CQV_RSAKey {
  CQV_BigInteger n;
  CQV_BigInteger e;
  CQV_BigInteger d;
  CQV_BigInteger p;
  CQV_BigInteger q;
  CQV_BigInteger dp;
  CQV_BigInteger dq;
  CQV_BigInteger u;
};

// The same bits and seed always give the same blobs. False (both outputs emptied) when the key
// size is below 16 bits or no suitable pair of primes was found.
bool RSAGenerateKeyPair(uint32_t bits, const CQV_ByteStringView& seed, CQV_ByteString& publicKey,
                        CQV_ByteString& privateKey);
// output = data^e mod n, minimal big-endian bytes. Data may be at most 4 * (words of n) - 11
// bytes long; longer data, or a malformed key, leaves the output untouched and gives false.
// Data that starts with zero bytes is framed so that decryption gives it back whole.
bool RSAEncrypt(const CQV_ByteStringView& data, const CQV_ByteStringView& publicKey, CQV_ByteString& output);
// output = data^d mod n, minimal big-endian bytes (or the framed data whole, see above).
bool RSADecrypt(const CQV_ByteStringView& data, const CQV_ByteStringView& privateKey, CQV_ByteString& output);
// output = SHA-1(message)^d mod n, minimal big-endian bytes.
bool RSASign(const CQV_ByteStringView& message, const CQV_ByteStringView& privateKey, CQV_ByteString& output);
// True when signature^e mod n equals SHA-1(message).
bool RSAVerify(const CQV_ByteStringView& message, const CQV_ByteStringView& signature,
               const CQV_ByteStringView& publicKey);

bool GenerateRSAKey(CQV_SeededRandom& source, uint32_t bits, uint32_t e, CQV_RSAKey& key);
// x^d mod n from the private key's integers.
CQV_BigInteger RSAPrivateCRT(const CQV_BigInteger& x, const CQV_BigInteger& dq, const CQV_BigInteger& dp,
                             const CQV_BigInteger& q, const CQV_BigInteger& p, const CQV_BigInteger& u);

// The decryption of PDF recipient data (PKCS#7 enveloped data): forwarded to entry 0 of the
// envelope hook table (the certificate-store decryption); 0 with nothing written when the entry
// is null. out is the caller's buffer of outLength bytes; on success outLength is the size.
int32_t DecryptEnvelopedData(const uint8_t* data, uint32_t length, uint8_t* out, uint32_t& outLength);
