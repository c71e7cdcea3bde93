// Inverse wavelet transforms over a tile-component whose bands lie in the usual nested layout
// (low parts first in every row and column of each level).
#include "core/codec/jpx/jpx_internal.h"

namespace {

// x[i] sits at absolute position parity (p + i) & 1; even positions are low-pass.
void Lift53(int32_t* x, int32_t n, int32_t p) {
  if (n == 1) {
    if (p) x[0] /= 2;
    return;
  }
  for (int32_t i = p; i < n; i += 2) {  // even absolute positions
    const int32_t l = i > 0 ? x[i - 1] : x[i + 1];
    const int32_t r = i + 1 < n ? x[i + 1] : x[i - 1];
    x[i] -= (l + r + 2) >> 2;
  }
  for (int32_t i = 1 - p; i < n; i += 2) {
    const int32_t l = i > 0 ? x[i - 1] : x[i + 1];
    const int32_t r = i + 1 < n ? x[i + 1] : x[i - 1];
    x[i] += (l + r) >> 1;
  }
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

template <class T>
inline void Interleave(const T* src, int64_t step, int32_t n, int32_t lowCount, int32_t p, T* out) {
  // Low samples go to even absolute positions.
  const int32_t lowAt = p, highAt = 1 - p;
  for (int32_t k = 0; k < lowCount; ++k) out[lowAt + 2 * k] = src[k * step];
  for (int32_t k = 0; lowCount + k < n; ++k) out[highAt + 2 * k] = src[(lowCount + k) * step];
}

// The vertical pass runs over strips of columns so that each lifting step walks whole rows of
// the strip: column-at-a-time access strides across the tile and misses the cache on every sample.
const int32_t kStrip = kJpxWaveletStrip;

// Rows of a strip: rows[i] is the strip row at absolute position parity (p + i) & 1, w samples
// each. The same arithmetic as Lift53, element by element.
void LiftRows53(int32_t* rows, int32_t n, int32_t w, int32_t p) {
  if (n == 1) {
    if (p)
      for (int32_t k = 0; k < w; ++k) rows[k] /= 2;
    return;
  }
  for (int32_t i = p; i < n; i += 2) {
    int32_t* x = rows + int64_t(i) * kStrip;
    const int32_t* l = rows + int64_t(i > 0 ? i - 1 : i + 1) * kStrip;
    const int32_t* r = rows + int64_t(i + 1 < n ? i + 1 : i - 1) * kStrip;
    for (int32_t k = 0; k < w; ++k) x[k] -= (l[k] + r[k] + 2) >> 2;
  }
  for (int32_t i = 1 - p; i < n; i += 2) {
    int32_t* x = rows + int64_t(i) * kStrip;
    const int32_t* l = rows + int64_t(i > 0 ? i - 1 : i + 1) * kStrip;
    const int32_t* r = rows + int64_t(i + 1 < n ? i + 1 : i - 1) * kStrip;
    for (int32_t k = 0; k < w; ++k) x[k] += (l[k] + r[k]) >> 1;
  }
}

inline void StepRows97(float* rows, int32_t n, int32_t w, int32_t start, float c) {
  for (int32_t i = start; i < n; i += 2) {
    float* x = rows + int64_t(i) * kStrip;
    const float* l = rows + int64_t(i > 0 ? i - 1 : i + 1) * kStrip;
    const float* r = rows + int64_t(i + 1 < n ? i + 1 : i - 1) * kStrip;
    for (int32_t k = 0; k < w; ++k) x[k] -= c * (l[k] + r[k]);
  }
}

void LiftRows97(float* rows, int32_t n, int32_t w, int32_t p) {
  if (n == 1) {
    if (p)
      for (int32_t k = 0; k < w; ++k) rows[k] *= 0.5f;
    return;
  }
  const int32_t even = p, odd = 1 - p;
  for (int32_t i = even; i < n; i += 2)
    for (int32_t k = 0; k < w; ++k) rows[int64_t(i) * kStrip + k] *= kK;
  for (int32_t i = odd; i < n; i += 2)
    for (int32_t k = 0; k < w; ++k) rows[int64_t(i) * kStrip + k] *= kTwoInvK;
  StepRows97(rows, n, w, even, kDelta);
  StepRows97(rows, n, w, odd, kGamma);
  StepRows97(rows, n, w, even, kBeta);
  StepRows97(rows, n, w, odd, kAlpha);
}

template <class T, void (*Lift)(T*, int32_t, int32_t), void (*LiftRows)(T*, int32_t, int32_t, int32_t)>
void Inverse(T* data, int32_t stride, const JpxTileComponent* tc, uint32_t levels, T* work) {
  for (uint32_t r = 1; r <= levels; ++r) {
    const JpxResolutionLevel& res = tc->m_pResolutions[r];
    const JpxResolutionLevel& low = tc->m_pResolutions[r - 1];
    const int32_t rw = res.x1 - res.x0, rh = res.y1 - res.y0;
    const int32_t lw = low.x1 - low.x0, lh = low.y1 - low.y0;
    if (rw <= 0 || rh <= 0) continue;
    const int32_t px = res.x0 & 1, py = res.y0 & 1;
    for (int32_t y = 0; y < rh; ++y) {
      T* row = data + static_cast<int64_t>(y) * stride;
      Interleave<T>(row, 1, rw, lw, px, work);
      Lift(work, rw, px);
      memcpy(row, work, sizeof(T) * rw);
    }
    for (int32_t x = 0; x < rw; x += kStrip) {
      const int32_t w = rw - x < kStrip ? rw - x : kStrip;
      // Low rows go to even absolute positions, as in Interleave.
      for (int32_t y = 0; y < rh; ++y) {
        const int32_t at = y < lh ? py + 2 * y : 1 - py + 2 * (y - lh);
        memcpy(work + int64_t(at) * kStrip, data + int64_t(y) * stride + x, sizeof(T) * w);
      }
      LiftRows(work, rh, w, py);
      for (int32_t y = 0; y < rh; ++y)
        memcpy(data + int64_t(y) * stride + x, work + int64_t(y) * kStrip, sizeof(T) * w);
    }
  }
}

}  // namespace

void JpxInverse53(int32_t* data, int32_t stride, const JpxTileComponent* tc, uint32_t levels, int32_t* work) {
  Inverse<int32_t, Lift53, LiftRows53>(data, stride, tc, levels, work);
}

void JpxInverse97(float* data, int32_t stride, const JpxTileComponent* tc, uint32_t levels, float* work) {
  Inverse<float, Lift97, LiftRows97>(data, stride, tc, levels, work);
}
