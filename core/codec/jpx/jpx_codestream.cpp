// Reading the code stream: the main header, the tile-part headers and the file-format boxes.
#include "core/codec/jpx/jpx_internal.h"

namespace {

inline uint32_t Be16(const uint8_t* p) {
  return (uint32_t(p[0]) << 8) | p[1];
}
inline uint32_t Be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

template <class T>
bool Append(JpxMemory* m, T** items, uint32_t* count, uint32_t* capacity, const T& item) {
  if (*count == *capacity) {
    const uint32_t grown = *capacity ? *capacity * 2 : 4;
    if (grown < *capacity) return false;
    T* bigger = m->AllocArray<T>(grown);
    if (!bigger) return false;
    if (*count) memcpy(bigger, *items, sizeof(T) * *count);
    m->Free(*items);
    *items = bigger;
    *capacity = grown;
  }
  (*items)[(*count)++] = item;
  return true;
}

}  // namespace

// Stable, so that runs of one index keep the file's order.
void JpxSortRuns(JpxByteRun* runs, uint32_t count) {
  for (uint32_t i = 1; i < count; ++i) {
    const JpxByteRun run = runs[i];
    uint32_t k = i;
    for (; k > 0 && runs[k - 1].m_Index > run.m_Index; --k) runs[k] = runs[k - 1];
    runs[k] = run;
  }
}

