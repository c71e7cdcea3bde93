/*
 * Puts a new software driver over the caller's bitmap and gives it to the base class, which then
 * owns it; a null bitmap leaves the earlier driver attached.
 */
#include "core/graphics/device/bitmap_device.h"

#include "core/graphics/device/agg_device_driver.h"

bool CQV_QvgeDevice::AttachBitmap(CQV_DIBitmap* bitmap, int32_t ditherBits, bool rgbByteOrder,
                                  CQV_DIBitmap* backdrop, bool groupKnockout) {
  if (!bitmap) return false;
  m_pBitmap = bitmap;
  CQV_AggDeviceDriver* driver =
      new CQV_AggDeviceDriver(bitmap, ditherBits, rgbByteOrder, backdrop, groupKnockout);
  if (!driver) return false;
  SetDeviceDriver(driver);
  return true;
}
