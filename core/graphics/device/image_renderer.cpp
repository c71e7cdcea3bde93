/*
 * Turns the matrix into a device rectangle, cuts it to the clip and picks the cheapest engine that
 * can draw the image. The chosen engine sends its pixels to m_Composer, which has to be set up
 * before the engine starts. Start sets m_State only once an engine is running, and Continue uses
 * it to step that same engine.
 */
#include "core/graphics/device/image_renderer.h"

#include <cmath>

#include "core/graphics/clip_region.h"
#include "core/graphics/dib.h"
#include "core/graphics/image/bitmap_transformer.h"
#include "core/graphics/stretch_to_bitmap.h"

CQV_ImageRenderer::CQV_ImageRenderer()
    : m_pDevice(nullptr),
      m_pClipRgn(nullptr),
      m_BitmapAlpha(255),
      m_Color(0),
      m_pTransformer(nullptr),
      m_State(State::kNone),
      m_RenderFlags(0),
      m_AlphaFlag(0),
      m_pIccTransform(nullptr),
      m_bRgbByteOrder(false),
      m_BlendType(0) {}

CQV_ImageRenderer::~CQV_ImageRenderer() {
  delete m_pTransformer;
}

// Passes the current members on, so they must be final by now, m_ClipBox above all: the
// transformer route changes it before calling.
void CQV_ImageRenderer::SetupComposer(bool vertical, bool flipX, bool flipY) {
  m_Composer.Setup(m_pDevice, m_pClipRgn, m_BitmapAlpha, m_Color, m_ClipBox, vertical, flipX, flipY,
                   m_bRgbByteOrder, m_AlphaFlag, m_pIccTransform, m_BlendType, m_RenderFlags);
}

int32_t CQV_ImageRenderer::Start(CQV_DIBitmap* device, const CQV_ClipRegion* clip,
                                 const CQV_DIBSource* source, int32_t bitmapAlpha, uint32_t color,
                                 const CQV_Matrix& matrix, uint32_t renderFlags, bool rgbByteOrder,
                                 uint32_t alphaFlag, CCodec_IccTransform* iccTransform, int32_t blendType) {
  // Once an engine is running the renderer cannot be started again; a start that failed or had
  // nothing to draw leaves the state at kNone.
  if (!device || !source || m_State != State::kNone) return kFailed;
  m_Matrix = matrix;
  const CQV_Rect image = matrix.UnitSquareBounds().OuterIntRect();
  const CQV_Rect deviceBox = clip ? clip->GetBox() : CQV_Rect(0, 0, device->m_Width, device->m_Height);
  m_ClipBox = deviceBox;
  m_ClipBox.Intersect(image);
  if (m_ClipBox.right <= m_ClipBox.left || m_ClipBox.bottom <= m_ClipBox.top) return kNothingToDraw;
  m_pDevice = device;
  m_pClipRgn = clip;
  m_BitmapAlpha = bitmapAlpha;
  m_Color = color;
  m_RenderFlags = renderFlags;
  m_bRgbByteOrder = rgbByteOrder;
  m_AlphaFlag = alphaFlag;
  m_pIccTransform = iccTransform;
  m_BlendType = blendType;

  const int32_t imageWidth = image.right - image.left;
  const int32_t imageHeight = image.bottom - image.top;
  // The visible part counted from the image's own corner: an image starting at 100 with a clip
  // from 150 to 200 gives 50 to 100.
  CQV_Rect moved(m_ClipBox.left - image.left, m_ClipBox.top - image.top, m_ClipBox.right - image.left,
                 m_ClipBox.bottom - image.top);
  const float a = matrix.a, b = matrix.b, c = matrix.c, d = matrix.d;
  // The matrix maps a unit square, so b and c are the pixel drift across the whole image; below
  // half a pixel it is treated as upright.
  if (std::fabs(b) < 0.5f && a != 0 && std::fabs(c) < 0.5f && d != 0) {
    // The device's y axis runs down, so a positive d draws the image upside down.
    const int32_t destWidth = a < 0 ? -imageWidth : imageWidth;
    const int32_t destHeight = d > 0 ? -imageHeight : imageHeight;
    if (destWidth == 0 || destHeight == 0) return kNothingToDraw;
    SetupComposer(false, false, false);
    if (!m_Stretcher.Start(&m_Composer, source, destWidth, destHeight, moved, renderFlags)) return kFailed;
    m_State = State::kStretching;
    return kStarted;
  }
  // A quarter turn: a and d must be under half a pixel and also under a twentieth of b and c, so
  // that tiny images are not taken for turned ones.
  if (std::fabs(b) / 20 > std::fabs(a) && std::fabs(c) / 20 > std::fabs(d) && std::fabs(a) < 0.5f &&
      std::fabs(d) < 0.5f) {
    const bool flipX = c > 0, flipY = b < 0;
    const CQV_Rect rotated = RotatedClip(moved, imageWidth, imageHeight, flipX, flipY);
    SetupComposer(true, flipX, flipY);
    // A stretch that cannot start is a failure, not an empty image.
    if (!m_Stretcher.Start(&m_Composer, source, imageHeight, imageWidth, rotated, renderFlags))
      return kFailed;
    m_State = State::kStretching;
    return kStarted;
  }
  m_pTransformer = new CQV_BitmapTransformer;
  if (!m_pTransformer) return kFailed;
  // Starts again from the device box, as the earlier cut used the outward-rounded bounds and this
  // route uses the nearest ones.
  m_ClipBox = deviceBox;
  m_ClipBox.Intersect(matrix.UnitSquareBounds().NearestIntRect());
  SetupComposer(false, false, false);
  // The transformer's own answer tells a failed start from an image that covers nothing.
  const int32_t started = m_pTransformer->Start(&m_Composer, source, &m_Matrix, renderFlags, &m_ClipBox);
  if (started != kStarted) {
    // Cleared as well as deleted, or the destructor would delete it a second time.
    delete m_pTransformer;
    m_pTransformer = nullptr;
    return started == kNothingToDraw ? kNothingToDraw : kFailed;
  }
  m_State = State::kTransforming;
  return kStarted;
}

bool CQV_ImageRenderer::Continue(IQV_PauseMonitor* pause) {
  switch (m_State) {
    case State::kStretching:
      return m_Stretcher.Continue(pause);
    case State::kTransforming:
      // Only an answer of 1 asks for another call; any other ends the drawing.
      return m_pTransformer->Continue(pause) == 1;
    default:
      return false;
  }
}
