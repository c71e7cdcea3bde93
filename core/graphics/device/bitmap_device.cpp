#include "core/graphics/device/bitmap_device.h"

#ifdef KTW_HAVE_AGG_DEVICE_DRIVER
#include "core/graphics/device/agg_device_driver.h"
#endif

bool CQV_QvgeDevice::AttachBitmap(CQV_DIBitmap* bitmap, int32_t ditherBits, bool rgbByteOrder,
                                  CQV_DIBitmap* backdrop, bool groupKnockout) {
  if (!bitmap) return false;
#ifdef KTW_HAVE_AGG_DEVICE_DRIVER
  m_pBitmap = bitmap;
  CQV_AggDeviceDriver* driver =
      new CQV_AggDeviceDriver(bitmap, ditherBits, rgbByteOrder, backdrop, groupKnockout);
  if (!driver) return false;
  SetDeviceDriver(driver);
  return true;
#else
  // The software driver is built separately; until it is part of the build there is nothing to
  // draw with.
  (void)ditherBits, (void)rgbByteOrder, (void)backdrop, (void)groupKnockout;
  return false;
#endif
}
