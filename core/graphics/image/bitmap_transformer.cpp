#include "core/graphics/image/bitmap_transformer.h"

#include <cmath>

#include "core/graphics/dib.h"
#include "core/graphics/image/interpolation.h"
#include "core/graphics/scanline_cache_storer.h"
#include "core/graphics/scanline_composer.h"
#include "core/runtime/memory_manager.h"

namespace {

enum { kNearest = 0, kBilinear = 1, kBicubic = 2 };

// How the sampled channels become a destination pixel.
enum Assembly { kAsmMask, kAsmPaletteRgb32, kAsmPaletteRgb24, kAsmPaletteCmyk, kAsmOpaqueRgb, kAsmCopy };

// The columns X of a destination row for which k * X + m can lie in [lo, hi], widened by a pixel
// on each side and limited to [0, width).
void Window(double k, double m, double lo, double hi, int32_t width, int32_t& begin, int32_t& end) {
  if (std::fabs(k) < 1e-9) {
    const bool inside = m >= lo - 1 && m <= hi + 1;
    begin = 0;
    end = inside ? width : 0;
    return;
  }
  double x0 = (lo - m) / k;
  double x1 = (hi - m) / k;
  if (x0 > x1) {
    const double t = x0;
    x0 = x1;
    x1 = t;
  }
  x0 = std::floor(x0) - 1;
  x1 = std::ceil(x1) + 2;
  begin = x0 < 0 ? 0 : x0 > width ? width : int32_t(x0);
  end = x1 < 0 ? 0 : x1 > width ? width : int32_t(x1);
  if (!(begin < end)) begin = end = 0;
}

inline int32_t Floor(float v) {
  const int32_t i = int32_t(v);
  return float(i) > v ? i - 1 : i;
}

}  // namespace

uint32_t TransformedFormat(uint32_t sourceFormat) {
  const uint32_t flags = (sourceFormat >> 8) & 0xFF;
  if (flags == kDibFlagMask) return kDib8bppMask;
  if (sourceFormat <= kDibRgb32 || sourceFormat == kDibArgb) return kDibArgb;
  if (sourceFormat < kDib1bppCmyk) return kDibRgba;
  if (sourceFormat <= kDibCmyka) return kDibCmyka;
  return sourceFormat | (kDibFlagAlpha << 8);
}

CQV_BitmapTransformer::CQV_BitmapTransformer()
    : m_DestLeft(0),
      m_DestTop(0),
      m_DestWidth(0),
      m_DestHeight(0),
      m_pStorer(nullptr),
      m_pComposer(nullptr),
      m_DestFormat(0),
      m_pLineBuffer(nullptr),
      m_LinePitch(0),
      m_pAlphaLine(nullptr),
      m_AlphaPitch(0),
      m_Flags(0),
      m_State(State::kIdle),
      m_StretchWidth(0),
      m_StretchHeight(0),
      m_ImageLeft(0),
      m_ImageTop(0),
      m_ImageRight(0),
      m_ImageBottom(0),
      m_SourceBytes(0),
      m_pPaletteTable(nullptr),
      m_pSampler(nullptr),
      m_RowsDone(0),
      m_pRows(nullptr),
      m_pAlphaRows(nullptr),
      m_WrittenLeft(0),
      m_WrittenRight(0) {}

CQV_BitmapTransformer::~CQV_BitmapTransformer() {
  CoreMemFree(m_pPaletteTable);
  delete m_pStorer;
  delete m_pSampler;
  CoreMemFree(m_pAlphaLine);
  CoreMemFree(m_pLineBuffer);
  CoreMemFree(m_pRows);
  CoreMemFree(m_pAlphaRows);
}

