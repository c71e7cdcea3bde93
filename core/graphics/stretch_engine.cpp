/*
 * Resamples an image in two passes, first along source rows and then down the columns. The
 * constructor maps the clip back to a source range and picks a method number from the two formats;
 * StartStretchHorz must then succeed before Continue is called, since it builds the weight tables
 * and the row store. Continue fills the store with horizontally stretched source rows and blends
 * them into one reused output row, which goes to the composer. With the alpha methods, colours sit
 * in the store multiplied by their alpha, and the vertical pass divides it out again.
 */
#include "core/graphics/stretch_engine.h"

#include <array>
#include <cmath>

#include "core/graphics/dib.h"
#include "core/graphics/guarded_int.h"
#include "core/graphics/scanline_composer.h"
#include "core/runtime/memory_manager.h"

namespace {

// (int)(256 * k(x) + 0.5) with C truncation: the values K(64) = 228, K(320) = -35, K(384) = -31
// the engine has always used.
constexpr std::array<int32_t, 513> BuildCubicKernel() {
  std::array<int32_t, 513> table{};
  for (int32_t i = 0; i < 512; ++i) {
    const double x = i / 256.0;
    const double k = x <= 1.0 ? x * x * x - 2 * x * x + 1 : -x * x * x + 5 * x * x - 8 * x + 4;
    // The cast truncates toward zero, so negative entries come out slightly high: at i = 320 the
    // exact value is -36, but -36 + 0.5 becomes -35. Calc has to correct the sum of its four taps
    // for this.
    table[size_t(i)] = int32_t(256 * k + 0.5);
  }
  // Calc reads index 512 when its fraction is 0 (512 - t) or 256 (256 + t), so the table needs
  // this extra entry.
  table[512] = 0;
  return table;
}

constexpr std::array<int32_t, 513> kCubicKernel = BuildCubicKernel();

constexpr int32_t kOne = 65536;

// Sources this large are stretched in steps that can be paused.
constexpr uint64_t kLargeSourceBytes = 0x3C00000;

inline int32_t ClampSum(int32_t sum, int32_t high) {
  return sum < 0 ? 0 : sum > high ? high : sum;
}

// Drops the fraction of a 16.16 sum, so 99.6 becomes 99, and limits the result to a byte.
inline uint8_t ByteOf(int32_t sum16) {
  const int32_t v = sum16 >> 16;
  return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

inline uint8_t RoundedByteOf(int32_t sum16) {
  const int32_t v = (sum16 + 32768) >> 16;
  return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Colour sum divided by the alpha sum (both in 16.16 of 0..255), 255 at most.
inline uint8_t Unpremultiply(int32_t colorSum, int32_t alphaSum) {
  // The caller must rule out an alpha sum of 0. The product has to be unsigned: the largest colour
  // sum, 0xFF0000, times 255 is 4261478400, which fits in 32 bits only without a sign. A colour
  // sum of 64.0 over an alpha sum of 128.0 gives 64 * 255 / 128 = 127.
  const uint32_t v = uint32_t(colorSum) * 255u / uint32_t(alphaSum);
  return uint8_t(v >= 256 ? 255 : v);
}

}  // namespace

const int32_t* const CubicKernelTable = kCubicKernel.data();

uint32_t StretchOutputFormat(uint32_t sourceFormat, bool hasPalette, uint32_t flags) {
  uint32_t format = sourceFormat;
  // Blending yields in-between values, which one bit can't hold and palette indices can't express.
  // One-bit formats therefore widen to 8 bits, and 8-bit formats with a palette widen to full
  // colour.
  switch (sourceFormat) {
    case kDib1bppMask:
      format = kDib8bppMask;
      break;
    case kDib1bppRgb:
      format = kDib8bppRgb;
      break;
    case kDib1bppCmyk:
      format = kDib8bppCmyk;
      break;
    case kDib8bppRgb:
      if (hasPalette) format = kDibRgb;
      break;
    case kDib8bppCmyk:
      if (hasPalette) format = kDibCmyk;
      break;
    case kDib8bppRgba:
      if (hasPalette) format = kDibRgba;
      break;
    case kDib8bppCmyka:
      if (hasPalette) format = kDibCmyka;
      break;
    default:
      break;
  }
  // Runs after the switch because it tests the widened format: a 1-bit CMYK source has already
  // become 8-bit CMYK here and now goes on to 4-byte CMYK.
  if (flags & kStretchCmykPalette) {
    if (format == kDib1bppCmyk || format == kDib8bppCmyk) format = kDibCmyk;
    if (format == kDib8bppCmyka) format = kDibCmyka;
  }
  return format;
}

// ---------------------------------------------------------------------------------------------
// Weight tables

CQV_WeightTable::~CQV_WeightTable() {
  CoreMemFree(m_pData);
}

bool CQV_WeightTable::Calc(int32_t destLength, int32_t destMin, int32_t destMax, int32_t srcLength,
                           int32_t srcMin, int32_t srcMax, uint32_t flags) {
  // A repeated call replaces the table. The old one is freed before the checks, so a refused call
  // leaves no table behind and IsValid() turns false.
  CoreMemFree(m_pData);
  m_pData = nullptr;
  m_WidestSpan = 0;
  if (destLength == 0 || destMax <= destMin || srcMax <= srcMin) return false;
  const float scale = float(srcLength) / float(destLength);
  // A negative length makes the scale negative, and the offset then starts the axis at the far
  // end: 100 source pixels on -10 give scale -10 and offset 100, so destination pixel 0 covers
  // source 100 down to 90.
  const float offset = destLength < 0 ? float(srcLength) : 0.0f;
  const float absScale = std::fabs(scale);
  // The most source pixels one destination pixel can touch. A window 2.5 wide that starts at 0.9
  // ends at 3.4 and touches four pixels, which is ceil(2.5) + 1. Bicubic needs four taps even when
  // enlarging, hence 1 + 3.
  const double span = std::ceil(double(absScale)) + ((flags & kStretchBicubic) ? 3 : 1);
  if (!(span <= (0x3FFFFFFC - 8) / 4)) return false;
  m_ItemSize = 8 + 4 * int32_t(span);
  if (destMax - destMin > 0x3FFFFFFC / m_ItemSize) return false;
  const uint64_t size = uint64_t(destMax - destMin) * uint32_t(m_ItemSize) + 4;
  m_pData = static_cast<uint8_t*>(CoreMemAllocArray(size, 1, kCoreMemQuietFailure));
  if (!m_pData) return false;
  // Clearing matters: weights that are skipped below must read as 0, and the bicubic branch adds
  // into its slots.
  CoreMemSet(m_pData, 0, size_t(size));
  m_DestMin = destMin;
  const int32_t capacity = int32_t(span);
  const int32_t lastSource = srcMax - 1;

  // Shrinking and 1:1 axes come here even when a bilinear or bicubic flag is set; only
  // kStretchNoAreaAverage sends them to the interpolating loop.
  if (!(flags & kStretchNoAreaAverage) && absScale >= 1) {
    // Area averaging. Each weight is the difference of the rounded ends of its coverage, so the
    // weights of a pixel add up to exactly its rounded total coverage: never above one, and a
    // white image shrunk by any ratio stays white.
    for (int32_t d = destMin; d < destMax; ++d) {
      CQV_PixelWeight* pixel = Writable(d);
      const float a = float(d) * scale + offset;
      const float b = a + scale;
      int32_t start = int32_t(std::floor(a < b ? a : b));
      if (start < srcMin) start = srcMin;
      int32_t end = int32_t(std::ceil(a < b ? b : a));
      if (end >= srcMax) end = lastSource;
      // The window lies outside the source range. The pixel gets one valid source index with a
      // weight of 0, so later passes can read it without a special case.
      if (start > end) {
        if (start > lastSource) start = lastSource;
        pixel->m_SrcStart = pixel->m_SrcEnd = start;
        continue;
      }
      // An item has room for capacity weights, so a longer span would write into the next pixel's
      // item.
      if (end - start + 1 > capacity) end = start + capacity - 1;
      pixel->m_SrcStart = start;
      pixel->m_SrcEnd = end;
      for (int32_t j = start; j <= end; ++j) {
        // Projects the edges of source pixel j back onto the destination axis, where the part
        // inside d..d+1 is its share of this pixel. On a mirrored axis the edges come out in
        // reverse order and are swapped.
        float lo = (float(j) - offset) / scale;
        float hi = (float(j + 1) - offset) / scale;
        if (lo > hi) {
          const float t = lo;
          lo = hi;
          hi = t;
        }
        if (lo < float(d)) lo = float(d);
        if (hi > float(d + 1)) hi = float(d + 1);
        // The rounded-up end can include a source pixel that only touches the window. At scale 1,
        // pixel 3 starts with sources 3..4; source 4 covers nothing, so the span shrinks to 3..3.
        if (hi <= lo) {
          if (j == end) {
            pixel->m_SrcEnd = end - 1 < start ? start : end - 1;
            break;
          }
          continue;
        }
        // Shrinking 5 pixels to 2, pixel 0 covers sources 0, 1 and 2 up to the fractions 0.4, 0.8
        // and 1. The rounded ends are 26214, 52429 and 65536, so the weights are 26214, 26215 and
        // 13107, which add up to 65536.
        pixel->m_Weights[j - start] =
            RoundToInt((hi - float(d)) * 65536.0f) - RoundToInt((lo - float(d)) * 65536.0f);
      }
      if (pixel->m_SrcEnd - pixel->m_SrcStart + 1 > m_WidestSpan)
        m_WidestSpan = pixel->m_SrcEnd - pixel->m_SrcStart + 1;
    }
    return true;
  }

  for (int32_t d = destMin; d < destMax; ++d) {
    CQV_PixelWeight* pixel = Writable(d);
    // The centre of the destination pixel in source coordinates, where source pixel n has its own
    // centre at n + 0.5. The branches below measure their distances from it.
    const float c = float(d) * scale + scale / 2 + offset;
    if (flags & kStretchBilinear) {
      int32_t start = int32_t(std::floor(c - 0.5f));
      if (start < srcMin) start = srcMin;
      if (start > lastSource) start = lastSource;
      int32_t end = int32_t(std::floor(c + 0.5f));
      if (end > lastSource) end = lastSource;
      if (end < start) end = start;
      pixel->m_SrcStart = start;
      pixel->m_SrcEnd = end;
      if (start != end) {
        // At scale 0.5, pixel 3 has its centre at 1.75, between source pixels 1 and 2. The second
        // weight is (1.75 - 1 - 0.5) * 65536 = 16384 and the first gets the remaining 49152, so
        // the pair adds up to exactly one.
        int32_t w1 = RoundToInt((c - float(start) - 0.5f) * 65536.0f);
        w1 = w1 < 0 ? 0 : w1 > kOne ? kOne : w1;
        pixel->m_Weights[0] = kOne - w1;
        pixel->m_Weights[end - start] = w1;
      } else {
        pixel->m_Weights[0] = kOne;
      }
    } else if (flags & kStretchBicubic) {
      const int32_t p = int32_t(std::floor(c - 0.5f));
      float centre = c;
      // When p lies before the range, base is moved to srcMin, and shifting the centre by the same
      // distance keeps t the fraction measured from p.
      if (p < srcMin) centre += float(srcMin - p);
      const int32_t base = p > srcMin ? p : srcMin;
      int32_t t = RoundToInt((centre - float(base) - 0.5f) * 256.0f);
      t = t < 0 ? 0 : t > 256 ? 256 : t;
      int32_t w[4] = {kCubicKernel[size_t(256 + t)], kCubicKernel[size_t(t)], kCubicKernel[size_t(256 - t)],
                      kCubicKernel[size_t(512 - t)]};
      // The rounded kernel can add up to 257/256; the larger centre tap absorbs the difference
      // so that the taps sum to exactly one.
      const int32_t excess = w[0] + w[1] + w[2] + w[3] - 256;
      w[w[1] >= w[2] ? 1 : 2] -= excess;
      auto clampTap = [&](int32_t x) { return x < srcMin ? srcMin : x > lastSource ? lastSource : x; };
      const int32_t start = clampTap(p - 1);
      const int32_t end = clampTap(p + 2);
      pixel->m_SrcStart = start;
      pixel->m_SrcEnd = end;
      // Near an edge several taps clamp to the same source pixel, so their weights must be added,
      // not assigned: with p at srcMin, slot 0 collects the first two taps. The shift by 8 turns
      // 256ths into 16.16.
      for (int32_t i = 0; i < 4; ++i) pixel->m_Weights[clampTap(p - 1 + i) - start] += w[i] << 8;
    } else {
      int32_t n = int32_t(std::floor(c));
      n = n < srcMin ? srcMin : n > lastSource ? lastSource : n;
      pixel->m_SrcStart = pixel->m_SrcEnd = n;
      pixel->m_Weights[0] = kOne;
    }
    if (pixel->m_SrcEnd - pixel->m_SrcStart + 1 > m_WidestSpan)
      m_WidestSpan = pixel->m_SrcEnd - pixel->m_SrcStart + 1;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Stretch engine

CQV_StretchEngine::CQV_StretchEngine(IQV_ScanlineComposer* dest, uint32_t destFormat, int32_t destWidth,
                                     int32_t destHeight, const CQV_Rect& clip, const CQV_DIBSource* source,
                                     uint32_t flags)
    : m_pDestComposer(dest),
      m_DestWidth(destWidth),
      m_DestHeight(destHeight),
      m_DestBpp(int32_t(destFormat & 0xFF)),
      m_DestFormat(destFormat),
      m_DestClip(clip),
      m_pDestScanline(nullptr),
      m_pDestAlphaScanline(nullptr),
      m_pSource(source),
      m_SrcBpp(source->m_bpp),
      m_bHasAlpha(source->HasAlpha()),
      m_pSrcPalette(source->m_pPalette),
      m_SrcWidth(source->m_Width),
      m_SrcHeight(source->m_Height),
      m_InterPitch(0),
      m_InterAlphaPitch(0),
      m_pInterBuf(nullptr),
      m_pInterAlpha(nullptr),
      m_LastStretchedRow(0),
      m_bDirectionUp(1),
      m_CurRow(0),
      m_RowsPerPause(0),
      m_Method(0),
      m_Flags(flags),
      m_bConstructed(false),
      m_bFailed(false) {
  // A constructor can't return failure, so the result is kept and StartStretchHorz refuses to run
  // on false. The composer and the source are held as plain pointers and must outlive the last
  // Continue call.
  m_bConstructed = Construct();
}

CQV_StretchEngine::~CQV_StretchEngine() {
  CoreMemFree(m_pDestScanline);
  CoreMemFree(m_pDestAlphaScanline);
  CoreMemFree(m_pInterBuf);
  CoreMemFree(m_pInterAlpha);
}

bool CQV_StretchEngine::Construct() {
  const int32_t clipWidth = m_DestClip.right - m_DestClip.left;
  if (clipWidth <= 0 || m_DestClip.bottom <= m_DestClip.top || m_DestWidth == 0 || m_DestHeight == 0)
    return false;
  if (m_DestBpp <= 0 || m_DestBpp > 0x7FFFFFFF / clipWidth) return false;
  const int64_t bits = int64_t(clipWidth) * m_DestBpp;
  if (bits > 0x7FFFFFE0) return false;
  m_InterPitch = uint32_t((bits + 31) / 32 * 4);
  m_pDestScanline = static_cast<uint8_t*>(CoreMemAllocArray(m_InterPitch, 1, kCoreMemQuietFailure));
  if (!m_pDestScanline) return false;
  // The vertical pass writes three colour bytes of a 32-bit RGB pixel, so the fourth keeps the
  // 0xFF set here for every row.
  CoreMemSet(m_pDestScanline, m_DestFormat == kDibRgb32 ? 0xFF : 0, m_InterPitch);
  if (m_pSource->m_pAlphaMask) {
    m_InterAlphaPitch = uint32_t((int64_t(clipWidth) * 8 + 31) / 32 * 4);
    m_pDestAlphaScanline =
        static_cast<uint8_t*>(CoreMemAllocArray(m_InterAlphaPitch, 1, kCoreMemQuietFailure));
    if (!m_pDestAlphaScanline) return false;
    CoreMemSet(m_pDestAlphaScanline, 0, m_InterAlphaPitch);
  }

  if (!(m_Flags & kStretchNoAreaAverage) && !(m_Flags & (kStretchBilinear | kStretchBicubic)) &&
      m_SrcWidth > 0 && m_SrcHeight > 0) {
    // Moderate enlargements read better interpolated than averaged.
    const int64_t absWidth = m_DestWidth < 0 ? -int64_t(m_DestWidth) : m_DestWidth;
    const int64_t absHeight = m_DestHeight < 0 ? -int64_t(m_DestHeight) : m_DestHeight;
    const GuardedInt32 product =
        GuardedInt32(8).CheckedMultiply(GuardedInt32(m_SrcWidth)).CheckedMultiply(GuardedInt32(m_SrcHeight));
    // Tests whether the destination has less than eight times the source's area. For a 100 x 100
    // source the product is 80000: 200 x 200 passes, as 200 < 400, but 300 x 300 fails, as 300 is
    // above 266. If the product overflows, the factor 8 moves to the other side.
    const bool below = product.IsValid() ? absHeight < product.Value() / absWidth
                                         : absHeight / 8 < int64_t(m_SrcWidth) * m_SrcHeight / absWidth;
    const float destAspect =
        absWidth > absHeight ? float(absWidth) / float(absHeight) : float(absHeight) / float(absWidth);
    const float srcAspect = m_SrcWidth > m_SrcHeight ? float(m_SrcWidth) / float(m_SrcHeight)
                                                     : float(m_SrcHeight) / float(m_SrcWidth);
    // A change of shape can rule interpolation out: 1600 x 100 stretched to 200 x 200 has aspects
    // 16 and 1, and 1 is not above 16 / 8. An axis that shrinks is still averaged, because Calc
    // tests for that first.
    if (below && destAspect > srcAspect / 8) m_Flags |= kStretchBilinear;
  }

  // Finds the source range under the clip, rounding outwards so that partly covered pixels are
  // included. From 100 rows to 40, clip 10..20 gives 25..50. With -40 the edges arrive as 75 and
  // 50, so they are recomputed in swapped order to give 50..75. The mapping must agree with the
  // one in Calc, or weights would refer to rows that are not stored.
  auto sourceRange = [](int32_t destLength, int32_t clipStart, int32_t clipEnd, int32_t srcLength,
                        int32_t* lo, int32_t* hi) {
    const float scale = float(srcLength) / float(destLength);
    const float offset = destLength < 1 ? float(destLength) : 0.0f;
    float a = std::floor((float(clipStart) + offset) * scale);
    float b = std::ceil((float(clipEnd) + offset) * scale);
    if (a > b) {
      a = std::floor((float(clipEnd) + offset) * scale);
      b = std::ceil((float(clipStart) + offset) * scale);
    }
    *lo = a < 0 ? 0 : a > float(srcLength) ? srcLength : int32_t(a);
    *hi = b < 0 ? 0 : b > float(srcLength) ? srcLength : int32_t(b);
  };
  sourceRange(m_DestWidth, m_DestClip.left, m_DestClip.right, m_SrcWidth, &m_SrcClip.left, &m_SrcClip.right);
  sourceRange(m_DestHeight, m_DestClip.top, m_DestClip.bottom, m_SrcHeight, &m_SrcClip.top,
              &m_SrcClip.bottom);

  // The order of the numbers matters: StretchVertRow treats methods up to 4 as one colour byte per
  // pixel. Methods 3 and 4 blend 8-bit values directly, 5 and 6 go through the palette, and 7 and
  // 8 read full-colour pixels; 4, 6 and 8 are the ones with alpha.
  if (m_SrcBpp == 1) {
    m_Method = m_DestBpp == 8 ? 1 : 2;
  } else if (m_SrcBpp > 8) {
    m_Method = m_bHasAlpha ? 8 : 7;
  } else {
    m_Method = (m_DestBpp == 8 ? 3 : 5) + (m_bHasAlpha ? 1 : 0);
  }
  if ((m_Flags & kStretchCmykPalette) && m_SrcBpp == 1 && m_DestBpp == 32) m_Method = 11;
  return true;
}

bool CQV_StretchEngine::StartStretchHorz() {
  if (!m_bConstructed || m_DestWidth == 0 || !m_pDestScanline) return false;
  const int32_t srcClipHeight = m_SrcClip.bottom - m_SrcClip.top;
  // Limits the row store to 0x20000000 bytes (512 MB). Dividing instead of multiplying keeps the
  // test itself from overflowing.
  if (srcClipHeight <= 0 || m_SrcClip.right <= m_SrcClip.left || m_InterPitch == 0 ||
      uint32_t(srcClipHeight) > 0x20000000 / m_InterPitch)
    return false;
  if (!m_WeightTableH.Calc(m_DestWidth, m_DestClip.left, m_DestClip.right, m_SrcWidth, m_SrcClip.left,
                           m_SrcClip.right, m_Flags))
    return false;
  if (!m_WeightTableV.Calc(m_DestHeight, m_DestClip.top, m_DestClip.bottom, m_SrcHeight, m_SrcClip.top,
                           m_SrcClip.bottom, m_Flags))
    return false;
  // Compares the first source rows of the top and bottom destination rows. When they ascend,
  // Continue can skip rows it has already stretched; on a vertically mirrored image they descend
  // and that shortcut is off.
  m_bDirectionUp = m_WeightTableV.GetPixelWeight(m_DestClip.top)->m_SrcStart <=
                           m_WeightTableV.GetPixelWeight(m_DestClip.bottom - 1)->m_SrcStart
                       ? 1
                       : 0;
  m_LastStretchedRow = (m_bDirectionUp ? m_SrcClip.top : m_SrcClip.bottom) - 1;
  m_CurRow = m_DestClip.top;
  const uint64_t sourceBytes = uint64_t(m_pSource->m_Pitch) * uint32_t(m_SrcHeight);
  // With this default the row count never reaches a pause point before the clip ends, so smaller
  // sources run through in one call. Large ones ask after about 1 MB of source: a pitch of 30000
  // gives 34 rows. The minimum of 1 keeps Continue from taking a remainder by 0.
  m_RowsPerPause = m_DestClip.bottom - m_DestClip.top;
  if (sourceBytes >= kLargeSourceBytes && m_pSource->m_Pitch > 0) {
    m_RowsPerPause = int32_t(0x100000 / m_pSource->m_Pitch);
    if (m_RowsPerPause < 1) m_RowsPerPause = 1;
  }
  // The stretched rows of the whole source clip in one block.
  m_pInterBuf = static_cast<uint8_t*>(
      CoreMemAllocArray(uint64_t(srcClipHeight) * m_InterPitch, 1, kCoreMemQuietFailure));
  if (!m_pInterBuf) return false;
  CoreMemSet(m_pInterBuf, 0, size_t(srcClipHeight) * m_InterPitch);
  if (m_pDestAlphaScanline) {
    m_pInterAlpha = static_cast<uint8_t*>(
        CoreMemAllocArray(uint64_t(srcClipHeight) * m_InterAlphaPitch, 1, kCoreMemQuietFailure));
    if (!m_pInterAlpha) return false;
    CoreMemSet(m_pInterAlpha, 0, size_t(srcClipHeight) * m_InterAlphaPitch);
  }
  return true;
}

// Null for a row outside the source clip: StretchHorzRow fails on it, while StretchVertRow leaves
// the row out of its sum.
uint8_t* CQV_StretchEngine::CachedRow(int32_t sourceRow) const {
  if (sourceRow < m_SrcClip.top || sourceRow >= m_SrcClip.bottom) return nullptr;
  return m_pInterBuf + uint64_t(sourceRow - m_SrcClip.top) * m_InterPitch;
}

uint8_t* CQV_StretchEngine::CachedAlpha(int32_t sourceRow) const {
  if (!m_pInterAlpha || sourceRow < m_SrcClip.top || sourceRow >= m_SrcClip.bottom) return nullptr;
  return m_pInterAlpha + uint64_t(sourceRow - m_SrcClip.top) * m_InterAlphaPitch;
}

// Filters one source row into its slot of the store, with one output pixel per clip column.
// Repeating a row just writes the same result again. Fails when the source can't deliver the row.
bool CQV_StretchEngine::StretchHorzRow(int32_t sourceRow) {
  const uint8_t* src = m_pSource->GetScanline(sourceRow);
  uint8_t* out = CachedRow(sourceRow);
  if (!src || !out) return false;
  const uint8_t* srcAlpha =
      m_pSource->m_pAlphaMask ? m_pSource->m_pAlphaMask->GetScanline(sourceRow) : nullptr;
  uint8_t* outAlpha = CachedAlpha(sourceRow);
  const bool bicubic = m_Flags & kStretchBicubic;
  const int32_t destBytes = m_DestBpp / 8;
  const int32_t srcBytes = m_SrcBpp / 8;
  const bool cmykOut = m_DestFormat & (kDibFlagCmyk << 8);
  const bool argbOut = m_DestFormat == kDibArgb;
  // Negative bicubic weights can push a sum below 0 or above full scale. The limits are 255 and 1
  // in 16.16; the other filters have no negative weights and need no clamp here.
  auto channel = [&](int32_t sum) { return bicubic ? ClampSum(sum, 0xFF0000) : sum; };
  auto weightSum = [&](int32_t sum) { return bicubic ? ClampSum(sum, 0x10000) : sum; };

  for (int32_t col = m_DestClip.left; col < m_DestClip.right; ++col) {
    const CQV_PixelWeight* weight = m_WeightTableH.GetPixelWeight(col);
    const int32_t x = col - m_DestClip.left;
    uint8_t* pixel = out + int64_t(x) * destBytes;
    const int32_t start = weight->m_SrcStart;
    const int32_t end = weight->m_SrcEnd;
    switch (m_Method) {
      case 1:
      case 2: {
        bool allSet = true;
        bool allClear = true;
        // Shortcut for uniform areas. It looks at whole bytes, so pixels 10 to 20 test bytes 1 and
        // 2; a differing bit outside the span merely leads to the exact sum below.
        for (int32_t b = start / 8; b <= end / 8; ++b) {
          allSet = allSet && src[b] == 0xFF;
          allClear = allClear && src[b] == 0;
        }
        if (allSet || allClear) {
          pixel[0] = allSet ? 255 : 0;
          break;
        }
        int32_t sum = 0;
        for (int32_t j = start; j <= end; ++j) {
          // The leftmost pixel is the top bit: pixel 10 is bit 5 of byte 1.
          if ((src[j / 8] >> (7 - j % 8)) & 1) sum += weight->m_Weights[j - start] * 255;
        }
        pixel[0] = ByteOf(channel(sum));
        break;
      }
      case 3:
      case 4: {
        int32_t sum = 0;
        int32_t alphaSum = 0;
        for (int32_t j = start; j <= end; ++j) {
          sum += weight->m_Weights[j - start] * src[j];
          if (srcAlpha) alphaSum += weight->m_Weights[j - start] * srcAlpha[j];
        }
        pixel[0] = ByteOf(channel(sum));
        if (outAlpha) outAlpha[x] = ByteOf(channel(alphaSum));
        break;
      }
      case 5:
      case 6:
      case 11: {
        const int32_t channels = cmykOut ? 4 : 3;
        int32_t sums[4] = {0, 0, 0, 0};
        int32_t weights = 0;
        for (int32_t j = start; j <= end; ++j) {
          int32_t w = weight->m_Weights[j - start];
          const int32_t index = m_Method == 11 ? (src[j / 8] >> (7 - j % 8)) & 1 : src[j];
          if (m_Method == 6) {
            // Scales the weight by the pixel's alpha, so transparent pixels add little colour:
            // 32768 at alpha 51 becomes 6553. The sum of these weights is the alpha of the result.
            w = w * (srcAlpha ? srcAlpha[j] : 255) / 255;
            weights += w;
          }
          const uint32_t color = m_pSource->GetPaletteEntry(index);
          // CMYK output takes the palette word from its top byte down, RGB output from its lowest
          // byte up.
          if (cmykOut) {
            sums[0] += w * int32_t(color >> 24);
            sums[1] += w * int32_t((color >> 16) & 0xFF);
            sums[2] += w * int32_t((color >> 8) & 0xFF);
            sums[3] += w * int32_t(color & 0xFF);
          } else {
            sums[0] += w * int32_t(color & 0xFF);
            sums[1] += w * int32_t((color >> 8) & 0xFF);
            sums[2] += w * int32_t((color >> 16) & 0xFF);
          }
        }
        for (int32_t c = 0; c < channels; ++c) pixel[c] = ByteOf(channel(sums[c]));
        // Maps 0..65536 to 0..255; half coverage, 32768, gives 127. Without the clamp, a bicubic
        // sum above one would wrap around in the byte.
        if (m_Method == 6 && outAlpha) outAlpha[x] = uint8_t((weightSum(weights) * 255) >> 16);
        break;
      }
      case 7: {
        const int32_t channels = cmykOut ? 4 : 3;
        int32_t sums[4] = {0, 0, 0, 0};
        for (int32_t j = start; j <= end; ++j) {
          const uint8_t* s = src + int64_t(j) * srcBytes;
          const int32_t w = weight->m_Weights[j - start];
          for (int32_t c = 0; c < channels; ++c) sums[c] += w * s[c];
        }
        for (int32_t c = 0; c < channels; ++c) pixel[c] = ByteOf(channel(sums[c]));
        break;
      }
      case 8: {
        const int32_t channels = cmykOut ? 4 : 3;
        int32_t sums[4] = {0, 0, 0, 0};
        int32_t weights = 0;
        for (int32_t j = start; j <= end; ++j) {
          const uint8_t* s = src + int64_t(j) * srcBytes;
          // ARGB has alpha in its fourth byte; other formats take it from the mask and count as
          // opaque when there is no mask row.
          const int32_t alpha = argbOut ? s[3] : srcAlpha ? srcAlpha[j] : 255;
          const int32_t w = weight->m_Weights[j - start] * alpha / 255;
          weights += w;
          for (int32_t c = 0; c < channels; ++c) sums[c] += w * s[c];
        }
        for (int32_t c = 0; c < channels; ++c) pixel[c] = ByteOf(channel(sums[c]));
        const uint8_t alpha = uint8_t((weightSum(weights) * 255) >> 16);
        if (argbOut)
          pixel[3] = alpha;
        else if (outAlpha)
          outAlpha[x] = alpha;
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

// Blends the stored rows for one destination row and passes the result on. The source rows named
// by the weight must have been through StretchHorzRow before.
void CQV_StretchEngine::StretchVertRow(int32_t destRow) {
  const CQV_PixelWeight* weight = m_WeightTableV.GetPixelWeight(destRow);
  const bool bicubic = m_Flags & kStretchBicubic;
  const int32_t destBytes = m_DestBpp / 8;
  const int32_t clipWidth = m_DestClip.right - m_DestClip.left;
  const bool argbOut = m_DestFormat == kDibArgb;
  const bool alphaMethod = m_Method == 6 || m_Method == 8;
  const int32_t colorBytes = argbOut ? 3 : (m_Method <= 4 ? 1 : (m_DestFormat & (kDibFlagCmyk << 8)) ? 4 : 3);
  auto channel = [&](int32_t sum) { return bicubic ? ClampSum(sum, 0xFF0000) : sum; };
  for (int32_t x = 0; x < clipWidth; ++x) {
    uint8_t* out = m_pDestScanline + int64_t(x) * destBytes;
    int32_t sums[4] = {0, 0, 0, 0};
    int32_t alphaSum = 0;
    for (int32_t j = weight->m_SrcStart; j <= weight->m_SrcEnd; ++j) {
      const uint8_t* row = CachedRow(j);
      if (!row) continue;
      const int32_t w = weight->m_Weights[j - weight->m_SrcStart];
      const uint8_t* pixel = row + int64_t(x) * destBytes;
      for (int32_t c = 0; c < colorBytes; ++c) sums[c] += w * pixel[c];
      if (argbOut && alphaMethod) {
        alphaSum += w * pixel[3];
      } else if (const uint8_t* alpha = CachedAlpha(j)) {
        alphaSum += w * alpha[x];
      } else if (alphaMethod) {
        alphaSum += w * 255;
      }
    }
    if (alphaMethod) {
      alphaSum = channel(alphaSum);
      // Avoids dividing by 0. The colour bytes of a fully transparent pixel keep what an earlier
      // row left there, and its alpha is written as 0.
      if (alphaSum != 0) {
        for (int32_t c = 0; c < colorBytes; ++c) out[c] = Unpremultiply(channel(sums[c]), alphaSum);
      }
      const uint8_t alpha = ByteOf(alphaSum);
      if (argbOut)
        out[3] = alpha;
      else if (m_pDestAlphaScanline)
        m_pDestAlphaScanline[x] = alpha;
    } else if (m_Method <= 4) {
      out[0] = ByteOf(channel(sums[0]));
      if (m_pDestAlphaScanline) m_pDestAlphaScanline[x] = ByteOf(channel(alphaSum));
    } else {
      // Full-colour methods round where the one-byte methods truncate: a sum of 99.6 gives 100
      // here and 99 there.
      for (int32_t c = 0; c < colorBytes; ++c) out[c] = RoundedByteOf(channel(sums[c]));
      if (m_pDestAlphaScanline) m_pDestAlphaScanline[x] = RoundedByteOf(channel(alphaSum));
    }
  }
  // The same buffers are refilled for the next row, so a receiver that needs the data later must
  // copy it during the call.
  m_pDestComposer->ComposeScanline(destRow - m_DestClip.top, m_pDestScanline, m_pDestAlphaScanline);
}

bool CQV_StretchEngine::Continue(IQV_PauseMonitor* pause) {
  if (!m_pInterBuf || m_bFailed) {
    m_bFailed = true;
    return false;
  }
  // Without a monitor the whole source range is stretched up front; with one, the loop below
  // stretches rows as they are needed, so a pause comes sooner.
  if (!pause) {
    for (int32_t row = m_SrcClip.top; row < m_SrcClip.bottom; ++row) {
      if (!StretchHorzRow(row)) {
        m_bFailed = true;
        return false;
      }
    }
  }
  int32_t done = 0;
  for (; m_CurRow < m_DestClip.bottom; ++m_CurRow, ++done) {
    // The count restarts with each call, and done > 0 guarantees at least one new row per call, so
    // a monitor that keeps asking for pauses can't stall the work. m_CurRow is where the next call
    // resumes.
    if (pause && done > 0 && done % m_RowsPerPause == 0 && pause->ShouldPauseNow()) return true;
    if (pause) {
      const CQV_PixelWeight* weight = m_WeightTableV.GetPixelWeight(m_CurRow);
      int32_t first = weight->m_SrcStart;
      // Neighbouring destination rows share source rows: after 10..14, a row that needs 13..17
      // stretches just 15..17.
      if (m_bDirectionUp && first <= m_LastStretchedRow) first = m_LastStretchedRow + 1;
      for (int32_t row = first; row <= weight->m_SrcEnd; ++row) {
        if (!StretchHorzRow(row)) {
          m_bFailed = true;
          return false;
        }
        if (m_bDirectionUp) m_LastStretchedRow = row;
      }
    }
    StretchVertRow(m_CurRow);
  }
  return false;
}
