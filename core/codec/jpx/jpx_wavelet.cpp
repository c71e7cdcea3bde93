// A tile-component's samples row by row: each band decodes one row of code-blocks at a time and
// each level of the inverse wavelet holds only the few rows its lifting steps reach, so a large
// tile never has all its samples in memory at once.
#include <algorithm>
#include <cmath>

#include "core/codec/jpx/jpx_internal.h"

namespace {

// x[i] sits at absolute position parity (p + i) & 1; even positions are low-pass.
// One lifting step over positions start, start + 2, ... of x: the ends mirror (F.3.7), the
// interior runs without a test per sample so that it vectorises.
template <class Op>
inline void LiftStep53(int32_t* x, int32_t n, int32_t start, Op op) {
  int32_t i = start;
  if (i == 0) {
    x[0] = op(x[0], x[1], x[1]);
    i += 2;
  }
  const int32_t interior = n - 1;  // positions with both neighbours inside
  for (; i < interior; i += 2) x[i] = op(x[i], x[i - 1], x[i + 1]);
  if (i < n) x[i] = op(x[i], x[i - 1], x[i - 1]);
}

void Lift53(int32_t* x, int32_t n, int32_t p) {
  if (n == 1) {
    if (p) x[0] /= 2;
    return;
  }
  // Even absolute positions first, then the odd ones.
  LiftStep53(x, n, p, [](int32_t v, int32_t l, int32_t r) { return v - ((l + r + 2) >> 2); });
  LiftStep53(x, n, 1 - p, [](int32_t v, int32_t l, int32_t r) { return v + ((l + r) >> 1); });
}

const float kK = 1.230174104914001f;
const float kTwoInvK = static_cast<float>(2.0 / 1.230174104914001);
const float kAlpha = -1.586134342f, kBeta = -0.052980118f, kGamma = 0.882911075f, kDelta = 0.443506852f;

inline void Step97(float* x, int32_t n, int32_t start, float c) {
  for (int32_t i = start; i < n; i += 2) {
    const float l = i > 0 ? x[i - 1] : x[i + 1];
    const float r = i + 1 < n ? x[i + 1] : x[i - 1];
    x[i] -= c * (l + r);
  }
}

void Lift97(float* x, int32_t n, int32_t p) {
  if (n == 1) {
    if (p) x[0] *= 0.5f;
    return;
  }
  const int32_t even = p, odd = 1 - p;
  for (int32_t i = even; i < n; i += 2) x[i] *= kK;
  for (int32_t i = odd; i < n; i += 2) x[i] *= kTwoInvK;
  Step97(x, n, even, kDelta);
  Step97(x, n, odd, kGamma);
  Step97(x, n, even, kBeta);
  Step97(x, n, odd, kAlpha);
}

// The 16-bit number path of the 9/7 filter: the same lifting steps on fixed-point integers, the
// coefficients in units of 2^-16 and each product rounded. The scalings by K and 2 / K are not
// done at each level but folded into each band's step (BandGain), so that the few fractional
// bits are rounded once per sample rather than at every level.
const int32_t kFixedSteps[4] = {29066, 57862, -3472, -103949};  // delta, gamma, beta, alpha

// In 64 bits: a stream may make the sums leave 32 bits, which then wrap rather than overflow.
inline int64_t FixedProduct(int64_t value, int32_t coefficient) {
  return (value * coefficient + 32768) >> 16;
}

inline void StepFixed(int32_t* x, int32_t n, int32_t start, int32_t c) {
  for (int32_t i = start; i < n; i += 2) {
    const int32_t l = i > 0 ? x[i - 1] : x[i + 1];
    const int32_t r = i + 1 < n ? x[i + 1] : x[i - 1];
    x[i] = static_cast<int32_t>(x[i] - FixedProduct(int64_t(l) + r, c));
  }
}

void Lift97Fixed(int32_t* x, int32_t n, int32_t p) {
  if (n == 1) {
    if (p) x[0] >>= 1;
    return;
  }
  const int32_t even = p, odd = 1 - p;
  StepFixed(x, n, even, kFixedSteps[0]);
  StepFixed(x, n, odd, kFixedSteps[1]);
  StepFixed(x, n, even, kFixedSteps[2]);
  StepFixed(x, n, odd, kFixedSteps[3]);
}

template <class T>
inline void Interleave(const T* src, int32_t n, int32_t lowCount, int32_t p, T* out) {
  // Low samples go to even absolute positions.
  const int32_t lowAt = p, highAt = 1 - p;
  for (int32_t k = 0; k < lowCount; ++k) out[lowAt + 2 * k] = src[k];
  for (int32_t k = 0; lowCount + k < n; ++k) out[highAt + 2 * k] = src[lowCount + k];
}

// Rows of one band, decoded and dequantised one code-block row at a time.
struct BandRows {
  JpxCodeBlock** blocks;  // sorted by top, then left
  uint32_t count, next;
  int32_t x0, y0, width, height;
  int32_t* buffer;  // rows x width
  int32_t capacity, top, rows;
  int32_t* zeros;  // a row of zeros once the code-blocks are used up
  int32_t orientation;
  uint32_t mb;
  float step;
  int64_t fixedStep;  // step / 2 in units of 2^-(16 + fraction), for the 16-bit path
};

struct RowContext {
  JpxMemory* m;
  uint8_t style;
  uint32_t roiShift;
  uint8_t reversible;
  uint8_t fixed;  // the 9/7 filter on fixed-point integers
  uint8_t** scratch;
  uint32_t* scratchSize;
};

int32_t LoadBlockRow(const RowContext& x, BandRows* b) {
  const int32_t top = b->blocks[b->next]->y0;
  int32_t rows = 0;
  uint32_t end = b->next;
  while (end < b->count && b->blocks[end]->y0 == top) {
    const int32_t h = b->blocks[end]->y1 - top;
    if (h > rows) rows = h;
    ++end;
  }
  if (rows > b->capacity) return JpxErrInternal;
  // The code-blocks of a row tile the band's width and share its rows: each writes all of its
  // samples, so the buffer needs no clearing, unless blocks are missing from the row.
  int64_t covered = 0;
  for (uint32_t i = b->next; i < end; ++i)
    covered += int64_t(b->blocks[i]->x1 - b->blocks[i]->x0) * (b->blocks[i]->y1 - top == rows ? 1 : 0);
  if (covered != b->width) memset(b->buffer, 0, sizeof(int32_t) * uint64_t(rows) * b->width);
  for (uint32_t i = b->next; i < end; ++i) {
    const JpxCodeBlock& cb = *b->blocks[i];
    int32_t* dst = b->buffer + int64_t(cb.y0 - top) * b->width + (cb.x0 - b->x0);
    const int32_t rc = JpxDecodeCodeBlock(x.m, &cb, b->orientation, x.style, x.roiShift, b->mb, dst, b->width,
                                          x.scratch, x.scratchSize);
    if (rc) return rc;
    const int32_t w = cb.x1 - cb.x0, h = cb.y1 - cb.y0;
    for (int32_t y = 0; y < h; ++y) {
      int32_t* row = dst + int64_t(y) * b->width;
      if (x.reversible) {
        for (int32_t k = 0; k < w; ++k) row[k] /= 2;
      } else if (x.fixed) {
        for (int32_t k = 0; k < w; ++k) row[k] = static_cast<int32_t>((int64_t(row[k]) * b->fixedStep) >> 16);
      } else {
        const float step = b->step * 0.5f;
        for (int32_t k = 0; k < w; ++k) {
          const float v = static_cast<float>(row[k]) * step;
          memcpy(&row[k], &v, 4);
        }
      }
    }
  }
  b->next = end;
  b->top = top - b->y0;
  b->rows = rows;
  return 0;
}

// Row y of the band; rows come in increasing order.
int32_t BandRow(const RowContext& x, BandRows* b, int32_t y, const int32_t** out) {
  while (y >= b->top + b->rows) {
    if (b->next >= b->count || b->blocks[b->next]->y0 - b->y0 > y) {
      *out = b->zeros;  // rows no code-block covers
      return 0;
    }
    const int32_t rc = LoadBlockRow(x, b);
    if (rc) return rc;
  }
  *out = b->buffer + int64_t(y - b->top) * b->width;
  return 0;
}

// One level of the inverse wavelet: rows of resolution r from the rows of resolution r - 1 and of
// its three bands. Row j of the vertical signal after lifting step s is kept in ring[s][j & 3]:
// step s at row j reads step s - 1 at rows j - 1 .. j + 1, so four rows per step suffice.
const int32_t kMaxSteps = 5;

struct Level {
  int32_t rw, rh, lw, px, py;
  Level* lower;  // null at level 1, where the LL band feeds it
  BandRows* ll;
  BandRows *hl, *lh_, *hh;
  int32_t lowNext, highNext;
  int32_t done[kMaxSteps];
  int32_t* ring[kMaxSteps][4];
  int32_t* joined;  // a row of low then high samples before interleaving
  int32_t* single;  // the row of a level one row high
};

template <class T>
int32_t LevelRow(const RowContext& x, Level* v, int32_t i, const T** out);

// Horizontal synthesis of the k-th low (or high) row into dst.
template <class T>
int32_t BaseRow(const RowContext& x, Level* v, int32_t j, T* dst) {
  const bool low = ((v->py + j) & 1) == 0;
  const int32_t k = low ? v->lowNext++ : v->highNext++;
  const int32_t highWidth = v->rw - v->lw;
  const int32_t* a = nullptr;
  const int32_t* b = nullptr;
  int32_t rc = 0;
  if (v->lw > 0) {
    if (low) {
      const T* lowRow = nullptr;
      rc = v->lower ? LevelRow<T>(x, v->lower, k, &lowRow) : BandRow(x, v->ll, k, &a);
      if (v->lower) a = reinterpret_cast<const int32_t*>(lowRow);
    } else {
      rc = BandRow(x, v->lh_, k, &a);
    }
    if (rc) return rc;
  }
  if (highWidth > 0) {
    rc = BandRow(x, low ? v->hl : v->hh, k, &b);
    if (rc) return rc;
  }
  T* joined = reinterpret_cast<T*>(v->joined);
  if (v->lw > 0) memcpy(joined, a, sizeof(T) * v->lw);
  if (highWidth > 0) memcpy(joined + v->lw, b, sizeof(T) * highWidth);
  Interleave<T>(joined, v->rw, v->lw, v->px, dst);
  if (x.fixed) {
    Lift97Fixed(reinterpret_cast<int32_t*>(dst), v->rw, v->px);
  } else if (!x.reversible) {
    Lift97(reinterpret_cast<float*>(dst), v->rw, v->px);
    // The vertical filter's scaling, done here once per row.
    if (v->rh > 1) {
      float* f = reinterpret_cast<float*>(dst);
      const float scale = low ? kK : kTwoInvK;
      for (int32_t n = 0; n < v->rw; ++n) f[n] *= scale;
    }
  } else {
    Lift53(reinterpret_cast<int32_t*>(dst), v->rw, v->px);
  }
  return 0;
}

template <class T>
int32_t Advance(const RowContext& x, Level* v, int32_t s, int32_t target) {
  while (v->done[s] < target) {
    const int32_t j = v->done[s] + 1;
    T* dst = reinterpret_cast<T*>(v->ring[s][j & 3]);
    if (s == 0) {
      const int32_t rc = BaseRow<T>(x, v, j, dst);
      if (rc) return rc;
    } else {
      const int32_t need = j + 1 < v->rh ? j + 1 : v->rh - 1;
      const int32_t rc = Advance<T>(x, v, s - 1, need);
      if (rc) return rc;
      const T* cur = reinterpret_cast<const T*>(v->ring[s - 1][j & 3]);
      const T* l = reinterpret_cast<const T*>(v->ring[s - 1][(j > 0 ? j - 1 : j + 1) & 3]);
      const T* r = reinterpret_cast<const T*>(v->ring[s - 1][(j + 1 < v->rh ? j + 1 : j - 1) & 3]);
      // Steps 1, 3 update the even positions, 2, 4 the odd ones.
      const bool even = ((v->py + j) & 1) == 0;
      const bool updates = (s & 1) ? even : !even;
      const int32_t w = v->rw;
      if (!updates) {
        memcpy(dst, cur, sizeof(T) * w);
      } else if (x.reversible) {
        const int32_t* ci = reinterpret_cast<const int32_t*>(cur);
        const int32_t* li = reinterpret_cast<const int32_t*>(l);
        const int32_t* ri = reinterpret_cast<const int32_t*>(r);
        int32_t* di = reinterpret_cast<int32_t*>(dst);
        if (s == 1)
          for (int32_t n = 0; n < w; ++n) di[n] = ci[n] - ((li[n] + ri[n] + 2) >> 2);
        else
          for (int32_t n = 0; n < w; ++n) di[n] = ci[n] + ((li[n] + ri[n]) >> 1);
      } else if (x.fixed) {
        const int32_t c = kFixedSteps[s - 1];
        const int32_t* ci = reinterpret_cast<const int32_t*>(cur);
        const int32_t* li = reinterpret_cast<const int32_t*>(l);
        const int32_t* ri = reinterpret_cast<const int32_t*>(r);
        int32_t* di = reinterpret_cast<int32_t*>(dst);
        for (int32_t n = 0; n < w; ++n)
          di[n] = static_cast<int32_t>(ci[n] - FixedProduct(int64_t(li[n]) + ri[n], c));
      } else {
        const float c = s == 1 ? kDelta : (s == 2 ? kGamma : (s == 3 ? kBeta : kAlpha));
        const float* cf = reinterpret_cast<const float*>(cur);
        const float* lf = reinterpret_cast<const float*>(l);
        const float* rf = reinterpret_cast<const float*>(r);
        float* df = reinterpret_cast<float*>(dst);
        for (int32_t n = 0; n < w; ++n) {
          float value = cf[n];
          value -= c * (lf[n] + rf[n]);
          df[n] = value;
        }
      }
    }
    v->done[s] = j;
  }
  return 0;
}

template <class T>
int32_t LevelRow(const RowContext& x, Level* v, int32_t i, const T** out) {
  if (v->rw <= 0 || i >= v->rh) return JpxErrInternal;
  if (v->rh == 1) {
    if (v->done[0] < 0) {
      T* row = reinterpret_cast<T*>(v->single);
      const int32_t rc = BaseRow<T>(x, v, 0, row);
      if (rc) return rc;
      if (v->py) {
        if (x.reversible)
          for (int32_t n = 0; n < v->rw; ++n) reinterpret_cast<int32_t*>(row)[n] /= 2;
        else if (x.fixed)
          for (int32_t n = 0; n < v->rw; ++n) reinterpret_cast<int32_t*>(row)[n] >>= 1;
        else
          for (int32_t n = 0; n < v->rw; ++n) reinterpret_cast<float*>(row)[n] *= 0.5f;
      }
      v->done[0] = 0;
    }
    *out = reinterpret_cast<const T*>(v->single);
    return 0;
  }
  const int32_t last = x.reversible ? 2 : 4;
  const int32_t rc = Advance<T>(x, v, last, i);
  if (rc) return rc;
  *out = reinterpret_cast<const T*>(v->ring[last][i & 3]);
  return 0;
}

}  // namespace

