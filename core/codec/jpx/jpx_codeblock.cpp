// Code-block decoding: the MQ arithmetic decoder, the raw (bypass) bit reader and the three
// coding passes with every code-block style.
#include "core/codec/jpx/jpx_internal.h"
#include "core/codec/jpx/mq_states.h"

namespace {

// The per-decision helpers must inline into the pass loops so the decoder's registers stay in
// machine registers; GCC's heuristics otherwise leave the larger ones as calls.
#define JPX_INLINE inline __attribute__((always_inline))

enum { kCtxRun = 17, kCtxUniform = 18, kContexts = 19 };

// MQ probability states unfolded with the sense of MPS: entry 2 * state + mps gives the LPS
// estimate and the entries after an MPS and after an LPS, so decoding needs one table look-up.
// Qe is held shifted left by 16, where the decoder keeps A beside C's upper half.
struct MqEntry {
  uint32_t qe;
  uint8_t nmps, nlps;
};
struct MqTable {
  MqEntry e[94];
  constexpr MqTable() : e() {
    for (int s = 0; s < 47; ++s)
      for (int m = 0; m < 2; ++m) {
        const CCodec_MQState& st = kMQStates[s];
        e[s * 2 + m].qe = uint32_t(st.Qe) << 16;
        e[s * 2 + m].nmps = static_cast<uint8_t>(st.NMPS * 2 + m);
        e[s * 2 + m].nlps = static_cast<uint8_t>(st.NLPS * 2 + (st.SWITCH ? 1 - m : m));
      }
  }
};
constexpr MqTable kMq;

// The decoder's registers. Each pass copies them into a local so they stay in machine registers
// for the whole pass instead of going through memory on every decision.
struct MqRegs {
  const uint8_t* bp;
  const uint8_t* end;  // the two padding bytes 0xFF lie here
  uint32_t a, c, ct;