int32_t CQV_BitmapTransformer::Start(IQV_ScanlineComposer* composer, const CQV_DIBSource* source,
                                     const CQV_Matrix* matrix, uint32_t flags, const CQV_Rect* clip) {
  if (!composer || !source || m_State != State::kIdle || m_pStorer) return 0;
  m_pComposer = composer;
  m_Matrix = matrix ? *matrix : CQV_Matrix();
  const CQV_Matrix& mx = m_Matrix;
  CQV_Rect box = mx.UnitSquareBounds().NearestIntRect();
  if (clip) box.Intersect(*clip);
  if (box.right <= box.left || box.bottom <= box.top) return 2;
  m_DestLeft = box.left;
  m_DestTop = box.top;
  m_DestWidth = box.right - box.left;
  m_DestHeight = box.bottom - box.top;
  m_Flags = flags;

  // An image without area (or with a broken matrix) covers no pixel.
  const float det = mx.a * mx.d - mx.b * mx.c;
  if (!(std::fabs(det) > 0) || !std::isfinite(det) || !std::isfinite(mx.e) || !std::isfinite(mx.f)) return 2;
  const float swf = std::ceil(std::sqrt(mx.a * mx.a + mx.b * mx.b));
  const float shf = std::ceil(std::sqrt(mx.c * mx.c + mx.d * mx.d));
  if (!(swf >= 1 && shf >= 1 && swf < 1073741824.0f && shf < 1073741824.0f)) return 0;
  const int32_t sw = int32_t(swf);
  const int32_t sh = int32_t(shf);

  CQV_Matrix stretchToDevice(1, 0, 0, -1, 0, float(sh));
  stretchToDevice.Concat(mx.a / float(sw), mx.b / float(sw), mx.c / float(sh), mx.d / float(sh), mx.e, mx.f);
  m_ToStretched.SetInverse(stretchToDevice);

  CQV_FloatRect area = CQV_FloatRect::FromRect(box);
  m_ToStretched.TransformRect(area);
  CQV_Rect stretchClip = area.OuterIntRect();
  // Interpolation reads up to two pixels beyond the mapped clip; those lie in the image too.
  stretchClip.left = stretchClip.left > INT32_MIN + 2 ? stretchClip.left - 2 : INT32_MIN;
  stretchClip.top = stretchClip.top > INT32_MIN + 2 ? stretchClip.top - 2 : INT32_MIN;
  stretchClip.right = stretchClip.right < INT32_MAX - 2 ? stretchClip.right + 2 : INT32_MAX;
  stretchClip.bottom = stretchClip.bottom < INT32_MAX - 2 ? stretchClip.bottom + 2 : INT32_MAX;
  stretchClip.Intersect(CQV_Rect(0, 0, sw, sh));
  if (stretchClip.right <= stretchClip.left || stretchClip.bottom <= stretchClip.top) return 0;
  m_StretchClip = stretchClip;

  m_DestFormat = TransformedFormat(source->GetFormat());
  composer->SetInfo(m_DestWidth, m_DestHeight, m_DestFormat, nullptr);
  const uint64_t pitch = (uint64_t(m_DestFormat & 0xFF) * uint32_t(m_DestWidth) + 31) / 32 * 4;
  if (pitch > 0x7FFFFFFF) return 0;
  m_LinePitch = uint32_t(pitch);
  m_pLineBuffer = static_cast<uint8_t*>(CoreMemAllocArray(m_LinePitch, 1, kCoreMemQuietFailure));
  if (!m_pLineBuffer) return 0;
  CoreMemSet(m_pLineBuffer, 0, m_LinePitch);
  if ((m_DestFormat & 0x300) == 0x200 && m_DestFormat != kDibArgb) {
    m_AlphaPitch = uint32_t((8 * uint64_t(uint32_t(m_DestWidth)) + 31) / 32 * 4);
    m_pAlphaLine = static_cast<uint8_t*>(CoreMemAllocArray(m_AlphaPitch, 1, kCoreMemQuietFailure));
    if (!m_pAlphaLine) return 0;
    CoreMemSet(m_pAlphaLine, 0, m_AlphaPitch);
  }

  m_StretchWidth = stretchClip.right - stretchClip.left;
  m_StretchHeight = stretchClip.bottom - stretchClip.top;
  m_pRows = static_cast<const uint8_t**>(
      CoreMemAllocArray(uint32_t(m_StretchHeight), sizeof(uint8_t*), kCoreMemQuietFailure));
  m_pAlphaRows = static_cast<const uint8_t**>(
      CoreMemAllocArray(uint32_t(m_StretchHeight), sizeof(uint8_t*), kCoreMemQuietFailure));
  if (!m_pRows || !m_pAlphaRows) return 0;
  m_ImageLeft = float(-stretchClip.left);
  m_ImageTop = float(-stretchClip.top);
  m_ImageRight = float(sw - stretchClip.left);
  m_ImageBottom = float(sh - stretchClip.top);

  m_pStorer = new CQV_ScanlineCacheStorer(stretchClip);
  if (!m_pStorer) return 0;
  if (!m_Stretcher.Start(m_pStorer, source, sw, sh, stretchClip, flags)) return 0;
  m_Stretcher.StoreInCache(m_pStorer);
  m_SourceBytes = m_pStorer->GetBpp() / 8;
  if (m_SourceBytes < 1) return 0;

  // Destination pixel (X, Y) of the clip is sampled at its centre.
  CQV_Matrix sampling(1, 0, 0, 1, float(m_DestLeft) + 0.5f, float(m_DestTop) + 0.5f);
  sampling.Concat(m_ToStretched);
  sampling.Translate(float(-stretchClip.left), float(-stretchClip.top));
  m_pSampler = (flags & kTransformQuick) ? new RIRE_FixedMatrix : new CQV_BilinearMatrix;
  if (!m_pSampler) return 0;
  *m_pSampler = RIRE_FixedMatrix(sampling.a, sampling.b, sampling.c, sampling.d, sampling.e, sampling.f, 256);
  m_RowsDone = 0;
  m_State = State::kTransforming;
  return 1;
}

