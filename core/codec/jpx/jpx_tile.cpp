// One tile: its resolutions, precincts and code-blocks, the packets of every progression order,
// code-block decoding, dequantisation, the inverse wavelet and component transforms.
#include <cmath>

#include "core/codec/jpx/jpx_internal.h"

namespace {

// Ceiling for the code-blocks of a whole tile, over its components and resolutions, and also for
// the precincts of one resolution: 4,194,304.
const uint32_t kMaxCodeBlocks = 1u << 22;

// Reads packet-header bits from the top of each byte. buf keeps the previous byte in its high half
// so that ByteIn can see a 0xFF there; ct counts the unread bits of the low half. Reading past the
// end yields zero bits and sets overrun, which callers have to test themselves.
struct Bits {
  const uint8_t* p;
  const uint8_t* end;
  uint32_t buf, ct;
  bool overrun;
  void ByteIn() {
    buf = (buf << 8) & 0xFFFF;
    // After a 0xFF byte the next byte carries a stuffed top bit, so just seven of its bits are
    // data. For FF 7F the second byte starts at bit 6.
    ct = buf == 0xFF00 ? 7 : 8;
    if (p < end)
      buf |= *p++;
    else
      overrun = true;
  }
  uint32_t Bit() {
    if (ct == 0) ByteIn();
    --ct;
    return (buf >> ct) & 1;
  }
  uint32_t Read(uint32_t n) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < n; ++i) v = (v << 1) | Bit();
    return v;
  }
  void Align() {
    // A header whose last byte is 0xFF is followed by one more byte holding the stuffed bit. It
    // belongs to the header, and without this step the body would start one byte early.
    if ((buf & 0xFF) == 0xFF) ByteIn();
    ct = 0;
  }
};

// Lays out a tag tree over w by h leaves, halving each level and rounding up until one node is
// left. 5 x 3 leaves give levels of 15, 6, 2 and 1 nodes, 24 in all. Callers skip empty
// precinct-bands, because a zero size has nothing to allocate and would return false.
bool TreeInit(JpxMemory* m, JpxTagTree* t, uint32_t w, uint32_t h) {
  t->m_Width = w;
  t->m_Height = h;
  uint32_t total = 0, lw = w, lh = h, levels = 0;
  for (;;) {
    t->m_LevelWidth[levels] = lw;
    t->m_LevelHeight[levels] = lh;
    t->m_LevelStart[levels] = total;
    total += lw * lh;
    ++levels;
    if (lw <= 1 && lh <= 1) break;
    lw = (lw + 1) / 2;
    lh = (lh + 1) / 2;
  }
  t->m_Levels = levels;
  // One block holds two arrays: the node values, then from index total the lower bounds, which
  // start at 0 because Alloc clears the block.
  t->m_pValue = m->AllocArray<int32_t>(total * 2);
  t->m_pKnown = nullptr;
  if (!t->m_pValue) return false;
  for (uint32_t i = 0; i < total; ++i) t->m_pValue[i] = 0x7FFFFFFF;  // value; lows follow at +total
  // m_pKnown carries the node count as an integer, not an address. TreeDecode turns it back to
  // find the lower bounds; it must be neither dereferenced nor freed.
  t->m_pKnown = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(total));
  return true;
}

// True when the leaf's value is below threshold.
bool TreeDecode(JpxTagTree* t, Bits* bits, uint32_t x, uint32_t y, int32_t threshold) {
  const uint32_t total = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(t->m_pKnown));
  int32_t* value = t->m_pValue;
  int32_t* lowv = t->m_pValue + total;
  uint32_t path[32];
  for (uint32_t l = 0; l < t->m_Levels; ++l) {
    // Node numbers from the leaf (level 0) to the root; a leaf's ancestor at level l sits at x >>
    // l, y >> l.
    path[l] = t->m_LevelStart[l] + (y >> l) * t->m_LevelWidth[l] + (x >> l);
  }
  // Walks from the root down, handing each node's lower bound to its child. A 0 bit raises the
  // bound and a 1 bit fixes the value. Bounds and values persist between calls, so no bit is asked
  // for twice: with threshold 1, a 0 at the root raises the bound to 1 and the leaf reads nothing.
  int32_t low = 0;
  for (int32_t l = static_cast<int32_t>(t->m_Levels) - 1; l >= 0; --l) {
    const uint32_t n = path[l];
    if (low > lowv[n])
      lowv[n] = low;
    else
      low = lowv[n];
    while (low < threshold && low < value[n]) {
      if (bits->Bit())
        value[n] = low;
      else
        ++low;
      // The false returned here looks like "not below the threshold", so the caller must check
      // overrun before it trusts the answer.
      if (bits->overrun) return false;
    }
    lowv[n] = low;
  }
  return value[path[0]] < threshold;
}

// Coding passes that one codeword segment can hold. With style bit 4 each pass ends its own
// segment. With bit 1 the first segment holds 10 passes and the later ones 2 and 1 in turn, so 14
// passes split into 10, 2, 1, 1. Otherwise 255, which is above the 164 passes a code-block may
// have, so nothing splits.
uint32_t SegmentCapacity(uint8_t style, uint32_t segmentIndex) {
  if (style & 4) return 1;
  if (style & 1) return segmentIndex == 0 ? 10 : (segmentIndex % 2 ? 2 : 1);
  return 255;
}

// Makes room for need items by doubling from 4 and copying the old ones bytewise, so T has to be
// plain data. Success may move the array, which invalidates pointers into it; failure leaves the
// old array and its capacity as they were.
template <class T>
bool Grow(JpxMemory* m, T** items, uint32_t count, uint32_t* capacity, uint32_t need) {
  if (need <= *capacity) return true;
  uint32_t grown = *capacity ? *capacity : 4;
  while (grown < need) grown *= 2;
  T* bigger = m->AllocArray<T>(grown);
  if (!bigger) return false;
  if (count) memcpy(bigger, *items, sizeof(T) * count);
  m->Free(*items);
  *items = bigger;
  *capacity = grown;
  return true;
}

// Gcd(0, b) is b, so ReadPackets can start its running divisor at 0.
uint64_t Gcd(uint64_t a, uint64_t b) {
  while (b) {
    const uint64_t r = a % b;
    a = b;
    b = r;
  }
  return a;
}

// Read cursors over the tile's packet headers and bodies. Without packed headers both sides name
// the same buffer, and ReadOnePacket keeps headerAt and bodyAt in step; with separate set they
// advance independently.
struct PacketSource {
  // Headers: the body itself, or the PPM/PPT runs copied into one block.
  const uint8_t* headers;
  uint32_t headerSize;
  uint32_t headerAt;
  const uint8_t* body;
  uint32_t bodySize;
  uint32_t bodyAt;
  bool separate;
};

