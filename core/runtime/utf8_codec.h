// Streaming UTF-8 decoder and encoder over the runtime's text buffers: the wide strings, the XML
// parser and writer convert through them. Neither ever fails; invalid input is skipped.
#pragma once

#include <cstdint>

#include "core/runtime/binary_buffer.h"
#include "core/runtime/byte_string.h"
#include "core/runtime/wide_string.h"
#include "platform/win32/types.h"

class CQV_UTF8Decoder {
 public:
  explicit CQV_UTF8Decoder(IQV_MemoryAllocator* allocator = nullptr) : m_Buffer(allocator) {}

  // Lenient: no check for overlong forms or encoded surrogates; stray continuation bytes and
  // 0xFE/0xFF are dropped; a new lead byte abandons an unfinished sequence.
  void Input(uint8_t byte);
  // Supplementary code points become a surrogate pair; beyond U+10FFFF nothing is appended.
  void AppendCodePoint(uint32_t codePoint);
  void Clear();

  CQV_WideStringView GetResult() const { return m_Buffer.GetWideView(); }
  CQV_WideTextBuffer& GetBuffer() { return m_Buffer; }

 private:
  uint32_t m_PendingCount = 0;
  uint32_t m_CodePoint = 0;
  CQV_WideTextBuffer m_Buffer;
};

class CQV_UTF8Encoder {
 public:
  explicit CQV_UTF8Encoder(IQV_MemoryAllocator* allocator = nullptr) : m_Buffer(allocator) {}

  // A surrogate pair becomes one four-byte sequence; a lone low surrogate three bytes; a high
  // surrogate still pending when the input ends writes nothing.
  void Input(WCHAR unit);

  CQV_ByteStringView GetResult() const { return m_Buffer.GetByteView(); }
  CQV_ByteTextBuffer& GetBuffer() { return m_Buffer; }

 private:
  void AppendUnit(uint32_t unit);

  CQV_ByteTextBuffer m_Buffer;
  uint32_t m_PendingHigh = 0;
};

// UTF-16 to UTF-8; a length of -1 measures up to the terminating zero unit.
CQV_ByteString UTF8EncodeText(const WCHAR* text, int32_t length);
// The same into an owned text whose memory (and the encoder's) comes from the allocator.
void UTF8EncodeText(const WCHAR* text, int32_t length, CQV_OwnedByteText& result,
                    IQV_MemoryAllocator* allocator);
CQV_ByteString UTF8EncodeText(const CQV_WideStringView& text);
