/*
 * Reads big-endian integers and most-significant-first bits from a borrowed buffer through one
 * shared position. The byte reads use and advance m_ByteOffset without looking at m_BitOffset, so
 * after bit reads a caller must Align first or it gets the partly consumed byte again.
 */
#include "core/codec/jbig2/jbig2_stream_reader.h"

CJBig2_StreamReader::CJBig2_StreamReader(CJBig2_Module* module, const uint8_t* data, uint32_t length)
    : CJBig2_Object(module), m_pData(data), m_Length(length), m_ByteOffset(0), m_BitOffset(0) {
  if (length > 268435456 || !data) {
    m_pData = nullptr;
    m_Length = 0;
  }
}

bool CJBig2_StreamReader::ReadByte(uint8_t* value) {
  if (m_ByteOffset >= m_Length) return false;
  *value = m_pData[m_ByteOffset++];
  return true;
}

bool CJBig2_StreamReader::ReadShort(uint16_t* value) {
  // The first test matters because Skip can move the offset past the end, where the unsigned
  // subtraction would wrap to a large number.
  if (m_ByteOffset >= m_Length || m_Length - m_ByteOffset < 2) return false;
  *value = uint16_t((m_pData[m_ByteOffset] << 8) | m_pData[m_ByteOffset + 1]);
  m_ByteOffset += 2;
  return true;
}

bool CJBig2_StreamReader::ReadInteger(uint32_t* value) {
  if (m_ByteOffset >= m_Length || m_Length - m_ByteOffset < 4) return false;
  const uint8_t* p = m_pData + m_ByteOffset;
  *value = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
  m_ByteOffset += 4;
  return true;
}

int32_t CJBig2_StreamReader::ReadBit() {
  if (m_ByteOffset >= m_Length) return -1;
  const int32_t bit = (m_pData[m_ByteOffset] >> (7 - m_BitOffset)) & 1;
  if (++m_BitOffset == 8) {
    m_BitOffset = 0;
    ++m_ByteOffset;
  }
  return bit;
}

int32_t CJBig2_StreamReader::ReadBits(uint32_t bits, uint32_t* value) {
  const uint64_t position = BitPosition();
  const uint64_t total = uint64_t(m_Length) * 8;
  if (position > total) return -1;
  // A short read leaves the bits it got right-aligned in the result, so callers needing the full
  // width compare BitPosition before and after.
  if (bits > total - position) bits = uint32_t(total - position);
  uint32_t result = 0;
  for (uint32_t i = 0; i < bits; ++i) {
    result = (result << 1) | ((m_pData[m_ByteOffset] >> (7 - m_BitOffset)) & 1);
    if (++m_BitOffset == 8) {
      m_BitOffset = 0;
      ++m_ByteOffset;
    }
  }
  *value = result;
  return 0;
}