// Resolution r of a tile-component (its rectangle already set): the resolution's rectangle,
// precinct grid and band rectangles, and the code-block exponents inside its precincts. The limit
// check counts from this what the build then lays out, so the two cannot disagree.
void LayOutResolution(const JpxTileComponent& tc, uint32_t r, JpxResolutionLevel* res, uint32_t* cbw,
                      uint32_t* cbh) {
  const JpxCodingStyle& s = tc.m_Style;
  const uint32_t nl = s.m_Levels;
  // Resolution nl is full size and each step below it halves the size: with nl = 5, resolution 0
  // is reduced 32 times.
  const uint32_t shift = nl - r;
  res->x0 = JpxCeilDivPow2(tc.x0, shift);
  res->y0 = JpxCeilDivPow2(tc.y0, shift);
  res->x1 = JpxCeilDivPow2(tc.x1, shift);
  res->y1 = JpxCeilDivPow2(tc.y1, shift);
  // The low four bits are the width exponent and the high four the height exponent: 0x88 means
  // precincts of 256 x 256.
  res->m_PPx = s.m_Precincts[r] & 0xF;
  res->m_PPy = s.m_Precincts[r] >> 4;
  // Precincts are anchored at coordinate 0, not at the tile's corner. With x from 300 to 700 and
  // an exponent of 8 this is 3 - 1 = 2 precincts.
  res->m_PrecinctsWide =
      res->x1 > res->x0 ? JpxCeilDivPow2(res->x1, res->m_PPx) - JpxFloorDivPow2(res->x0, res->m_PPx) : 0;
  res->m_PrecinctsHigh =
      res->y1 > res->y0 ? JpxCeilDivPow2(res->y1, res->m_PPy) - JpxFloorDivPow2(res->y0, res->m_PPy) : 0;
  res->m_BandCount = r == 0 ? 1 : 3;
  // Above the lowest resolution the precinct exponents are at least 1 (the coding style refuses 0).
  *cbw = r == 0 ? (s.m_XcbExp < res->m_PPx ? s.m_XcbExp : res->m_PPx)
                : (s.m_XcbExp < res->m_PPx - 1 ? s.m_XcbExp : res->m_PPx - 1);
  *cbh = r == 0 ? (s.m_YcbExp < res->m_PPy ? s.m_YcbExp : res->m_PPy)
                : (s.m_YcbExp < res->m_PPy - 1 ? s.m_YcbExp : res->m_PPy - 1);
  // Decomposition level of the bands. Resolutions 0 and 1 share the deepest level: with nl = 5, r
  // = 0, 1, 2 give 5, 5, 4.
  const uint32_t nb = r == 0 ? nl : nl - r + 1;
  const int64_t div = int64_t(1) << nb;
  auto ceilDiv = [](int64_t a, int64_t b) {
    // For a negative a, dividing -a with truncation and negating the result rounds up: -16 over 32
    // gives 0. Negative values arise when the band offset below exceeds the coordinate.
    return static_cast<int32_t>(a >= 0 ? (a + b - 1) / b : -((-a) / b));
  };
  for (uint32_t b = 0; b < res->m_BandCount; ++b) {
    JpxBand* band = &res->m_Bands[b];
    const int32_t orient = r == 0 ? 0 : static_cast<int32_t>(b + 1);
    band->m_Orientation = orient;
    // Bit 0 of the orientation means high-pass horizontally, bit 1 vertically; a high-pass band is
    // offset by half its sample spacing. At nb = 1 a width of 7 from 0 gives ceil(7/2) = 4
    // low-pass and ceil(6/2) = 3 high-pass columns.
    const int32_t xo = orient & 1, yo = orient >> 1;
    const int64_t ox = nb ? (int64_t(xo) << (nb - 1)) : 0, oy = nb ? (int64_t(yo) << (nb - 1)) : 0;
    band->x0 = ceilDiv(tc.x0 - ox, div);
    band->y0 = ceilDiv(tc.y0 - oy, div);
    band->x1 = ceilDiv(tc.x1 - ox, div);
    band->y1 = ceilDiv(tc.y1 - oy, div);
  }
}

// Code-blocks of a band: precinct edges fall on code-block edges, so the band's code-block grid
// holds exactly the blocks its precincts are cut into.
uint64_t BandBlocks(const JpxBand& band, uint32_t cbw, uint32_t cbh) {
  // Tested first because a reversed rectangle would give a negative difference, which becomes huge
  // once cast to unsigned.
  if (band.x1 <= band.x0 || band.y1 <= band.y0) return 0;
  // The grid is anchored at 0 here too: a band from 60 to 200 with 64-wide blocks touches 4 - 0 =
  // 4 columns.
  return uint64_t(JpxCeilDivPow2(band.x1, cbw) - JpxFloorDivPow2(band.x0, cbw)) *
         uint64_t(JpxCeilDivPow2(band.y1, cbh) - JpxFloorDivPow2(band.y0, cbh));
}

// Refuses a tile whose geometry asks for more code-blocks, precincts or samples (2^30 over all
// its components, 4 GiB of them) than the decoder holds,
// before any of its structures is allocated: a few header bytes can claim billions of them.
int32_t CheckTileLimits(JpxDecoder* d, const JpxTile* t) {
  uint64_t blocks = 0, samples = 0, precincts = 0;
  for (uint32_t c = 0; c < d->Csiz; ++c) {
    const JpxTileComponent& tc = t->m_pComponents[c];
    const uint32_t nl = tc.m_Style.m_Levels;
    // This has to be the same kept resolution as in JpxDecodeTile, since that one sizes the rows.
    const uint32_t kept = nl - JpxDroppedLevels(d, &tc, c);
    for (uint32_t r = 0; r <= nl; ++r) {
      // A scratch record on the stack, so that the geometry can be counted without asking the
      // caller for memory.
      JpxResolutionLevel res;
      memset(&res, 0, sizeof(res));
      uint32_t cbw, cbh;
      LayOutResolution(tc, r, &res, &cbw, &cbh);
      if (r == kept) {
        samples += uint64_t(res.x1 - res.x0) * uint64_t(res.y1 - res.y0);
        if (samples > (uint64_t(1) << 30)) return JpxErrLimit;
      }
      // Every precinct's packet takes at least one byte of the input: precincts beyond the bytes
      // could only stay empty, and their records alone would take gigabytes.
      const uint64_t count = uint64_t(res.m_PrecinctsWide) * res.m_PrecinctsHigh;
      precincts += count;
      // The per-resolution ceiling comes first; it also keeps the precinct product within 32 bits
      // for the loops in BuildTile and ReadPackets. The 4096 is slack for small inputs.
      if (count > kMaxCodeBlocks || precincts > uint64_t(d->m_InputSize) + 4096) return JpxErrLimit;
      if (count == 0) continue;  // nothing is built there
      for (uint32_t b = 0; b < res.m_BandCount; ++b) blocks += BandBlocks(res.m_Bands[b], cbw, cbh);
      if (blocks > kMaxCodeBlocks) return JpxErrLimit;
    }
  }
  return 0;
}

