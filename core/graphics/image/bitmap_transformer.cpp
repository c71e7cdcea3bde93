/*
 * Draws an image through an affine matrix in two stages: the source is stretched upright to the
 * lengths of the matrix's two edge vectors, then each destination pixel centre is mapped back into
 * the stretched rows and sampled there. Start fixes the geometry, formats and buffers; Continue is
 * then called for as long as it returns 1. Each Continue hands the newly stretched rows to
 * DrawBand, which picks the destination rows they can touch, and DrawRows samples them into a line
 * that ComposeRow sends on. The count of rows already used ties the bands together, so that no
 * pixel is drawn twice.
 */
#include "core/graphics/image/bitmap_transformer.h"

#include <cmath>
#include <cstring>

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
  // With almost no slope the whole row sits at position m, and dividing by k would blow up, so the
  // row is taken whole or not at all.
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
  // The end is exclusive, hence 2 there against 1 at the start. With k = 0.5, m = 0, lo = 10 and
  // hi = 20 the exact columns are 20 to 40, and the window becomes [19, 42).
  x0 = std::floor(x0) - 1;
  x1 = std::ceil(x1) + 2;
  // The limits are compared as doubles before the cast, because converting a double outside the
  // int32_t range is undefined.
  begin = x0 < 0 ? 0 : x0 > width ? width : int32_t(x0);
  end = x1 < 0 ? 0 : x1 > width ? width : int32_t(x1);
  if (!(begin < end)) begin = end = 0;
}

// One row of bilinear 32-bit pixels into 32-bit rows without an alpha line: the common case of
// an RGB or ARGB image, kept apart so that its state stays in registers. Positions and the band
// rule are those of the general loop; two channels are interpolated a word, each lane's sums
// staying below 65536, so the result is that of the channels one by one. False when a row it
// needs is not held.
struct PackedRow {
  // Row pointers are indexed from the top of the stretched clip, and their column 0 is the clip's
  // left edge.
  const uint8_t* const* rows;
  // Source position of column 0 and its step per destination column, all in 16.16 fixed point.
  int64_t rowX, rowY, stepX, stepY;
  // Image edges in the same fixed point; right and bottom are exclusive.
  int64_t left, right, top, bottom;
  int32_t w, h, rowsDone, rowsReady;
  // 0xFF000000 forces opaque alpha for sources without one; 0 keeps the interpolated alpha.
  uint32_t orMask;
};

// Blends the bytes at bits 0-7 and 16-23 at once. The weights must add up to 256: a lane then
// peaks at 255 * 256 = 65280 and cannot carry into its neighbour. The final mask drops the upper
// lane's fraction, which the shift moves down. Lanes 200 and 100 with weight 192 against 100 and 0
// with weight 64 give 175 and 75.
inline uint32_t Lerp2(uint32_t a, uint32_t b, uint32_t wa, uint32_t wb) {
  return ((a & 0xFF00FF) * wa + (b & 0xFF00FF) * wb) >> 8 & 0xFF00FF;
}