namespace {

// What the levels from r up to kept multiply a band's samples by on the float path: K on the
// low-pass and 2 / K on the high-pass side of each direction the level spans more than one
// sample in (the band's own level by its orientation, the levels above it as part of LL).
double BandGain(const JpxTileComponent* tc, uint32_t r, uint32_t kept, int32_t orientation) {
  const double k = kK, twoInvK = 2.0 / 1.230174104914001;
  double gain = 1;
  for (uint32_t level = r > 0 ? r : 1; level <= kept; ++level) {
    const JpxResolutionLevel& res = tc->m_pResolutions[level];
    const bool own = level == r;
    const bool highX = own && (orientation == 1 || orientation == 3);
    const bool highY = own && (orientation == 2 || orientation == 3);
    if (res.x1 - res.x0 > 1) gain *= highX ? twoInvK : k;
    if (res.y1 - res.y0 > 1) gain *= highY ? twoInvK : k;
  }
  return gain;
}

}  // namespace

struct JpxRowSource {
  RowContext context;
  BandRows* bands;
  uint32_t bandCount;
  Level* levels;  // levels[r - 1] makes resolution r
  uint32_t kept;
};

void JpxFreeRowSource(JpxMemory* m, JpxRowSource* s) {
  if (!s) return;
  for (uint32_t b = 0; s->bands && b < s->bandCount; ++b) {
    m->Free(s->bands[b].blocks);
    m->Free(s->bands[b].buffer);
    m->Free(s->bands[b].zeros);
  }
  m->Free(s->bands);
  for (uint32_t l = 0; s->levels && l < s->kept; ++l) {
    for (int32_t k = 0; k < kMaxSteps; ++k)
      for (int32_t q = 0; q < 4; ++q) m->Free(s->levels[l].ring[k][q]);
    m->Free(s->levels[l].joined);
    m->Free(s->levels[l].single);
  }
  m->Free(s->levels);
  m->Free(s);
}

