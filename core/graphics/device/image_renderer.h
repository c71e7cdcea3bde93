// CQV_ImageRenderer: draws a bitmap under a matrix onto a device bitmap, in steps. Upright and
// quarter-turned images are stretched straight into the composer; any other matrix goes through
// the image transformer. The software driver makes one per bitmap-transform handle.
#pragma once

#include <cstdint>

#include "core/graphics/image_stretcher.h"
#include "core/graphics/raster/bitmap_composer.h"
#include "core/runtime/engine_object.h"
#include "core/runtime/geometry.h"

class CQV_BitmapTransformer;
class CQV_ClipRegion;
class CQV_DIBitmap;
class CQV_DIBSource;
struct CCodec_IccTransform;

class CQV_ImageRenderer : public CQV_Object {
 public:
  // What Start answers.
  enum : int32_t { kFailed = 0, kStarted = 1, kNothingToDraw = 2 };

  CQV_ImageRenderer();
  ~CQV_ImageRenderer();
  CQV_ImageRenderer(const CQV_ImageRenderer&) = delete;
  CQV_ImageRenderer& operator=(const CQV_ImageRenderer&) = delete;

  // matrix maps the image's unit square to device pixels. The device, the clip and the source
  // must outlive the renderer.
  int32_t Start(CQV_DIBitmap* device, const CQV_ClipRegion* clip, const CQV_DIBSource* source,
                int32_t bitmapAlpha, uint32_t color, const CQV_Matrix& matrix, uint32_t renderFlags,
                bool rgbByteOrder, uint32_t alphaFlag, CCodec_IccTransform* iccTransform, int32_t blendType);
  // True while it must be called again.
  bool Continue(IQV_PauseMonitor* pause);

 private:
  enum class State { kNone, kStretching, kTransforming };

  void SetupComposer(bool vertical, bool flipX, bool flipY);

  CQV_DIBitmap* m_pDevice;
  const CQV_ClipRegion* m_pClipRgn;
  int32_t m_BitmapAlpha;
  uint32_t m_Color;
  CQV_Matrix m_Matrix;
  CQV_BitmapTransformer* m_pTransformer;
  CQV_ImageStretcher m_Stretcher;
  CQV_BitmapComposer m_Composer;
  State m_State;
  CQV_Rect m_ClipBox;
  uint32_t m_RenderFlags;
  uint32_t m_AlphaFlag;
  CCodec_IccTransform* m_pIccTransform;
  bool m_bRgbByteOrder;
  int32_t m_BlendType;
};