bool PackedBilinearRow(const PackedRow& p, uint8_t* out, int32_t xBegin, int32_t xEnd, int32_t& writtenLeft,
                       int32_t& writtenRight) {
  for (int32_t x = xBegin; x < xEnd; ++x) {
    const int64_t fx = p.rowX + p.stepX * x;
    const int64_t fy = p.rowY + p.stepY * x;
    if (fx < p.left || fx >= p.right || fy < p.top || fy >= p.bottom) continue;
    // Pixel n has its centre at n + 0.5, so half a pixel is taken off to find the left one of the
    // pair. Position 5.75 becomes 5.25: pixel 5 weighs 192 and pixel 6 weighs 64 out of 256.
    int64_t gx = fx - 0x8000;
    int64_t gy = fy - 0x8000;
    if (gx < 0) gx = 0;
    if (gy < 0) gy = 0;
    const int32_t ix = int32_t(gx >> 16 < p.w - 1 ? gx >> 16 : p.w - 1);
    const int32_t iy = int32_t(gy >> 16 < p.h - 1 ? gy >> 16 : p.h - 1);
    const int32_t y1 = iy + 1 < p.h ? iy + 1 : iy;
    // The lower of the two rows decides the band. With rows 8 to 15 new, a pixel on rows 7 and 8
    // is drawn now, while one on rows 15 and 16 waits for the next band.
    if (y1 < p.rowsDone || y1 >= p.rowsReady) continue;
    const int32_t x1 = ix + 1 < p.w ? ix + 1 : ix;
    // A position beyond the last column was clamped to it, so its fraction no longer means
    // anything.
    const uint32_t rx = gx >> 16 > ix ? 0 : uint32_t(gx >> 8) & 0xFF;
    const uint32_t ry = gy >> 16 > iy ? 0 : uint32_t(gy >> 8) & 0xFF;
    const uint8_t* r0 = p.rows[iy];
    const uint8_t* r1 = p.rows[y1];
    if (!r0 || !r1) return false;
    uint32_t p00, p01, p10, p11;
    // Copying through memcpy reads the pixel whatever the alignment of the row.
    std::memcpy(&p00, r0 + size_t(ix) * 4, 4);
    std::memcpy(&p01, r0 + size_t(x1) * 4, 4);
    std::memcpy(&p10, r1 + size_t(ix) * 4, 4);
    std::memcpy(&p11, r1 + size_t(x1) * 4, 4);
    const uint32_t l = 256 - rx, t = 256 - ry;
    const uint32_t rb = Lerp2(Lerp2(p00, p01, l, rx), Lerp2(p10, p11, l, rx), t, ry);
    // The other two bytes of each pixel are shifted down into the same lanes, and shifted back
    // when the halves are joined.
    const uint32_t ag = Lerp2(Lerp2(p00 >> 8, p01 >> 8, l, rx), Lerp2(p10 >> 8, p11 >> 8, l, rx), t, ry);
    const uint32_t value = (rb | ag << 8) | p.orMask;
    std::memcpy(out + size_t(x) * 4, &value, 4);
    if (writtenLeft < 0) writtenLeft = x;
    writtenRight = x + 1;
  }
  return true;
}

}  // namespace

// The low byte of a format is its bits per pixel and the next byte its flags. Except for masks,
// the result has alpha, since a rotated image leaves pixels of its bounding box uncovered and
// these must stay transparent. The comparisons rely on the numeric order of the format constants.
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
      m_pDirectSource(nullptr),
      m_RowFormat(0),
      m_bAlphaRows(false),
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

// The composer and the direct source belong to the caller and are not deleted here.
CQV_BitmapTransformer::~CQV_BitmapTransformer() {
  CoreMemFree(m_pPaletteTable);
  delete m_pStorer;
  delete m_pSampler;
  CoreMemFree(m_pAlphaLine);
  CoreMemFree(m_pLineBuffer);
  CoreMemFree(m_pRows);
  CoreMemFree(m_pAlphaRows);
}

