/*
 * Converts between UTF-8 bytes and UTF-16 units one at a time, carrying unfinished input in
 * members between calls. The decoder gathers payload bits in m_CodePoint until m_PendingCount
 * falls to 0, then appends the result. The encoder holds back a high surrogate until the next unit
 * shows whether it has a partner. The UTF8EncodeText functions run a fresh encoder over a whole
 * text through EncodeInto.
 */
#include "core/runtime/utf8_codec.h"

void CQV_UTF8Decoder::Input(uint8_t byte) {
  if (byte < 0x80) {
    m_PendingCount = 0;
    m_Buffer.AppendChar(byte);
  } else if (byte < 0xC0) {
    if (m_PendingCount == 0) return;
    --m_PendingCount;
    // Each byte's six bits land above those still to come: E2 82 AC builds 0x2000, 0x2080, then
    // 0x20AC.
    m_CodePoint |= static_cast<uint32_t>(byte & 0x3F) << (6 * m_PendingCount);
    // A multi-byte form of zero such as C0 80 becomes U+FFFD, whereas a plain zero byte is
    // appended as it is.
    if (m_PendingCount == 0) AppendCodePoint(m_CodePoint == 0 ? 0xFFFD : m_CodePoint);
  } else if (byte < 0xE0) {
    m_PendingCount = 1;
    m_CodePoint = static_cast<uint32_t>(byte & 0x1F) << 6;
  } else if (byte < 0xF0) {
    m_PendingCount = 2;
    m_CodePoint = static_cast<uint32_t>(byte & 0x0F) << 12;
  } else if (byte < 0xF8) {
    m_PendingCount = 3;
    m_CodePoint = static_cast<uint32_t>(byte & 0x07) << 18;
  } else if (byte < 0xFC) {
    m_PendingCount = 4;
    m_CodePoint = static_cast<uint32_t>(byte & 0x03) << 24;
  } else if (byte < 0xFE) {
    m_PendingCount = 5;
    m_CodePoint = static_cast<uint32_t>(byte & 0x01) << 30;
  }
}

void CQV_UTF8Decoder::AppendCodePoint(uint32_t codePoint) {
  if (codePoint >= 0x10000) {
    uint32_t offset = codePoint - 0x10000;
    if (offset > 0xFFFFF) return;
    // U+1F600 has offset 0xF600, giving D83D and DE00. The low half can use codePoint directly,
    // since subtracting 0x10000 leaves the lower ten bits unchanged.
    m_Buffer.AppendChar(static_cast<WCHAR>(0xD800 | offset >> 10));
    m_Buffer.AppendChar(static_cast<WCHAR>(0xDC00 | (codePoint & 0x3FF)));
    return;
  }
  m_Buffer.AppendChar(static_cast<WCHAR>(codePoint));
}

void CQV_UTF8Decoder::Clear() {
  m_Buffer.Clear();
  // Dropping the pending state too keeps a half-read sequence from joining the next input.
  m_PendingCount = 0;
  m_CodePoint = 0;
}

void CQV_UTF8Encoder::AppendUnit(uint32_t unit) {
  uint8_t bytes[3];
  int32_t length;
  if (unit < 0x80) {
    bytes[0] = static_cast<uint8_t>(unit);
    length = 1;
  } else if (unit < 0x800) {
    bytes[0] = static_cast<uint8_t>(0xC0 | unit >> 6);
    bytes[1] = static_cast<uint8_t>(0x80 | (unit & 0x3F));
    length = 2;
  } else {
    bytes[0] = static_cast<uint8_t>(0xE0 | unit >> 12);
    bytes[1] = static_cast<uint8_t>(0x80 | (unit >> 6 & 0x3F));
    bytes[2] = static_cast<uint8_t>(0x80 | (unit & 0x3F));
    length = 3;
  }
  m_Buffer.AppendBlock(bytes, length);
}

void CQV_UTF8Encoder::Input(WCHAR unit) {
  if (m_PendingHigh != 0) {
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      // D83D DE00 gives 0xF600 + 0x10000 = 0x1F600, written as F0 9F 98 80.
      uint32_t c = (((m_PendingHigh & 0x3FF) << 10) | (unit & 0x3FFu)) + 0x10000;
      uint8_t bytes[4] = {static_cast<uint8_t>(0xF0 | c >> 18), static_cast<uint8_t>(0x80 | (c >> 12 & 0x3F)),
                          static_cast<uint8_t>(0x80 | (c >> 6 & 0x3F)),
                          static_cast<uint8_t>(0x80 | (c & 0x3F))};
      m_Buffer.AppendBlock(bytes, 4);
      m_PendingHigh = 0;
      return;
    }
    // An unpaired high surrogate is kept as three bytes, as a lone low one is, so no unit is lost.
    AppendUnit(m_PendingHigh);
    m_PendingHigh = 0;
  }
  // Also reached after an unpaired high surrogate was written out, so a second one in a row
  // becomes the new pending unit.
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    m_PendingHigh = unit;
    return;
  }
  AppendUnit(unit);
}

namespace {

int32_t MeasureUnits(const WCHAR* text) {
  int32_t length = 0;
  while (text[length] != 0) ++length;
  return length;
}

void EncodeInto(CQV_UTF8Encoder& encoder, const WCHAR* text, int32_t length) {
  if (text == nullptr) return;
  if (length < 0) length = MeasureUnits(text);
  // Most text is ASCII: reserve one byte a unit up front.
  encoder.GetBuffer().EstimateSize(length, 0);
  for (int32_t i = 0; i < length; ++i) encoder.Input(text[i]);
}

}  // namespace

CQV_ByteString UTF8EncodeText(const WCHAR* text, int32_t length) {
  CQV_UTF8Encoder encoder;
  EncodeInto(encoder, text, length);
  return CQV_ByteString(encoder.GetResult());
}

void UTF8EncodeText(const WCHAR* text, int32_t length, CQV_OwnedByteText& result,
                    IQV_MemoryAllocator* allocator) {
  CQV_UTF8Encoder encoder(allocator);
  EncodeInto(encoder, text, length);
  result.Set(encoder.GetResult(), allocator);
}

CQV_ByteString UTF8EncodeText(const CQV_WideStringView& text) {
  // A negative length would make EncodeInto look for a terminating zero, which a view need not
  // have.
  return UTF8EncodeText(text.GetPtr(), text.GetLength() < 0 ? 0 : text.GetLength());
}