// Allocates the tile's whole structure. An error return leaves it partly built: the blocks come
// cleared, so unset pointers are null, and the caller frees the rest with JpxReleaseTile.
int32_t BuildTile(JpxDecoder* d, JpxTile* t) {
  JpxMemory* m = &d->m_Memory;
  for (uint32_t c = 0; c < d->Csiz; ++c) {
    JpxTileComponent* tc = &t->m_pComponents[c];
    const JpxComponentInfo& ci = d->m_pComponents[c];
    // Tile edges go to component samples by rounding up: tile columns 0 to 101 with a step of 2
    // give samples 0 to 51. The rectangles of all components are set before the limit check, which
    // reads every one of them.
    tc->x0 = JpxCeilDiv(t->tx0, ci.m_Dx);
    tc->y0 = JpxCeilDiv(t->ty0, ci.m_Dy);
    tc->x1 = JpxCeilDiv(t->tx1, ci.m_Dx);
    tc->y1 = JpxCeilDiv(t->ty1, ci.m_Dy);
  }
  const int32_t limits = CheckTileLimits(d, t);
  if (limits) return limits;
  for (uint32_t c = 0; c < d->Csiz; ++c) {
    JpxTileComponent* tc = &t->m_pComponents[c];
    const JpxComponentInfo& ci = d->m_pComponents[c];
    const JpxCodingStyle& s = tc->m_Style;
    const uint32_t nl = s.m_Levels;
    tc->m_pResolutions = m->AllocArray<JpxResolutionLevel>(nl + 1);
    if (!tc->m_pResolutions) return JpxErrNoMemory;
    for (uint32_t r = 0; r <= nl; ++r) {
      JpxResolutionLevel* res = &tc->m_pResolutions[r];
      uint32_t cbw, cbh;
      LayOutResolution(*tc, r, res, &cbw, &cbh);
      const uint32_t nb = r == 0 ? nl : nl - r + 1;
      for (uint32_t b = 0; b < res->m_BandCount; ++b) {
        JpxBand* band = &res->m_Bands[b];
        // Quantisation.
        const uint32_t index = r == 0 ? 0 : 3 * (r - 1) + b + 1;
        uint32_t eps, mu;
        // Derived quantisation stores one step, and the other exponents follow from the
        // decomposition level. With e0 = 13 and nl = 5, resolutions 0 and 1 keep 13 and resolution
        // 5 (nb = 1) gets 9. An exponent that would fall below 0 becomes 0.
        if (s.m_QuantStyle == 1) {
          const uint32_t e0 = s.m_Steps[0] >> 11;
          const int32_t e = static_cast<int32_t>(e0) - static_cast<int32_t>(nl) + static_cast<int32_t>(nb);
          eps = e < 0 ? 0 : static_cast<uint32_t>(e);
          mu = s.m_Steps[0] & 0x7FF;
        } else {
          // Steps are stored as the lowest band, then three per resolution: r = 2 uses entries 4
          // to 6. A band beyond the stored list takes the last entry.
          const uint32_t k = index < s.m_StepCount ? index : (s.m_StepCount ? s.m_StepCount - 1 : 0);
          eps = s.m_Steps[k] >> 11;
          mu = s.m_Steps[k] & 0x7FF;
        }
        // Guard bits plus exponent minus one, so G = 2 and eps = 9 give 10 bit-planes. The test
        // keeps 0 + 0 - 1 from wrapping to a huge unsigned count.
        band->m_Mb = s.m_GuardBits + eps > 0 ? s.m_GuardBits + eps - 1 : 0;
        // The step is (1 + mu / 2048) * 2^(precision - eps): mu = 1024, precision 8 and eps 9 give
        // 1.5 * 0.5 = 0.75.
        band->m_Step = static_cast<float>((1.0 + mu / 2048.0) *
                                          std::ldexp(1.0, ci.m_Precision - static_cast<int32_t>(eps)));
      }
      const uint64_t precincts = uint64_t(res->m_PrecinctsWide) * res->m_PrecinctsHigh;
      // An empty resolution keeps a null precinct array; its precinct count of 0 keeps the packet
      // walk away from it.
      if (precincts == 0) continue;
      res->m_pPrecincts = m->AllocArray<JpxBandPrecinct>(precincts * res->m_BandCount);
      if (!res->m_pPrecincts) return JpxErrNoMemory;
      for (uint32_t k = 0; k < precincts; ++k) {
        const int32_t pi = static_cast<int32_t>(k % res->m_PrecinctsWide),
                      pj = static_cast<int32_t>(k / res->m_PrecinctsWide);
        // The precinct's corner in resolution samples, before clipping. It is computed in 64 bits
        // because the first precinct may start left of the tile and the shift can be up to 15.
        const int64_t px0 = (int64_t(JpxFloorDivPow2(res->x0, res->m_PPx)) + pi) << res->m_PPx;
        const int64_t py0 = (int64_t(JpxFloorDivPow2(res->y0, res->m_PPy)) + pj) << res->m_PPy;
        for (uint32_t b = 0; b < res->m_BandCount; ++b) {
          JpxBand* band = &res->m_Bands[b];
          JpxBandPrecinct* bp = &res->m_pPrecincts[k * res->m_BandCount + b];
          // Above resolution 0 a band has half the resolution's sample density, so the precinct's
          // corner and size are halved before they are clipped to the band.
          const uint32_t down = r == 0 ? 0 : 1;
          int64_t bx0 = px0 >> down, by0 = py0 >> down;
          int64_t bx1 = bx0 + (int64_t(1) << (res->m_PPx - down)),
                  by1 = by0 + (int64_t(1) << (res->m_PPy - down));
          if (bx0 < band->x0) bx0 = band->x0;
          if (by0 < band->y0) by0 = band->y0;
          if (bx1 > band->x1) bx1 = band->x1;
          if (by1 > band->y1) by1 = band->y1;
          bp->x0 = static_cast<int32_t>(bx0);
          bp->y0 = static_cast<int32_t>(by0);
          bp->x1 = static_cast<int32_t>(bx1);
          bp->y1 = static_cast<int32_t>(by1);
          // A precinct can miss a band entirely. Its block counts then stay 0 and the packet loops
          // pass over it, though the precinct still has a packet of its own.
          if (bx1 <= bx0 || by1 <= by0) continue;
          const int32_t gx0 = JpxFloorDivPow2(bp->x0, cbw), gy0 = JpxFloorDivPow2(bp->y0, cbh);
          bp->m_Across = static_cast<uint32_t>(JpxCeilDivPow2(bp->x1, cbw) - gx0);
          bp->m_Down = static_cast<uint32_t>(JpxCeilDivPow2(bp->y1, cbh) - gy0);
          const uint64_t count = uint64_t(bp->m_Across) * bp->m_Down;  // CheckTileLimits counted these
          bp->m_pBlocks = m->AllocArray<JpxCodeBlock>(count);
          if (!bp->m_pBlocks) return JpxErrNoMemory;
          if (!TreeInit(m, &bp->m_Inclusion, bp->m_Across, bp->m_Down) ||
              !TreeInit(m, &bp->m_ZeroPlanes, bp->m_Across, bp->m_Down))
            return JpxErrNoMemory;
          for (uint32_t i = 0; i < count; ++i) {
            JpxCodeBlock* cb = &bp->m_pBlocks[i];
            const int32_t cx = gx0 + static_cast<int32_t>(i % bp->m_Across),
                          cy = gy0 + static_cast<int32_t>(i / bp->m_Across);
            // Blocks sit on a grid from 0 and are clipped at the precinct-band's edges: 60 to 200
            // with 64-wide blocks gives 60-64, 64-128, 128-192 and 192-200.
            cb->x0 = (cx << cbw) > bp->x0 ? (cx << cbw) : bp->x0;
            cb->y0 = (cy << cbh) > bp->y0 ? (cy << cbh) : bp->y0;
            cb->x1 = ((cx + 1) << cbw) < bp->x1 ? ((cx + 1) << cbw) : bp->x1;
            cb->y1 = ((cy + 1) << cbh) < bp->y1 ? ((cy + 1) << cbh) : bp->y1;
            // JPEG 2000 starts the length-bit count of every code-block at 3; packet headers can
            // raise it but not lower it.
            cb->m_Lblock = 3;
          }
        }
      }
    }
  }
  return 0;
}

