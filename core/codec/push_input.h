// The input side of the push decoders (GIF, BMP): the caller hands in blocks, a parser asks for
// n bytes at a time, and when a block runs short the whole element is parsed again once more
// data has arrived. Commit marks the bytes read so far as used; Rewind goes back to the last
// commit.
#pragma once

#include <cstdint>

struct CCodec_PushInput {
  const uint8_t* m_pFed = nullptr;    // the block as Input gave it
  const uint8_t* m_pBlock = nullptr;  // first byte not yet committed
  uint32_t m_Size = 0;                // bytes from m_pBlock to the end of the block
  uint32_t m_Offset = 0;              // bytes read past m_pBlock since the last commit

  void Feed(const uint8_t* data, uint32_t size) {
    m_pFed = m_pBlock = data;
    m_Size = data ? size : 0;
    m_Offset = 0;
  }
  // n bytes, or null (nothing consumed) when the block holds fewer.
  const uint8_t* Read(uint32_t n) {
    if (m_Size - m_Offset < n) return nullptr;
    const uint8_t* at = m_pBlock + m_Offset;
    m_Offset += n;
    return at;
  }
  const uint8_t* Peek(uint32_t n) const { return m_Size - m_Offset < n ? nullptr : m_pBlock + m_Offset; }
  uint32_t Left() const { return m_Size - m_Offset; }
  void Commit() {
    m_pBlock += m_Offset;
    m_Size -= m_Offset;
    m_Offset = 0;
  }
  void Rewind() { m_Offset = 0; }
  // Bytes of the fed block behind the read position.
  uint32_t FedOffset() const { return uint32_t(m_pBlock - m_pFed) + m_Offset; }
};

inline uint16_t PushReadLE16(const uint8_t* p) {
  return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t PushReadLE32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
