// CQV_QvgeDevice: a render device that draws into a bitmap in memory through the anti-aliased
// software driver. The bitmap stays the caller's and must outlive the device.
#pragma once

#include <cstdint>

#include "core/graphics/device/render_device.h"

class CQV_DIBitmap;

class CQV_QvgeDevice : public CQV_RenderDevice {
 public:
  CQV_QvgeDevice() = default;
  ~CQV_QvgeDevice() override = default;

  // backdrop: what lay under a knockout group before it was drawn (or null); groupKnockout makes
  // fills and strokes blend over it. Attaching again replaces the driver. False for a null
  // bitmap or when the driver cannot be made.
  bool AttachBitmap(CQV_DIBitmap* bitmap, int32_t ditherBits, bool rgbByteOrder, CQV_DIBitmap* backdrop,
                    bool groupKnockout);
};