  JPX_INLINE void ByteIn() {
    if (*bp == 0xFF) {
      if (bp + 1 >= end || bp[1] > 0x8F) {
        c += 0xFF00;
        ct = 8;
      } else {
        ++bp;
        c += static_cast<uint32_t>(*bp) << 9;
        ct = 7;
      }
    } else {
      if (bp < end) ++bp;
      c += static_cast<uint32_t>(bp < end ? *bp : 0xFF) << 8;
      ct = 8;
    }
  }
  void Init(const uint8_t* data, uint32_t length) {
    bp = data;
    end = data + length;
    c = static_cast<uint32_t>(length ? *bp : 0xFF) << 16;
    ByteIn();
    c <<= 7;
    ct -= 7;
    a = 0x80000000u;
  }
  JPX_INLINE uint32_t Decode(uint8_t* cx) {
    const uint32_t idx = *cx;
    const MqEntry& e = kMq.e[idx];
    const uint32_t qe = e.qe;
    uint32_t d;
    a -= qe;
    if (c < qe) {
      if (a < qe) {
        d = idx & 1;
        *cx = e.nmps;
      } else {
        d = (idx & 1) ^ 1;
        *cx = e.nlps;
      }
      a = qe;
    } else {
      c -= qe;
      if (a & 0x80000000u) return idx & 1;
      if (a < qe) {
        d = (idx & 1) ^ 1;
        *cx = e.nlps;
      } else {
        d = idx & 1;
        *cx = e.nmps;
      }
    }
    do {
      if (ct == 0) ByteIn();
      a <<= 1;
      c <<= 1;
      --ct;
    } while (!(a & 0x80000000u));
    return d;
  }
};

struct Raw {
  const uint8_t* bp;
  const uint8_t* end;
  uint32_t c, ct;
  void Init(const uint8_t* data, uint32_t length) {
    bp = data;
    end = data + length;
    c = 0;
    ct = 0;
  }
  JPX_INLINE uint32_t Bit() {
    if (ct == 0) {
      const uint32_t previous = c;
      c = bp < end ? *bp++ : 0xFF;
      // After 0xFF only seven bits of the next byte carry data.
      ct = previous == 0xFF ? 7 : 8;
    }
    --ct;
    return (c >> ct) & 1;
  }
};

// One flags word per sample keeps the significance of its eight neighbours and the signs of the
// four direct ones, updated when a sample becomes significant, so contexts are table look-ups.
constexpr uint32_t kNW = 1u << 0, kN = 1u << 1, kNE = 1u << 2, kW = 1u << 3, kE = 1u << 4, kSW = 1u << 5,
                   kS = 1u << 6, kSE = 1u << 7, kNeighbours = 0xFF;
constexpr uint32_t kNNeg = 1u << 8, kSNeg = 1u << 9, kWNeg = 1u << 10, kENeg = 1u << 11;
constexpr uint32_t kSig = 1u << 12, kNeg = 1u << 13, kVisit = 1u << 14, kRefined = 1u << 15;
// Sixteen bits hold them all: half the clearing and cache of 32-bit words.
typedef uint16_t Flags;

constexpr uint32_t ZeroContextOf(uint32_t n, int orient) {
  uint32_t h = ((n & kW) != 0) + ((n & kE) != 0);
  uint32_t v = ((n & kN) != 0) + ((n & kS) != 0);
  const uint32_t dg = ((n & kNW) != 0) + ((n & kNE) != 0) + ((n & kSW) != 0) + ((n & kSE) != 0);
  if (orient == 1) {
    const uint32_t t = h;
    h = v;
    v = t;
  }
  if (orient == 3) {
    const uint32_t hv = h + v;
    if (dg >= 3) return 8;
    if (dg == 2) return hv >= 1 ? 7 : 6;
    if (dg == 1) return hv >= 2 ? 5 : (hv == 1 ? 4 : 3);
    return hv >= 2 ? 2 : hv;
  }
  if (h == 2) return 8;
  if (h == 1) return v >= 1 ? 7 : (dg >= 1 ? 6 : 5);
  if (v == 2) return 4;
  if (v == 1) return 3;
  return dg >= 2 ? 2 : dg;
}

// Sign context (low bits) and the bit to flip (0x80) from the direct neighbours' flags.
constexpr uint8_t SignContextOf(uint32_t f) {
  auto signOf = [f](uint32_t sig, uint32_t neg) { return (f & sig) ? ((f & neg) ? -1 : 1) : 0; };
  int32_t hc = signOf(kW, kWNeg) + signOf(kE, kENeg);
  int32_t vc = signOf(kN, kNNeg) + signOf(kS, kSNeg);
  hc = hc > 1 ? 1 : (hc < -1 ? -1 : hc);
  vc = vc > 1 ? 1 : (vc < -1 ? -1 : vc);
  uint32_t cx, xr;
  if (hc == 0) {
    cx = vc == 0 ? 9 : 10;
    xr = vc < 0;
  } else {
    cx = static_cast<uint32_t>(12 + hc * vc);
    xr = hc < 0;
  }
  return static_cast<uint8_t>(cx | (xr << 7));
}

struct ContextTables {
  uint8_t zero[4][256];
  uint8_t sign[4096];
  constexpr ContextTables() : zero(), sign() {
    for (int o = 0; o < 4; ++o)
      for (uint32_t n = 0; n < 256; ++n) zero[o][n] = static_cast<uint8_t>(ZeroContextOf(n, o));
    for (uint32_t f = 0; f < 4096; ++f) sign[f] = SignContextOf(f);
  }
};
constexpr ContextTables kTables;

struct Pass {
  int32_t w, h, fs;  // fs: flag stride (w + 2)
  Flags* flags;      // (w + 2) x (h + 2) with a border
  uint32_t* mag;
  const uint8_t* zc;  // the zero-coding table of the band's orientation
  bool causal;
  MqRegs mq;
  uint8_t ctx[kContexts];
  Raw raw;

  void ResetContexts() {
    memset(ctx, 0, sizeof(ctx));
    ctx[0] = 4 * 2;
    ctx[kCtxRun] = 3 * 2;
    ctx[kCtxUniform] = 46 * 2;
  }
  inline Flags* F(int32_t x, int32_t y) { return flags + (y + 1) * fs + (x + 1); }

