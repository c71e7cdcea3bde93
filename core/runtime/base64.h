// Base64 with the RFC 4648 (section 4) alphabet for the add-in side. The objects carry the
// alphabet lookup and the caller's padding character; they work on wide text, and the byte-string
// forms pass through UTF-8. Decoding validates nothing: it is meant for text this system wrote.
#pragma once

#include <cstdint>

#include "platform/win32/types.h"

class CQV_ByteString;
class CQV_WideString;
struct CQV_ByteStringView;
struct CQV_WideStringView;

class CQV_Base64Encoder {
 public:
  using Lookup = WCHAR (*)(uint16_t value);

  explicit CQV_Base64Encoder(WCHAR padding);

  // The 8-bit form with the fixed alphabet and "=". A null output asks for the size.
  static int32_t EncodeBytes(const uint8_t* bytes, int32_t length, char* output);

  // Returns the number of units written, or the size when output is null; 0 for no input.
  int32_t Encode(const uint8_t* bytes, int32_t length, WCHAR* output) const;
  // Returns the length; when it is 0 the output is left untouched.
  int32_t Encode(const CQV_ByteStringView& bytes, CQV_WideString& output) const;
  // The same text in UTF-8; returns the byte string's length.
  int32_t Encode(const CQV_ByteStringView& bytes, CQV_ByteString& output) const;

 private:
  Lookup m_Lookup;
  WCHAR m_Padding;
};

class CQV_Base64Decoder {
 public:
  using Lookup = uint8_t (*)(uint16_t character);

  explicit CQV_Base64Decoder(WCHAR padding);

  // Trailing padding is stripped first. A null output asks for the size; the size is always
  // what the decoding then writes.
  int32_t Decode(const WCHAR* units, int32_t length, uint8_t* output) const;
  int32_t Decode(const CQV_WideStringView& text, CQV_ByteString& output) const;
  // The view is read as UTF-8.
  int32_t Decode(const CQV_ByteStringView& text, CQV_ByteString& output) const;

 private:
  Lookup m_Lookup;
  WCHAR m_Padding;
};
