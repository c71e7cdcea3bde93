/*
 * Writes single pixels, filled rectangles and copied blocks into bitmaps that keep red in the
 * first byte. The three entry points share one gate: without a buffer, or with a mask, CMYK or
 * low-depth bitmap, they return and change nothing. Coordinates are then tested or clipped against
 * the bitmap before a pixel address is formed, and partial alpha goes through one integer blend.
 */
#include "core/graphics/device/swapped_pixels.h"

#include "core/graphics/dib.h"

namespace {

// Weighted mean that rounds down: back 100, source 200 and alpha 128 give 38300 / 255 = 150. Alpha
// must not exceed 255, or the unsigned 255 - alpha wraps.
uint8_t Merge(uint32_t back, uint32_t source, uint32_t alpha) {
  return uint8_t((back * (255 - alpha) + source * alpha) / 255);
}

bool IsRgbLayout(const CQV_DIBitmap* bitmap) {
  return !bitmap->IsMask() && !bitmap->IsCmyk() && (bitmap->m_bpp == 24 || bitmap->m_bpp == 32);
}

}  // namespace

void SetPixelSwapped(CQV_DIBitmap* bitmap, int32_t x, int32_t y, uint32_t color) {
  if (!bitmap->GetBuffer() || !IsRgbLayout(bitmap) || x < 0 || x >= bitmap->m_Width || y < 0 ||
      y >= bitmap->m_Height)
    return;
  uint8_t* pixel = bitmap->GetWritableScanline(y) + uint64_t(uint32_t(x)) * uint32_t(bitmap->m_bpp) / 8;
  uint8_t a, r, g, b;
  SplitArgb(color, &a, &r, &g, &b);
  if (bitmap->GetFormat() == kDibArgb) {
    pixel[0] = r, pixel[1] = g, pixel[2] = b, pixel[3] = a;
    return;
  }
  pixel[0] = Merge(pixel[0], r, a);
  pixel[1] = Merge(pixel[1], g, a);
  pixel[2] = Merge(pixel[2], b, a);
}

void FillRectSwapped(CQV_DIBitmap* bitmap, int32_t left, int32_t top, int32_t width, int32_t height,
                     uint32_t color) {
  uint8_t a, r, g, b;
  SplitArgb(color, &a, &r, &g, &b);
  // Leaving early on alpha 0 also keeps destAlpha below above zero, which the division by it
  // relies on.
  if (a == 0 || !bitmap->GetBuffer() || !IsRgbLayout(bitmap)) return;
  CQV_Rect rect(left, top, int32_t(int64_t(left) + width), int32_t(int64_t(top) + height));
  rect.Intersect(CQV_Rect(0, 0, bitmap->m_Width, bitmap->m_Height));
  const int32_t bytes = bitmap->m_bpp / 8;
  const bool hasAlpha = bitmap->GetFormat() == kDibArgb;
  for (int32_t y = rect.top; y < rect.bottom; ++y) {
    uint8_t* pixel = bitmap->GetWritableScanline(y) + int64_t(rect.left) * bytes;
    for (int32_t x = rect.left; x < rect.right; ++x, pixel += bytes) {
      // Nothing of the old colour survives in these two cases, so the colour is stored without
      // blending.
      if (a == 255 || (hasAlpha && pixel[3] == 0)) {
        pixel[0] = r, pixel[1] = g, pixel[2] = b;
        if (bytes == 4) pixel[3] = a;
        continue;
      }
      if (hasAlpha) {
        // The two coverages are united, and the colour weight is the source's share of the result:
        // 128 over 128 gives 256 - 64 = 192, and a weight of 128 * 255 / 192 = 170.
        const uint32_t destAlpha = pixel[3] + a - pixel[3] * a / 255;
        pixel[3] = uint8_t(destAlpha);
        const uint32_t weight = a * 255 / destAlpha;
        pixel[0] = Merge(pixel[0], r, weight);
        pixel[1] = Merge(pixel[1], g, weight);
        pixel[2] = Merge(pixel[2], b, weight);
        continue;
      }
      pixel[0] = Merge(pixel[0], r, a);
      pixel[1] = Merge(pixel[1], g, a);
      pixel[2] = Merge(pixel[2], b, a);
    }
  }
}

void TransferBitmapSwapped(CQV_DIBitmap* dest, int32_t destLeft, int32_t destTop, int32_t width,
                           int32_t height, const CQV_DIBitmap* source, int32_t srcLeft, int32_t srcTop) {
  if (!dest->GetBuffer() || !source->GetBuffer() || !IsRgbLayout(dest) || !IsRgbLayout(source)) return;
  dest->GetOverlapRect(destLeft, destTop, width, height, source->m_Width, source->m_Height, srcLeft, srcTop,
                       nullptr);
  if (width <= 0 || height <= 0) return;
  const uint32_t destFormat = dest->GetFormat(), srcFormat = source->GetFormat();
  const int32_t destBytes = dest->m_bpp / 8, srcBytes = source->m_bpp / 8;
  // Which of the two tables' rows applies: a straight swap of equal formats, or a change of
  // depth where the alpha byte (when there is one) becomes opaque.
  const bool same = destFormat == srcFormat;
  const bool widen = destBytes == 4 && (srcFormat == kDibRgb || srcFormat == kDibRgb32);
  const bool narrow = destFormat == kDibRgb && srcFormat == kDibRgb32;
  if (!same && !widen && !narrow) return;
  for (int32_t row = 0; row < height; ++row) {
    uint8_t* d = dest->GetWritableScanline(destTop + row) + int64_t(destLeft) * destBytes;
    const uint8_t* s = source->GetScanline(srcTop + row) + int64_t(srcLeft) * srcBytes;
    for (int32_t col = 0; col < width; ++col, d += destBytes, s += srcBytes) {
      // Exchanging the outer bytes is its own inverse, so one loop serves both directions. The
      // source's fourth byte is read only for equal formats, because a 24-bit source has none.
      d[0] = s[2], d[1] = s[1], d[2] = s[0];
      if (destBytes == 4) d[3] = same ? s[3] : 255;
    }
  }
}