  // Marks a sample significant and tells its neighbours; when vertically causal the row above a
  // stripe's first row does not learn of it.
  JPX_INLINE void SetSignificant(Flags* f, bool stripeTop, uint32_t negative) {
    const int32_t s = fs;
    if (!(causal && stripeTop)) {
      f[-s - 1] |= kSE;
      f[-s] |= kS | (negative ? kSNeg : 0);
      f[-s + 1] |= kSW;
    }
    f[-1] |= kE | (negative ? kENeg : 0);
    f[1] |= kW | (negative ? kWNeg : 0);
    f[s - 1] |= kNE;
    f[s] |= kN | (negative ? kNNeg : 0);
    f[s + 1] |= kNW;
    *f |= kSig | (negative ? kNeg : 0);
  }

  static JPX_INLINE uint32_t SignBit(MqRegs& m, uint8_t* ctx, uint32_t f) {
    const uint8_t sc = kTables.sign[f & 0xFFF];
    return m.Decode(&ctx[sc & 0x7F]) ^ (sc >> 7);
  }

  // The per-sample steps of each pass; g is the sample's magnitude.
  template <bool kRaw>
  JPX_INLINE void SignificanceStep(MqRegs& m, Flags* f, bool stripeTop, uint32_t* g, uint32_t oneplushalf) {
    const uint32_t v = *f;
    if ((v & kSig) || !(v & kNeighbours)) return;
    uint32_t bit;
    if (kRaw) {
      bit = raw.Bit();
      if (bit) SetSignificant(f, stripeTop, raw.Bit());
    } else {
      bit = m.Decode(&ctx[zc[v & kNeighbours]]);
      if (bit) SetSignificant(f, stripeTop, SignBit(m, ctx, v));
    }
    if (bit) *g = oneplushalf;
    *f |= kVisit;
  }
  template <bool kRaw>
  JPX_INLINE void RefinementStep(MqRegs& m, Flags* f, uint32_t* g, uint32_t half) {
    const uint32_t v = *f;
    if ((v & (kSig | kVisit)) != kSig) return;
    uint32_t bit;
    if (kRaw) {
      bit = raw.Bit();
    } else {
      const uint32_t cx = (v & kRefined) ? 16 : ((v & kNeighbours) ? 15 : 14);
      bit = m.Decode(&ctx[cx]);
    }
    *g = bit ? *g + half : *g - half;
    *f = static_cast<Flags>(v | kRefined);
  }
  // Also clears the mark of the significance pass, which the next bit-plane starts without.
  JPX_INLINE void CleanupStep(MqRegs& m, Flags* f, bool stripeTop, uint32_t* g, uint32_t oneplushalf) {
    const uint32_t v = *f;
    if (v & (kSig | kVisit)) {
      *f = static_cast<Flags>(v & ~kVisit);
      return;
    }
    if (m.Decode(&ctx[zc[v & kNeighbours]])) {
      SetSignificant(f, stripeTop, SignBit(m, ctx, v));
      *g = oneplushalf;
    }
  }

