// The two places where the object reader meets the crypto handler: strings and in-memory stream
// data. Private to the syntax parser.
#pragma once

#include <cstdint>

#include "core/runtime/byte_string.h"

class RIRE_CryptoHandler;

// Decrypts text in place with the key of (objNum, genNum).
void SyntaxDecryptString(RIRE_CryptoHandler* handler, uint32_t objNum, uint32_t genNum, CQV_ByteString& text);

// Decrypts stream data in place of data/size: on success data is a new engine-allocated buffer
// (the old one freed; null when the plain text is empty) and size its length; on failure both
// are left as they were.
bool SyntaxDecryptStreamData(RIRE_CryptoHandler* handler, uint32_t objNum, uint32_t genNum, uint8_t*& data,
                             uint32_t& size);