int32_t JpxCreateRowSource(JpxMemory* m, const JpxTileComponent* tc, uint32_t kept, uint8_t** scratch,
                           uint32_t* scratchSize, JpxRowSource** out) {
  *out = nullptr;
  JpxRowSource* s = m->AllocArray<JpxRowSource>(1);
  if (!s) return JpxErrNoMemory;
  const JpxCodingStyle& style = tc->m_Style;
  s->context = {m, style.m_Style, style.m_RoiShift, style.m_Reversible, tc->m_Fixed, scratch, scratchSize};
  s->kept = kept;
  s->bandCount = 1 + 3 * kept;
  s->bands = m->AllocArray<BandRows>(s->bandCount);
  s->levels = kept ? m->AllocArray<Level>(kept) : nullptr;
  if (!s->bands || (kept && !s->levels)) {
    JpxFreeRowSource(m, s);
    return JpxErrNoMemory;
  }
  for (uint32_t r = 0; r <= kept; ++r) {
    const JpxResolutionLevel& res = tc->m_pResolutions[r];
    const uint64_t precincts = uint64_t(res.m_PrecinctsWide) * res.m_PrecinctsHigh;
    for (uint32_t b = 0; b < res.m_BandCount; ++b) {
      BandRows* br = &s->bands[r == 0 ? 0 : 1 + 3 * (r - 1) + b];
      const JpxBand& band = res.m_Bands[b];
      br->x0 = band.x0;
      br->y0 = band.y0;
      br->width = band.x1 > band.x0 ? band.x1 - band.x0 : 0;
      br->height = band.y1 > band.y0 ? band.y1 - band.y0 : 0;
      br->orientation = band.m_Orientation;
      br->mb = band.m_Mb;
      br->step = band.m_Step;
      if (tc->m_Fixed)
        br->fixedStep = std::llround(std::ldexp(
            double(band.m_Step) * 0.5 * BandGain(tc, r, kept, band.m_Orientation), 16 + tc->m_Fraction));
      if (!br->width || !br->height) continue;
      uint64_t count = 0;
      for (uint64_t k = 0; k < precincts && res.m_pPrecincts; ++k) {
        const JpxBandPrecinct& bp = res.m_pPrecincts[k * res.m_BandCount + b];
        if (bp.m_pBlocks) count += uint64_t(bp.m_Across) * bp.m_Down;
      }
      br->zeros = m->AllocArray<int32_t>(uint64_t(br->width));
      if (!br->zeros) {
        JpxFreeRowSource(m, s);
        return JpxErrNoMemory;
      }
      if (!count) continue;
      br->blocks = m->AllocArray<JpxCodeBlock*>(count);
      if (!br->blocks) {
        JpxFreeRowSource(m, s);
        return JpxErrNoMemory;
      }
      int32_t tallest = 0;
      for (uint64_t k = 0; k < precincts; ++k) {
        const JpxBandPrecinct& bp = res.m_pPrecincts[k * res.m_BandCount + b];
        if (!bp.m_pBlocks) continue;
        for (uint32_t i = 0; i < bp.m_Across * bp.m_Down; ++i) {
          JpxCodeBlock* cb = &bp.m_pBlocks[i];
          if (cb->x1 <= cb->x0 || cb->y1 <= cb->y0) continue;
          br->blocks[br->count++] = cb;
          if (cb->y1 - cb->y0 > tallest) tallest = cb->y1 - cb->y0;
        }
      }
      std::sort(br->blocks, br->blocks + br->count, [](const JpxCodeBlock* a, const JpxCodeBlock* c) {
        return a->y0 != c->y0 ? a->y0 < c->y0 : a->x0 < c->x0;
      });
      br->capacity = tallest;
      br->buffer = m->AllocArray<int32_t>(uint64_t(tallest) * br->width);
      if (tallest && !br->buffer) {
        JpxFreeRowSource(m, s);
        return JpxErrNoMemory;
      }
    }
  }
  for (uint32_t r = 1; r <= kept; ++r) {
    Level* v = &s->levels[r - 1];
    const JpxResolutionLevel& res = tc->m_pResolutions[r];
    const JpxResolutionLevel& low = tc->m_pResolutions[r - 1];
    v->rw = res.x1 - res.x0;
    v->rh = res.y1 - res.y0;
    v->lw = low.x1 - low.x0;
    v->px = res.x0 & 1;
    v->py = res.y0 & 1;
    v->lower = r > 1 ? &s->levels[r - 2] : nullptr;
    v->ll = r == 1 ? &s->bands[0] : nullptr;
    v->hl = &s->bands[1 + 3 * (r - 1)];
    v->lh_ = &s->bands[2 + 3 * (r - 1)];
    v->hh = &s->bands[3 + 3 * (r - 1)];
    for (int32_t k = 0; k < kMaxSteps; ++k) v->done[k] = -1;
    if (v->rw <= 0 || v->rh <= 0) continue;
    const int32_t steps = style.m_Reversible ? 3 : 5;
    bool ok = true;
    for (int32_t k = 0; k < steps && ok; ++k)
      for (int32_t q = 0; q < 4 && ok; ++q)
        ok = (v->ring[k][q] = m->AllocArray<int32_t>(uint64_t(v->rw))) != nullptr;
    v->joined = m->AllocArray<int32_t>(uint64_t(v->rw));
    v->single = m->AllocArray<int32_t>(uint64_t(v->rw));
    if (!ok || !v->joined || !v->single) {
      JpxFreeRowSource(m, s);
      return JpxErrNoMemory;
    }
  }
  *out = s;
  return 0;
}

int32_t JpxRowSourceRow(JpxRowSource* s, int32_t row, const int32_t** out) {
  if (s->kept == 0) return BandRow(s->context, &s->bands[0], row, out);
  Level* top = &s->levels[s->kept - 1];
  if (s->context.reversible || s->context.fixed) return LevelRow<int32_t>(s->context, top, row, out);
  const float* f = nullptr;
  const int32_t rc = LevelRow<float>(s->context, top, row, &f);
  *out = reinterpret_cast<const int32_t*>(f);
  return rc;
}
