// The MQ arithmetic decoder of ITU-T T.88 Annex E and the integer (IAx) and symbol ID (IAID)
// decoders of Annex A built on it. They never fail: past the end of the data they read 0xFF.
#pragma once

#include <cstdint>

#include "core/codec/jbig2/jbig2_module.h"
#include "core/codec/mq_states.h"
#include "core/codec/jbig2/jbig2_stream_reader.h"

struct CJBig2_MQContext {
  uint32_t MPS;
  uint32_t I;
};

// Region procedures give up on an arithmetic decoder that has stalled this often without a
// byte to load (the end of the data or a marker). The decoder holds at most three bytes ahead of
// its decisions, so a well-formed coder's last decisions stall it only a few times at its
// terminating marker; damaged data would otherwise decode without end, since past the end
// every decision is nearly free (each stall can stand for hundreds of thousands of them).
constexpr uint32_t kJBig2StallLimit = 8;

class CJBig2_MQDecoder : public CJBig2_Object {
 public:
  // INITDEC over the reader at its byte offset.
  CJBig2_MQDecoder(CJBig2_Module* module, CJBig2_StreamReader* reader);

  int32_t Decode(CJBig2_MQContext* cx) {
    const CCodec_MQState& qe = kMQStates[cx->I];
    A -= qe.Qe;
    if ((C >> 16) < A) {
      if (A & 0x8000) return int32_t(cx->MPS);
      const int32_t d = MpsExchange(cx, qe);
      Renormalize();
      return d;
    }
    C -= A << 16;
    const int32_t d = LpsExchange(cx, qe);
    Renormalize();
    return d;
  }
  bool Exhausted() const { return m_Stalls > kJBig2StallLimit; }

  uint8_t B;
  uint32_t C;
  uint32_t A;
  int32_t CT;
  CJBig2_StreamReader* m_pReader;
  uint32_t m_Stalls;

 private:
  int32_t MpsExchange(CJBig2_MQContext* cx, const CCodec_MQState& qe);
  int32_t LpsExchange(CJBig2_MQContext* cx, const CCodec_MQState& qe);
  void Renormalize() {
    do {
      if (CT == 0) ByteIn();
      A <<= 1;
      C <<= 1;
      --CT;
    } while ((A & 0x8000) == 0);
  }
  void ByteIn() {
    CJBig2_StreamReader* reader = m_pReader;
    if (B != 0xFF) {
      if (reader->m_ByteOffset < reader->m_Length) ++reader->m_ByteOffset;
      if (reader->m_ByteOffset >= reader->m_Length) {
        B = 0xFF;
        ++m_Stalls;
      } else {
        B = reader->m_pData[reader->m_ByteOffset];
      }
      C += 0xFF00 - (uint32_t(B) << 8);
      CT = 8;
      return;
    }
    const uint32_t next = reader->m_ByteOffset + 1;
    const uint8_t B1 = next < reader->m_Length ? reader->m_pData[next] : 0xFF;
    if (B1 < 0x90) {
      reader->m_ByteOffset = next;
      B = B1;
      C += 0xFE00 - (uint32_t(B) << 9);
      CT = 7;
    } else {
      // A marker, or the end of the data: 1 bits from here on, without moving.
      ++m_Stalls;
      CT = 8;
    }
  }
};

inline int32_t CJBig2_MQDecoder::MpsExchange(CJBig2_MQContext* cx, const CCodec_MQState& qe) {
  if (A < qe.Qe) {
    const int32_t d = int32_t(1 - cx->MPS);
    if (qe.SWITCH) cx->MPS = 1 - cx->MPS;
    cx->I = qe.NLPS;
    return d;
  }
  cx->I = qe.NMPS;
  return int32_t(cx->MPS);
}

inline int32_t CJBig2_MQDecoder::LpsExchange(CJBig2_MQContext* cx, const CCodec_MQState& qe) {
  if (A < qe.Qe) {
    A = qe.Qe;
    cx->I = qe.NMPS;
    return int32_t(cx->MPS);
  }
  A = qe.Qe;
  const int32_t d = int32_t(1 - cx->MPS);
  if (qe.SWITCH) cx->MPS = 1 - cx->MPS;
  cx->I = qe.NLPS;
  return d;
}

class CJBig2_IntDecoder : public CJBig2_Object {
 public:
  explicit CJBig2_IntDecoder(CJBig2_Module* module);
  // False for out-of-band.
  bool Decode(CJBig2_MQDecoder* decoder, int32_t* value);

  CJBig2_MQContext m_Contexts[512];
};

class CJBig2_IdDecoder : public CJBig2_Object {
 public:
  CJBig2_IdDecoder(CJBig2_Module* module, uint8_t codeLength);
  ~CJBig2_IdDecoder();
  uint32_t Decode(CJBig2_MQDecoder* decoder);

  uint8_t m_CodeLength;
  CJBig2_MQContext* m_pContexts;
};