  template <bool kRaw>
  void Significance(uint32_t oneplushalf) {
    MqRegs m = mq;
    const int32_t s = fs;
    for (int32_t sy = 0; sy < h; sy += 4) {
      Flags* f = F(0, sy);
      uint32_t* g = mag + sy * w;
      if (sy + 4 <= h) {
        for (int32_t x = 0; x < w; ++x, ++f, ++g) {
          // Nothing to code in a column without a significant neighbour.
          if (!((f[0] | f[s] | f[2 * s] | f[3 * s]) & kNeighbours)) continue;
          SignificanceStep<kRaw>(m, f, true, g, oneplushalf);
          SignificanceStep<kRaw>(m, f + s, false, g + w, oneplushalf);
          SignificanceStep<kRaw>(m, f + 2 * s, false, g + 2 * w, oneplushalf);
          SignificanceStep<kRaw>(m, f + 3 * s, false, g + 3 * w, oneplushalf);
        }
      } else {
        for (int32_t x = 0; x < w; ++x, ++f, ++g)
          for (int32_t k = 0; sy + k < h; ++k)
            SignificanceStep<kRaw>(m, f + k * s, k == 0, g + k * w, oneplushalf);
      }
    }
    mq = m;
  }
  template <bool kRaw>
  void Refinement(uint32_t half) {
    MqRegs m = mq;
    const int32_t s = fs;
    for (int32_t sy = 0; sy < h; sy += 4) {
      Flags* f = F(0, sy);
      uint32_t* g = mag + sy * w;
      if (sy + 4 <= h) {
        for (int32_t x = 0; x < w; ++x, ++f, ++g) {
          if (!((f[0] | f[s] | f[2 * s] | f[3 * s]) & kSig)) continue;
          RefinementStep<kRaw>(m, f, g, half);
          RefinementStep<kRaw>(m, f + s, g + w, half);
          RefinementStep<kRaw>(m, f + 2 * s, g + 2 * w, half);
          RefinementStep<kRaw>(m, f + 3 * s, g + 3 * w, half);
        }
      } else {
        for (int32_t x = 0; x < w; ++x, ++f, ++g)
          for (int32_t k = 0; sy + k < h; ++k) RefinementStep<kRaw>(m, f + k * s, g + k * w, half);
      }
    }
    mq = m;
  }
  void Cleanup(uint32_t oneplushalf) {
    MqRegs m = mq;
    const int32_t s = fs;
    for (int32_t sy = 0; sy < h; sy += 4) {
      Flags* f = F(0, sy);
      uint32_t* g = mag + sy * w;
      if (sy + 4 <= h) {
        for (int32_t x = 0; x < w; ++x, ++f, ++g) {
          // A column with nothing significant near it is coded as one run decision.
          if (!((f[0] | f[s] | f[2 * s] | f[3 * s]) & (kSig | kVisit | kNeighbours))) {
            if (!m.Decode(&ctx[kCtxRun])) continue;
            uint32_t r = m.Decode(&ctx[kCtxUniform]) << 1;
            r |= m.Decode(&ctx[kCtxUniform]);
            Flags* q = f + static_cast<int32_t>(r) * s;
            SetSignificant(q, r == 0, SignBit(m, ctx, *q));
            g[static_cast<int32_t>(r) * w] = oneplushalf;
            // The samples after the run are coded as usual; none carries a mark yet.
            for (int32_t k = static_cast<int32_t>(r) + 1; k < 4; ++k)
              CleanupStep(m, f + k * s, false, g + k * w, oneplushalf);
            continue;
          }
          CleanupStep(m, f, true, g, oneplushalf);
          CleanupStep(m, f + s, false, g + w, oneplushalf);
          CleanupStep(m, f + 2 * s, false, g + 2 * w, oneplushalf);
          CleanupStep(m, f + 3 * s, false, g + 3 * w, oneplushalf);
        }
      } else {
        for (int32_t x = 0; x < w; ++x, ++f, ++g)
          for (int32_t k = 0; sy + k < h; ++k) CleanupStep(m, f + k * s, k == 0, g + k * w, oneplushalf);
      }
    }
    mq = m;
  }
};

}  // namespace