namespace {

// Markers 0xFF30 to 0xFF3F are reserved as markers without a segment: nothing follows them.
bool IsBareMarker(uint32_t marker) {
  return marker >= 0xFF30 && marker <= 0xFF3F;
}

// Segment body: p points after the length field, n bytes follow.
int32_t ReadCodingStyle(JpxCodingStyle* s, const uint8_t* p, uint32_t n, bool userPrecincts) {
  if (n < 5) return JpxErrCodestream;
  if (p[0] > 32) return JpxErrCodestream;
  s->m_Levels = p[0];
  s->m_XcbExp = static_cast<uint8_t>((p[1] & 0xF) + 2);
  s->m_YcbExp = static_cast<uint8_t>((p[2] & 0xF) + 2);
  if (s->m_XcbExp > 10 || s->m_YcbExp > 10 || s->m_XcbExp + s->m_YcbExp > 12) return JpxErrCodestream;
  // High-throughput code-blocks (ISO/IEC 15444-15) are coded another way altogether.
  if (p[3] & 0x40) return JpxErrUnsupported;
  s->m_Style = p[3];
  s->m_Reversible = p[4] == 1;
  s->m_UserPrecincts = userPrecincts;
  if (userPrecincts) {
    if (n < 5u + s->m_Levels + 1) return JpxErrCodestream;
    for (uint32_t r = 0; r <= s->m_Levels; ++r) {
      s->m_Precincts[r] = p[5 + r];
      // Only the lowest resolution may use a precinct exponent of 0.
      if (r > 0 && ((p[5 + r] & 0xF) == 0 || (p[5 + r] >> 4) == 0)) return JpxErrCodestream;
    }
  } else {
    for (uint32_t r = 0; r < 33; ++r) s->m_Precincts[r] = 0xFF;
  }
  return 0;
}

int32_t ReadQuant(JpxCodingStyle* s, const uint8_t* p, uint32_t n) {
  if (n < 1) return JpxErrCodestream;
  s->m_QuantStyle = p[0] & 0x1F;
  s->m_GuardBits = p[0] >> 5;
  const uint8_t* q = p + 1;
  const uint32_t left = n - 1;
  if (s->m_QuantStyle == 0) {
    s->m_StepCount = left > 97 ? 97 : left;
    for (uint32_t i = 0; i < s->m_StepCount; ++i) s->m_Steps[i] = static_cast<uint16_t>((q[i] >> 3) << 11);
  } else if (s->m_QuantStyle == 1 || s->m_QuantStyle == 2) {
    if (left < 2) return JpxErrCodestream;
    s->m_StepCount = s->m_QuantStyle == 1 ? 1 : (left / 2 > 97 ? 97 : left / 2);
    for (uint32_t i = 0; i < s->m_StepCount; ++i) s->m_Steps[i] = static_cast<uint16_t>(Be16(q + 2 * i));
  } else {
    return JpxErrCodestream;
  }
  return 0;
}

struct Target {
  JpxCodingStyle* styles;  // per component
  JpxTile* tile;           // coding style holder (main tile for the main header)
  uint32_t codLevel, cocLevel;
};

int32_t ReadSegment(JpxDecoder* d, uint32_t marker, const uint8_t* p, uint32_t n, Target* t) {
  JpxMemory* m = &d->m_Memory;
  const uint32_t compBytes = d->Csiz < 257 ? 1 : 2;
  switch (marker) {
    case 0xFF52: {  // COD
      if (n < 10) return JpxErrCodestream;
      if (p[1] > 4) return JpxErrCodestream;
      JpxCodingStyle parsed;
      memset(&parsed, 0, sizeof(parsed));
      int32_t rc = ReadCodingStyle(&parsed, p + 5, n - 5, p[0] & 1);
      if (rc) return rc;
      t->tile->m_Order = p[1];
      t->tile->m_Layers = static_cast<uint16_t>(Be16(p + 2));
      if (t->tile->m_Layers == 0) return JpxErrCodestream;
      t->tile->m_Mct = p[4];
      t->tile->m_Sop = (p[0] >> 1) & 1;
      t->tile->m_Eph = (p[0] >> 2) & 1;
      for (uint32_t c = 0; c < d->Csiz; ++c) {
        JpxCodingStyle* s = &t->styles[c];
        if (s->m_CodLevel > t->codLevel) continue;
        const uint32_t qlevel = s->m_QcdLevel;
        uint8_t q[1 + 1 + 1 + 194 + 4];
        memcpy(q, &s->m_QuantStyle, 1);
        JpxCodingStyle keep = *s;
        *s = parsed;
        s->m_CodLevel = t->codLevel;
        s->m_QcdLevel = qlevel;
        s->m_QuantStyle = keep.m_QuantStyle;
        s->m_GuardBits = keep.m_GuardBits;
        s->m_RoiShift = keep.m_RoiShift;
        s->m_StepCount = keep.m_StepCount;
        memcpy(s->m_Steps, keep.m_Steps, sizeof(s->m_Steps));
        (void)q;
      }
      if (t->tile == &d->m_MainTile) d->m_SeenCod = 1;
      return 0;
    }
    case 0xFF53: {  // COC
      if (n < compBytes + 6) return JpxErrCodestream;
      const uint32_t c = compBytes == 1 ? p[0] : Be16(p);
      if (c >= d->Csiz) return JpxErrLimit;
      JpxCodingStyle* s = &t->styles[c];
      if (s->m_CodLevel > t->cocLevel) return 0;
      JpxCodingStyle parsed = *s;
      int32_t rc = ReadCodingStyle(&parsed, p + compBytes + 1, n - compBytes - 1, p[compBytes] & 1);
      if (rc) return rc;
      *s = parsed;
      s->m_CodLevel = t->cocLevel;
      return 0;
    }
    case 0xFF5C: {  // QCD
      JpxCodingStyle parsed;
      memset(&parsed, 0, sizeof(parsed));
      int32_t rc = ReadQuant(&parsed, p, n);
      if (rc) return rc;
      for (uint32_t c = 0; c < d->Csiz; ++c) {
        JpxCodingStyle* s = &t->styles[c];
        if (s->m_QcdLevel > t->codLevel) continue;
        s->m_QuantStyle = parsed.m_QuantStyle;
        s->m_GuardBits = parsed.m_GuardBits;
        s->m_StepCount = parsed.m_StepCount;
        memcpy(s->m_Steps, parsed.m_Steps, sizeof(s->m_Steps));
        s->m_QcdLevel = t->codLevel;
      }
      if (t->tile == &d->m_MainTile) d->m_SeenQcd = 1;
      return 0;
    }
    case 0xFF5D: {  // QCC
      if (n < compBytes + 1) return JpxErrCodestream;
      const uint32_t c = compBytes == 1 ? p[0] : Be16(p);
      if (c >= d->Csiz) return JpxErrCodestream;
      JpxCodingStyle* s = &t->styles[c];
      if (s->m_QcdLevel > t->cocLevel) return 0;
      JpxCodingStyle parsed = *s;
      int32_t rc = ReadQuant(&parsed, p + compBytes, n - compBytes);
      if (rc) return rc;
      *s = parsed;
      s->m_QcdLevel = t->cocLevel;
      return 0;
    }
    case 0xFF5E: {  // RGN
      if (n != compBytes + 2) return JpxErrCodestream;
      const uint32_t c = compBytes == 1 ? p[0] : Be16(p);
      if (p[compBytes] != 0) return JpxErrUnsupported;
      if (c < d->Csiz) t->styles[c].m_RoiShift = p[compBytes + 1];
      return 0;
    }
    case 0xFF5F: {  // POC
      const uint32_t size = compBytes == 1 ? 7 : 9;
      for (uint32_t at = 0; at + size <= n; at += size) {
        const uint8_t* e = p + at;
        JpxPoc poc;
        poc.rs = e[0];
        poc.cs = compBytes == 1 ? e[1] : Be16(e + 1);
        poc.lye = Be16(e + 1 + compBytes);
        poc.re = e[3 + compBytes];
        poc.ce = compBytes == 1 ? e[4 + compBytes] : Be16(e + 4 + compBytes);
        if (poc.ce == 0) poc.ce = compBytes == 1 ? 256 : 16384;
        poc.m_Order = e[size - 1];
        if (poc.m_Order > 4) return JpxErrCodestream;
        if (!Append(m, &t->tile->m_pPocs, &t->tile->m_PocCount, &t->tile->m_PocCapacity, poc))
          return JpxErrNoMemory;
      }
      return 0;
    }
    case 0xFF60: {  // PPM
      if (n < 2) return JpxErrCodestream;
      JpxByteRun run = {static_cast<uint32_t>(p + 1 - d->m_pInput), n - 1, p[0]};
      return Append(m, &d->m_pPpm, &d->m_PpmCount, &d->m_PpmCapacity, run) ? 0 : JpxErrNoMemory;
    }
    case 0xFF61: {  // PPT
      if (t->tile == &d->m_MainTile || n < 2) return JpxErrCodestream;
      // Ordered by tile-part, then by Zppt, whether a writer counts Zppt per tile or per tile-part.
      const uint32_t part = t->tile->m_PartCount < 0xFFFFFF ? t->tile->m_PartCount : 0xFFFFFF;
      JpxByteRun run = {static_cast<uint32_t>(p + 1 - d->m_pInput), n - 1, part << 8 | p[0]};
      return Append(m, &t->tile->m_pHeaders, &t->tile->m_HeaderCount, &t->tile->m_HeaderCapacity, run)
                 ? 0
                 : JpxErrNoMemory;
    }
    case 0xFF55: {  // TLM: Ztlm, Stlm, then Ttlm and Ptlm per tile-part
      if (n < 4) return JpxErrCodestream;
      const uint32_t z = p[0], st = (p[1] >> 4) & 3, sp = (p[1] >> 6) & 1;
      if (st == 3 || (d->m_TlmSeen[z >> 5] >> (z & 31) & 1)) return JpxErrCodestream;
      d->m_TlmSeen[z >> 5] |= 1u << (z & 31);
      const uint32_t size = st + 2 * sp + 2, count = (n - 2) / size;
      if (count == 0) return 0;
      JpxTlmSegment& segment = d->m_TlmSegments[d->m_TlmSegmentCount++];
      segment = {z, d->m_TlmCount, count};
      for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = p + 2 + i * size;
        JpxTlmEntry entry;
        entry.m_Tile = st == 0 ? kJpxTlmImplicitTile : (st == 1 ? e[0] : Be16(e));
        entry.m_Length = sp ? Be32(e + st) : Be16(e + st);
        if (!Append(m, &d->m_pTlm, &d->m_TlmCount, &d->m_TlmCapacity, entry)) return JpxErrNoMemory;
      }
      return 0;
    }
    case 0xFF50:  // CAP: capabilities beyond ISO/IEC 15444-1, high-throughput coding among them
      return JpxErrUnsupported;
    default:
      return 0;  // TLM, PLM, PLT, CRG, COM and unknown segments are not needed
  }
}

