/*
 * Decode turns each code into bytes and lets the string table grow behind it. DecodeString follows
 * an entry's prefixes down to a literal, filling a stack that Decode empties from the top, so the
 * bytes come out in order. AddCode then stores the previous code joined to the first byte of the
 * new string. Decode resets table, width and positions on entry, so one object can serve several
 * streams in turn.
 */
#include "core/codec/lzw_decoder.h"

// An entry keeps its prefix code above bit 16 and its byte in the low 8 bits. With m_Early 1, the
// 253rd entry is code 510 and makes reached 254, so the next code is read with 10 bits; with 0 the
// switch comes one entry later.
void CCodec_LzwDecoder::AddCode(uint32_t prefix, uint8_t append) {
  if (m_nCodes + uint32_t(m_Early) == kMaxCodes) return;
  m_CodeArray[m_nCodes++] = prefix << 16 | append;
  uint32_t reached = m_nCodes + uint32_t(m_Early);
  if (reached == 254) {
    m_CodeLen = 10;
  } else if (reached == 766) {
    m_CodeLen = 11;
  } else if (reached == 1790) {
    m_CodeLen = 12;
  }
}

// Pushes the string of code in reverse (last byte first).
void CCodec_LzwDecoder::DecodeString(uint32_t code) {
  while (code >= 258 && code - 258 < m_nCodes) {
    if (m_StackLen >= kStackSize) return;
    uint32_t entry = m_CodeArray[code - 258];
    m_DecodeStack[m_StackLen++] = uint8_t(entry);
    code = entry >> 16;
  }
  if (m_StackLen >= kStackSize) return;
  m_DecodeStack[m_StackLen++] = uint8_t(code);
}

int32_t CCodec_LzwDecoder::Decode(uint8_t* out, uint32_t* outSize, const uint8_t* source,
                                  uint32_t* sourceSize, int32_t earlyChange) {
  m_CodeLen = 9;
  m_InPos = 0;
  m_nCodes = 0;
  m_OutPos = 0;
  m_pOutput = out;
  m_pInput = source;
  m_Early = earlyChange ? 1 : 0;
  const uint32_t room = *outSize;
  const uint64_t totalBits = uint64_t(*sourceSize) * 8;
  int64_t oldCode = -1;
  uint8_t lead = 0;
  while (m_InPos + m_CodeLen <= totalBits) {
    uint32_t code = 0;
    for (uint32_t i = 0; i < m_CodeLen; ++i, ++m_InPos)
      code = code << 1 | ((m_pInput[m_InPos / 8] >> (7 - m_InPos % 8)) & 1);
    if (code < 256) {
      // The room also limits a measuring call with a null out.
      if (m_OutPos == room) return kResultOutputFull;
      if (m_pOutput) m_pOutput[m_OutPos] = uint8_t(code);
      m_OutPos++;
      lead = uint8_t(code);
      if (oldCode != -1) AddCode(uint32_t(oldCode), lead);
      oldCode = code;
    } else if (code == 256) {
      m_CodeLen = 9;
      m_nCodes = 0;
      oldCode = -1;
    } else if (code == 257) {
      break;
    } else {
      if (oldCode == -1) return kResultBadCode;
      m_StackLen = 0;
      // The lead byte is pushed first because the stack is emptied from the top, which puts it
      // last in the output.
      if (code >= m_nCodes + 258) {
        // Not in the table yet: the previous string followed by its own first byte.
        m_DecodeStack[m_StackLen++] = lead;
        DecodeString(uint32_t(oldCode));
      } else {
        DecodeString(code);
      }
      if (uint64_t(m_OutPos) + m_StackLen > room) return kResultOutputFull;
      if (m_pOutput) {
        for (uint32_t i = 0; i < m_StackLen; ++i) m_pOutput[m_OutPos + i] = m_DecodeStack[m_StackLen - 1 - i];
      }
      m_OutPos += m_StackLen;
      lead = m_DecodeStack[m_StackLen - 1];
      if (oldCode < 256) {
        AddCode(uint32_t(oldCode), lead);
      } else if (uint32_t(oldCode) - 258 >= m_nCodes) {
        break;
      } else {
        AddCode(uint32_t(oldCode), lead);
      }
      oldCode = code;
    }
  }
  *outSize = m_OutPos;
  *sourceSize = uint32_t((m_InPos + 7) / 8);
  return kResultOk;
}
