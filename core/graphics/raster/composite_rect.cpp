#include "core/graphics/raster/composite_rect.h"

#include "core/codec/cmyk_to_rgb.h"
#include "core/graphics/colour_transform.h"
#include "core/graphics/dib.h"
#include "core/graphics/raster/composite_pixel.h"
#include "core/runtime/memory_manager.h"
#include "core/simd/simd_context.h"

namespace {

constexpr int32_t kVectorMinWidth = 640;
constexpr int32_t kRectContext = 48;

uint8_t Merge(uint32_t d, uint32_t c, uint32_t alpha) {
  return uint8_t((d * (255 - alpha) + c * alpha) / 255);
}

}  // namespace

bool CompositeRect(CQV_DIBitmap* bitmap, int32_t left, int32_t top, int32_t width, int32_t height,
                   uint32_t color, uint32_t alphaFlag, CCodec_IccTransform* transform) {
  if (!bitmap || !bitmap->GetBuffer()) return false;
  const bool cmykColour = (alphaFlag >> 8) != 0;
  const uint32_t alpha = cmykColour ? (alphaFlag & 0xFF) : color >> 24;
  if (alpha == 0) return true;
  // The rectangle inside the bitmap, computed wide so that huge coordinates cannot wrap.
  const int64_t x0 = left < 0 ? 0 : left, y0 = top < 0 ? 0 : top;
  int64_t x1 = int64_t(left) + width, y1 = int64_t(top) + height;
  if (x1 > bitmap->m_Width) x1 = bitmap->m_Width;
  if (y1 > bitmap->m_Height) y1 = bitmap->m_Height;
  if (x0 >= x1 || y0 >= y1) return true;
  const int32_t rectLeft = int32_t(x0), rectTop = int32_t(y0), rectRight = int32_t(x1),
                rectBottom = int32_t(y1);
  const int32_t rectWidth = rectRight - rectLeft;

  uint8_t bytes[4];
  if (cmykColour) {
    bytes[0] = uint8_t(color >> 24), bytes[1] = uint8_t(color >> 16), bytes[2] = uint8_t(color >> 8);
    bytes[3] = uint8_t(color);
  } else {
    bytes[0] = uint8_t(color), bytes[1] = uint8_t(color >> 8), bytes[2] = uint8_t(color >> 16);
    bytes[3] = uint8_t(color >> 24);
  }
  CCodec_IccTransform* icc = EffectiveTransform(transform);

  if (bitmap->m_bpp == 8) {
    uint8_t value;
    if (bitmap->m_FormatFlags == kDibFlagMask) {
      value = 255;
    } else if (icc) {
      TranslatePixels(icc, &value, bytes, 1);
    } else if (bitmap->m_pPalette) {
      int32_t index = bitmap->FindPaletteIndex(color);
      if (index < 0) index = bitmap->FindNearestPaletteIndex(color);
      value = uint8_t(index < 0 ? 0 : index);
    } else if (cmykColour) {
      uint8_t r, g, b;
      CmykToRgb(bytes[0], bytes[1], bytes[2], bytes[3], &r, &g, &b);
      value = RgbToGrey(r, g, b);
    } else {
      value = RgbToGrey(bytes[2], bytes[1], bytes[0]);
    }
    if (bitmap->IsCmyk() && bitmap->m_pPalette) value = uint8_t(255 - value);
    for (int32_t y = rectTop; y < rectBottom; ++y) {
      uint8_t* row = bitmap->GetWritableScanline(y) + rectLeft;
      if (alpha == 255) {
        CoreMemSet(row, value, size_t(rectWidth));
      } else {
        for (int32_t x = 0; x < rectWidth; ++x) row[x] = Merge(row[x], value, alpha);
      }
    }
    return true;
  }

  if (bitmap->m_bpp == 1) {
    const bool set = bitmap->m_pPalette ? bitmap->GetPaletteEntry(1) == color : (color & 0xFF) == 0xFF;
    for (int32_t y = rectTop; y < rectBottom; ++y) {
      uint8_t* row = bitmap->GetWritableScanline(y);
      for (int32_t x = rectLeft; x < rectRight;) {
        const int32_t byteIndex = x >> 3, first = x & 7;
        const int32_t last = (rectRight - (x & ~7)) >= 8 ? 7 : (rectRight - 1) & 7;
        const uint8_t bits = uint8_t((0xFF >> first) & (0xFF << (7 - last)));
        row[byteIndex] = set ? uint8_t(row[byteIndex] | bits) : uint8_t(row[byteIndex] & ~bits);
        x = (x & ~7) + last + 1;
      }
    }
    return true;
  }

  if (bitmap->m_bpp != 24 && bitmap->m_bpp != 32) return false;
  if (icc) {
    uint8_t out[4] = {0, 0, 0, 0};
    TranslatePixels(icc, out, bytes, 1);
    bytes[0] = out[0], bytes[1] = out[1], bytes[2] = out[2], bytes[3] = out[3];
  } else if (cmykColour && !bitmap->IsCmyk()) {
    CmykToRgb(bytes[0], bytes[1], bytes[2], bytes[3], &bytes[2], &bytes[1], &bytes[0]);
  } else if (!cmykColour && bitmap->IsCmyk()) {
    return false;
  }
  if (!bitmap->IsCmyk()) bytes[3] = uint8_t(alpha);
  const int32_t bpp = bitmap->m_bpp / 8;
  const uint32_t format = bitmap->GetFormat();
  CQV_DIBitmap* alphaMask = bitmap->m_pAlphaMask;
  const bool alphaInRow = bitmap->HasAlpha() && format != kDibArgb;
  if (alphaInRow && (!alphaMask || !alphaMask->GetBuffer())) return false;
  const int32_t colourBytes = bitmap->IsCmyk() ? 4 : 3;
  // A wide translucent fill of RGB rows goes to the vector context, row by row.
  CQVHAL_SIMDContext* context = nullptr;
  if (alpha < 255 && !bitmap->IsCmyk() && rectWidth >= kVectorMinWidth && IsSimdLevelAtLeast(64))
    context = CreateSIMDContext(kRectContext, -1, rectWidth, -1, bpp, nullptr);
  for (int32_t y = rectTop; y < rectBottom; ++y) {
    uint8_t* row = bitmap->GetWritableScanline(y) + int64_t(rectLeft) * bpp;
    uint8_t* alphaRow = alphaInRow ? alphaMask->GetWritableScanline(y) + rectLeft : nullptr;
    if (context && SIMDCompositeRect(context, bytes, row, alphaRow, bitmap->HasAlpha(), format == kDibArgb,
                                     int32_t(alpha)))
      continue;
    for (int32_t x = 0; x < rectWidth; ++x, row += bpp) {
      if (alpha == 255) {
        for (int32_t i = 0; i < bpp; ++i) row[i] = bytes[i];
        if (alphaRow) alphaRow[x] = 255;
        continue;
      }
      if (!bitmap->HasAlpha()) {
        for (int32_t i = 0; i < colourBytes; ++i) row[i] = Merge(row[i], bytes[i], alpha);
        if (format == kDibRgb32) row[3] = 255;
        continue;
      }
      uint8_t* backdrop = alphaRow ? alphaRow + x : row + 3;
      const int32_t n = alphaRow ? bpp : 3;
      ComposeOverAlpha(row, bytes, n, alpha, backdrop, nullptr);
    }
  }
  if (context) {
    context->ReleaseBuffers();
    delete context;
  }
  return true;
}