int32_t CQV_BitmapTransformer::Continue(IQV_PauseMonitor* pause) {
  if (m_State != State::kTransforming || !m_pStorer) return 0;
  const bool more = m_Stretcher.Continue(pause);
  if (m_Stretcher.Failed()) {
    m_State = State::kIdle;
    return 0;
  }
  const int32_t produced = m_Stretcher.LastRowProduced() - m_StretchClip.top + 1;
  const bool allDone = !more || produced >= m_StretchHeight;
  const int32_t rowsReady = allDone ? m_StretchHeight : produced;
  if (rowsReady > m_RowsDone || allDone) {
    // A draw that is not banded sends every row of the clip, written or not.
    if (!DrawBand(rowsReady, m_RowsDone == 0 && allDone)) {
      m_State = State::kIdle;
      return 0;
    }
    m_RowsDone = rowsReady;
  }
  if (allDone) {
    m_State = State::kIdle;
    return 2;
  }
  m_pStorer->TrimCache(2);
  return 1;
}

bool CQV_BitmapTransformer::DrawBand(int32_t rowsReady, bool everyRow) {
  // The rows any pixel of this band can read: from three before the first row not yet used.
  const int32_t firstRow = m_RowsDone - 3 < 0 ? 0 : m_RowsDone - 3;
  const bool alphaRows = m_pStorer->KeepsAlpha();
  for (int32_t r = firstRow; r < rowsReady; ++r) {
    m_pRows[r] = m_pStorer->GetScanline(r, false);
    m_pAlphaRows[r] = alphaRows ? m_pStorer->GetAlphaScanline(r, false) : nullptr;
  }
  if (m_SourceBytes == 1 && !m_pPaletteTable) {
    m_pPaletteTable = static_cast<uint32_t*>(CoreMemAllocArray(256, sizeof(uint32_t), kCoreMemQuietFailure));
    if (!m_pPaletteTable) return false;
    CoreMemCopy(m_pPaletteTable, m_pStorer->GetPalette(), 256 * sizeof(uint32_t));
  }

  // Destination rows whose centres can map into the strip of stretched rows of this band.
  int32_t yBegin = 0;
  int32_t yEnd = m_DestHeight;
  if (!everyRow) {
    CQV_Matrix toDest;
    const RIRE_FixedMatrix& s = *m_pSampler;
    toDest.SetInverse(CQV_Matrix(s.a, s.b, s.c, s.d, s.e, s.f));
    CQV_FloatRect strip(m_ImageLeft - 1, m_ImageRight + 1, float(m_RowsDone) - 4, float(rowsReady) + 4);
    toDest.TransformRect(strip);
    const double top = std::floor(double(strip.bottom)) - 2;
    const double bottom = std::ceil(double(strip.top)) + 2;
    yBegin = top < 0 ? 0 : top > m_DestHeight ? m_DestHeight : int32_t(top);
    yEnd = bottom < 0 ? 0 : bottom > m_DestHeight ? m_DestHeight : int32_t(bottom);
  }
  if (m_Flags & kTransformBicubic) return DrawRows<kBicubic>(yBegin, yEnd, rowsReady, everyRow);
  if (m_Flags & kTransformQuick) return DrawRows<kNearest>(yBegin, yEnd, rowsReady, everyRow);
  return DrawRows<kBilinear>(yBegin, yEnd, rowsReady, everyRow);
}

