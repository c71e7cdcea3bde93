/*
 * Narrows a clip that is either a plain box or a box with a coverage mask. A rectangle region
 * becomes a mask region when a mask is intersected with it, and an empty result turns it back into
 * a rectangle region with an empty box. IntersectMaskRect handles one mask against one rectangle
 * for both public methods, while two masks are multiplied in IntersectMask. Pixels are written
 * only to newly made masks, since a held one may be shared with copies of the region.
 */
#include "core/graphics/clip_region.h"

namespace {

bool IsEmpty(const CQV_Rect& r) {
  return r.left >= r.right || r.bottom <= r.top;
}

bool SameRect(const CQV_Rect& a, const CQV_Rect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool IsByteMask(const CQV_CountRef<CQV_DIBitmap>& mask) {
  return mask && mask->m_pBuffer && mask->m_bpp == 8;
}

// A mask placed near the edge of the coordinate range ends at the edge instead of wrapping.
int32_t AddClamped(int32_t a, int32_t b) {
  const int64_t sum = int64_t(a) + b;
  return sum > INT32_MAX ? INT32_MAX : int32_t(sum);
}

}  // namespace

CQV_ClipRegion::CQV_ClipRegion(int32_t width, int32_t height) : m_Type(kRectI), m_Box(0, 0, width, height) {}

CQV_ClipRegion::CQV_ClipRegion(const CQV_ClipRegion& other)
    : CQV_Object(), m_Type(other.m_Type), m_Box(other.m_Box), m_Mask(other.m_Mask) {}

CQV_ClipRegion::~CQV_ClipRegion() = default;

void CQV_ClipRegion::IntersectRect(const CQV_Rect& rect) {
  if (m_Type == kRectI) {
    m_Box.Intersect(rect);
    return;
  }
  if (m_Type == kMaskI) {
    // Works on a second handle because IntersectMaskRect releases the one it is given; passing
    // m_Mask itself would empty the member just after it was set.
    CQV_CountRef<CQV_DIBitmap> mask = m_Mask;
    const CQV_Rect box = m_Box;
    IntersectMaskRect(rect, box, mask);
  }
}

void CQV_ClipRegion::IntersectMaskRect(const CQV_Rect& rect, const CQV_Rect& maskRect,
                                       CQV_CountRef<CQV_DIBitmap>& mask) {
  CQV_Rect box = rect;
  box.Intersect(maskRect);
  if (IsEmpty(box)) {
    m_Type = kRectI;
    m_Box = box;
    m_Mask.Release();
  } else if (SameRect(box, maskRect)) {
    m_Type = kMaskI;
    m_Box = box;
    // The whole mask lies inside the rectangle, so it is shared by count instead of copied.
    m_Mask = mask;
  } else {
    CQV_CountRef<CQV_DIBitmap> cropped;
    CQV_DIBitmap* bitmap = cropped.New();
    if (bitmap && bitmap->Create(box.right - box.left, box.bottom - box.top, kDib8bppMask)) {
      for (int32_t y = box.top; y < box.bottom; ++y) {
        // One byte is one pixel: with maskRect.left = 10 and box.left = 14 the copy starts 4 bytes
        // into the source row.
        const uint8_t* source = mask->GetScanline(y - maskRect.top) + (box.left - maskRect.left);
        CoreMemCopy(bitmap->GetWritableScanline(y - box.top), source, size_t(box.right - box.left));
      }
      m_Type = kMaskI;
      m_Box = box;
      m_Mask = cropped;
    }
  }
  mask.Release();
}

void CQV_ClipRegion::IntersectMask(int32_t left, int32_t top, CQV_CountRef<CQV_DIBitmap>& mask) {
  if (!IsByteMask(mask)) {
    mask.Release();
    return;
  }
  const CQV_Rect maskRect(left, top, AddClamped(left, mask->m_Width), AddClamped(top, mask->m_Height));
  if (m_Type == kRectI) {
    const CQV_Rect box = m_Box;
    IntersectMaskRect(box, maskRect, mask);
    return;
  }
  if (m_Type == kMaskI) {
    CQV_Rect box = m_Box;
    box.Intersect(maskRect);
    if (IsEmpty(box)) {
      m_Type = kRectI;
      m_Box = box;
      m_Mask.Release();
    } else {
      CQV_CountRef<CQV_DIBitmap> product;
      CQV_DIBitmap* bitmap = product.New();
      if (bitmap && bitmap->Create(box.right - box.left, box.bottom - box.top, kDib8bppMask)) {
        for (int32_t y = box.top; y < box.bottom; ++y) {
          const uint8_t* old = m_Mask->GetScanline(y - m_Box.top);
          const uint8_t* other = mask->GetScanline(y - top);
          uint8_t* out = bitmap->GetWritableScanline(y - box.top);
          // Coverages multiply, with 255 as the neutral value: 128 over 128 gives 16384 / 255 =
          // 64.
          for (int32_t x = box.left; x < box.right; ++x)
            out[x - box.left] = uint8_t(old[x - m_Box.left] * other[x - left] / 255);
        }
        // The box may change only after the loop, which uses its old origin to index the old mask.
        m_Box = box;
        m_Mask = product;
      }
    }
  }
  mask.Release();
}