int32_t ReadSiz(JpxDecoder* d, const uint8_t* p, uint32_t n) {
  if (n < 36) return JpxErrCodestream;
  d->Xsiz = Be32(p + 2);
  d->Ysiz = Be32(p + 6);
  d->XOsiz = Be32(p + 10);
  d->YOsiz = Be32(p + 14);
  d->XTsiz = Be32(p + 18);
  d->YTsiz = Be32(p + 22);
  d->XTOsiz = Be32(p + 26);
  d->YTOsiz = Be32(p + 30);
  const uint32_t csiz = Be16(p + 34);
  if (csiz == 0 || csiz > 16384 || csiz > d->m_ProbedComponents) return JpxErrComponents;
  if (n != 36 + 3 * csiz) return JpxErrCodestream;
  // Coordinates stay below 2^31 so that signed geometry never overflows.
  if (d->Xsiz > 0x7FFFFFFF || d->Ysiz > 0x7FFFFFFF || d->XOsiz >= d->Xsiz || d->YOsiz >= d->Ysiz)
    return JpxErrSiz;
  if (d->XTsiz == 0 || d->YTsiz == 0 || d->XTOsiz > d->XOsiz || d->YTOsiz > d->YOsiz ||
      uint64_t(d->XTsiz) + d->XTOsiz <= d->XOsiz || uint64_t(d->YTsiz) + d->YTOsiz <= d->YOsiz)
    return JpxErrSiz;
  d->Csiz = static_cast<uint16_t>(csiz);
  d->m_pComponents = d->m_Memory.AllocArray<JpxComponentInfo>(csiz);
  d->m_pMainStyles = d->m_Memory.AllocArray<JpxCodingStyle>(csiz);
  if (!d->m_pComponents || !d->m_pMainStyles) return JpxErrNoMemory;
  for (uint32_t c = 0; c < csiz; ++c) {
    const uint8_t* e = p + 36 + 3 * c;
    d->m_pComponents[c].m_Signed = e[0] >> 7;
    uint32_t prec = (e[0] & 0x7F) + 1;
    d->m_pComponents[c].m_Precision = static_cast<int32_t>(prec > 32 ? 32 : prec);
    d->m_pComponents[c].m_Dx = e[1];
    d->m_pComponents[c].m_Dy = e[2];
    if (e[1] == 0 || e[2] == 0) return JpxErrSiz;
  }
  const uint64_t across = (uint64_t(d->Xsiz) - d->XTOsiz + d->XTsiz - 1) / d->XTsiz;
  const uint64_t down = (uint64_t(d->Ysiz) - d->YTOsiz + d->YTsiz - 1) / d->YTsiz;
  if (across < 1 || down < 1 || across * down >= 524289) return JpxErrTile;
  // Every tile needs a tile-part of at least 14 bytes: more tiles than that cannot be real.
  if (across * down > d->m_InputSize / 14 + 1) return JpxErrTile;
  d->m_TilesAcross = static_cast<uint32_t>(across);
  d->m_TilesDown = static_cast<uint32_t>(down);
  d->m_TileCount = static_cast<uint32_t>(across * down);
  d->m_pTiles = d->m_Memory.AllocArray<JpxTile>(d->m_TileCount);
  if (!d->m_pTiles) return JpxErrNoMemory;
  for (uint32_t i = 0; i < d->m_TileCount; ++i) {
    JpxTile* t = &d->m_pTiles[i];
    const uint32_t pcol = i % d->m_TilesAcross, qrow = i / d->m_TilesAcross;
    const uint64_t x0 = uint64_t(d->XTOsiz) + uint64_t(pcol) * d->XTsiz;
    const uint64_t y0 = uint64_t(d->YTOsiz) + uint64_t(qrow) * d->YTsiz;
    t->tx0 = static_cast<int32_t>(x0 > d->XOsiz ? x0 : d->XOsiz);
    t->ty0 = static_cast<int32_t>(y0 > d->YOsiz ? y0 : d->YOsiz);
    t->tx1 = static_cast<int32_t>(x0 + d->XTsiz < d->Xsiz ? x0 + d->XTsiz : d->Xsiz);
    t->ty1 = static_cast<int32_t>(y0 + d->YTsiz < d->Ysiz ? y0 + d->YTsiz : d->Ysiz);
  }
  return 0;
}