// Returns 1 when Continue has work to do, 2 when no pixel is covered and 0 on refusal or failure.
// An object serves one draw: a storer or direct source left from an earlier start makes it refuse.
// The matrix is copied and the clip is used only here, but the composer pointer is kept and the
// source is still read by Continue, so both must outlive the draw.
int32_t CQV_BitmapTransformer::Start(IQV_ScanlineComposer* composer, const CQV_DIBSource* source,
                                     const CQV_Matrix* matrix, uint32_t flags, const CQV_Rect* clip) {
  if (!composer || !source || m_State != State::kIdle || m_pStorer || m_pDirectSource) return 0;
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
  // Written as a negated comparison so that a NaN determinant is caught too; a zero one would
  // leave the matrix without an inverse.
  if (!(std::fabs(det) > 0) || !std::isfinite(det) || !std::isfinite(mx.e) || !std::isfinite(mx.f)) return 2;
  // The stretched size is the length of the image's two edges on the device, rounded up: a = 30
  // and b = 40 give a width of 50. What is left for the second stage is then mainly rotation and
  // skew.
  const float swf = std::ceil(std::sqrt(mx.a * mx.a + mx.b * mx.b));
  const float shf = std::ceil(std::sqrt(mx.c * mx.c + mx.d * mx.d));
  // The upper bound of 2^30 keeps the casts to int32_t in range, and the negation also rejects
  // NaN.
  if (!(swf >= 1 && shf >= 1 && swf < 1073741824.0f && shf < 1073741824.0f)) return 0;
  const int32_t sw = int32_t(swf);
  const int32_t sh = int32_t(shf);

  // Stretched rows run downwards while the unit square's y runs upwards, hence the flip: stretched
  // row 0 lands on y = 1 of the square. The inverse then leads from device to stretched
  // coordinates.
  CQV_Matrix stretchToDevice(1, 0, 0, -1, 0, float(sh));
  stretchToDevice.Concat(mx.a / float(sw), mx.b / float(sw), mx.c / float(sh), mx.d / float(sh), mx.e, mx.f);
  m_ToStretched.SetInverse(stretchToDevice);

  // Mapping the destination box back tells which part of the stretched image is needed, so that
  // only this part is stretched and stored.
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
  // A nearly flat skew maps a few device pixels onto a vast stretched area that no pixel
  // samples; such a draw is refused rather than stretched for ever.
  const int64_t stretchArea =
      int64_t(stretchClip.right - stretchClip.left) * (stretchClip.bottom - stretchClip.top);
  // A destination of 100 x 100 allows 10000 * 256 + 1048576 = 3608576 stretched pixels. The
  // constant term keeps very small draws from being refused too readily.
  if (stretchArea > int64_t(m_DestWidth) * m_DestHeight * 256 + 0x100000) return 0;

  m_DestFormat = TransformedFormat(source->GetFormat());
  if (!composer->SetInfo(m_DestWidth, m_DestHeight, m_DestFormat, nullptr)) return 0;
  // Rows are padded to whole 32-bit words, computed in 64 bits so that a wide row cannot wrap: 5
  // pixels of 24 bits are 120 bits, which become 16 bytes.
  const uint64_t pitch = (uint64_t(m_DestFormat & 0xFF) * uint32_t(m_DestWidth) + 31) / 32 * 4;
  if (pitch > 0x7FFFFFFF) return 0;
  m_LinePitch = uint32_t(pitch);
  m_pLineBuffer = static_cast<uint8_t*>(CoreMemAllocArray(m_LinePitch, 1, kCoreMemQuietFailure));
  if (!m_pLineBuffer) return 0;
  // ComposeRow relies on the line being zero wherever no pixel was written, and restores that
  // state after each row.
  CoreMemSet(m_pLineBuffer, 0, m_LinePitch);
  // ARGB carries alpha in the pixel's fourth byte; the other formats with alpha get a separate
  // line of one byte a pixel.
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
  // The image's edges relative to the stretched clip, against which positions are tested. With sw
  // = 200 and a clip starting at column 40 they are -40 and 160, so the left edge may lie before
  // the first stored column.
  m_ImageLeft = float(-stretchClip.left);
  m_ImageTop = float(-stretchClip.top);
  m_ImageRight = float(sw - stretchClip.left);
  m_ImageBottom = float(sh - stretchClip.top);

  // Stretching to the source's own size copies it unchanged.
  const uint32_t format = source->GetFormat();
  const bool separateAlpha = source->HasAlpha() && format != kDibArgb;
  // The direct path needs every row in memory, at least 24 bits a pixel (so no palette is
  // involved) and, where alpha is kept apart, a mask to read it from.
  if (sw == source->m_Width && sh == source->m_Height && source->HoldsAllRows() && source->m_bpp >= 24 &&
      source->GetBuffer() && (!separateAlpha || source->m_pAlphaMask)) {
    m_pDirectSource = source;
    m_RowFormat = format;
    m_bAlphaRows = separateAlpha;
  } else {
    m_pStorer = new CQV_ScanlineCacheStorer(stretchClip);
    if (!m_pStorer) return 0;
    if (!m_Stretcher.Start(m_pStorer, source, sw, sh, stretchClip, flags)) return 0;
    m_Stretcher.StoreInCache(m_pStorer);
    // The format is asked of the storer only once the stretcher has started on it, since the
    // stretched rows need not have the source's format.
    m_RowFormat = m_pStorer->GetFormat();
    m_bAlphaRows = m_pStorer->KeepsAlpha();
  }
  // Sampling works on whole bytes, so rows of less than 8 bits a pixel are refused.
  m_SourceBytes = int32_t(m_RowFormat & 0xFF) / 8;
  if (m_SourceBytes < 1) return 0;

  // Destination pixel (X, Y) of the clip is sampled at its centre.
  CQV_Matrix sampling(1, 0, 0, 1, float(m_DestLeft) + 0.5f, float(m_DestTop) + 0.5f);
  // The order matters: clip pixel to device, device to stretched image, and last to the stored
  // part, whose first row and column are 0.
  sampling.Concat(m_ToStretched);
  sampling.Translate(float(-stretchClip.left), float(-stretchClip.top));
  m_pSampler = (flags & kTransformQuick) ? new RIRE_FixedMatrix : new CQV_BilinearMatrix;
  if (!m_pSampler) return 0;
  *m_pSampler = RIRE_FixedMatrix(sampling.a, sampling.b, sampling.c, sampling.d, sampling.e, sampling.f, 256);
  m_RowsDone = 0;
  // Set last, so that a start that failed halfway stays idle and Continue answers 0.
  m_State = State::kTransforming;
  return 1;
}