int32_t JpxDecodeCodeBlock(JpxMemory* memory, const JpxCodeBlock* block, int32_t orientation, uint8_t style,
                           uint32_t roiShift, uint32_t mb, int32_t* dst, int32_t stride, uint8_t** scratch,
                           uint32_t* scratchSize) {
  const int32_t w = block->x1 - block->x0, h = block->y1 - block->y0;
  if (w <= 0 || h <= 0) return 0;
  const bool bypass = style & 1, reset = style & 2, causal = style & 8, segsym = style & 32;
  const int64_t top = static_cast<int64_t>(roiShift) + mb - block->m_ZeroPlanes;  // plane of pass 0
  if (top > 30 && block->m_TotalPasses) return JpxErrLimit;
  if (top < 1 || block->m_TotalPasses == 0) {
    // Nothing coded: the whole code-block is zero (the caller does not clear it first).
    for (int32_t y = 0; y < h; ++y) memset(dst + static_cast<int64_t>(y) * stride, 0, sizeof(int32_t) * w);
    return 0;
  }
  // Scratch: flags, magnitudes, then the longest segment with two bytes of padding.
  uint32_t longest = 0;
  for (uint32_t s = 0; s < block->m_SegmentCount; ++s)
    if (block->m_pSegments[s].m_Length > longest) longest = block->m_pSegments[s].m_Length;
  const uint64_t flagBytes = (static_cast<uint64_t>(w + 2) * (h + 2) * sizeof(Flags) + 3) & ~uint64_t(3);
  const uint64_t need = flagBytes + static_cast<uint64_t>(w) * h * 4 + longest + 2;
  if (need > *scratchSize) {
    memory->Free(*scratch);
    *scratchSize = 0;
    *scratch = static_cast<uint8_t*>(memory->Alloc(need));
    if (!*scratch) return JpxErrNoMemory;
    *scratchSize = static_cast<uint32_t>(need);
  }
  Pass p;
  p.w = w;
  p.h = h;
  p.fs = w + 2;
  p.flags = reinterpret_cast<Flags*>(*scratch);
  p.mag = reinterpret_cast<uint32_t*>(*scratch + flagBytes);
  // Magnitudes are written when a sample becomes significant and read only for significant ones,
  // so only the flags need clearing.
  memset(*scratch, 0, flagBytes);
  uint8_t* segData = *scratch + flagBytes + static_cast<uint64_t>(w) * h * 4;
  p.zc = kTables.zero[orientation & 3];
  p.causal = causal;
  p.ResetContexts();

  uint32_t pass = 0;
  for (uint32_t s = 0; s < block->m_SegmentCount; ++s) {
    const JpxSegment& seg = block->m_pSegments[s];
    uint32_t at = 0;
    for (uint32_t k = 0; k < seg.m_ChunkCount; ++k) {
      const JpxChunk& chunk = block->m_pChunks[seg.m_FirstChunk + k];
      memcpy(segData + at, chunk.m_pData, chunk.m_Length);
      at += chunk.m_Length;
    }
    segData[at] = 0xFF;
    segData[at + 1] = 0xFF;
    const uint32_t kind = pass == 0 ? 2 : (pass - 1) % 3;
    const bool rawSegment = bypass && pass >= 10 && kind != 2;
    if (rawSegment)
      p.raw.Init(segData, at);
    else
      p.mq.Init(segData, at);
    for (uint32_t n = 0; n < seg.m_Passes; ++n, ++pass) {
      const int64_t plane = top - (pass + 2) / 3;
      if (plane < 0) break;
      const uint32_t one = uint32_t(1) << plane, half = one >> 1;
      const uint32_t type = pass == 0 ? 2 : (pass - 1) % 3;
      const bool rawPass = bypass && pass >= 10 && type != 2;
      if (type == 0) {
        if (rawPass)
          p.Significance<true>(one | half);
        else
          p.Significance<false>(one | half);
      } else if (type == 1) {
        if (rawPass)
          p.Refinement<true>(half);
        else
          p.Refinement<false>(half);
      } else {
        p.Cleanup(one | half);
        if (segsym)
          for (int k = 0; k < 4; ++k) p.mq.Decode(&p.ctx[kCtxUniform]);
      }
      if (reset) p.ResetContexts();
    }
  }
  const uint32_t threshold = roiShift ? (uint32_t(1) << roiShift) : 0;
  for (int32_t y = 0; y < h; ++y) {
    int32_t* row = dst + static_cast<int64_t>(y) * stride;
    const Flags* f = p.F(0, y);
    const uint32_t* g = p.mag + static_cast<int64_t>(y) * w;
    for (int32_t x = 0; x < w; ++x) {
      if (!(f[x] & kSig)) {
        row[x] = 0;
        continue;
      }
      uint32_t m = g[x];
      if (roiShift && m >= threshold) m >>= roiShift;
      const int32_t v = static_cast<int32_t>(m);
      row[x] = (f[x] & kNeg) ? -v : v;
    }
  }
  return 0;
}