// The tile's own copy of the main header's coding style, made at its first tile-part.
int32_t PrepareTile(JpxDecoder* d, JpxTile* t) {
  if (t->m_pComponents) return 0;
  t->m_pComponents = d->m_Memory.AllocArray<JpxTileComponent>(d->Csiz);
  if (!t->m_pComponents) return JpxErrNoMemory;
  for (uint32_t c = 0; c < d->Csiz; ++c) t->m_pComponents[c].m_Style = d->m_pMainStyles[c];
  t->m_Order = d->m_MainTile.m_Order;
  t->m_Layers = d->m_MainTile.m_Layers;
  t->m_Mct = d->m_MainTile.m_Mct;
  t->m_Sop = d->m_MainTile.m_Sop;
  t->m_Eph = d->m_MainTile.m_Eph;
  for (uint32_t i = 0; i < d->m_MainTile.m_PocCount; ++i)
    if (!Append(&d->m_Memory, &t->m_pPocs, &t->m_PocCount, &t->m_PocCapacity, d->m_MainTile.m_pPocs[i]))
      return JpxErrNoMemory;
  t->m_MainPocCount = t->m_PocCount;
  return 0;
}

}  // namespace

int32_t JpxReadMainHeader(JpxDecoder* d) {
  uint32_t at = d->m_CodestreamStart;
  const uint32_t end = d->m_CodestreamEnd;
  const uint8_t* p = JpxBytes(d, at, 4);
  if (!p || Be16(p) != 0xFF4F || Be16(p + 2) != 0xFF51) return JpxErrCodestream;
  at += 2;
  bool sawSiz = false;
  Target main = {nullptr, &d->m_MainTile, 1, 2};
  // Main header.
  for (;;) {
    p = JpxBytes(d, at, 2);
    if (!p || at + 2 > end) return JpxErrRead;
    const uint32_t marker = Be16(p);
    if (marker == 0xFF90) break;
    if ((marker >> 8) != 0xFF) return JpxErrCodestream;
    if (IsBareMarker(marker)) {
      at += 2;
      continue;
    }
    const uint8_t* lp = JpxBytes(d, at + 2, 2);
    if (!lp) return JpxErrRead;
    const uint32_t length = Be16(lp);
    if (length < 2 || !JpxBytes(d, at + 2, length)) return JpxErrRead;
    const uint8_t* body = lp + 2;
    const uint32_t n = length - 2;
    if (marker == 0xFF51) {
      if (sawSiz) return JpxErrCodestream;
      int32_t rc = ReadSiz(d, body, n);
      if (rc) return rc;
      sawSiz = true;
      main.styles = d->m_pMainStyles;
    } else {
      if (!sawSiz) return JpxErrCodestream;
      if (marker == 0xFF4F || marker == 0xFF58 || marker == 0xFF61 || marker == 0xFF91 || marker == 0xFF93 ||
          marker == 0xFFD9)
        return JpxErrCodestream;
      int32_t rc = ReadSegment(d, marker, body, n, &main);
      if (rc) return rc;
    }
    at += 2 + length;
  }
  if (!d->m_SeenCod || !d->m_SeenQcd) return JpxErrCodestream;
  JpxSortRuns(d->m_pPpm, d->m_PpmCount);
  d->m_FirstTilePart = at;
  return 0;
}

