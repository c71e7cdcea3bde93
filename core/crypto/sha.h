// SHA-1, SHA-256, SHA-384 and SHA-512 (FIPS 180-4) over caller-owned contexts. Nothing here
// allocates. Lengths of one update are 32-bit byte counts; the running message length is kept
// wide enough for any number of updates. A finished context is used up: start it again before
// hashing another message. In the one-shot forms the digest may overwrite the data.
#pragma once

#include <cstdint>

struct SHA1Context {
  uint32_t state[5];
  uint8_t buffer[64];
  uint32_t bufferCount;
  uint32_t lengthHigh;  // message length in bytes
  uint32_t lengthLow;
};

struct SHA256Context {
  uint32_t lengthLow;  // message length in bytes
  uint32_t lengthHigh;
  uint32_t state[8];
  uint8_t buffer[64];
};

// Shared by SHA-384 and SHA-512, which differ only in their initial values and digest size.
struct SHA512Context {
  uint64_t lengthLow;  // message length in bytes
  uint64_t lengthHigh;
  uint64_t state[8];
  uint8_t buffer[128];
};

constexpr uint32_t kSHA1DigestSize = 20;
constexpr uint32_t kSHA256DigestSize = 32;
constexpr uint32_t kSHA384DigestSize = 48;
constexpr uint32_t kSHA512DigestSize = 64;

void SHA1_Start(SHA1Context* context);
void SHA1_Update(SHA1Context* context, const void* data, uint32_t length);
void SHA1_Finish(SHA1Context* context, uint8_t digest[20]);
void SHA1_Digest(const void* data, uint32_t length, uint8_t digest[20]);

void SHA256_Start(SHA256Context* context);
void SHA256_Update(SHA256Context* context, const void* data, uint32_t length);
void SHA256_Finish(SHA256Context* context, uint8_t digest[32]);
void SHA256_Digest(const void* data, uint32_t length, uint8_t digest[32]);

// SHA-384 is fed through SHA512_Update.
void SHA384_Start(SHA512Context* context);
void SHA384_Finish(SHA512Context* context, uint8_t digest[48]);
void SHA384_Digest(const void* data, uint32_t length, uint8_t digest[48]);

void SHA512_Start(SHA512Context* context);
void SHA512_Update(SHA512Context* context, const void* data, uint32_t length);
void SHA512_Finish(SHA512Context* context, uint8_t digest[64]);
void SHA512_Digest(const void* data, uint32_t length, uint8_t digest[64]);
