// The MQ arithmetic decoder of ITU-T T.88 Annex E and the integer (IAx) and symbol ID (IAID)
// decoders of Annex A built on it. They never fail: past the end of the data they read 0xFF.
//
// The decoder's registers live in one small structure. The pixel loops of the region procedures
// copy it into a local for their length (so that the compiler keeps the registers in machine
// registers, free of any aliasing with the contexts they write) and copy it back at their end,
// which is also where a paused region stops. The text region loop works on the decoder's own
// copy: with its many integer decoders inlined, a local copy there measured slower.
#pragma once

#include <cstdint>

#include "core/codec/jbig2/jbig2_module.h"
#include "core/codec/jbig2/jbig2_stream_reader.h"
#include "core/codec/jpx/mq_states.h"

// One context. Beside the state index it keeps the state's Qe, as its distance below the Qe of
// state 0, so that a decision reads its probability with one load and a cleared context is
// still state 0 with MPS 0.
struct CJBig2_MQContext {
  uint16_t QeGap;  // 0x5601 - Qe(I)
  uint8_t MPS;
  uint8_t I;
};

// Region procedures give up on an arithmetic decoder that has stalled this often without a
// byte to load (the end of the data or a marker). The decoder holds at most three bytes ahead of
// its decisions, so a well-formed coder's last decisions stall it only a few times at its
// terminating marker; damaged data would otherwise decode without end, since past the end
// every decision is nearly free (each stall can stand for hundreds of thousands of them).
constexpr uint32_t kJBig2StallLimit = 8;

// What a context becomes after a decision that renormalises, and how far an LPS renormalises.
struct CJBig2_MQTransition {
  CJBig2_MQContext onMps;  // its MPS field is 0: the sense stays
  CJBig2_MQContext onLps;  // its MPS field is 1 when the sense switches
  uint16_t Qe;
  uint8_t lpsShifts;  // shifts that bring A = Qe to 0x8000 or more
};

struct CJBig2_MQTransitions {
  CJBig2_MQTransition state[47];
};

constexpr CJBig2_MQTransitions JBig2MakeTransitions() {
  CJBig2_MQTransitions t{};
  for (int i = 0; i < 47; ++i) {
    const CCodec_MQState& s = kMQStates[i];
    t.state[i].onMps = {uint16_t(0x5601 - kMQStates[s.NMPS].Qe), 0, s.NMPS};
    t.state[i].onLps = {uint16_t(0x5601 - kMQStates[s.NLPS].Qe), s.SWITCH, s.NLPS};
    t.state[i].Qe = s.Qe;
    uint8_t shifts = 0;
    for (uint32_t a = s.Qe; a < 0x8000; a <<= 1) ++shifts;
    t.state[i].lpsShifts = shifts;
  }
  return t;
}

inline constexpr CJBig2_MQTransitions kJBig2MQ = JBig2MakeTransitions();

// The decoder's state: the registers of the decoding procedures, the count of stalls at the end
// of the data or at a marker, and the reader whose byte offset BYTEIN advances.
struct CJBig2_MQRegisters {
  uint32_t C;
  uint32_t A;
  int32_t CT;
  uint32_t stalls;
  CJBig2_StreamReader* reader;
  uint8_t B;
};

// BYTEIN. Past the end of the data, or at a marker, it feeds 1 bits without moving.
inline void JBig2MQByteIn(CJBig2_MQRegisters& r) {
  CJBig2_StreamReader* reader = r.reader;
  if (r.B != 0xFF) {
    if (reader->m_ByteOffset < reader->m_Length) ++reader->m_ByteOffset;
    if (reader->m_ByteOffset >= reader->m_Length) {
      r.B = 0xFF;
      ++r.stalls;
    } else {
      r.B = reader->m_pData[reader->m_ByteOffset];
    }
    r.C += 0xFF00 - (uint32_t(r.B) << 8);
    r.CT = 8;
    return;
  }
  const uint32_t next = reader->m_ByteOffset + 1;
  const uint8_t B1 = next < reader->m_Length ? reader->m_pData[next] : 0xFF;
  if (B1 < 0x90) {
    reader->m_ByteOffset = next;
    r.B = B1;
    r.C += 0xFE00 - (uint32_t(r.B) << 9);
    r.CT = 7;
  } else {
    // A marker, or the end of the data: 1 bits from here on, without moving.
    ++r.stalls;
    r.CT = 8;
  }
}

// RENORMD when A is known to need 'shifts' shifts: at once while the loaded bits last, else one
// shift at a time with a byte loaded whenever the bits run out.
inline void JBig2MQShift(CJBig2_MQRegisters& r, uint32_t shifts) {
  if (int32_t(shifts) <= r.CT) {
    r.A <<= shifts;
    r.C <<= shifts;
    r.CT -= int32_t(shifts);
    return;
  }
  do {
    if (r.CT == 0) JBig2MQByteIn(r);
    r.A <<= 1;
    r.C <<= 1;
    --r.CT;
  } while ((r.A & 0x8000) == 0);
}