// Returns 1 while rows are still to come, 2 when the draw is complete and 0 on failure or when no
// draw is under way. Each outcome but 1 puts the state back to idle.
int32_t CQV_BitmapTransformer::Continue(IQV_PauseMonitor* pause) {
  if (m_State != State::kTransforming) return 0;
  // Nothing has to be stretched, so the whole image is drawn as a single band in this call,
  // without consulting the pause monitor.
  if (m_pDirectSource) {
    m_State = State::kIdle;
    return DrawBand(m_StretchHeight, true) ? 2 : 0;
  }
  if (!m_pStorer) return 0;
  const bool more = m_Stretcher.Continue(pause);
  if (m_Stretcher.Failed()) {
    m_State = State::kIdle;
    return 0;
  }
  // The stretcher counts rows from the top of the whole stretched image: last row 57 with a clip
  // top of 50 means 8 rows are ready.
  const int32_t produced = m_Stretcher.LastRowProduced() - m_StretchClip.top + 1;
  const bool allDone = !more || produced >= m_StretchHeight;
  const int32_t rowsReady = allDone ? m_StretchHeight : produced;
  // When no new row arrived there is nothing to draw, but the final call goes through all the
  // same, as it may have to send empty rows.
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
  // Done only after the band is drawn, since DrawRows reads through pointers into the storer's
  // rows.
  m_pStorer->TrimCache(2);
  return 1;
}

// Refreshes the row pointers, narrows the destination rows to those the band can reach and runs
// the loop for the chosen interpolation. rowsReady counts from the top of the clip and includes
// rows of earlier bands.
bool CQV_BitmapTransformer::DrawBand(int32_t rowsReady, bool everyRow) {
  // The rows any pixel of this band can read: from three before the first row not yet used.
  const int32_t firstRow = m_RowsDone - 3 < 0 ? 0 : m_RowsDone - 3;
  // Three old rows suffice for the widest kernel: with 16 rows done, a bicubic pixel whose last
  // row is 16 has its base at row 14 and starts reading at row 13.
  for (int32_t r = firstRow; r < rowsReady; ++r) {
    if (m_pDirectSource) {
      const int32_t line = r + m_StretchClip.top;
      // The pointer is moved to the clip's left edge, so direct rows are indexed like stored ones.
      m_pRows[r] = m_pDirectSource->GetScanline(line) + size_t(m_StretchClip.left) * m_SourceBytes;
      m_pAlphaRows[r] =
          m_bAlphaRows ? m_pDirectSource->m_pAlphaMask->GetScanline(line) + m_StretchClip.left : nullptr;
    } else {
      m_pRows[r] = m_pStorer->GetScanline(r, false);
      m_pAlphaRows[r] = m_bAlphaRows ? m_pStorer->GetAlphaScanline(r, false) : nullptr;
    }
  }
  // Copied once, at the first band, and kept for the rest of the draw. Direct sources have at
  // least 24 bits a pixel and never come here.
  if (m_SourceBytes == 1 && !m_pPaletteTable && m_pStorer) {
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
    // The margin of 4 covers the widest strip DrawRows looks at, which is a reach of 2 plus 2 more
    // rows.
    CQV_FloatRect strip(m_ImageLeft - 1, m_ImageRight + 1, float(m_RowsDone) - 4, float(rowsReady) + 4);
    toDest.TransformRect(strip);
    // In this rectangle type bottom is the smaller y, so the first destination row comes from it
    // and the last from top.
    const double top = std::floor(double(strip.bottom)) - 2;
    const double bottom = std::ceil(double(strip.top)) + 2;
    yBegin = top < 0 ? 0 : top > m_DestHeight ? m_DestHeight : int32_t(top);
    yEnd = bottom < 0 ? 0 : bottom > m_DestHeight ? m_DestHeight : int32_t(bottom);
  }
  // Bicubic is tested first and wins when both flags are set.
  if (m_Flags & kTransformBicubic) return DrawRows<kBicubic>(yBegin, yEnd, rowsReady, everyRow);
  if (m_Flags & kTransformQuick) return DrawRows<kNearest>(yBegin, yEnd, rowsReady, everyRow);
  return DrawRows<kBilinear>(yBegin, yEnd, rowsReady, everyRow);
}

