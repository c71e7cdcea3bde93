// The byte and bit reader over one JBIG2 stream, shared by every parser and decoder of it.
#pragma once

#include <cstdint>

#include "core/codec/jbig2/jbig2_module.h"

class CJBig2_StreamReader : public CJBig2_Object {
 public:
  // Data of more than 256 MiB gives an empty reader.
  CJBig2_StreamReader(CJBig2_Module* module, const uint8_t* data, uint32_t length);

  bool ReadByte(uint8_t* value);
  bool ReadShort(uint16_t* value);
  bool ReadInteger(uint32_t* value);
  bool ReadInteger(int32_t* value) { return ReadInteger(reinterpret_cast<uint32_t*>(value)); }
  // -1 at or past the end, else the bit.
  int32_t ReadBit();
  // Reads min(bits, bits left); -1 only when the position is already beyond the end.
  int32_t ReadBits(uint32_t bits, uint32_t* value);
  void Align() {
    if (m_BitOffset) {
      ++m_ByteOffset;
      m_BitOffset = 0;
    }
  }
  void Skip(uint32_t bytes) { m_ByteOffset += bytes; }
  bool AtEnd() const { return m_ByteOffset >= m_Length; }
  uint32_t BytesLeft() const { return m_ByteOffset < m_Length ? m_Length - m_ByteOffset : 0; }
  const uint8_t* Pointer() const { return m_pData + m_ByteOffset; }
  // The byte at the offset, or 0xFF past the end.
  uint8_t ByteAt(uint32_t offset) const { return offset < m_Length ? m_pData[offset] : 0xFF; }
  uint64_t BitPosition() const { return uint64_t(m_ByteOffset) * 8 + m_BitOffset; }

  const uint8_t* m_pData;
  uint32_t m_Length;
  uint32_t m_ByteOffset;
  uint32_t m_BitOffset;
};
