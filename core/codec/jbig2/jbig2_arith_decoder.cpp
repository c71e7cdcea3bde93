/*
 * Sets up the MQ decoder's registers from the reader's current byte, and the zeroed contexts that
 * the integer and symbol ID decoders adapt as they decode.
 */
#include "core/codec/jbig2/jbig2_arith_decoder.h"

#include <cstring>

CJBig2_MQDecoder::CJBig2_MQDecoder(CJBig2_Module* module, CJBig2_StreamReader* reader)
    : CJBig2_Object(module), m_R{0, 0, 0, 0, reader, 0} {
  m_R.B = reader->ByteAt(reader->m_ByteOffset);
  // C takes the data complemented, as JBig2MQByteIn does for later bytes: a first byte of 0x84
  // gives 0x7B0000.
  m_R.C = uint32_t(m_R.B ^ 0xFF) << 16;
  JBig2MQByteIn(m_R);
  m_R.C <<= 7;
  m_R.CT -= 7;
  m_R.A = 0x8000;
}

CJBig2_IntDecoder::CJBig2_IntDecoder(CJBig2_Module* module) : CJBig2_Object(module) {
  std::memset(m_Contexts, 0, sizeof(m_Contexts));
}

CJBig2_IdDecoder::CJBig2_IdDecoder(CJBig2_Module* module, uint8_t codeLength)
    : CJBig2_Object(module), m_CodeLength(codeLength), m_pContexts(nullptr) {
  if (codeLength >= 32) return;  // no such array can be allocated; Decode then answers out of range
  m_pContexts = JBig2AllocArray<CJBig2_MQContext>(module, 1u << codeLength);
  if (m_pContexts) std::memset(m_pContexts, 0, sizeof(CJBig2_MQContext) << codeLength);
}

CJBig2_IdDecoder::~CJBig2_IdDecoder() {
  m_pModule->Release(m_pContexts);
}
