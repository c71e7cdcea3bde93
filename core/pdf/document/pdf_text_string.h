// PDF text strings (PDFDocEncoding or UTF-16 with a byte-order mark, or UTF-8 with one) to and
// from wide text, and byte strings as PDF string literals.
#pragma once

#include <cstdint>

#include "core/runtime/byte_string.h"
#include "core/runtime/wide_string.h"

struct CQV_CodePage;

// converter (may be null) replaces the built-in single-byte rules; charset "utf-8" or "utf-16"
// selects those readings of bytes that carry no byte-order mark.
CQV_WideString TextStringToWide(const uint8_t* bytes, int32_t length, CQV_CodePage* converter = nullptr,
                                const char* charset = nullptr);
CQV_WideString TextStringObjectToWide(const CQV_ByteString& bytes, CQV_CodePage* converter = nullptr,
                                      const char* charset = nullptr);
// length -1: up to the terminating zero.
CQV_ByteString WideToTextString(const WCHAR* text, int32_t length, CQV_CodePage* converter = nullptr);
CQV_ByteString FormatStringLiteral(const CQV_ByteString& bytes, int32_t hex);
// EF BB BF and the UTF-8 form of the bytes read as PDF text.
CQV_ByteString EncodeUTF8TextString(const CQV_ByteString& bytes);

// The PDFDocEncoding code point of a byte (0 for undefined codes).
WCHAR PDFDocEncodingUnit(uint8_t byte);