// Reads one packet, the contribution of one layer to one precinct. The header pass records passes
// and lengths as chunks without data, then the body pass gives those chunks their bytes. Returns 0
// when done, 1 when no header bytes are left and a negative code on an error. The precinct index
// must be inside the resolution, and a precinct's layers must come in ascending order, since
// code-block and tag-tree state carries over.
int32_t ReadOnePacket(JpxDecoder* d, JpxTile* t, PacketSource* src, uint32_t layer, JpxTileComponent* tc,
                      JpxResolutionLevel* res, uint32_t precinct) {
  JpxMemory* m = &d->m_Memory;
  const uint8_t style = tc->m_Style.m_Style;
  // SOP sits in the body.
  if (t->m_Sop && src->bodyAt + 6 <= src->bodySize && src->body[src->bodyAt] == 0xFF &&
      src->body[src->bodyAt + 1] == 0x91) {
    // An SOP segment is 6 bytes long. When headers and bodies share a run, the header cursor has
    // to skip it as well.
    src->bodyAt += 6;
    if (!src->separate) src->headerAt = src->bodyAt;
  }
  Bits bits;
  bits.p = src->headers + src->headerAt;
  bits.end = src->headers + src->headerSize;
  bits.buf = 0;
  bits.ct = 0;
  bits.overrun = false;
  // Not an error: ReadPackets stops there and the tile keeps the packets it already has.
  if (bits.p >= bits.end) return 1;  // the data ends here
  // A first bit of 0 marks an empty packet: nothing is contributed, but the header still takes its
  // byte.
  const uint32_t present = bits.Bit();
  struct Added {
    JpxCodeBlock* cb;
    uint32_t firstSegment;
    uint32_t lengths[164];
    uint32_t count;
  };
  // Code-block contributions of this packet: collected first, the body follows the header.
  JpxBandPrecinct* bps = res->m_pPrecincts + precinct * res->m_BandCount;
  uint32_t contributions = 0;
  if (present) {
    for (uint32_t b = 0; b < res->m_BandCount; ++b) {
      JpxBandPrecinct* bp = &bps[b];
      const uint32_t count = bp->m_Across * bp->m_Down;
      for (uint32_t i = 0; i < count; ++i) {
        JpxCodeBlock* cb = &bp->m_pBlocks[i];
        const uint32_t cx = i % bp->m_Across, cy = i / bp->m_Across;
        bool included;
        bool first = false;
        if (!cb->m_Included) {
          // A block's first inclusion is coded in the tag tree as the layer where it appears, so
          // the question is whether that value is below layer + 1. Once included, a block spends
          // one plain bit per packet.
          included = TreeDecode(&bp->m_Inclusion, &bits, cx, cy, static_cast<int32_t>(layer + 1));
          first = included;
        } else {
          included = bits.Bit();
        }
        if (bits.overrun) return JpxErrRead;
        if (!included) continue;
        if (first) {
          // The tree answers "below z + 1", so z grows until it says yes: a value of 2 fails for
          // thresholds 1 and 2 and passes for 3, leaving z = 2. The cap at 74 ends the search on
          // damaged data.
          int32_t z = 0;
          while (!TreeDecode(&bp->m_ZeroPlanes, &bits, cx, cy, z + 1)) {
            ++z;
            if (bits.overrun || z > 74) return JpxErrRead;
          }
          cb->m_ZeroPlanes = static_cast<uint32_t>(z);
          cb->m_Included = 1;
        }
        // Prefix code of the pass count: 0 is 1, 10 is 2, 11 and two bits are 3 to 5, 1111 and
        // five bits are 6 to 36, and with those five bits all set seven more give 37 to 164.
        uint32_t passes;
        if (!bits.Bit())
          passes = 1;
        else if (!bits.Bit())
          passes = 2;
        else {
          const uint32_t v = bits.Read(2);
          if (v < 3)
            passes = 3 + v;
          else {
            const uint32_t w5 = bits.Read(5);
            passes = w5 < 31 ? 6 + w5 : 37 + bits.Read(7);
          }
        }
        // Each 1 bit widens the length fields of this block, in this packet and in later ones.
        while (bits.Bit()) {
          if (++cb->m_Lblock > 32 || bits.overrun) return JpxErrRead;
        }
        // The count runs over all layers, so a block can hold up to 164 passes in total, not per
        // packet.
        if (cb->m_TotalPasses + passes > 164) return JpxErrLimit;
        // Split the new passes into codeword segments.
        uint32_t left = passes;
        while (left) {
          // The last segment may still have room from an earlier layer; new passes fill it up
          // before another segment is opened. The pointer is fetched again on each round because
          // Grow may move the array.
          JpxSegment* seg = cb->m_SegmentCount ? &cb->m_pSegments[cb->m_SegmentCount - 1] : nullptr;
          if (!seg || seg->m_Passes >= seg->m_MaxPasses) {
            if (!Grow(m, &cb->m_pSegments, cb->m_SegmentCount, &cb->m_SegmentCapacity,
                      cb->m_SegmentCount + 1))
              return JpxErrNoMemory;
            seg = &cb->m_pSegments[cb->m_SegmentCount];
            memset(seg, 0, sizeof(*seg));
            seg->m_MaxPasses = SegmentCapacity(style, cb->m_SegmentCount);
            seg->m_FirstChunk = cb->m_ChunkCount;
            ++cb->m_SegmentCount;
          }
          const uint32_t take =
              seg->m_MaxPasses - seg->m_Passes < left ? seg->m_MaxPasses - seg->m_Passes : left;
          // lg becomes the floor of log2(take), and the length field is that much wider than
          // Lblock: 5 passes with Lblock 3 are read from 3 + 2 = 5 bits.
          uint32_t lg = 0;
          while ((2u << lg) <= take) ++lg;
          const uint32_t length = bits.Read(cb->m_Lblock + lg);
          if (bits.overrun) return JpxErrRead;
          // The chunk is attached once the body position is known; stash it as a pending one.
          if (!Grow(m, &cb->m_pChunks, cb->m_ChunkCount, &cb->m_ChunkCapacity, cb->m_ChunkCount + 1))
            return JpxErrNoMemory;
          // A null pointer marks the chunk as waiting for its body; the loop after the header
          // looks for exactly that.
          cb->m_pChunks[cb->m_ChunkCount].m_pData = nullptr;
          cb->m_pChunks[cb->m_ChunkCount].m_Length = length;
          ++cb->m_ChunkCount;
          // A chunk joins its segment only when the segment's first chunk index was set for it.
          if (seg->m_ChunkCount == 0) seg->m_FirstChunk = cb->m_ChunkCount - 1;
          // Just the last segment of a block can take new chunks, so a segment's chunks lie next
          // to each other, and a first index and a count describe them.
          ++seg->m_ChunkCount;
          seg->m_Passes += take;
          seg->m_Length += length;
          cb->m_TotalPasses += take;
          left -= take;
          ++contributions;
        }
      }
    }
  }
  // The header ends on a byte boundary; the unread bits of its last byte are padding.
  bits.Align();
  if (bits.overrun && bits.p >= bits.end && present) return JpxErrRead;
  uint32_t used = static_cast<uint32_t>(bits.p - (src->headers + src->headerAt));
  src->headerAt += used;
  // An EPH marker belongs to the header run, so it is looked for at the header cursor even when
  // the headers are packed apart from the bodies.
  if (t->m_Eph && src->headerAt + 2 <= src->headerSize && src->headers[src->headerAt] == 0xFF &&
      src->headers[src->headerAt + 1] == 0x92)
    src->headerAt += 2;
  if (!src->separate) src->bodyAt = src->headerAt;
  // Bodies, in the order the header listed them.
  if (present && contributions) {
    // The walk must match the header pass, band by band and block by block, because the body holds
    // the chunks in that order without any separators.
    for (uint32_t b = 0; b < res->m_BandCount; ++b) {
      JpxBandPrecinct* bp = &bps[b];
      const uint32_t count = bp->m_Across * bp->m_Down;
      for (uint32_t i = 0; i < count; ++i) {
        JpxCodeBlock* cb = &bp->m_pBlocks[i];
        for (uint32_t k = 0; k < cb->m_ChunkCount; ++k) {
          JpxChunk& ch = cb->m_pChunks[k];
          // Chunks with data came from earlier layers.
          if (ch.m_pData) continue;
          if (ch.m_Length > src->bodySize - src->bodyAt) {
            // With 100 bytes announced and 40 left the chunk keeps 40, and the chunks after it get
            // length 0.
            ch.m_Length = src->bodySize - src->bodyAt;  // truncated data: keep what there is
          }
          // The chunk points into the joined body and copies nothing, so that buffer has to
          // outlive the code-blocks.
          ch.m_pData = src->body + src->bodyAt;
          src->bodyAt += ch.m_Length;
        }
      }
    }
    // Segment lengths follow the kept chunk lengths.
    for (uint32_t b = 0; b < res->m_BandCount; ++b) {
      JpxBandPrecinct* bp = &bps[b];
      const uint32_t count = bp->m_Across * bp->m_Down;
      for (uint32_t i = 0; i < count; ++i) {
        JpxCodeBlock* cb = &bp->m_pBlocks[i];
        for (uint32_t s = 0; s < cb->m_SegmentCount; ++s) {
          JpxSegment& seg = cb->m_pSegments[s];
          // Summed afresh from the chunks, because the length stored while reading the header does
          // not know about truncation.
          uint32_t total = 0;
          for (uint32_t k = 0; k < seg.m_ChunkCount; ++k)
            total += cb->m_pChunks[seg.m_FirstChunk + k].m_Length;
          seg.m_Length = total;
        }
      }
    }
  }
  // In a shared run the next header starts right after this body.
  if (!src->separate) src->headerAt = src->bodyAt;
  return 0;
}

