// CQV_RenderDevice: what pages and redaction marks are drawn on. It owns a driver that does the
// drawing and adds what is the same for every driver: the device's size, depth and capabilities,
// bitmaps that match the device, a read-composite-write fallback for rectangles the driver cannot
// fill, and in DrawPath the cheaper or more visible forms of fills that are really rectangles,
// lines or shapes without area, and one off-screen group for a semi-transparent fill and stroke.
#pragma once

#include <cstdint>

#include "core/graphics/device/render_device_driver.h"
#include "core/runtime/engine_object.h"
#include "core/runtime/geometry.h"

class CQV_DIBitmap;
class CQV_GraphStateData;
class CQV_PathData;
struct CCodec_IccTransform;

class CQV_RenderDevice : public CQV_Object {
 public:
  CQV_RenderDevice();
  // Deletes the driver.
  virtual ~CQV_RenderDevice();
  CQV_RenderDevice(const CQV_RenderDevice&) = delete;
  CQV_RenderDevice& operator=(const CQV_RenderDevice&) = delete;

  // Forwarded to the driver's slot 29.
  virtual void ReservedSlot1();
  // Drops the driver's clip and every saved clip, then re-reads the clip box.
  virtual void ResetClipState();
  virtual void ReservedSlot3() {}
  virtual void ReservedSlot4() {}

  // Takes the driver over (deleting the previous one) and reads the device's properties.
  void SetDeviceDriver(IQV_RenderDeviceDriver* driver);
  IQV_RenderDeviceDriver* GetDeviceDriver() const { return m_pDeviceDriver; }
  // Call after changing the clip through the driver.
  void UpdateClipBox();
  CQV_Matrix GetDeviceMatrix() const;
  // Empties the bitmap and creates it in the device's preferred format.
  bool CreateCompatibleBitmap(CQV_DIBitmap* bitmap, int32_t width, int32_t height) const;

  bool FillRect(const CQV_Rect& rect, uint32_t color, uint32_t alphaFlag, CCodec_IccTransform* iccTransform,
                int32_t blendType);
  bool DrawThinLine(float x1, float y1, float x2, float y2, uint32_t color, uint32_t fillMode,
                    uint32_t alphaFlag, CCodec_IccTransform* iccTransform, int32_t blendType);
  // matrix maps path coordinates to device pixels (null: identity); without a graph state
  // nothing is stroked.
  bool DrawPath(const CQV_PathData* path, const CQV_Matrix* matrix, const CQV_GraphStateData* graphState,
                uint32_t fillColor, uint32_t strokeColor, uint32_t fillMode, uint32_t alphaFlag,
                CCodec_IccTransform* iccTransform, int32_t blendType);

  int32_t GetWidth() const { return m_Width; }
  int32_t GetHeight() const { return m_Height; }
  int32_t GetBPP() const { return m_bpp; }
  uint32_t GetRenderCaps() const { return m_RenderCaps; }
  int32_t GetDeviceClass() const { return m_DeviceClass; }
  const CQV_Rect& GetClipBox() const { return m_ClipBox; }
  CQV_DIBitmap* GetBitmap() const { return m_pBitmap; }

 protected:
  CQV_DIBitmap* m_pBitmap;  // set by bitmap devices, not owned

 private:
  bool DrawFillStrokeGroup(const CQV_PathData* path, const CQV_Matrix* matrix,
                           const CQV_GraphStateData* graphState, uint32_t fillColor, uint32_t strokeColor,
                           uint32_t fillMode, uint32_t alphaFlag, CCodec_IccTransform* iccTransform,
                           int32_t blendType);

  int32_t m_Width;
  int32_t m_Height;
  int32_t m_bpp;
  uint32_t m_RenderCaps;
  int32_t m_DeviceClass;
  CQV_Rect m_ClipBox;
  IQV_RenderDeviceDriver* m_pDeviceDriver;  // owned
};