namespace {

// Where the next tile-part's Nppm lies in the PPM segments, taken in index order.
struct PpmCursor {
  uint32_t index;
  uint32_t at;
};

// Moves the cursor past one tile-part's packed packet headers (Nppm, then that many bytes,
// possibly continuing in the next segment), handing them to the tile when one is given. Every
// tile-part met moves it, read or not, since the PPM segments hold one Nppm per tile-part.
int32_t TakePpm(JpxDecoder* d, PpmCursor* cursor, JpxTile* t) {
  uint8_t lenBytes[4];
  uint32_t got = 0;
  while (got < 4 && cursor->index < d->m_PpmCount) {
    const JpxByteRun& seg = d->m_pPpm[cursor->index];
    if (cursor->at >= seg.m_Length) {
      ++cursor->index;
      cursor->at = 0;
      continue;
    }
    lenBytes[got++] = d->m_pInput[seg.m_Offset + cursor->at++];
  }
  uint32_t left = got == 4 ? Be32(lenBytes) : 0;
  while (left && cursor->index < d->m_PpmCount) {
    const JpxByteRun& seg = d->m_pPpm[cursor->index];
    if (cursor->at >= seg.m_Length) {
      ++cursor->index;
      cursor->at = 0;
      continue;
    }
    const uint32_t take = seg.m_Length - cursor->at < left ? seg.m_Length - cursor->at : left;
    JpxByteRun run = {seg.m_Offset + cursor->at, take, t ? t->m_HeaderCount : 0};
    if (t && !Append(&d->m_Memory, &t->m_pHeaders, &t->m_HeaderCount, &t->m_HeaderCapacity, run))
      return JpxErrNoMemory;
    cursor->at += take;
    left -= take;
  }
  return 0;
}

// The SOT at `at`: its tile and the end of its tile-part (the code stream's end when Psot is 0
// or reaches beyond it). False when there is no valid SOT there.
bool ReadSot(JpxDecoder* d, uint32_t at, uint32_t* tile, uint32_t* partEnd, bool* open) {
  const uint32_t end = d->m_CodestreamEnd;
  const uint8_t* p = at + 12 <= end ? JpxBytes(d, at, 12) : nullptr;
  if (!p || Be16(p) != 0xFF90 || Be16(p + 2) != 10) return false;
  *tile = Be16(p + 4);
  const uint32_t psot = Be32(p + 6);
  *open = psot == 0;
  *partEnd = psot ? at + psot : end;
  if (psot && (psot < 14 || uint64_t(at) + psot > end)) *partEnd = end;  // a truncated stream
  return true;
}

// The header of a tile-part of tile t from its SOT at `at` to SOD, and its body. A malformed
// header is passed over (the tile-part adds nothing); only memory and what this decoder cannot
// do end the reading.
int32_t ReadTilePart(JpxDecoder* d, uint32_t at, uint32_t partEnd, JpxTile* t, PpmCursor* ppm) {
  int32_t rc = PrepareTile(d, t);
  if (rc) return rc;
  JpxCodingStyle* styles = d->m_Memory.AllocArray<JpxCodingStyle>(d->Csiz);
  if (!styles) return JpxErrNoMemory;
  for (uint32_t c = 0; c < d->Csiz; ++c) styles[c] = t->m_pComponents[c].m_Style;
  Target tp = {styles, t, 3, 4};
  uint32_t q = at + 12;
  bool sod = false;
  const uint32_t savedPocs = t->m_PocCount;
  while (q + 2 <= partEnd) {
    const uint8_t* mp = JpxBytes(d, q, 2);
    const uint32_t marker = Be16(mp);
    if (marker == 0xFF93) {
      sod = true;
      q += 2;
      break;
    }
    if (IsBareMarker(marker)) {
      q += 2;
      continue;
    }
    const uint8_t* lp = JpxBytes(d, q + 2, 2);
    if (!lp || (marker >> 8) != 0xFF) break;
    const uint32_t length = Be16(lp);
    if (length < 2 || q + 2 + length > partEnd) break;
    if (marker == 0xFF4F || marker == 0xFF51 || marker == 0xFF55 || marker == 0xFF57 || marker == 0xFF60 ||
        marker == 0xFF90 || marker == 0xFF91 || marker == 0xFFD9) {
      rc = JpxErrCodestream;
      break;
    }
    rc = ReadSegment(d, marker, lp + 2, length - 2, &tp);
    // A malformed segment is passed over; one asking for what this decoder cannot do is not.
    if (rc == JpxErrNoMemory || rc == JpxErrUnsupported) break;
    rc = 0;
    q += 2 + length;
  }
  if (rc == 0 && sod) {
    for (uint32_t c = 0; c < d->Csiz; ++c) t->m_pComponents[c].m_Style = styles[c];
    // Tile-part POC entries come before the main header's.
    if (t->m_PocCount > savedPocs && t->m_MainPocCount) {
      const uint32_t added = t->m_PocCount - savedPocs;
      JpxPoc* tmp = d->m_Memory.AllocArray<JpxPoc>(added);
      if (tmp) {
        memcpy(tmp, t->m_pPocs + savedPocs, sizeof(JpxPoc) * added);
        const uint32_t before = savedPocs - t->m_MainPocCount;
        memmove(t->m_pPocs + before + added, t->m_pPocs + before, sizeof(JpxPoc) * t->m_MainPocCount);
        memcpy(t->m_pPocs + before, tmp, sizeof(JpxPoc) * added);
        d->m_Memory.Free(tmp);
      }
    }
    JpxByteRun body = {q, partEnd > q ? partEnd - q : 0, 0};
    if (!Append(&d->m_Memory, &t->m_pParts, &t->m_PartCount, &t->m_PartCapacity, body)) rc = JpxErrNoMemory;
  }
  d->m_Memory.Free(styles);
  if (rc == JpxErrNoMemory || rc == JpxErrUnsupported) return rc;
  // The packet headers of a tile-part whose header was malformed are passed over with it.
  return d->m_PpmCount ? TakePpm(d, ppm, rc == 0 && sod ? t : nullptr) : 0;
}

// Back to the state before any of the tile's tile-parts was read.
void ForgetTileParts(JpxDecoder* d, JpxTile* t) {
  JpxMemory* m = &d->m_Memory;
  JpxReleaseTile(d, t);
  m->Free(t->m_pComponents);
  t->m_pComponents = nullptr;
  m->Free(t->m_pPocs);
  t->m_pPocs = nullptr;
  t->m_PocCount = t->m_PocCapacity = t->m_MainPocCount = 0;
  m->Free(t->m_pParts);
  t->m_pParts = nullptr;
  t->m_PartCount = t->m_PartCapacity = 0;
  m->Free(t->m_pHeaders);
  t->m_pHeaders = nullptr;
  t->m_HeaderCount = t->m_HeaderCapacity = 0;
  t->m_TileCod = 0;
}

// One tile-part met by either walk: read when its tile is wanted, else only the PPM cursor moves.
int32_t MeetTilePart(JpxDecoder* d, uint32_t at, uint32_t tile, uint32_t partEnd, PpmCursor* ppm) {
  JpxTile* t = tile < d->m_TileCount && d->m_pTiles[tile].m_Wanted ? &d->m_pTiles[tile] : nullptr;
  if (t) return ReadTilePart(d, at, partEnd, t, ppm);
  return d->m_PpmCount ? TakePpm(d, ppm, nullptr) : 0;
}

// The TLM walk: every listed tile-part in Ztlm order, found by the lengths, only the wanted
// tiles' headers read. Answers the position after the last one, or JpxErrCodestream (having
// read nothing) when the index names a tile the image does not have, or a tile-part that is not
// where and what the stream's SOT segments say.
int32_t WalkTlm(JpxDecoder* d, PpmCursor* ppm, uint32_t* after) {
  JpxTlmSegment order[256];
  const uint32_t segments = d->m_TlmSegmentCount;
  for (uint32_t i = 0; i < segments; ++i) {
    uint32_t k = i;
    for (; k > 0 && order[k - 1].m_Z > d->m_TlmSegments[i].m_Z; --k) order[k] = order[k - 1];
    order[k] = d->m_TlmSegments[i];
  }
  uint64_t at = d->m_FirstTilePart;
  uint32_t implicit = 0;
  for (uint32_t s = 0; s < segments; ++s)
    for (uint32_t i = 0; i < order[s].m_Count; ++i, ++implicit) {
      const JpxTlmEntry& e = d->m_pTlm[order[s].m_First + i];
      const uint32_t tile = e.m_Tile == kJpxTlmImplicitTile ? implicit : e.m_Tile;
      if (tile >= d->m_TileCount || e.m_Length < 14 || at + e.m_Length > d->m_CodestreamEnd)
        return JpxErrCodestream;
      // An index that does not describe this stream (left behind by a rewrite, say) is no guide.
      uint32_t sotTile = 0, partEnd = 0;
      bool open = false;
      if (!ReadSot(d, static_cast<uint32_t>(at), &sotTile, &partEnd, &open) || sotTile != tile ||
          (!open && partEnd != at + e.m_Length))
        return JpxErrCodestream;
      at += e.m_Length;
    }
  at = d->m_FirstTilePart;
  implicit = 0;
  for (uint32_t s = 0; s < segments; ++s)
    for (uint32_t i = 0; i < order[s].m_Count; ++i, ++implicit) {
      const JpxTlmEntry& e = d->m_pTlm[order[s].m_First + i];
      const uint32_t tile = e.m_Tile == kJpxTlmImplicitTile ? implicit : e.m_Tile;
      const uint32_t here = static_cast<uint32_t>(at);
      at += e.m_Length;
      const int32_t rc = MeetTilePart(d, here, tile, static_cast<uint32_t>(at), ppm);
      if (rc) return rc;
    }
  *after = static_cast<uint32_t>(at);
  return 0;
}

}  // namespace