// Packet walk over every progression of the tile.
int32_t ReadPackets(JpxDecoder* d, JpxTile* t, PacketSource* src) {
  // Packets are read progression by progression until the volumes are covered, the data ends
  // (stop, which is no error) or one fails (rc). The done flags make overlapping progressions
  // harmless and keep the layers in order.
  JpxMemory* m = &d->m_Memory;
  uint32_t maxRes = 0;
  for (uint32_t c = 0; c < d->Csiz; ++c)
    if (t->m_pComponents[c].m_Style.m_Levels + 1u > maxRes)
      maxRes = t->m_pComponents[c].m_Style.m_Levels + 1u;
  const uint32_t layers = t->m_Layers;
  // Read flags per (component, resolution, precinct, layer).
  uint64_t flagCount = 0;
  // 33 slots per component, one for each resolution of up to 32 decomposition levels; each holds
  // the position of that resolution's first flag.
  uint64_t* base = m->AllocArray<uint64_t>(uint64_t(d->Csiz) * 33 + 1);
  if (!base) return JpxErrNoMemory;
  for (uint32_t c = 0; c < d->Csiz; ++c)
    for (uint32_t r = 0; r <= t->m_pComponents[c].m_Style.m_Levels; ++r) {
      const JpxResolutionLevel& res = t->m_pComponents[c].m_pResolutions[r];
      base[c * 33 + r] = flagCount;
      flagCount += uint64_t(res.m_PrecinctsWide) * res.m_PrecinctsHigh * layers;
    }
  uint8_t* done = flagCount ? m->AllocArray<uint8_t>(flagCount) : nullptr;
  if (flagCount && !done) {
    m->Free(base);
    return JpxErrNoMemory;
  }
  int32_t rc = 0;
  const uint32_t pocCount = t->m_PocCount ? t->m_PocCount : 1;
  bool stop = false;
  for (uint32_t pi = 0; pi < pocCount && !stop && rc == 0; ++pi) {
    JpxPoc poc;
    if (t->m_PocCount) {
      poc = t->m_pPocs[pi];
    } else {
      poc.m_Order = t->m_Order;
      poc.cs = 0;
      poc.ce = d->Csiz;
      poc.lye = layers;
      poc.rs = 0;
      poc.re = maxRes;
    }
    // A progression change may name more components, layers or resolutions than the tile has, so
    // its ends are cut to what exists.
    if (poc.ce > d->Csiz) poc.ce = d->Csiz;
    if (poc.lye > layers) poc.lye = layers;
    if (poc.re > maxRes) poc.re = maxRes;
    // Reads a packet unless it does not exist, was already read or lacks its preceding layer;
    // those cases return 0 and the walk goes on.
    auto packet = [&](uint32_t l, uint32_t r, uint32_t c, uint32_t k) -> int32_t {
      JpxTileComponent* tc = &t->m_pComponents[c];
      if (r > tc->m_Style.m_Levels) return 0;
      JpxResolutionLevel* res = &tc->m_pResolutions[r];
      const uint32_t precincts = res->m_PrecinctsWide * res->m_PrecinctsHigh;
      if (k >= precincts || l >= layers) return 0;
      uint8_t& flag = done[base[c * 33 + r] + uint64_t(k) * layers + l];
      if (flag) return 0;
      // Layers of a precinct come in order; a later one cannot be read first.
      if (l > 0 && !done[base[c * 33 + r] + uint64_t(k) * layers + l - 1]) return 0;
      // Set before the reading, so that a later progression does not try the same packet again.
      flag = 1;
      int32_t result = ReadOnePacket(d, t, src, l, tc, res, k);
      if (result > 0) stop = true;
      return result < 0 ? result : 0;
    };
    const uint32_t order = poc.m_Order;
    // Orders 0 (layer first) and 1 (resolution first) share the nest: a is the outer and b the
    // inner index, mapped to l and r inside. In order 1 the outer loop starts at 0, and values
    // below poc.rs leave the inner loop at once.
    if (order == 0 || order == 1) {
      for (uint32_t a = 0; a < (order == 0 ? poc.lye : poc.re) && !stop && rc == 0; ++a)
        for (uint32_t b = (order == 0 ? poc.rs : 0); b < (order == 0 ? poc.re : poc.lye) && !stop && rc == 0;
             ++b) {
          const uint32_t l = order == 0 ? a : b, r = order == 0 ? b : a;
          if (order == 1 && r < poc.rs) break;
          for (uint32_t c = poc.cs; c < poc.ce && !stop && rc == 0; ++c) {
            if (r > t->m_pComponents[c].m_Style.m_Levels) continue;
            const JpxResolutionLevel& res = t->m_pComponents[c].m_pResolutions[r];
            const uint32_t precincts = res.m_PrecinctsWide * res.m_PrecinctsHigh;
            for (uint32_t k = 0; k < precincts && !stop && rc == 0; ++k) rc = packet(l, r, c, k);
          }
        }
      continue;
    }
    // Position-driven orders.
    uint64_t xstep = 0, ystep = 0;
    // The walk must land on every precinct corner of the chosen components and resolutions, so its
    // step is the greatest common divisor of their pitches on the reference grid: pitches of 256
    // and 768 give 256.
    for (uint32_t c = poc.cs; c < poc.ce; ++c) {
      const JpxTileComponent* tc = &t->m_pComponents[c];
      const JpxComponentInfo& ci = d->m_pComponents[c];
      for (uint32_t r = poc.rs; r < poc.re && r <= tc->m_Style.m_Levels; ++r) {
        const JpxResolutionLevel& res = tc->m_pResolutions[r];
        // At most 255 << (15 + 32): the steps of 32 decomposition levels fit 64 bits.
        const uint32_t lv = tc->m_Style.m_Levels - r;
        const uint64_t sx = uint64_t(ci.m_Dx) << (res.m_PPx + lv), sy = uint64_t(ci.m_Dy) << (res.m_PPy + lv);
        xstep = Gcd(xstep, sx);
        ystep = Gcd(ystep, sy);
      }
    }
    // No component and resolution were selected; a step of 0 would also be a division by zero in
    // next.
    if (!xstep || !ystep) continue;
    // Reads the packets of the precinct that starts at grid point (x, y) for one component and
    // resolution, all layers in a row, and does nothing when no precinct starts there.
    auto visit = [&](uint32_t c, uint32_t r, int64_t x, int64_t y) -> int32_t {
      const JpxTileComponent* tc = &t->m_pComponents[c];
      if (r > tc->m_Style.m_Levels) return 0;
      const JpxComponentInfo& ci = d->m_pComponents[c];
      const JpxResolutionLevel& res = tc->m_pResolutions[r];
      if (!res.m_PrecinctsWide || !res.m_PrecinctsHigh) return 0;
      const uint32_t lv = tc->m_Style.m_Levels - r;
      const int64_t dxr = int64_t(ci.m_Dx) << (res.m_PPx + lv), dyr = int64_t(ci.m_Dy) << (res.m_PPy + lv);
      // A precinct cut by the tile's top edge has its corner outside the tile, so it is visited at
      // the edge itself. okX does the same for the left edge.
      const bool okY = (y % dyr == 0) ||
                       (y == t->ty0 && ((int64_t(res.y0) << lv) % (int64_t(1) << (res.m_PPy + lv))) != 0);
      const bool okX = (x % dxr == 0) ||
                       (x == t->tx0 && ((int64_t(res.x0) << lv) % (int64_t(1) << (res.m_PPx + lv))) != 0);
      if (!okX || !okY) return 0;
      const int64_t cdx = int64_t(ci.m_Dx) << lv, cdy = int64_t(ci.m_Dy) << lv;
      // From the grid to resolution samples, rounding up, then to a precinct index counted from
      // the first one touching the tile. With Dx = 1, lv = 1 and PPx = 7, x = 512 gives rx = 256
      // and column 2 of the precinct grid.
      const int64_t rx = (x + cdx - 1) / cdx, ry = (y + cdy - 1) / cdy;
      const int64_t pi = (rx >> res.m_PPx) - JpxFloorDivPow2(res.x0, res.m_PPx);
      const int64_t pj = (ry >> res.m_PPy) - JpxFloorDivPow2(res.y0, res.m_PPy);
      if (pi < 0 || pj < 0 || pi >= res.m_PrecinctsWide || pj >= res.m_PrecinctsHigh) return 0;
      const uint32_t k = static_cast<uint32_t>(pj * res.m_PrecinctsWide + pi);
      for (uint32_t l = 0; l < poc.lye && !stop; ++l) {
        int32_t result = packet(l, r, c, k);
        if (result) return result;
      }
      return 0;
    };
    // Moves to the next multiple of step, not by a full step: from a tile edge at 300 with step
    // 256 the walk goes to 512, then 768.
    auto next = [](int64_t v, int64_t step) { return v + step - (v % step); };
    // Order 2 puts resolution outermost, order 3 position, and the last branch component. Within a
    // precinct the layers stay innermost, in visit.
    if (order == 2) {
      for (uint32_t r = poc.rs; r < poc.re && !stop && rc == 0; ++r)
        for (int64_t y = t->ty0; y < t->ty1 && !stop && rc == 0; y = next(y, ystep))
          for (int64_t x = t->tx0; x < t->tx1 && !stop && rc == 0; x = next(x, xstep))
            for (uint32_t c = poc.cs; c < poc.ce && !stop && rc == 0; ++c) rc = visit(c, r, x, y);
    } else if (order == 3) {
      for (int64_t y = t->ty0; y < t->ty1 && !stop && rc == 0; y = next(y, ystep))
        for (int64_t x = t->tx0; x < t->tx1 && !stop && rc == 0; x = next(x, xstep))
          for (uint32_t c = poc.cs; c < poc.ce && !stop && rc == 0; ++c)
            for (uint32_t r = poc.rs; r < poc.re && !stop && rc == 0; ++r) rc = visit(c, r, x, y);
    } else {
      for (uint32_t c = poc.cs; c < poc.ce && !stop && rc == 0; ++c)
        for (int64_t y = t->ty0; y < t->ty1 && !stop && rc == 0; y = next(y, ystep))
          for (int64_t x = t->tx0; x < t->tx1 && !stop && rc == 0; x = next(x, xstep))
            for (uint32_t r = poc.rs; r < poc.re && !stop && rc == 0; ++r) rc = visit(c, r, x, y);
    }
  }
  m->Free(done);
  m->Free(base);
  return rc;
}

