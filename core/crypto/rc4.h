// The RC4 stream cipher over a caller-owned context; nothing is allocated. The PDF password
// algorithms and per-object keys of the standard security handler run through it.
#pragma once

#include <cstdint>

struct RC4Context {
  uint32_t x;
  uint32_t y;
  uint32_t m[256];
};

// Keys longer than 256 bytes contribute only their first 256 bytes. A key length of 0 repeats
// key[0] (a null key then counts as one zero byte).
void RC4_SetKey(RC4Context* context, const uint8_t* key, uint32_t keyLength);
// XORs data in place with the key stream; consecutive calls continue one stream.
void RC4_Crypt(RC4Context* context, uint8_t* data, int32_t length);
void RC4_CryptOnce(uint8_t* data, int32_t length, const uint8_t* key, uint32_t keyLength);
