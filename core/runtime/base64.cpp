/*
 * Turns bytes into base64 characters, three bytes to four, and back. The pointer forms do the
 * work: with a null output they return only the size, and with a buffer they write and return the
 * count. The string forms call them twice, first to size the buffer and then to fill it. Both
 * directions share one alphabet; the decoder's table is its inverse, built at compile time.
 */
#include "core/runtime/base64.h"

#include "core/runtime/byte_string.h"
#include "core/runtime/wide_string.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The inverse of kAlphabet: an ASCII code indexes its 6-bit value, and codes outside the alphabet
// hold 0xFF.
struct DecodeTable {
  uint8_t values[128];
  constexpr DecodeTable() : values() {
    for (int i = 0; i < 128; ++i) values[i] = 0xFF;
    for (int i = 0; i < 64; ++i) values[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
  }
};
constexpr DecodeTable kDecodeTable;

WCHAR EncodeLookup(uint16_t value) {
  return static_cast<WCHAR>(kAlphabet[value & 63]);
}
// The mask keeps the index inside the 128 entries whatever the 16-bit unit is.
uint8_t DecodeLookup(uint16_t character) {
  return kDecodeTable.values[character & 127];
}

// The encoded size, or -1 when it does not fit the 32-bit counts of the strings.
int64_t EncodedSize(int32_t length) {
  if (length < 1) return 0;
  // A partial group still takes four characters, so 4 bytes give 4 * 1 + 4 = 8. The sum is made in
  // 64 bits because the result can exceed the int32_t input range.
  const int64_t size = 4 * (static_cast<int64_t>(length) / 3) + (length % 3 ? 4 : 0);
  return size > INT32_MAX ? -1 : size;
}

// Packs up to three bytes into a 24-bit number and cuts it into four 6-bit values; missing bytes
// count as zero and their characters become padding. The single byte 0x4D gives n = 0x4D0000,
// hence the values 19 and 16, then two paddings: "TQ==". The output must have room for
// EncodedSize(length) units.
template <typename Unit, typename Map>
int32_t EncodeGroups(const uint8_t* bytes, int32_t length, Unit* output, Map lookup, Unit padding) {
  Unit* out = output;
  for (int32_t i = 0; i < length; i += 3) {
    const int32_t have = length - i < 3 ? length - i : 3;
    const uint32_t n = (static_cast<uint32_t>(bytes[i]) << 16) |
                       (have > 1 ? static_cast<uint32_t>(bytes[i + 1]) << 8 : 0) |
                       (have > 2 ? bytes[i + 2] : 0);
    *out++ = lookup(static_cast<uint16_t>(n >> 18));
    *out++ = lookup(static_cast<uint16_t>((n >> 12) & 63));
    *out++ = have > 1 ? lookup(static_cast<uint16_t>((n >> 6) & 63)) : padding;
    *out++ = have > 2 ? lookup(static_cast<uint16_t>(n & 63)) : padding;
  }
  return static_cast<int32_t>(out - output);
}

char NarrowLookup(uint16_t value) {
  return kAlphabet[value & 63];
}

}  // namespace

CQV_Base64Encoder::CQV_Base64Encoder(WCHAR padding) : m_Lookup(EncodeLookup), m_Padding(padding) {}

int32_t CQV_Base64Encoder::EncodeBytes(const uint8_t* bytes, int32_t length, char* output) {
  const int64_t size = EncodedSize(length);
  // The -1 for an oversized result ends here too, so callers see 0 for it as for empty input.
  if (size <= 0 || !bytes) return 0;
  if (!output) return static_cast<int32_t>(size);
  return EncodeGroups(bytes, length, output, NarrowLookup, '=');
}

int32_t CQV_Base64Encoder::Encode(const uint8_t* bytes, int32_t length, WCHAR* output) const {
  const int64_t size = EncodedSize(length);
  if (size <= 0 || !bytes) return 0;
  if (!output) return static_cast<int32_t>(size);
  return EncodeGroups(bytes, length, output, m_Lookup, m_Padding);
}

int32_t CQV_Base64Encoder::Encode(const CQV_ByteStringView& bytes, CQV_WideString& output) const {
  const int32_t size = Encode(bytes.GetPtr(), bytes.GetLength(), nullptr);
  if (size <= 0) return size;
  WCHAR* buffer = output.GetBuffer(size);
  if (!buffer) return 0;
  const int32_t written = Encode(bytes.GetPtr(), bytes.GetLength(), buffer);
  output.ReleaseBuffer(written);
  return written;
}

// Encodes into a local wide string first, so the output is replaced even when there is nothing to
// encode, unlike in the wide form.
int32_t CQV_Base64Encoder::Encode(const CQV_ByteStringView& bytes, CQV_ByteString& output) const {
  CQV_WideString text;
  Encode(bytes, text);
  output = text.UTF8Encode();
  return output.GetLength();
}

CQV_Base64Decoder::CQV_Base64Decoder(WCHAR padding) : m_Lookup(DecodeLookup), m_Padding(padding) {}

int32_t CQV_Base64Decoder::Decode(const WCHAR* units, int32_t length, uint8_t* output) const {
  if (!units) return 0;
  int32_t n = length;
  while (n > 0 && units[n - 1] == m_Padding) --n;
  if (n <= 0) return 0;
  // A rest of three characters yields two bytes, a rest of one or two yields one: 7 characters
  // give 3 + 2 = 5. This must stay in step with the loop below, since callers size their buffer by
  // it.
  if (!output) return (n / 4) * 3 + (n % 4 == 3 ? 2 : n % 4 ? 1 : 0);
  uint8_t* out = output;
  for (int32_t i = 0; i < n; i += 4) {
    const int32_t have = n - i < 4 ? n - i : 4;
    const uint8_t c0 = m_Lookup(units[i]);
    const uint8_t c1 = have > 1 ? m_Lookup(units[i + 1]) : 0;
    const uint8_t c2 = have > 2 ? m_Lookup(units[i + 2]) : 0;
    const uint8_t c3 = have > 3 ? m_Lookup(units[i + 3]) : 0;
    *out++ = static_cast<uint8_t>((c0 << 2) | (c1 >> 4));
    if (have >= 3) *out++ = static_cast<uint8_t>((c1 << 4) | (c2 >> 2));
    if (have == 4) *out++ = static_cast<uint8_t>((c2 << 6) | c3);
  }
  return static_cast<int32_t>(out - output);
}

int32_t CQV_Base64Decoder::Decode(const CQV_WideStringView& text, CQV_ByteString& output) const {
  const int32_t size = Decode(text.m_Ptr, text.GetLength(), nullptr);
  if (size <= 0) {
    output.Empty();
    return 0;
  }
  char* buffer = output.GetBuffer(size);
  if (!buffer) return 0;
  const int32_t written = Decode(text.m_Ptr, text.GetLength(), reinterpret_cast<uint8_t*>(buffer));
  output.ReleaseBuffer(written);
  return written;
}

int32_t CQV_Base64Decoder::Decode(const CQV_ByteStringView& text, CQV_ByteString& output) const {
  const CQV_WideString wide = CQV_WideString::FromUTF8(text.GetChars(), text.GetLength());
  return Decode(wide.AsView(), output);
}