void CQV_BitmapTransformer::ComposeRow(int32_t y) {
  const bool mask = m_pStorer->GetFormatFlags() == kDibFlagMask;
  m_pComposer->ComposeScanline(y, m_pLineBuffer, mask ? nullptr : m_pAlphaLine);
  if (m_WrittenRight > m_WrittenLeft) {
    const int32_t bytes = int32_t((m_DestFormat >> 3) & 0x1F);
    CoreMemSet(m_pLineBuffer + size_t(m_WrittenLeft) * bytes, 0,
               size_t(m_WrittenRight - m_WrittenLeft) * bytes);
    if (m_pAlphaLine) CoreMemSet(m_pAlphaLine + m_WrittenLeft, 0, size_t(m_WrittenRight - m_WrittenLeft));
  }
  m_WrittenLeft = m_WrittenRight = 0;
}

template <int kMode>
bool CQV_BitmapTransformer::DrawRows(int32_t yBegin, int32_t yEnd, int32_t rowsReady, bool everyRow) {
  const RIRE_FixedMatrix& s = *m_pSampler;
  const int32_t w = m_StretchWidth;
  const int32_t h = m_StretchHeight;
  const int32_t bpp = m_SourceBytes;
  const int32_t destBytes = int32_t((m_DestFormat >> 3) & 0x1F);
  const uint32_t storerFormat = m_pStorer->GetFormat();
  const bool hasAlphaRows = m_pStorer->KeepsAlpha() && m_pAlphaLine;
  Assembly assembly = kAsmCopy;
  if (m_pStorer->GetFormatFlags() == kDibFlagMask)
    assembly = kAsmMask;
  else if (bpp == 1)
    assembly = (m_DestFormat & (kDibFlagCmyk << 8)) ? kAsmPaletteCmyk
               : m_DestFormat == kDibRgba           ? kAsmPaletteRgb24
                                                    : kAsmPaletteRgb32;
  else if (m_DestFormat == kDibArgb && storerFormat != kDibArgb)
    assembly = kAsmOpaqueRgb;
  const int32_t copyBytes = bpp < destBytes ? bpp : destBytes;
  // Rows a pixel reads beyond its first one, and its offset before the sample point.
  const int32_t reach = kMode == kNearest ? 0 : kMode == kBilinear ? 1 : 2;
  const float half = kMode == kNearest ? 0.0f : 0.5f;
  const double stripLo = double(m_RowsDone) - reach - 2;
  const double stripHi = double(rowsReady) + 2;

  for (int32_t y = yBegin; y < yEnd; ++y) {
    // Columns whose centres can fall inside the image and read a row of this band.
    int32_t xBegin, xEnd, x2Begin, x2End;
    const float fyRow = s.d * float(y) + s.f;
    const float fxRow = s.c * float(y) + s.e;
    Window(s.b, fyRow, stripLo, stripHi, m_DestWidth, xBegin, xEnd);
    Window(s.a, fxRow, double(m_ImageLeft) - 1, double(m_ImageRight) + 1, m_DestWidth, x2Begin, x2End);
    if (x2Begin > xBegin) xBegin = x2Begin;
    if (x2End < xEnd) xEnd = x2End;
    bool wrote = false;
    for (int32_t x = xBegin; x < xEnd; ++x) {
      float fx, fy;
      s.Map(x, y, fx, fy);
      if (!(fx >= m_ImageLeft && fx < m_ImageRight && fy >= m_ImageTop && fy < m_ImageBottom)) continue;
      float gx = fx - half;
      float gy = fy - half;
      if (gx < 0) gx = 0;
      if (gy < 0) gy = 0;
      int32_t ix = Floor(gx);
      int32_t iy = Floor(gy);
      if (ix > w - 1) ix = w - 1;
      if (iy > h - 1) iy = h - 1;
      if (ix < 0 || iy < 0) continue;
      // The pixel belongs to the band in which the last row it reads arrives.
      int32_t lastRow = iy + reach;
      if (lastRow > h - 1) lastRow = h - 1;
      if (lastRow < m_RowsDone || lastRow >= rowsReady) continue;
      int32_t rx = 0, ry = 0;
      if (kMode != kNearest) {
        rx = int32_t((gx - float(ix)) * 256.0f);
        ry = int32_t((gy - float(iy)) * 256.0f);
        rx = rx < 0 ? 0 : rx > 255 ? 255 : rx;
        ry = ry < 0 ? 0 : ry > 255 ? 255 : ry;
      }
      const uint8_t* rows[4];
      const uint8_t* alphas[4];
      int32_t offsets[4];
      int32_t u[4], v[4];
      int32_t taps = 1;
      if (kMode == kNearest) {
        rows[0] = m_pRows[iy];
        alphas[0] = m_pAlphaRows[iy];
        offsets[0] = ix;
      } else if (kMode == kBilinear) {
        taps = 2;
        const int32_t x1 = ix + 1 < w ? ix + 1 : ix;
        const int32_t y1 = iy + 1 < h ? iy + 1 : iy;
        rows[0] = m_pRows[iy];
        rows[1] = m_pRows[y1];
        alphas[0] = m_pAlphaRows[iy];
        alphas[1] = m_pAlphaRows[y1];
        offsets[0] = ix;
        offsets[1] = x1;
      } else {
        taps = 4;
        int32_t columns[4], rowIndex[4];
        BicubicSetup(ix, iy, rx, ry, w, h, columns, rowIndex, u, v);
        for (int32_t i = 0; i < 4; ++i) {
          rows[i] = m_pRows[rowIndex[i]];
          alphas[i] = m_pAlphaRows[rowIndex[i]];
          offsets[i] = columns[i];
        }
      }
      for (int32_t i = 0; i < taps; ++i) {
        if (!rows[i] || (hasAlphaRows && !alphas[i])) return false;
      }
      auto sample = [&](const uint8_t* const* from, int32_t stride, int32_t c) -> int32_t {
        if (kMode == kNearest) return from[0][offsets[0] * stride + c];
        if (kMode == kBilinear) {
          const int32_t o0 = offsets[0] * stride + c;
          const int32_t o1 = offsets[1] * stride + c;
          return BilinearChannel(from[0][o0], from[0][o1], from[1][o0], from[1][o1], rx, ry);
        }
        const int32_t o[4] = {offsets[0] * stride + c, offsets[1] * stride + c, offsets[2] * stride + c,
                              offsets[3] * stride + c};
        return BicubicChannel(from, o, u, v);
      };
      uint8_t* out = m_pLineBuffer + size_t(x) * destBytes;
      switch (assembly) {
        case kAsmMask:
          out[0] = uint8_t(sample(rows, 1, 0));
          break;
        case kAsmPaletteRgb32: {
          const uint32_t color = m_pPaletteTable[sample(rows, 1, 0)];
          out[0] = uint8_t(color);
          out[1] = uint8_t(color >> 8);
          out[2] = uint8_t(color >> 16);
          out[3] = uint8_t(color >> 24);
          break;
        }
        case kAsmPaletteRgb24: {
          const uint32_t color = m_pPaletteTable[sample(rows, 1, 0)];
          out[0] = uint8_t(color);
          out[1] = uint8_t(color >> 8);
          out[2] = uint8_t(color >> 16);
          break;
        }
        case kAsmPaletteCmyk: {
          const uint32_t color = m_pPaletteTable[sample(rows, 1, 0)];
          out[0] = uint8_t(color >> 24);
          out[1] = uint8_t(color >> 16);
          out[2] = uint8_t(color >> 8);
          out[3] = uint8_t(color);
          break;
        }
        case kAsmOpaqueRgb:
          for (int32_t c = 0; c < 3; ++c) out[c] = uint8_t(sample(rows, bpp, c));
          out[3] = 0xFF;
          break;
        case kAsmCopy:
          for (int32_t c = 0; c < copyBytes; ++c) out[c] = uint8_t(sample(rows, bpp, c));
          break;
      }
      if (m_pAlphaLine && assembly != kAsmMask)
        m_pAlphaLine[x] = hasAlphaRows ? uint8_t(sample(alphas, 1, 0)) : 0xFF;
      if (!wrote) {
        if (m_WrittenRight <= m_WrittenLeft) m_WrittenLeft = x;
        wrote = true;
      }
      m_WrittenRight = x + 1;
    }
    if (wrote || everyRow) ComposeRow(y);
  }
  return true;
}