// Sends the line for row y, counted from the top of the destination box, and clears it for the
// next one. Only the written span is cleared, which keeps narrow spans cheap but makes correct
// bounds essential: a pixel left outside them would show up again in later rows.
void CQV_BitmapTransformer::ComposeRow(int32_t y) {
  const bool mask = ((m_RowFormat >> 8) & 0xFF) == kDibFlagMask;
  m_pComposer->ComposeScanline(y, m_pLineBuffer, mask ? nullptr : m_pAlphaLine);
  if (m_WrittenRight > m_WrittenLeft) {
    const int32_t bytes = int32_t((m_DestFormat >> 3) & 0x1F);
    CoreMemSet(m_pLineBuffer + size_t(m_WrittenLeft) * bytes, 0,
               size_t(m_WrittenRight - m_WrittenLeft) * bytes);
    if (m_pAlphaLine) CoreMemSet(m_pAlphaLine + m_WrittenLeft, 0, size_t(m_WrittenRight - m_WrittenLeft));
  }
  // An empty span, so that a following row without pixels clears nothing.
  m_WrittenLeft = m_WrittenRight = 0;
}

// Samples the pixels of one band, with kMode a compile-time constant so that each kernel gets its
// own loop. A rotated image may send the same destination row in several bands; each time only
// that band's pixels are set and the others stay transparent. Returns false when a needed row is
// not held.
template <int kMode>
bool CQV_BitmapTransformer::DrawRows(int32_t yBegin, int32_t yEnd, int32_t rowsReady, bool everyRow) {
  const RIRE_FixedMatrix& s = *m_pSampler;
  const int32_t w = m_StretchWidth;
  const int32_t h = m_StretchHeight;
  const int32_t bpp = m_SourceBytes;
  const int32_t destBytes = int32_t((m_DestFormat >> 3) & 0x1F);
  const uint32_t storerFormat = m_RowFormat;
  const bool hasAlphaRows = m_bAlphaRows && m_pAlphaLine;
  Assembly assembly = kAsmCopy;
  if (((m_RowFormat >> 8) & 0xFF) == kDibFlagMask)
    assembly = kAsmMask;
  else if (bpp == 1)
    assembly = (m_DestFormat & (kDibFlagCmyk << 8)) ? kAsmPaletteCmyk
               : m_DestFormat == kDibRgba           ? kAsmPaletteRgb24
                                                    : kAsmPaletteRgb32;
  else if (m_DestFormat == kDibArgb && storerFormat != kDibArgb)
    assembly = kAsmOpaqueRgb;
  // Surplus source bytes are dropped: 4-byte pixels going to a 3-byte format copy three channels.
  const int32_t copyBytes = bpp < destBytes ? bpp : destBytes;
  const bool packed = bpp == 4 && destBytes == 4 && (assembly == kAsmOpaqueRgb || assembly == kAsmCopy);
  // Rows a pixel reads beyond its first one, and its offset before the sample point, in 1/65536.
  const int32_t reach = kMode == kNearest ? 0 : kMode == kBilinear ? 1 : 2;
  const int64_t half = kMode == kNearest ? 0 : 0x8000;
  // Positions step along a row in 16.16 fixed point from the row's column 0, so a pixel maps to
  // the same position whichever window of a band reaches it.
  const double one = 65536.0;
  // A step of 0.75 becomes 49152. Positions are kept in 64 bits, so long rows do not overflow
  // them.
  const int64_t stepX = std::llround(double(s.a) * one);
  const int64_t stepY = std::llround(double(s.b) * one);
  const int64_t imageLeft = std::llround(double(m_ImageLeft) * one);
  const int64_t imageRight = std::llround(double(m_ImageRight) * one);
  const int64_t imageTop = std::llround(double(m_ImageTop) * one);
  const int64_t imageBottom = std::llround(double(m_ImageBottom) * one);
  // Locals, so that writes through the row buffers do not make the compiler reload them.
  const int32_t rowsDone = m_RowsDone;
  const uint8_t* const* rowTable = m_pRows;
  const uint8_t* const* alphaTable = m_pAlphaRows;
  uint8_t* const lineBuffer = m_pLineBuffer;
  uint8_t* const alphaLine = m_pAlphaLine;
  const uint32_t* const palette = m_pPaletteTable;
  // A pixel whose last row is the first new one has its base up to reach rows earlier, so the
  // strip starts before the rows already done.
  const double stripLo = double(m_RowsDone) - reach - 2;
  const double stripHi = double(rowsReady) + 2;

  for (int32_t y = yBegin; y < yEnd; ++y) {
    // Columns whose centres can fall inside the image and read a row of this band.
    int32_t xBegin, xEnd, x2Begin, x2End;
    const double fyRow = double(s.d) * y + double(s.f);
    const double fxRow = double(s.c) * y + double(s.e);
    // One window bounds the vertical position to the band, the other the horizontal position to
    // the image; their overlap is visited. Both are generous, and the exact tests are made for
    // each pixel.
    Window(s.b, fyRow, stripLo, stripHi, m_DestWidth, xBegin, xEnd);
    Window(s.a, fxRow, double(m_ImageLeft) - 1, double(m_ImageRight) + 1, m_DestWidth, x2Begin, x2End);
    if (x2Begin > xBegin) xBegin = x2Begin;
    if (x2End < xEnd) xEnd = x2End;
    const int64_t rowX = std::llround(fxRow * one);
    const int64_t rowY = std::llround(fyRow * one);
    int32_t writtenLeft = -1, writtenRight = -1;
    if (kMode == kBilinear && packed && !alphaLine) {
      const PackedRow row{rowTable,    rowX,
                          rowY,        stepX,
                          stepY,       imageLeft,
                          imageRight,  imageTop,
                          imageBottom, w,
                          h,           rowsDone,
                          rowsReady,   assembly == kAsmOpaqueRgb ? 0xFF000000u : 0u};
      if (!PackedBilinearRow(row, lineBuffer, xBegin, xEnd, writtenLeft, writtenRight)) return false;
      // Empties the general loop below, as the packed one has already filled this row.
      xEnd = xBegin;
    }
    for (int32_t x = xBegin; x < xEnd; ++x) {
      const int64_t fx = rowX + stepX * x;
      const int64_t fy = rowY + stepY * x;
      if (fx < imageLeft || fx >= imageRight || fy < imageTop || fy >= imageBottom) continue;
      int64_t gx = fx - half;
      int64_t gy = fy - half;
      if (gx < 0) gx = 0;
      if (gy < 0) gy = 0;
      int32_t ix = int32_t(gx >> 16 < w - 1 ? gx >> 16 : w - 1);
      int32_t iy = int32_t(gy >> 16 < h - 1 ? gy >> 16 : h - 1);
      // The pixel belongs to the band in which the last row it reads arrives.
      int32_t lastRow = iy + reach;
      // Without this limit pixels near the bottom edge would wait for rows that do not exist and
      // never be drawn.
      if (lastRow > h - 1) lastRow = h - 1;
      // For bicubic with rows 8 to 15 new, base row 6 ends at row 8 and is drawn now; base row 14
      // would end at row 16 and waits, unless row 15 is the last.
      if (lastRow < rowsDone || lastRow >= rowsReady) continue;
      const int32_t rx = kMode == kNearest || gx >> 16 > ix ? 0 : int32_t((gx >> 8) & 0xFF);
      const int32_t ry = kMode == kNearest || gy >> 16 > iy ? 0 : int32_t((gy >> 8) & 0xFF);
      const uint8_t* rows[4];
      const uint8_t* alphas[4];
      int32_t offsets[4];
      int32_t u[4], v[4];
      int32_t taps = 1;
      if (kMode == kNearest) {
        rows[0] = rowTable[iy];
        alphas[0] = alphaTable[iy];
        offsets[0] = ix;
      } else if (kMode == kBilinear) {
        taps = 2;
        // At the right and bottom edges the last column or row stands in for its missing
        // neighbour.
        const int32_t x1 = ix + 1 < w ? ix + 1 : ix;
        const int32_t y1 = iy + 1 < h ? iy + 1 : iy;
        rows[0] = rowTable[iy];
        rows[1] = rowTable[y1];
        alphas[0] = alphaTable[iy];
        alphas[1] = alphaTable[y1];
        offsets[0] = ix;
        offsets[1] = x1;
      } else {
        taps = 4;
        int32_t columns[4], rowIndex[4];
        BicubicSetup(ix, iy, rx, ry, w, h, columns, rowIndex, u, v);
        for (int32_t i = 0; i < 4; ++i) {
          rows[i] = rowTable[rowIndex[i]];
          alphas[i] = alphaTable[rowIndex[i]];
          offsets[i] = columns[i];
        }
      }
      for (int32_t i = 0; i < taps; ++i) {
        if (!rows[i] || (hasAlphaRows && !alphas[i])) return false;
      }
      uint8_t* out = lineBuffer + size_t(x) * destBytes;
      // Reads channel c at the sample point. Offsets count pixels, so stride gives the bytes per
      // pixel: 1 for masks, palette indices and alpha rows, bpp for colour.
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
      switch (assembly) {
        case kAsmMask:
          out[0] = uint8_t(sample(rows, 1, 0));
          break;
        case kAsmPaletteRgb32: {
          const uint32_t color = palette[sample(rows, 1, 0)];
          out[0] = uint8_t(color);
          out[1] = uint8_t(color >> 8);
          out[2] = uint8_t(color >> 16);
          out[3] = uint8_t(color >> 24);
          break;
        }
        case kAsmPaletteRgb24: {
          const uint32_t color = palette[sample(rows, 1, 0)];
          out[0] = uint8_t(color);
          out[1] = uint8_t(color >> 8);
          out[2] = uint8_t(color >> 16);
          break;
        }
        case kAsmPaletteCmyk: {
          const uint32_t color = palette[sample(rows, 1, 0)];
          // CMYK entries hold their first channel in the highest byte: 0x11223344 is written as 11
          // 22 33 44, where the RGB cases write the low byte first.
          out[0] = uint8_t(color >> 24);
          out[1] = uint8_t(color >> 16);
          out[2] = uint8_t(color >> 8);
          out[3] = uint8_t(color);
          break;
        }
        case kAsmOpaqueRgb:
          // Only three channels are sampled, because the source's fourth byte, if there is one, is
          // not alpha.
          for (int32_t c = 0; c < 3; ++c) out[c] = uint8_t(sample(rows, bpp, c));
          out[3] = 0xFF;
          break;
        case kAsmCopy:
          for (int32_t c = 0; c < copyBytes; ++c) out[c] = uint8_t(sample(rows, bpp, c));
          break;
      }
      // Pixels inside an image without alpha rows become opaque; those never reached keep the 0 of
      // the cleared line.
      if (alphaLine && assembly != kAsmMask)
        alphaLine[x] = hasAlphaRows ? uint8_t(sample(alphas, 1, 0)) : 0xFF;
      if (writtenLeft < 0) writtenLeft = x;
      writtenRight = x + 1;
    }
    if (writtenLeft >= 0) {
      m_WrittenLeft = writtenLeft;
      m_WrittenRight = writtenRight;
    }
    // In a banded draw a row without pixels is skipped; when everyRow is set it is sent as a blank
    // line.
    if (writtenLeft >= 0 || everyRow) ComposeRow(y);
  }
  return true;
}
