// CQV_AggDeviceDriver: the engine's software driver. It draws anti-aliased paths, pixels,
// rectangles and bitmaps into a CQV_DIBitmap through the rasterizer, the span renderers and the
// bitmap compositing of core/graphics/raster, and keeps the device clip as a clip region with a
// stack of saved clips.
#pragma once

#include <cstdint>

#include "core/graphics/clip_region.h"
#include "core/graphics/device/render_device_driver.h"
#include "core/graphics/dib.h"
#include "core/graphics/path_data.h"
#include "core/graphics/raster/path_rasterizer.h"
#include "core/runtime/array.h"
#include "core/runtime/geometry.h"

class CQV_AggDeviceDriver : public IQV_RenderDeviceDriver {
 public:
  // bitmap and backdrop stay the caller's. With groupKnockout, fills and strokes blend over the
  // backdrop instead of over what the device already holds.
  CQV_AggDeviceDriver(CQV_DIBitmap* bitmap, int32_t ditherBits, bool rgbByteOrder, CQV_DIBitmap* backdrop,
                      bool groupKnockout);
  ~CQV_AggDeviceDriver() override;
  CQV_AggDeviceDriver(const CQV_AggDeviceDriver&) = delete;
  CQV_AggDeviceDriver& operator=(const CQV_AggDeviceDriver&) = delete;

  int32_t QueryDeviceCaps(int32_t capsId) override;

  void SaveClipState() override;
  void RestoreClipState(bool keepSaved) override;
  bool ClipToFilledPath(const CQV_PathData* path, const CQV_Matrix* matrix, uint32_t fillMode) override;
  bool ClipToStrokedPath(const CQV_PathData* path, const CQV_Matrix* matrix,
                         const CQV_GraphStateData* graphState) override;
  bool DrawPath(const CQV_PathData* path, const CQV_Matrix* matrix, const CQV_GraphStateData* graphState,
                uint32_t fillColor, uint32_t strokeColor, uint32_t fillMode, uint32_t alphaFlag,
                CCodec_IccTransform* iccTransform, int32_t blendType) override;

  bool SetPixel(int32_t x, int32_t y, uint32_t color, uint32_t alphaFlag,
                CCodec_IccTransform* iccTransform) override;
  bool FillRect(const CQV_Rect* rect, uint32_t color, uint32_t alphaFlag, CCodec_IccTransform* iccTransform,
                int32_t blendType) override;
  bool GetClipBox(CQV_Rect* box) override;
  CQV_DIBitmap* GetClipMask() override;
  bool ReadBitmap(CQV_DIBitmap* bitmap, int32_t left, int32_t top, CCodec_IccTransform* iccTransform,
                  int32_t deviceEdge) override;
  CQV_DIBitmap* GetBackdrop() override { return m_pBackdrop; }
  bool WriteBitmap(const CQV_DIBSource* bitmap, uint32_t color, const CQV_Rect& srcRect, int32_t left,
                   int32_t top, int32_t blendType, int32_t unused, uint32_t alphaFlag,
                   CCodec_IccTransform* iccTransform) override;
  bool StretchBitmap(const CQV_DIBSource* bitmap, uint32_t color, int32_t destLeft, int32_t destTop,
                     int32_t destWidth, int32_t destHeight, const CQV_Rect& clipRect, uint32_t stretchFlags,
                     uint32_t alphaFlag, CCodec_IccTransform* iccTransform, int32_t blendType) override;
  bool StartBitmapTransform(const CQV_DIBSource* bitmap, int32_t bitmapAlpha, uint32_t color,
                            const CQV_Matrix* matrix, uint32_t renderFlags, void** handle, uint32_t alphaFlag,
                            CCodec_IccTransform* iccTransform) override;
  bool ContinueBitmapTransform(void* handle, IQV_PauseMonitor* pause) override;
  void CancelBitmapTransform(void* handle) override;

  int32_t ReservedSlot28(void* /*context*/) override { return 1; }
  void ResetClipState() override;
  void SetExactClipPaths(int32_t exact) override { m_bExactClipPaths = exact; }

  // Blends the rasterizer's coverage in color through the clip (over the backdrop with knockout).
  bool FillRasterizer(CQV_PathRasterizer& rasterizer, uint32_t color, bool fullCover, bool knockout,
                      uint32_t alphaFlag, CCodec_IccTransform* iccTransform);
  // The device bitmap's pixels, or null when it has none.
  uint8_t* GetBuffer() const { return m_pBitmap ? m_pBitmap->GetBuffer() : nullptr; }
  int32_t GetExactClipPaths() const { return m_bExactClipPaths; }

  // The most blocks of 4096 cells a path's rasterizer keeps (1 to kCellBlockLimit, the default);
  // a fuller outline is drawn partly. Fuzzing lowers it, as sorting millions of cells under
  // instrumentation outlasts its time-out.
  void SetCellBlockLimit(uint32_t blocks) { m_CellBlockLimit = blocks; }

  // The current clip, or null while nothing clips.
  const CQV_ClipRegion* GetClipRegion() const { return m_pClip; }
  int32_t GetSavedClipCount() const { return m_SavedClips.GetSize(); }

 private:
  bool EnsureClip();
  void BuildClipMask(CQV_PathRasterizer& rasterizer);
  bool ClipToRectangle(const CQV_PathData* path, const CQV_Matrix* matrix);
  void StartRasterizer(CQV_PathRasterizer& rasterizer) const;

  CQV_DIBitmap* m_pBitmap;
  CQV_ClipRegion* m_pClip;
  CQV_TypedArray<CQV_ClipRegion*> m_SavedClips;
  uint32_t m_FillFlags;
  int32_t m_DitherBits;
  bool m_bRgbByteOrder;
  CQV_DIBitmap* m_pBackdrop;
  bool m_bGroupKnockout;
  int32_t m_bExactClipPaths;
  uint32_t m_CellBlockLimit = kCellBlockLimit;
};
