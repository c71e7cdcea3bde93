// Code-block decoding: the MQ arithmetic decoder, the raw (bypass) bit reader and the three
// coding passes with every code-block style.
#include "core/codec/jpx/jpx_internal.h"
#include "core/codec/mq_states.h"

namespace {

enum { kCtxRun = 17, kCtxUniform = 18, kContexts = 19 };

struct Mq {
  const uint8_t* bp;
  const uint8_t* end;  // the two padding bytes 0xFF lie here
  uint32_t a, c, ct;
  uint8_t state[kContexts];
  uint8_t mps[kContexts];

  void ResetContexts() {
    memset(state, 0, sizeof(state));
    memset(mps, 0, sizeof(mps));
    state[0] = 4;
    state[kCtxRun] = 3;
    state[kCtxUniform] = 46;
  }
  void ByteIn() {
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
    a = 0x8000;
  }
  inline uint32_t Decode(uint32_t cx) {
    const CCodec_MQState& e = kMQStates[state[cx]];
    uint32_t d;
    a -= e.Qe;
    if ((c >> 16) < e.Qe) {
      if (a < e.Qe) {
        d = mps[cx];
        state[cx] = e.NMPS;
      } else {
        d = 1 - mps[cx];
        if (e.SWITCH) mps[cx] = static_cast<uint8_t>(1 - mps[cx]);
        state[cx] = e.NLPS;
      }
      a = e.Qe;
    } else {
      c -= static_cast<uint32_t>(e.Qe) << 16;
      if (a & 0x8000) return mps[cx];
      if (a < e.Qe) {
        d = 1 - mps[cx];
        if (e.SWITCH) mps[cx] = static_cast<uint8_t>(1 - mps[cx]);
        state[cx] = e.NLPS;
      } else {
        d = mps[cx];
        state[cx] = e.NMPS;
      }
    }
    do {
      if (ct == 0) ByteIn();
      a <<= 1;
      c <<= 1;
      --ct;
    } while (!(a & 0x8000));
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
  inline uint32_t Bit() {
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

enum : uint8_t { kSig = 1, kNeg = 2, kVisit = 4, kRefined = 8 };

struct Pass {
  int32_t w, h, fs;  // fs: flag stride (w + 2)
  uint8_t* flags;    // (w + 2) x (h + 2) with a border
  uint32_t* mag;
  int32_t orient;
  bool causal;
  Mq mq;
  Raw raw;

  inline uint8_t* F(int32_t x, int32_t y) { return flags + (y + 1) * fs + (x + 1); }

  // Neighbour counts; below the stripe's last row nothing counts when vertically causal.
  inline void Counts(int32_t x, int32_t y, uint32_t* h, uint32_t* v, uint32_t* dg) {
    const uint8_t* f = F(x, y);
    const bool below = !(causal && (y & 3) == 3);
    *h = (f[-1] & kSig) + (f[1] & kSig);
    *v = (f[-fs] & kSig) + (below ? (f[fs] & kSig) : 0);
    *dg = (f[-fs - 1] & kSig) + (f[-fs + 1] & kSig) + (below ? (f[fs - 1] & kSig) + (f[fs + 1] & kSig) : 0);
  }
  inline uint32_t ZeroContext(int32_t x, int32_t y) {
    uint32_t h, v, dg;
    Counts(x, y, &h, &v, &dg);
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
  inline int32_t SignOf(const uint8_t f) { return (f & kSig) ? ((f & kNeg) ? -1 : 1) : 0; }
  inline uint32_t SignBit(int32_t x, int32_t y) {
    const uint8_t* f = F(x, y);
    const bool below = !(causal && (y & 3) == 3);
    int32_t hc = SignOf(f[-1]) + SignOf(f[1]);
    int32_t vc = SignOf(f[-fs]) + (below ? SignOf(f[fs]) : 0);
    hc = hc > 1 ? 1 : (hc < -1 ? -1 : hc);
    vc = vc > 1 ? 1 : (vc < -1 ? -1 : vc);
    uint32_t cx, xr = 0;
    if (hc == 0) {
      cx = vc == 0 ? 9 : 10;
      xr = vc < 0;
    } else {
      cx = 12 + hc * vc;
      xr = hc < 0;
    }
    return mq.Decode(cx) ^ xr;
  }
  inline bool HasNeighbour(int32_t x, int32_t y) {
    uint32_t h, v, dg;
    Counts(x, y, &h, &v, &dg);
    return h + v + dg != 0;
  }

  void Significance(uint32_t oneplushalf, bool bypass) {
    for (int32_t sy = 0; sy < h; sy += 4)
      for (int32_t x = 0; x < w; ++x)
        for (int32_t y = sy; y < sy + 4 && y < h; ++y) {
          uint8_t* f = F(x, y);
          if (*f & kSig) continue;
          if (!HasNeighbour(x, y)) continue;
          const uint32_t bit = bypass ? raw.Bit() : mq.Decode(ZeroContext(x, y));
          if (bit) {
            const uint32_t s = bypass ? raw.Bit() : SignBit(x, y);
            *f |= static_cast<uint8_t>(kSig | (s ? kNeg : 0));
            mag[y * w + x] = oneplushalf;
          }
          *f |= kVisit;
        }
  }
  void Refinement(uint32_t half, bool bypass) {
    for (int32_t sy = 0; sy < h; sy += 4)
      for (int32_t x = 0; x < w; ++x)
        for (int32_t y = sy; y < sy + 4 && y < h; ++y) {
          uint8_t* f = F(x, y);
          if ((*f & (kSig | kVisit)) != kSig) continue;
          uint32_t bit;
          if (bypass) {
            bit = raw.Bit();
          } else {
            const uint32_t cx = (*f & kRefined) ? 16 : (HasNeighbour(x, y) ? 15 : 14);
            bit = mq.Decode(cx);
          }
          uint32_t& m = mag[y * w + x];
          m = bit ? m + half : m - half;
          *f |= kRefined;
        }
  }
  void Cleanup(uint32_t oneplushalf) {
    for (int32_t sy = 0; sy < h; sy += 4)
      for (int32_t x = 0; x < w; ++x) {
        int32_t y = sy;
        if (sy + 4 <= h) {
          bool run = true;
          for (int32_t k = 0; k < 4 && run; ++k)
            if ((*F(x, sy + k) & (kSig | kVisit)) || HasNeighbour(x, sy + k)) run = false;
          if (run) {
            if (!mq.Decode(kCtxRun)) continue;
            uint32_t r = mq.Decode(kCtxUniform) << 1;
            r |= mq.Decode(kCtxUniform);
            y = sy + static_cast<int32_t>(r);
            const uint32_t s = SignBit(x, y);
            *F(x, y) |= static_cast<uint8_t>(kSig | (s ? kNeg : 0));
            mag[y * w + x] = oneplushalf;
            ++y;
          }
        }
        for (; y < sy + 4 && y < h; ++y) {
          uint8_t* f = F(x, y);
          if (*f & (kSig | kVisit)) continue;
          if (mq.Decode(ZeroContext(x, y))) {
            const uint32_t s = SignBit(x, y);
            *f |= static_cast<uint8_t>(kSig | (s ? kNeg : 0));
            mag[y * w + x] = oneplushalf;
          }
        }
        for (int32_t k = sy; k < sy + 4 && k < h; ++k) *F(x, k) &= static_cast<uint8_t>(~kVisit);
      }
  }
};

}  // namespace

int32_t JpxDecodeCodeBlock(JpxMemory* memory, const JpxCodeBlock* block, int32_t orientation, uint8_t style,
                           uint32_t roiShift, uint32_t mb, int32_t* dst, int32_t stride, uint8_t** scratch,
                           uint32_t* scratchSize) {
  const int32_t w = block->x1 - block->x0, h = block->y1 - block->y0;
  if (w <= 0 || h <= 0 || block->m_TotalPasses == 0) return 0;
  const bool bypass = style & 1, reset = style & 2, causal = style & 8, segsym = style & 32;
  const int64_t top = static_cast<int64_t>(roiShift) + mb - block->m_ZeroPlanes;  // plane of pass 0
  if (top < 1 || top > 30) return top < 1 ? 0 : JpxErrLimit;
  // Scratch: flags, magnitudes, then the longest segment with two bytes of padding.
  uint32_t longest = 0;
  for (uint32_t s = 0; s < block->m_SegmentCount; ++s)
    if (block->m_pSegments[s].m_Length > longest) longest = block->m_pSegments[s].m_Length;
  const uint64_t flagBytes = (static_cast<uint64_t>(w + 2) * (h + 2) + 3) & ~uint64_t(3);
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
  p.flags = *scratch;
  p.mag = reinterpret_cast<uint32_t*>(*scratch + flagBytes);
  memset(*scratch, 0, flagBytes + static_cast<uint64_t>(w) * h * 4);
  uint8_t* segData = *scratch + flagBytes + static_cast<uint64_t>(w) * h * 4;
  p.orient = orientation;
  p.causal = causal;
  p.mq.ResetContexts();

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
      if (type == 0)
        p.Significance(one | half, rawPass);
      else if (type == 1)
        p.Refinement(half, rawPass);
      else {
        p.Cleanup(one | half);
        if (segsym)
          for (int k = 0; k < 4; ++k) p.mq.Decode(kCtxUniform);
      }
      if (reset) p.mq.ResetContexts();
    }
  }
  const uint32_t threshold = roiShift ? (uint32_t(1) << roiShift) : 0;
  for (int32_t y = 0; y < h; ++y) {
    int32_t* row = dst + static_cast<int64_t>(y) * stride;
    for (int32_t x = 0; x < w; ++x) {
      uint32_t m = p.mag[y * w + x];
      if (roiShift && m >= threshold) m >>= roiShift;
      const int32_t v = static_cast<int32_t>(m);
      row[x] = (*p.F(x, y) & kNeg) ? -v : v;
    }
  }
  return 0;
}