int32_t JpxReadTileParts(JpxDecoder* d) {
  bool any = false;
  for (uint32_t i = 0; i < d->m_TileCount && !any; ++i) any = d->m_pTiles[i].m_Wanted;
  if (!any) return 0;
  PpmCursor ppm = {0, 0};
  uint32_t at = d->m_FirstTilePart;
  int32_t rc = 0;
  if (d->m_TlmCount) {
    rc = WalkTlm(d, &ppm, &at);
    if (rc == JpxErrCodestream) {  // an unusable index: the SOT chain from the start instead
      rc = 0;
      at = d->m_FirstTilePart;
    }
  }
  // Along the SOT chain (after the tile-parts the index listed, should it list fewer than the
  // stream holds): each tile-part ends where its Psot says; a Psot of 0 ends the stream.
  while (rc == 0) {
    uint32_t tile = 0, partEnd = 0;
    bool open = false;
    if (!ReadSot(d, at, &tile, &partEnd, &open)) break;
    rc = MeetTilePart(d, at, tile, partEnd, &ppm);
    if (open || partEnd <= at) break;
    at = partEnd;
  }
  for (uint32_t i = 0; i < d->m_TileCount; ++i) {
    JpxTile* t = &d->m_pTiles[i];
    if (t->m_Wanted) {
      // After a failure the next decode reads these tiles afresh, and fails the same way.
      if (rc == 0)
        t->m_PartsRead = 1;
      else
        ForgetTileParts(d, t);
    }
    t->m_Wanted = 0;
  }
  return rc;
}

