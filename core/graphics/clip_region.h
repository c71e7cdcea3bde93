// The clip of a device: a rectangle of device pixels, or a coverage mask over a rectangle once a
// path or soft mask has been clipped to. Regions only shrink; every narrowing that changes a mask
// makes a new one, so copies saved on a clip stack keep their own view of a shared mask.
#pragma once

#include <cstdint>

#include "core/graphics/count_ref.h"
#include "core/graphics/dib.h"
#include "core/runtime/engine_object.h"
#include "core/runtime/geometry.h"

class CQV_ClipRegion : public CQV_Object {
 public:
  enum : int32_t { kRectI = 0, kMaskI = 1 };

  CQV_ClipRegion(int32_t width, int32_t height);
  // Shares the mask.
  CQV_ClipRegion(const CQV_ClipRegion& other);
  CQV_ClipRegion& operator=(const CQV_ClipRegion&) = delete;
  ~CQV_ClipRegion();

  int32_t GetType() const { return m_Type; }
  const CQV_Rect& GetBox() const { return m_Box; }
  // The 0x108 mask of the box's size for a mask region; empty for a rectangle region. Device
  // pixel (x, y) is mask pixel (x - box.left, y - box.top).
  const CQV_CountRef<CQV_DIBitmap>& GetMask() const { return m_Mask; }

  void IntersectRect(const CQV_Rect& rect);
  // Narrows to an 8-bit mask whose pixel (0, 0) lies at device (left, top). The region takes
  // the caller's reference over: the handle is empty afterwards. A handle without an 8-bit
  // mask leaves the region as it is.
  void IntersectMask(int32_t left, int32_t top, CQV_CountRef<CQV_DIBitmap>& mask);

 private:
  void IntersectMaskRect(const CQV_Rect& rect, const CQV_Rect& maskRect, CQV_CountRef<CQV_DIBitmap>& mask);

  int32_t m_Type;
  CQV_Rect m_Box;
  CQV_CountRef<CQV_DIBitmap> m_Mask;
};
