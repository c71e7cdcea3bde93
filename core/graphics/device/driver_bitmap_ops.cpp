// The pixel, rectangle and bitmap operations of the software driver: they apply the driver's
// clip, backdrop, byte order, colour type and ICC transform, and hand the work to the bitmap and
// compositing layers.
#include <cstring>

#include "core/codec/cmyk_to_rgb.h"
#include "core/graphics/colour_transform.h"
#include "core/graphics/device/agg_device_driver.h"
#include "core/graphics/device/swapped_pixels.h"
#include "core/graphics/image_stretcher.h"
#include "core/graphics/raster/bitmap_composer.h"
#include "core/graphics/raster/composite_rect.h"

namespace {

// The four CMYK bytes fill the whole word, so alpha has to come separately; it ends up in the top
// byte, where an ARGB word keeps it.
uint32_t CmykToArgb(uint32_t cmyk, uint32_t alpha) {
  uint8_t r, g, b;
  CmykToRgb(uint8_t(cmyk >> 24), uint8_t(cmyk >> 16), uint8_t(cmyk >> 8), uint8_t(cmyk), &r, &g, &b);
  return alpha << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

// Brings the colour into the form the bitmap stores, by the ICC transform if there is one and by
// the plain CMYK conversion if not, then writes colour and alpha. The clip must already have been
// applied, as SetPixel does.
bool SetPixelConverted(CQV_DIBitmap* bitmap, int32_t x, int32_t y, uint32_t color, uint32_t alphaFlag,
                       CCodec_IccTransform* iccTransform) {
  const bool cmykColor = AlphaFlagColorType(alphaFlag) != 0;
  // Read before the colour is converted, because the steps below overwrite the word that may hold
  // the alpha.
  const uint32_t alpha = FillAlphaOf(color, alphaFlag);
  if (CCodec_IccTransform* transform = EffectiveTransform(iccTransform)) {
    // A CMYK word goes over as its bytes C, M, Y, K from the top down, an RGB word as it lies
    // in memory (B, G, R, A); the result comes back the way the device stores it.
    uint8_t in[4], out[4] = {};
    if (cmykColor)
      in[0] = uint8_t(color >> 24), in[1] = uint8_t(color >> 16), in[2] = uint8_t(color >> 8),
      in[3] = uint8_t(color);
    else
      std::memcpy(in, &color, 4);
    TranslatePixels(transform, out, in, 1);
    if (bitmap->IsCmyk()) {
      color = uint32_t(out[0]) << 24 | uint32_t(out[1]) << 16 | uint32_t(out[2]) << 8 | out[3];
    } else {
      std::memcpy(&color, out, 4);
      // The transform's fourth byte is not used as alpha; the caller's alpha takes its place.
      color = (color & 0xFFFFFF) | alpha << 24;
    }
  } else if (bitmap->IsCmyk() && !cmykColor) {
    // Without a transform there is no way here from RGB to CMYK, so nothing is written and the
    // caller is told.
    return false;
  } else if (!bitmap->IsCmyk() && cmykColor) {
    color = CmykToArgb(color, alpha);
  }
  bitmap->SetPixel(x, y, color);
  // A separate alpha plane has to follow the colour, or the pixel would keep its old opacity. For
  // a CMYK bitmap this is the only place the alpha goes, as all four bytes of the word are ink.
  if (bitmap->m_pAlphaMask) bitmap->m_pAlphaMask->SetPixel(x, y, alpha << 24);
  return true;
}

}  // namespace

// Tests the clip, scales the alpha by a soft clip mask, then stores the pixel. A pixel outside the
// clip or a device without a buffer gives true, since there is nothing to draw.
bool CQV_AggDeviceDriver::SetPixel(int32_t x, int32_t y, uint32_t color, uint32_t alphaFlag,
                                   CCodec_IccTransform* iccTransform) {
  if (!GetBuffer()) return true;
  if (m_pClip) {
    const CQV_Rect& box = m_pClip->GetBox();
    // Right and bottom are exclusive: a box from 10 to 20 lets x = 19 through and stops x = 20.
    if (x < box.left || x >= box.right || y < box.top || y >= box.bottom) return true;
    if (m_pClip->GetType() == CQV_ClipRegion::kMaskI) {
      const CQV_DIBitmap* mask = m_pClip->GetMask().Get();
      if (!mask || !mask->GetBuffer()) return true;
      // The mask's first pixel lies at the clip box's corner, not the device's: with a box at (10,
      // 5), device pixel (12, 7) reads mask pixel (2, 2).
      const uint32_t m = mask->GetScanline(y - box.top)[x - box.left];
      // Mask 128 and alpha 200 give 25600 / 255 = 100, rounded down; mask 255 leaves the alpha as
      // it was.
      const uint32_t a = m * FillAlphaOf(color, alphaFlag) / 255;
      // The scaled alpha must go where the next step reads it. The swapped writer receives only
      // the colour word, while a colour with a type keeps its alpha in alphaFlag.
      if (m_bRgbByteOrder || AlphaFlagColorType(alphaFlag) == 0)
        color = a << 24 | (color & 0xFFFFFF);
      else
        alphaFlag = (alphaFlag & ~kAlphaFlagFillAlphaMask) | a;
    }
  }
  if (m_bRgbByteOrder) {
    SetPixelSwapped(m_pBitmap, x, y, color);
    return true;
  }
  return SetPixelConverted(m_pBitmap, x, y, color, alphaFlag, iccTransform);
}

// Answers false for any blending but the normal one, which lets CQV_RenderDevice::FillRect try its
// read-back route. An empty area counts as done.
bool CQV_AggDeviceDriver::FillRect(const CQV_Rect* rect, uint32_t color, uint32_t alphaFlag,
                                   CCodec_IccTransform* iccTransform, int32_t blendType) {
  if (blendType != kBlendTypeNormal) return false;
  if (!GetBuffer()) return true;
  CQV_Rect box;
  GetClipBox(&box);
  // A null rect fills the whole clip box; a given one is cut to it, so the fills below stay inside
  // the clip.
  if (rect) box.Intersect(*rect);
  if (box.right <= box.left || box.bottom <= box.top) return true;
  const int32_t width = box.right - box.left, height = box.bottom - box.top;
  // For a rectangular clip the cut above is the whole clipping; only a mask clip needs the
  // per-pixel route further down.
  if (!m_pClip || m_pClip->GetType() == CQV_ClipRegion::kRectI) {
    if (m_bRgbByteOrder)
      FillRectSwapped(m_pBitmap, box.left, box.top, width, height, color);
    else
      CompositeRect(m_pBitmap, box.left, box.top, width, height, color, alphaFlag, iccTransform);
    return true;
  }
  const CQV_Rect& clipBox = m_pClip->GetBox();
  // The offsets find the mask pixel under the fill's corner: a clip box starting at column 10 and
  // a fill starting at 14 begin at mask column 4.
  CompositeMaskRect(m_pBitmap, box.left, box.top, width, height, m_pClip->GetMask().Get(), color,
                    box.left - clipBox.left, box.top - clipBox.top, kBlendTypeNormal, nullptr,
                    m_bRgbByteOrder, alphaFlag, iccTransform);
  return true;
}

// Without a clip the box is the whole device, so callers can intersect with it without testing for
// a clip first.
bool CQV_AggDeviceDriver::GetClipBox(CQV_Rect* box) {
  if (!m_pClip)
    *box = CQV_Rect(0, 0, QueryDeviceCaps(kDeviceCapsWidth), QueryDeviceCaps(kDeviceCapsHeight));
  else
    *box = m_pClip->GetBox();
  return true;
}

// The mask still belongs to the clip region. Null stands both for no clip and for a rectangular
// one; GetClipBox gives the bounds in either case.
CQV_DIBitmap* CQV_AggDeviceDriver::GetClipMask() {
  return m_pClip && m_pClip->GetType() == CQV_ClipRegion::kMaskI ? m_pClip->GetMask().Get() : nullptr;
}

// A nonzero deviceEdge copies the device's own pixels directly. Otherwise the pixels pass through
// a temporary copy, in which they are first laid over the backdrop if the driver has one.
bool CQV_AggDeviceDriver::ReadBitmap(CQV_DIBitmap* bitmap, int32_t left, int32_t top,
                                     CCodec_IccTransform* iccTransform, int32_t deviceEdge) {
  if (!GetBuffer()) return true;
  if (deviceEdge) {
    if (m_bRgbByteOrder) {
      TransferBitmapSwapped(bitmap, 0, 0, bitmap->m_Width, bitmap->m_Height, m_pBitmap, left, top);
      return true;
    }
    return bitmap->TransferBitmap(0, 0, bitmap->m_Width, bitmap->m_Height, m_pBitmap, left, top,
                                  iccTransform);
  }
  // The sums are made in 64 bits because adding a size to a large offset could overflow a signed
  // 32-bit int.
  const CQV_Rect rect(left, top, int32_t(int64_t(left) + bitmap->m_Width),
                      int32_t(int64_t(top) + bitmap->m_Height));
  CQV_DIBitmap* copy = nullptr;
  if (m_pBackdrop) {
    copy = m_pBackdrop->Clone(&rect);
    // The clone starts at the first device pixel inside the rectangle, which is where the device
    // pixels go as well.
    if (copy)
      CompositeBitmapRect(copy, 0, 0, copy->m_Width, copy->m_Height, m_pBitmap, left > 0 ? left : 0,
                          top > 0 ? top : 0, kBlendTypeNormal, nullptr, false, nullptr);
  } else {
    copy = m_pBitmap->Clone(&rect);
  }
  if (!copy) return true;
  // For a negative origin the copy begins at device pixel 0, so the shift is put back here: left =
  // -3 lines the copy's column 0 up with the bitmap's column 3. Otherwise the offset is 0.
  const int32_t srcLeft = left < 0 ? left : 0, srcTop = top < 0 ? top : 0;
  bool result = true;
  if (m_bRgbByteOrder)
    TransferBitmapSwapped(bitmap, 0, 0, bitmap->m_Width, bitmap->m_Height, copy, srcLeft, srcTop);
  else
    result =
        bitmap->TransferBitmap(0, 0, bitmap->m_Width, bitmap->m_Height, copy, srcLeft, srcTop, iccTransform);
  delete copy;
  return result;
}

// A mask has no colours of its own and is painted with color and alphaFlag; any other bitmap
// brings its colours, and both arguments go unused.
bool CQV_AggDeviceDriver::WriteBitmap(const CQV_DIBSource* bitmap, uint32_t color, const CQV_Rect& srcRect,
                                      int32_t left, int32_t top, int32_t blendType, int32_t /*unused*/,
                                      uint32_t alphaFlag, CCodec_IccTransform* iccTransform) {
  if (!GetBuffer()) return true;
  const int32_t width = srcRect.right - srcRect.left, height = srcRect.bottom - srcRect.top;
  if (bitmap->IsMask())
    return CompositeMaskRect(m_pBitmap, left, top, width, height, bitmap, color, srcRect.left, srcRect.top,
                             blendType, m_pClip, m_bRgbByteOrder, alphaFlag, iccTransform);
  return CompositeBitmapRect(m_pBitmap, left, top, width, height, bitmap, srcRect.left, srcRect.top,
                             blendType, m_pClip, m_bRgbByteOrder, iccTransform);
}

bool CQV_AggDeviceDriver::StretchBitmap(const CQV_DIBSource* bitmap, uint32_t color, int32_t destLeft,
                                        int32_t destTop, int32_t destWidth, int32_t destHeight,
                                        const CQV_Rect& clipRect, uint32_t stretchFlags, uint32_t alphaFlag,
                                        CCodec_IccTransform* iccTransform, int32_t blendType) {
  if (!GetBuffer()) return true;
  // A negative size never equals the bitmap's, so a mirrored image of the same size still goes
  // through the stretcher.
  if (destWidth == bitmap->m_Width && destHeight == bitmap->m_Height)
    return WriteBitmap(bitmap, color, CQV_Rect(0, 0, destWidth, destHeight), destLeft, destTop, blendType,
                       int32_t(stretchFlags), alphaFlag, iccTransform);
  CQV_Rect rect(destLeft, destTop, int32_t(int64_t(destLeft) + destWidth),
                int32_t(int64_t(destTop) + destHeight));
  // A negative size puts the edges the wrong way round, and they must be in order before the cut:
  // left 100 with width -40 gives 100 to 60, then 60 to 100.
  rect.Normalize();
  rect.Intersect(clipRect);
  CQV_BitmapComposer composer;
  composer.Setup(m_pBitmap, m_pClip, 255, color, rect, false, false, false, m_bRgbByteOrder, alphaFlag,
                 iccTransform, blendType, 0);
  // The composer was given device coordinates, but the stretcher counts from the destination's
  // origin, so the rectangle is moved only after Setup: 30 with destLeft 10 becomes 20.
  rect = CQV_Rect(int32_t(int64_t(rect.left) - destLeft), int32_t(int64_t(rect.top) - destTop),
                  int32_t(int64_t(rect.right) - destLeft), int32_t(int64_t(rect.bottom) - destTop));
  CQV_ImageStretcher stretcher;
  // No pause monitor is passed and the loop runs until the stretcher has no more to do, so the
  // image is finished within this call.
  if (stretcher.Start(&composer, bitmap, destWidth, destHeight, rect, stretchFlags))
    while (stretcher.Continue(nullptr)) {
    }
  return true;
}

// The progressive image renderer these three slots drive is not part of this library yet, so a
// transform cannot start; the caller learns so and draws the image another way.
bool CQV_AggDeviceDriver::StartBitmapTransform(const CQV_DIBSource* /*bitmap*/, int32_t /*bitmapAlpha*/,
                                               uint32_t /*color*/, const CQV_Matrix* /*matrix*/,
                                               uint32_t /*renderFlags*/, void** /*handle*/,
                                               uint32_t /*alphaFlag*/,
                                               CCodec_IccTransform* /*iccTransform*/) {
  if (!GetBuffer()) return true;
  return false;
}

bool CQV_AggDeviceDriver::ContinueBitmapTransform(void* /*handle*/, IQV_PauseMonitor* /*pause*/) {
  return false;
}

void CQV_AggDeviceDriver::CancelBitmapTransform(void* /*handle*/) {}