namespace {

// NC of a JP2 file's image header box (jp2h, then ihdr), or 0 when the walk finds none: a box
// of length 0, one longer than 2^32 - 1 bytes, or the end of the input.
uint32_t ImageHeaderComponents(JpxDecoder* d) {
  uint32_t at = 12, end = d->m_InputSize;
  for (bool inside = false;;) {
    const uint8_t* h = JpxBytes(d, at, 8);
    if (!h || at + 8 > end) return 0;
    uint64_t length = Be32(h);
    const uint32_t type = Be32(h + 4);
    uint32_t header = 8;
    if (length == 1) {
      const uint8_t* xl = JpxBytes(d, at + 8, 8);
      if (!xl || Be32(xl)) return 0;
      length = Be32(xl + 4);
      header = 16;
    }
    if (length < header || uint64_t(at) + length > end) return 0;
    if (!inside && type == 0x6A703268) {  // jp2h: its sub-boxes
      inside = true;
      end = static_cast<uint32_t>(at + length);
      at += header;
      continue;
    }
    if (inside && type == 0x69686472) {  // ihdr: HEIGHT, WIDTH, then NC
      const uint8_t* nc = length >= header + 10u ? JpxBytes(d, at + header + 8, 2) : nullptr;
      return nc ? Be16(nc) : 0;
    }
    at += static_cast<uint32_t>(length);
  }
}

}  // namespace

int32_t JpxProbeComponents(JpxDecoder* d) {
  const uint8_t* p = JpxBytes(d, 0, 12);
  if (p && Be32(p) == 12 && Be32(p + 4) == 0x6A502020 && Be32(p + 8) == 0x0D0A870A)
    if (const uint32_t count = ImageHeaderComponents(d)) return static_cast<int32_t>(count);
  // Where Csiz lies in a bare code stream.
  const uint8_t* csiz = JpxBytes(d, 40, 2);
  if (!csiz) return JpxErrEndOfData;
  const uint32_t count = Be16(csiz);
  return count == 0 || count > 16384 ? JpxErrComponents : static_cast<int32_t>(count);
}