// Frees what BuildTile made, including a partly built tile, where unset pointers are null. The
// counts are worked out again from the level count and precinct grids, so neither may change
// between building and freeing.
void FreeStructures(JpxMemory* m, JpxTile* t, uint32_t components) {
  if (!t->m_pComponents) return;
  for (uint32_t c = 0; c < components; ++c) {
    JpxTileComponent* tc = &t->m_pComponents[c];
    if (!tc->m_pResolutions) continue;
    for (uint32_t r = 0; r <= tc->m_Style.m_Levels; ++r) {
      JpxResolutionLevel* res = &tc->m_pResolutions[r];
      if (!res->m_pPrecincts) continue;
      const uint64_t n = uint64_t(res->m_PrecinctsWide) * res->m_PrecinctsHigh * res->m_BandCount;
      for (uint64_t i = 0; i < n; ++i) {
        JpxBandPrecinct* bp = &res->m_pPrecincts[i];
        if (bp->m_pBlocks) {
          for (uint32_t k = 0; k < bp->m_Across * bp->m_Down; ++k) {
            m->Free(bp->m_pBlocks[k].m_pSegments);
            m->Free(bp->m_pBlocks[k].m_pChunks);
          }
        }
        m->Free(bp->m_pBlocks);
        // The value block also contains the lower bounds; m_pKnown holds a number and is left
        // alone.
        m->Free(bp->m_Inclusion.m_pValue);
        m->Free(bp->m_ZeroPlanes.m_pValue);
      }
      m->Free(res->m_pPrecincts);
    }
    m->Free(tc->m_pResolutions);
    tc->m_pResolutions = nullptr;
  }
}

}  // namespace

uint32_t JpxDroppedLevels(const JpxDecoder* d, const JpxTileComponent* tc, uint32_t component) {
  // CheckTileLimits and JpxDecodeTile both subtract this result from the level count, so it must
  // not exceed nl.
  const uint32_t nl = tc->m_Style.m_Levels;
  // Palette indices are no samples to filter: the levels all stay and the reduction picks.
  if (nl == 0 || d->m_pPalette) return 0;
  uint32_t levels = d->m_Reduce;
  // With five levels, a bilevel-as-grey reduction of 1 or 2 drops no level, 3 drops 1, 5 drops 3,
  // and from 6 on it stays at 4.
  const JpxComponentInfo& ci = d->m_pComponents[component];
  // A bilevel image asked for as grey keeps up to two levels more, which averaging turns into
  // grey edges instead of dropping thin strokes.
  if (d->m_BilevelAsGrey && d->Csiz == 1 && ci.m_Precision == 1 && !ci.m_Signed && levels)
    levels = levels < 2 ? levels - 1 : (levels - 2 < nl - 1 ? levels - 2 : nl - 1);
  return levels < nl ? levels : nl;
}

