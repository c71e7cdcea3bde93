// The MD5 digest (RFC 1321) over a caller-owned context; nothing is allocated. The PDF
// password algorithms hash with it, and HMAC-MD5 is built from the incremental functions.
#pragma once

#include <cstdint>

struct MD5Context {
  uint32_t total[2];  // message length in bits, low word first
  uint32_t state[4];  // A, B, C, D
  uint8_t buffer[64];
};

constexpr uint32_t kMD5DigestSize = 16;

void MD5_Start(MD5Context* context);
void MD5_Update(MD5Context* context, const void* data, uint32_t length);
// Pads and writes the digest; the context is left as it is (not cleared).
void MD5_Finish(MD5Context* context, uint8_t digest[16]);
// The digest may overwrite the data (the PDF handlers hash a digest into itself).
void MD5_Digest(const void* data, uint32_t length, uint8_t digest[16]);
