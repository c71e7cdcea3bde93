/*
 * Turns LZW codes, read lowest bit first, into pixel bytes. Init prepares a frame, then the caller
 * alternates Feed and Decode, while the bits, the table and bytes not yet delivered wait in
 * members. A string is walked from its last byte to its first onto a stack, and popping the stack
 * restores the order.
 */
#include "core/codec/gif_lzw_decoder.h"

#include <cstring>

#include "core/runtime/memory_manager.h"

namespace {
constexpr char kDecodeError[] = "Decode Image Data Error";
}  // namespace

void CCodec_GifLzwDecoder::Init(uint8_t codeSize) {
  m_CodeSize = codeSize;
  m_ClearCode = uint16_t(1u << codeSize);
  m_EndCode = uint16_t(m_ClearCode + 1);
  m_StackFill = 0;
  m_BitBuffer = 0;
  m_BitCount = 0;
  m_SubLeft = 0;
  m_ToleratedCodes = 0;
  CoreMemSet(m_Prefix, 0, sizeof(m_Prefix));
  for (uint32_t i = 0; i < 4096; ++i) m_Suffix[i] = uint8_t(i < m_ClearCode ? i : 0);
  ClearTable();
}

void CCodec_GifLzwDecoder::ClearTable() {
  m_CodeWidth = uint8_t(m_CodeSize + 1);
  m_NextCode = uint16_t(m_EndCode + 1);
  // Marks that no code has come since the clear; real codes have at most 12 bits and cannot equal
  // it.
  m_PreviousCode = 0xFFFF;
}

CCodec_GifLzwDecoder::Result CCodec_GifLzwDecoder::Failed(const char* message) {
  std::strncpy(m_pErrorText, message, 255);
  m_pErrorText[255] = 0;
  return kError;
}

void CCodec_GifLzwDecoder::Feed(const uint8_t* data, uint32_t size) {
  if (size > sizeof(m_SubBlock)) size = sizeof(m_SubBlock);
  CoreMemCopy(m_SubBlock, data, size);
  m_pSub = m_SubBlock;
  m_SubLeft = size;
}

CCodec_GifLzwDecoder::Result CCodec_GifLzwDecoder::Decode(uint8_t* out, uint32_t size, uint32_t* written) {
  uint32_t at = *written;
  auto drain = [&]() {
    while (m_StackFill && at < size) out[at++] = m_Stack[--m_StackFill];
  };
  drain();
  for (;;) {
    // Past this check the stack is empty, since drain stops only at an empty stack or a full row.
    if (at >= size) {
      *written = at;
      return kOutputFull;
    }
    if (m_CodeWidth > 12) {
      return Failed("Code Length Out Of Range");
    }
    while (m_BitCount < m_CodeWidth) {
      if (!m_SubLeft) {
        *written = at;
        return kNeedData;
      }
      // At most 11 bits are waiting here, so 8 more fit easily into 32.
      m_BitBuffer |= uint32_t(*m_pSub++) << m_BitCount;
      --m_SubLeft;
      m_BitCount += 8;
    }
    const uint16_t code = uint16_t(m_BitBuffer & ((1u << m_CodeWidth) - 1));
    m_BitBuffer >>= m_CodeWidth;
    m_BitCount -= m_CodeWidth;
    if (code == m_ClearCode) {
      ClearTable();
      continue;
    }
    if (code == m_EndCode) {
      *written = at;
      return kEnd;
    }
    if (m_PreviousCode == 0xFFFF) {
      // The first code after a clear stands for itself.
      if (code >= m_ClearCode) return Failed(kDecodeError);
      m_Stack[m_StackFill++] = uint8_t(code);
      m_FirstByte = uint8_t(code);
      m_PreviousCode = code;
      drain();
      continue;
    }
    uint16_t current = code;
    if (m_NextCode < 4096 && code >= m_NextCode) {
      // The string being defined by this very code: the previous one plus its first byte.
      if (code > m_NextCode) ++m_ToleratedCodes;
      // With AB as the previous string this gives ABA: the extra A is pushed first and so popped
      // last.
      m_Stack[m_StackFill++] = m_FirstByte;
      current = m_PreviousCode;
    }
    while (current >= m_ClearCode) {
      // The stack limit also ends a prefix chain that loops back on itself.
      if (m_StackFill >= sizeof(m_Stack) || current == m_EndCode) return Failed(kDecodeError);
      m_Stack[m_StackFill++] = m_Suffix[current];
      current = m_Prefix[current];
    }
    if (m_StackFill >= sizeof(m_Stack)) return Failed(kDecodeError);
    m_Stack[m_StackFill++] = uint8_t(current);
    m_FirstByte = uint8_t(current);
    if (m_NextCode < 4096) {
      m_Prefix[m_NextCode] = m_PreviousCode;
      m_Suffix[m_NextCode] = m_FirstByte;
      ++m_NextCode;
      // With code size 2 the width goes from 3 to 4 bits when m_NextCode reaches 8; at 12 bits it
      // stays.
      if (m_NextCode == (1u << m_CodeWidth) && m_CodeWidth < 12) ++m_CodeWidth;
    }
    m_PreviousCode = code;
    drain();
  }
}
