#include "core/codec/jbig2/jbig2_arith_decoder.h"

#include <cstring>

CJBig2_MQDecoder::CJBig2_MQDecoder(CJBig2_Module* module, CJBig2_StreamReader* reader)
    : CJBig2_Object(module), B(0), C(0), A(0), CT(0), m_pReader(reader), m_Stalls(0) {
  B = reader->ByteAt(reader->m_ByteOffset);
  C = uint32_t(B ^ 0xFF) << 16;
  ByteIn();
  C <<= 7;
  CT -= 7;
  A = 0x8000;
}

CJBig2_IntDecoder::CJBig2_IntDecoder(CJBig2_Module* module) : CJBig2_Object(module) {
  std::memset(m_Contexts, 0, sizeof(m_Contexts));
}

bool CJBig2_IntDecoder::Decode(CJBig2_MQDecoder* decoder, int32_t* value) {
  static const struct {
    int32_t bits;
    uint32_t offset;
  } kRanges[6] = {{2, 0}, {4, 4}, {6, 20}, {8, 84}, {12, 340}, {32, 4436}};
  const int32_t S = decoder->Decode(&m_Contexts[1]);
  uint32_t PREV = 2 | uint32_t(S);
  int32_t range = 0;
  while (range < 5) {
    const int32_t bit = decoder->Decode(&m_Contexts[PREV]);
    PREV = (PREV << 1) | uint32_t(bit);
    if (!bit) break;
    ++range;
  }
  uint32_t bits = 0;
  for (int32_t i = 0; i < kRanges[range].bits; ++i) {
    const int32_t bit = decoder->Decode(&m_Contexts[PREV]);
    PREV = PREV < 256 ? ((PREV << 1) | uint32_t(bit)) : ((((PREV << 1) | uint32_t(bit)) & 511) | 256);
    bits = (bits << 1) | uint32_t(bit);
  }
  const uint32_t V = kRanges[range].offset + bits;
  if (S == 1 && V == 0) {
    *value = 0;
    return false;
  }
  *value = S == 1 ? int32_t(0u - V) : int32_t(V);
  return true;
}

CJBig2_IdDecoder::CJBig2_IdDecoder(CJBig2_Module* module, uint8_t codeLength)
    : CJBig2_Object(module), m_CodeLength(codeLength), m_pContexts(nullptr) {
  if (codeLength >= 32) return;  // no such array can be allocated; Decode then answers out of range
  m_pContexts = JBig2AllocArray<CJBig2_MQContext>(module, 1u << codeLength);
  if (m_pContexts) std::memset(m_pContexts, 0, sizeof(CJBig2_MQContext) << codeLength);
}

CJBig2_IdDecoder::~CJBig2_IdDecoder() { m_pModule->Release(m_pContexts); }

uint32_t CJBig2_IdDecoder::Decode(CJBig2_MQDecoder* decoder) {
  if (!m_pContexts) return 0xFFFFFFFFu;
  uint32_t PREV = 1;
  for (uint8_t i = 0; i < m_CodeLength; ++i) PREV = (PREV << 1) | uint32_t(decoder->Decode(&m_pContexts[PREV]));
  return PREV - (1u << m_CodeLength);
}