// Returns the tile to its state before decoding. The component records and the lists of tile-part
// and header runs stay, so that it can be decoded again. Calling it on a tile that was not set up
// does no harm.
void JpxReleaseTile(JpxDecoder* d, JpxTile* t) {
  JpxMemory* m = &d->m_Memory;
  if (t->m_pComponents)
    for (uint32_t c = 0; c < d->Csiz; ++c) {
      JpxTileComponent* tc = &t->m_pComponents[c];
      JpxFreeRowSource(m, tc->m_pRows);
      tc->m_pRows = nullptr;
      m->Free(tc->m_pData);
      tc->m_pData = nullptr;
      tc->m_RowReady = -1;
    }
  FreeStructures(m, t, d->Csiz);
  m->Free(t->m_pJoined);
  m->Free(t->m_pJoinedHeaders);
  m->Free(t->m_pScratch);
  t->m_pJoined = nullptr;
  t->m_pJoinedHeaders = nullptr;
  t->m_pScratch = nullptr;
  t->m_ScratchSize = 0;
  t->m_Decoded = 0;
}

namespace {

// The largest bit-plane count of a tile-component's bands.
uint32_t LargestMb(const JpxTileComponent& tc) {
  // Looks at all resolutions, including those a reduction drops, so the number path does not
  // depend on the reduction.
  uint32_t mb = 0;
  for (uint32_t r = 0; r <= tc.m_Style.m_Levels; ++r)
    for (uint32_t b = 0; b < tc.m_pResolutions[r].m_BandCount; ++b)
      if (tc.m_pResolutions[r].m_Bands[b].m_Mb > mb) mb = tc.m_pResolutions[r].m_Bands[b].m_Mb;
  return mb;
}

// The 32-bit number path unless the flag says otherwise and the bit-planes fit 16 bits (13 for
// the 5/3 filter, 16 for the 9/7); the components of a component transform go by component 0's
// count. The 5/3 filter computes the same integers on either path.
void ChooseNumberPaths(JpxDecoder* d, JpxTile* t) {
  const bool mct = t->m_Mct && d->Csiz >= 3;
  const uint32_t first = LargestMb(t->m_pComponents[0]);
  for (uint32_t c = 0; c < d->Csiz; ++c) {
    JpxTileComponent* tc = &t->m_pComponents[c];
    const uint32_t mb = mct && c < 3 ? first : LargestMb(*tc);
    tc->m_Fixed = !d->m_Force32 && !tc->m_Style.m_Reversible && mb <= 16;
    // G = 2 and precision 8 leave 1 fractional bit, while precision 12 gives -3: the integers are
    // then coarser than one sample step, and FinishRow scales them up.
    const int32_t fraction = 11 - tc->m_Style.m_GuardBits - d->m_pComponents[c].m_Precision;
    tc->m_Fraction = static_cast<int8_t>(fraction);
  }
}

}  // namespace

int32_t JpxDecodeTile(JpxDecoder* d, JpxTile* t) {
  JpxMemory* m = &d->m_Memory;
  // Anything left from an earlier call goes first, since BuildTile overwrites the pointers without
  // freeing what they name.
  JpxReleaseTile(d, t);
  if (!t->m_pComponents || !t->m_PartCount) return 0;  // no data: the tile stays empty
  int32_t rc = BuildTile(d, t);
  PacketSource src;
  memset(&src, 0, sizeof(src));
  if (rc == 0) {
    // The bodies of all tile-parts as one run; the code-blocks point into it while rows are made.
    uint64_t total = 0;
    for (uint32_t i = 0; i < t->m_PartCount; ++i) total += t->m_pParts[i].m_Length;
    // The two extra bytes, cleared by Alloc, also keep the size above 0: Alloc answers null for 0,
    // which would pass for a lack of memory when all bodies are empty.
    t->m_pJoined = static_cast<uint8_t*>(m->Alloc(total + 2));
    if (!t->m_pJoined) rc = JpxErrNoMemory;
    uint32_t at = 0;
    for (uint32_t i = 0; t->m_pJoined && i < t->m_PartCount; ++i) {
      memcpy(t->m_pJoined + at, d->m_pInput + t->m_pParts[i].m_Offset, t->m_pParts[i].m_Length);
      at += t->m_pParts[i].m_Length;
    }
    src.body = t->m_pJoined;
    src.bodySize = static_cast<uint32_t>(total);
    // By default the packet headers are taken from the bodies themselves; packed headers replace
    // this below.
    src.headers = t->m_pJoined;
    src.headerSize = src.bodySize;
    if (t->m_HeaderCount && rc == 0) {
      // A header may run on from one segment into the next, so the runs have to be in index order
      // before they are joined.
      JpxSortRuns(t->m_pHeaders, t->m_HeaderCount);
      uint64_t htotal = 0;
      for (uint32_t i = 0; i < t->m_HeaderCount; ++i) htotal += t->m_pHeaders[i].m_Length;
      t->m_pJoinedHeaders = static_cast<uint8_t*>(m->Alloc(htotal + 2));
      if (!t->m_pJoinedHeaders) rc = JpxErrNoMemory;
      uint32_t hat = 0;
      for (uint32_t i = 0; t->m_pJoinedHeaders && i < t->m_HeaderCount; ++i) {
        memcpy(t->m_pJoinedHeaders + hat, d->m_pInput + t->m_pHeaders[i].m_Offset, t->m_pHeaders[i].m_Length);
        hat += t->m_pHeaders[i].m_Length;
      }
      src.headers = t->m_pJoinedHeaders;
      src.headerSize = static_cast<uint32_t>(htotal);
      src.separate = true;
    }
  }
  if (rc == 0) rc = ReadPackets(d, t, &src);
  // Needs the bit-plane counts from BuildTile, and has to come before the row sources, which read
  // m_Fixed and m_Fraction.
  if (rc == 0) ChooseNumberPaths(d, t);
  // Each tile-component makes its rows on demand, from the kept resolutions only.
  for (uint32_t c = 0; rc == 0 && c < d->Csiz; ++c) {
    // The tile number comes from the pointer difference, so t must be an element of d->m_pTiles.
    if (d->m_ProgressCallback &&
        d->m_ProgressCallback(d->m_ProgressUser, d, static_cast<uint32_t>(t - d->m_pTiles), c)) {
      rc = JpxErrCancelled;
      break;
    }
    JpxTileComponent* tc = &t->m_pComponents[c];
    const JpxCodingStyle& s = tc->m_Style;
    const uint32_t kept = s.m_Levels - JpxDroppedLevels(d, tc, c);
    const JpxResolutionLevel& top = tc->m_pResolutions[kept];
    tc->m_OutX0 = top.x0;
    tc->m_OutY0 = top.y0;
    tc->m_Width = top.x1 - top.x0;
    tc->m_Height = top.y1 - top.y0;
    tc->m_RowReady = -1;
    // A component can have no samples in a small tile. It gets no row source, and JpxComponentRow
    // refuses rows for it.
    if (tc->m_Width <= 0 || tc->m_Height <= 0) continue;
    tc->m_pData = m->AllocArray<int32_t>(uint64_t(tc->m_Width));
    if (!tc->m_pData) {
      rc = JpxErrNoMemory;
      break;
    }
    // The tile's components share one scratch buffer, which the tile owns and JpxReleaseTile
    // frees.
    rc = JpxCreateRowSource(m, tc, kept, &t->m_pScratch, &t->m_ScratchSize, &tc->m_pRows);
  }
  if (rc) {
    JpxReleaseTile(d, t);
    return rc;
  }
  const JpxTileComponent* tcs = t->m_pComponents;
  // The component transform combines samples by index using component 0's width, so it is applied
  // just when the first three components have rows of equal size.
  t->m_RowMct = t->m_Mct && d->Csiz >= 3 && tcs[0].m_pRows && tcs[1].m_pRows && tcs[2].m_pRows &&
                tcs[0].m_Width == tcs[1].m_Width && tcs[0].m_Width == tcs[2].m_Width &&
                tcs[0].m_Height == tcs[1].m_Height && tcs[0].m_Height == tcs[2].m_Height;
  t->m_Decoded = 1;
  // Recorded because the kept resolutions, and with them the row sizes, depend on the reduction.
  t->m_DecodedReduce = d->m_Reduce;
  return 0;
}