// DECODE. The common decision, the MPS without renormalising, is one load, a subtraction and two
// branches marked as likely, so that it falls through and the exchanges lie out of its way.
// Working the exchanges out without branches measured slower: the branches let the next
// decision start before this one's comparisons are done.
inline uint32_t JBig2MQDecode(CJBig2_MQRegisters& r, CJBig2_MQContext* cx) {
  const uint32_t a = r.A + cx->QeGap - 0x5601;
  if (__builtin_expect((r.C >> 16) < a, 1)) {
    r.A = a;
    if (__builtin_expect((a & 0x8000) != 0, 1)) return cx->MPS;
    // MPS_EXCHANGE; A is at least 0x8000 - 0x5601, so one or two shifts renormalise it.
    const CJBig2_MQTransition& t = kJBig2MQ.state[cx->I];
    const uint32_t mps = cx->MPS;
    uint32_t d;
    if (a < t.Qe) {
      d = 1 - mps;
      *cx = {t.onLps.QeGap, uint8_t(mps ^ t.onLps.MPS), t.onLps.I};
    } else {
      d = mps;
      *cx = {t.onMps.QeGap, uint8_t(mps), t.onMps.I};
    }
    JBig2MQShift(r, a < 0x4000 ? 2 : 1);
    return d;
  }
  // LPS_EXCHANGE
  const CJBig2_MQTransition& t = kJBig2MQ.state[cx->I];
  const uint32_t mps = cx->MPS;
  r.C -= a << 16;
  r.A = t.Qe;
  uint32_t d;
  if (a < t.Qe) {
    d = mps;
    *cx = {t.onMps.QeGap, uint8_t(mps), t.onMps.I};
  } else {
    d = 1 - mps;
    *cx = {t.onLps.QeGap, uint8_t(mps ^ t.onLps.MPS), t.onLps.I};
  }
  JBig2MQShift(r, t.lpsShifts);
  return d;
}

inline bool JBig2MQExhausted(const CJBig2_MQRegisters& r) {
  return r.stalls > kJBig2StallLimit;
}

class CJBig2_MQDecoder : public CJBig2_Object {
 public:
  // INITDEC over the reader at its byte offset.
  CJBig2_MQDecoder(CJBig2_Module* module, CJBig2_StreamReader* reader);

  int32_t Decode(CJBig2_MQContext* cx) { return int32_t(JBig2MQDecode(m_R, cx)); }
  bool Exhausted() const { return JBig2MQExhausted(m_R); }

  CJBig2_MQRegisters m_R;
};

class CJBig2_IntDecoder : public CJBig2_Object {
 public:
  explicit CJBig2_IntDecoder(CJBig2_Module* module);
  // False for out-of-band.
  bool Decode(CJBig2_MQDecoder* decoder, int32_t* value) { return Decode(decoder->m_R, value); }
  inline bool Decode(CJBig2_MQRegisters& r, int32_t* value);

  CJBig2_MQContext m_Contexts[512];
};

class CJBig2_IdDecoder : public CJBig2_Object {
 public:
  CJBig2_IdDecoder(CJBig2_Module* module, uint8_t codeLength);
  ~CJBig2_IdDecoder();
  uint32_t Decode(CJBig2_MQDecoder* decoder) { return Decode(decoder->m_R); }
  inline uint32_t Decode(CJBig2_MQRegisters& r);

  uint8_t m_CodeLength;
  CJBig2_MQContext* m_pContexts;
};

inline bool CJBig2_IntDecoder::Decode(CJBig2_MQRegisters& r, int32_t* value) {
  static constexpr struct {
    int32_t bits;
    uint32_t offset;
  } kRanges[6] = {{2, 0}, {4, 4}, {6, 20}, {8, 84}, {12, 340}, {32, 4436}};
  CJBig2_MQContext* cx = m_Contexts;
  const uint32_t S = JBig2MQDecode(r, &cx[1]);
  uint32_t PREV = 2 | S;
  int32_t range = 0;
  while (range < 5) {
    const uint32_t bit = JBig2MQDecode(r, &cx[PREV]);
    PREV = (PREV << 1) | bit;
    if (!bit) break;
    ++range;
  }
  uint32_t bits = 0;
  for (int32_t i = 0; i < kRanges[range].bits; ++i) {
    const uint32_t bit = JBig2MQDecode(r, &cx[PREV]);
    PREV = PREV < 256 ? ((PREV << 1) | bit) : ((((PREV << 1) | bit) & 511) | 256);
    bits = (bits << 1) | bit;
  }
  const uint32_t V = kRanges[range].offset + bits;
  if (S == 1 && V == 0) {
    *value = 0;
    return false;
  }
  *value = S == 1 ? int32_t(0u - V) : int32_t(V);
  return true;
}

inline uint32_t CJBig2_IdDecoder::Decode(CJBig2_MQRegisters& r) {
  if (!m_pContexts) return 0xFFFFFFFFu;
  CJBig2_MQContext* cx = m_pContexts;
  uint32_t PREV = 1;
  for (uint8_t i = 0; i < m_CodeLength; ++i) PREV = (PREV << 1) | JBig2MQDecode(r, &cx[PREV]);
  return PREV - (1u << m_CodeLength);
}
