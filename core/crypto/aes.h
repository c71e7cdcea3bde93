// AES (FIPS 197) with cipher-block chaining over a chaining value kept in the context, so
// successive calls continue one CBC stream. No padding is added or removed here; the PDF crypto
// handlers do that. Nothing is allocated.
#pragma once

#include <cstdint>

struct AESContext;
using AESBlockRoutine = void (*)(const AESContext* context, const uint32_t* in, uint32_t* out);

struct AESContext {
  uint32_t encryptKeys[120];  // (rounds + 1) x block words
  uint32_t decryptKeys[120];  // for the equivalent inverse cipher
  AESBlockRoutine encryptBlock;
  AESBlockRoutine decryptBlock;
  uint32_t iv[8];  // the chaining value
  int32_t blockWords;
  uint32_t rounds;
};

// Sizes in bytes. The key must be 16, 24 or 32 bytes and the block 16 bytes (the 128-bit block
// of AES; the wider Rijndael blocks have no user). On any other size the context is marked
// unusable, so the CBC calls leave the data alone, and false is returned. The chaining value
// is not touched.
bool AES_SetKey(AESContext* context, int32_t blockSize, const uint8_t* key, int32_t keyLength);
// Loads one block from iv as the chaining value.
void AES_SetIV(AESContext* context, const uint8_t* iv);
// Whole 16-byte blocks only: the length should be a multiple of 16, and a shorter tail is left
// unprocessed. dest may equal src.
void AES_EncryptCBC(AESContext* context, uint8_t* dest, const uint8_t* src, int32_t length);
void AES_DecryptCBC(AESContext* context, uint8_t* dest, const uint8_t* src, int32_t length);