namespace {

// Level shift and clamping of one row of decoded values into integers.
void FinishRow(const JpxDecoder* d, uint32_t c, const JpxTileComponent* tc, const int32_t* in, int32_t* out) {
  const JpxComponentInfo& ci = d->m_pComponents[c];
  // For 8 bits unsigned the shift is 128 and the range 0 to 255; signed, there is no shift and the
  // range is -128 to 127. in and out may be the same row, since each sample is read before it is
  // written.
  const int64_t shift = ci.m_Signed ? 0 : (int64_t(1) << (ci.m_Precision - 1));
  const int64_t lo = ci.m_Signed ? -(int64_t(1) << (ci.m_Precision - 1)) : 0;
  const int64_t hi =
      ci.m_Signed ? (int64_t(1) << (ci.m_Precision - 1)) - 1 : (int64_t(1) << ci.m_Precision) - 1;
  if (tc->m_Fixed) {
    // f fractional bits; the rounding half and, unsigned, the DC level go in before the shift.
    const int32_t f = tc->m_Fraction;
    for (int32_t i = 0; i < tc->m_Width; ++i) {
      // With f = 1 a stored 101 becomes (101 + 1) >> 1 = 51, and 179 after an unsigned 8-bit
      // shift. A negative f multiplies instead: f = -3 means times 8.
      const int64_t v =
          f >= 1 ? (int64_t(in[i]) + (int64_t(1) << (f - 1))) >> f : int64_t(in[i]) * (int64_t(1) << -f);
      const int64_t w = v + shift;
      out[i] = static_cast<int32_t>(w < lo ? lo : (w > hi ? hi : w));
    }
    return;
  }
  // The integer path has its own branch-free loop so the compiler can vectorise it.
  if (tc->m_Style.m_Reversible) {
    if (ci.m_Precision <= 30) {
      // Clamped before the shift, every value stays in 32 bits: min, max and add vectorise.
      const int32_t low = static_cast<int32_t>(lo - shift), high = static_cast<int32_t>(hi - shift);
      const int32_t add = static_cast<int32_t>(shift);
      for (int32_t i = 0; i < tc->m_Width; ++i) {
        // At 8 bits unsigned the limits before the shift are -128 and 127, so 200 becomes 127 and
        // leaves as 255.
        const int32_t v = in[i] < low ? low : (in[i] > high ? high : in[i]);
        out[i] = v + add;
      }
      return;
    }
    // At 31 and 32 bits the shifted sum can leave the 32-bit range, so it is formed in 64 bits.
    for (int32_t i = 0; i < tc->m_Width; ++i) {
      const int64_t v = int64_t(in[i]) + shift;
      out[i] = static_cast<int32_t>(v < lo ? lo : (v > hi ? hi : v));
    }
    return;
  }
  for (int32_t i = 0; i < tc->m_Width; ++i) {
    float f;
    memcpy(&f, &in[i], 4);
    // The row holds float bits in int32_t slots. NaN, infinities and magnitudes from 4e18 up count
    // as 0, because converting them to an integer has no defined result; unsigned samples then
    // land on the middle level.
    int64_t v = std::isfinite(f) && std::fabs(f) < 4e18f ? static_cast<int64_t>(std::lrint(f)) : 0;
    v += shift;
    out[i] = static_cast<int32_t>(v < lo ? lo : (v > hi ? hi : v));
  }
}

}  // namespace

int32_t JpxComponentRow(JpxDecoder* d, JpxTile* t, uint32_t c, int32_t row, const int32_t** out) {
  JpxTileComponent* tc = &t->m_pComponents[c];
  if (!tc->m_pRows || row < 0 || row >= tc->m_Height) return JpxErrInternal;
  // The last row may be asked for again and comes from the buffer. The transform branch relies on
  // this: it fills three components at once, and the other two find their row here.
  if (row == tc->m_RowReady) {
    *out = tc->m_pData;
    return 0;
  }
  // Row sources run forward, so an earlier row cannot be made again without setting up the tile
  // anew.
  if (row < tc->m_RowReady) return JpxErrInternal;
  if (!t->m_RowMct || c > 2) {
    const int32_t* in = nullptr;
    const int32_t rc = JpxRowSourceRow(tc->m_pRows, row, &in);
    if (rc) return rc;
    FinishRow(d, c, tc, in, tc->m_pData);
    tc->m_RowReady = row;
    *out = tc->m_pData;
    return 0;
  }
  // The component transform needs the same row of the first three components.
  JpxTileComponent* tcs = t->m_pComponents;
  const int32_t* in[3];
  for (uint32_t k = 0; k < 3; ++k) {
    // The three components move together; one that is already at or past this row could not supply
    // its input.
    if (row <= tcs[k].m_RowReady) return JpxErrInternal;
    const int32_t rc = JpxRowSourceRow(tcs[k].m_pRows, row, &in[k]);
    if (rc) return rc;
  }
  const int32_t n = tcs[0].m_Width;
  // The component buffers receive the transformed values: red in the first, green in the second,
  // blue in the third.
  int32_t *y = tcs[0].m_pData, *u = tcs[1].m_pData, *v = tcs[2].m_pData;
  if (tcs[0].m_Style.m_Reversible) {
    for (int32_t i = 0; i < n; ++i) {
      // The shift rounds down, also for negative sums, which the lossless inverse depends on.
      // Inputs 100, 10, -6 give g = 100 - (4 >> 2) = 99, r = 93 and b = 109.
      const int32_t g = in[0][i] - ((in[1][i] + in[2][i]) >> 2);
      const int32_t r = in[2][i] + g, b = in[1][i] + g;
      y[i] = r;
      u[i] = g;
      v[i] = b;
    }
  } else if (tcs[0].m_Fixed) {
    for (int32_t i = 0; i < n; ++i) {
      // The factors are the float ones below times 65536 (1.402 becomes 91881), and 32768 rounds
      // to nearest. The products are formed in 64 bits, and the fractional bits of the row pass
      // through unchanged.
      const int64_t yy = in[0][i], uu = in[1][i], vv = in[2][i];
      y[i] = static_cast<int32_t>(yy + ((vv * 91881 + 32768) >> 16));
      u[i] = static_cast<int32_t>(yy + ((uu * -22553 - vv * 46802 + 32768) >> 16));
      v[i] = static_cast<int32_t>(yy + ((uu * 116130 + 32768) >> 16));
    }
  } else {
    for (int32_t i = 0; i < n; ++i) {
      float yy, uu, vv;
      // memcpy moves the float bits in and out of the integer rows without breaking the aliasing
      // rules.
      memcpy(&yy, &in[0][i], 4);
      memcpy(&uu, &in[1][i], 4);
      memcpy(&vv, &in[2][i], 4);
      const float rgb[3] = {yy + 1.402f * vv, yy - 0.34413f * uu - 0.71414f * vv, yy + 1.772f * uu};
      memcpy(&y[i], &rgb[0], 4);
      memcpy(&u[i], &rgb[1], 4);
      memcpy(&v[i], &rgb[2], 4);
    }
  }
  // The shift and clamping come after the transform, in place, because the colour differences are
  // signed and centred on 0. Marking all three rows ready lets the next two calls return at once.
  for (uint32_t k = 0; k < 3; ++k) {
    FinishRow(d, k, &tcs[k], tcs[k].m_pData, tcs[k].m_pData);
    tcs[k].m_RowReady = row;
  }
  *out = tc->m_pData;
  return 0;
}