int32_t JpxReadBoxes(JpxDecoder* d) {
  const uint8_t* p = JpxBytes(d, 0, 12);
  if (JpxBytes(d, 0, 2) && Be16(d->m_pInput) == 0xFF4F) {
    d->m_FileKind = 0;
    d->m_CodestreamStart = 0;
    d->m_CodestreamEnd = d->m_InputSize;
    return 0;
  }
  if (!p || Be32(p) != 12 || Be32(p + 4) != 0x6A502020 || Be32(p + 8) != 0x0D0A870A) return JpxErrNotJp2;
  d->m_FileKind = 1;
  d->m_ColourPrecedence = -1000;
  // Walk the top level; descend into jp2h.
  uint32_t stackEnd[2] = {d->m_InputSize, 0};
  uint32_t depth = 0;
  uint32_t at = 12;
  bool sawFtyp = false;
  for (;;) {
    if (depth == 1 && at >= stackEnd[1]) {
      at = stackEnd[1];
      depth = 0;
    }
    if (at + 8 > stackEnd[depth]) return JpxErrNotJp2;
    const uint8_t* h = JpxBytes(d, at, 8);
    uint64_t length = Be32(h);
    const uint32_t type = Be32(h + 4);
    uint32_t header = 8;
    if (length == 1) {
      const uint8_t* xl = JpxBytes(d, at + 8, 8);
      if (!xl) return JpxErrRead;
      if (Be32(xl)) return JpxErrUnsupported;
      length = Be32(xl + 4);
      header = 16;
    } else if (length == 0) {
      length = stackEnd[depth] - at;
    }
    if (length < header || at + length > stackEnd[depth]) {
      if (type == 0x6A703263 && depth == 0)
        length = stackEnd[depth] - at;  // truncated code stream
      else
        return JpxErrNotJp2;
    }
    const uint8_t* body = d->m_pInput + at + header;
    const uint32_t n = static_cast<uint32_t>(length - header);
    if (type == 0x66747970) {  // ftyp
      if (n < 8) return JpxErrNotJp2;
      bool ok = false;
      for (uint32_t i = 0; i + 4 <= n; i += 4) {
        if (i == 4) continue;
        const uint32_t brand = Be32(body + i);
        if (brand == 0x6A703220) ok = true;
        if (brand == 0x6A707820) {
          ok = true;
          d->m_FileKind = 2;
        }
      }
      if (!ok) return JpxErrBrand;
      sawFtyp = true;
    } else if (type == 0x6A703268 && depth == 0) {  // jp2h
      depth = 1;
      stackEnd[1] = static_cast<uint32_t>(at + length);
      at += header;
      continue;
    } else if (type == 0x72657320 && depth == 1) {  // res: resc and resd sub-boxes of 18 bytes
      for (uint32_t q = 0; q < n;) {
        if (n - q < 8 || Be32(body + q) != 18 || n - q < 18) return JpxErrResBox;
        const uint32_t sub = Be32(body + q + 4);
        if (sub != 0x72657363 && sub != 0x72657364) return JpxErrResBox;
        const uint8_t* r = body + q + 8;
        JpxResolution& res = d->m_Resolution[sub == 0x72657363 ? 0 : 1];
        res.m_VNum = static_cast<uint16_t>(Be16(r));
        res.m_VDen = static_cast<uint16_t>(Be16(r + 2));
        res.m_HNum = static_cast<uint16_t>(Be16(r + 4));
        res.m_HDen = static_cast<uint16_t>(Be16(r + 6));
        res.m_VExp = static_cast<int8_t>(r[8]);
        res.m_HExp = static_cast<int8_t>(r[9]);
        q += 18;
      }
    } else if (type == 0x636F6C72 && depth == 1) {  // colr
      if (n < 3) return JpxErrColourSpace;
      const int32_t precedence = static_cast<int8_t>(body[1]);
      int32_t space = JpxColourGrey;
      int32_t prec = precedence;
      if (body[0] == 1 && n >= 7) {
        switch (Be32(body + 3)) {
          case 16:
            space = JpxColourSrgb;
            break;
          case 17:
            space = JpxColourGrey;
            break;
          case 18:
            space = JpxColourSycc;
            break;
          case 12:
            space = JpxColourCmyk;
            break;
          case 14:
            space = JpxColourLab;
            break;
          default:
            space = JpxColourGrey;
            prec = -128;
            break;
        }
      } else if (body[0] == 2 || body[0] == 3) {
        space = JpxColourIcc;
      } else {
        prec = -128;
      }
      if (prec > d->m_ColourPrecedence) {
        d->m_ColourPrecedence = prec;
        d->m_ColourSpace = space;
        d->m_Memory.Free(d->m_pIcc);
        d->m_pIcc = nullptr;
        d->m_IccLength = 0;
        if (space == JpxColourIcc && n > 3) {
          d->m_pIcc = static_cast<uint8_t*>(d->m_Memory.Alloc(n - 3));
          if (!d->m_pIcc) return JpxErrNoMemory;
          memcpy(d->m_pIcc, body + 3, n - 3);
          d->m_IccLength = n - 3;
        }
      }
    } else if (type == 0x70636C72 && depth == 1 && !d->m_pPalette) {  // pclr
      if (n < 3) return JpxErrRead;
      const uint32_t entries = Be16(body), columns = body[2];
      if (entries == 0 || entries > 1024 || columns == 0 || n < 3 + columns) return JpxErrRead;
      JpxPalette* pal = d->m_Memory.AllocArray<JpxPalette>(1);
      if (!pal) return JpxErrNoMemory;
      d->m_pPalette = pal;
      pal->m_Entries = static_cast<uint16_t>(entries);
      pal->m_Columns = static_cast<uint8_t>(columns);
      pal->m_pValues = d->m_Memory.AllocArray<int32_t>(entries * columns);
      if (!pal->m_pValues) return JpxErrNoMemory;
      uint32_t q = 3 + columns;
      for (uint32_t c = 0; c < columns; ++c) {
        pal->m_Depth[c] = static_cast<uint8_t>((body[3 + c] & 0x7F) + 1);
        pal->m_Signed[c] = body[3 + c] >> 7;
        if (pal->m_Depth[c] > 32) return JpxErrUnsupported;
      }
      for (uint32_t e = 0; e < entries; ++e)
        for (uint32_t c = 0; c < columns; ++c) {
          const uint32_t bytes = (pal->m_Depth[c] + 7u) / 8;
          if (q + bytes > n) return JpxErrRead;
          uint32_t v = 0;
          for (uint32_t b = 0; b < bytes; ++b) v = (v << 8) | body[q + b];
          q += bytes;
          pal->m_pValues[e * columns + c] = static_cast<int32_t>(v);
        }
    } else if (type == 0x636D6170 && depth == 1 && !d->m_pCmapComponent) {  // cmap
      const uint32_t count = n / 4;
      if (count) {
        d->m_pCmapComponent = d->m_Memory.AllocArray<uint16_t>(count);
        d->m_pCmapType = d->m_Memory.AllocArray<uint8_t>(count);
        d->m_pCmapColumn = d->m_Memory.AllocArray<uint8_t>(count);
        if (!d->m_pCmapComponent || !d->m_pCmapType || !d->m_pCmapColumn) return JpxErrNoMemory;
        for (uint32_t i = 0; i < count; ++i) {
          d->m_pCmapComponent[i] = static_cast<uint16_t>(Be16(body + 4 * i));
          d->m_pCmapType[i] = body[4 * i + 2];
          d->m_pCmapColumn[i] = body[4 * i + 3];
        }
        d->m_CmapCount = count;
      }
    } else if (type == 0x63646566 && depth == 1 && !d->m_pCdef) {  // cdef
      if (n < 2) return JpxErrRead;
      const uint32_t count = Be16(body);
      if (count && n >= 2 + 6 * count) {
        d->m_pCdef = d->m_Memory.AllocArray<uint16_t>(3 * count);
        if (!d->m_pCdef) return JpxErrNoMemory;
        for (uint32_t i = 0; i < 3 * count; ++i)
          d->m_pCdef[i] = static_cast<uint16_t>(Be16(body + 2 + 2 * i));
        d->m_CdefCount = count;
      }
    } else if (type == 0x6A703263 && depth == 0) {  // jp2c
      if (!sawFtyp) return JpxErrNotJp2;
      d->m_CodestreamStart = at + header;
      d->m_CodestreamEnd = static_cast<uint32_t>(at + length);
      return 0;
    }
    at = static_cast<uint32_t>(at + length);
  }
}
