/*
 * Resamples a source through a stretcher that writes into a bitmap storer, and maps a clip
 * rectangle into the axes of a quarter-turned image.
 */
#include "core/graphics/stretch_to_bitmap.h"

#include "core/graphics/bitmap_storer.h"
#include "core/graphics/dib.h"
#include "core/graphics/image_stretcher.h"

CQV_DIBitmap* StretchToBitmap(const CQV_DIBSource* source, int32_t destWidth, int32_t destHeight,
                              uint32_t flags, const CQV_Rect* clip) {
  if (!source) return nullptr;
  // Negating INT32_MIN would overflow, so that size is held to INT32_MAX.
  const int32_t absWidth = destWidth == INT32_MIN ? INT32_MAX : destWidth < 0 ? -destWidth : destWidth;
  const int32_t absHeight = destHeight == INT32_MIN ? INT32_MAX : destHeight < 0 ? -destHeight : destHeight;
  CQV_Rect rect(0, 0, absWidth, absHeight);
  if (clip) rect.Intersect(*clip);
  if (rect.right <= rect.left || rect.bottom <= rect.top) return nullptr;
  // Equal signed sizes need neither scaling nor mirroring, so the clipped part is cloned without a
  // stretch.
  if (destWidth == source->m_Width && destHeight == source->m_Height) return source->Clone(&rect);
  CQV_ImageStretcher stretcher;
  CQV_BitmapStorer storer;
  if (!stretcher.Start(&storer, source, destWidth, destHeight, rect, flags)) return nullptr;
  stretcher.Continue(nullptr);
  // A stretch that failed part way leaves no result rather than a partly filled bitmap.
  if (stretcher.Failed()) return nullptr;
  return storer.DetachBitmap();
}

CQV_Rect RotatedClip(const CQV_Rect& clip, int32_t width, int32_t height, bool mirrorX, bool mirrorY) {
  CQV_Rect rect;
  // With height 100 and mirrorY, a clip from top 10 to bottom 30 gives left 90 and right 70;
  // Normalize puts the edges back in order.
  rect.left = mirrorY ? height - clip.top : clip.top;
  rect.right = mirrorY ? height - clip.bottom : clip.bottom;
  rect.top = mirrorX ? width - clip.left : clip.left;
  rect.bottom = mirrorX ? width - clip.right : clip.right;
  rect.Normalize();
  return rect;
}
