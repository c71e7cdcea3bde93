/*
 * Passes drawing on to the driver, trying simpler calls before a full path. DrawPath sends
 * two-point fills to DrawThinLine and rectangles to FillRect, and what remains goes to the driver
 * or to an off-screen group. Alpha sits in the colour's top byte, or in alphaFlag when that names
 * a colour type, so code that changes an alpha must pick the right place. Size, capabilities and
 * clip box are copies read from the driver and must be refreshed when it changes.
 */
#include "core/graphics/device/render_device.h"

#include <cmath>

#include "core/graphics/device/bitmap_device.h"
#include "core/graphics/dib.h"
#include "core/graphics/path_data.h"
#include "core/graphics/raster/composite_rect.h"

namespace {

// The quarter of the fill alpha that thin shapes are drawn with, so that a hairline standing in
// for a fill of no area is not as heavy as a full pixel.
void QuarterFillAlpha(uint32_t& fillColor, uint32_t& alphaFlag, uint32_t fillAlpha) {
  // 255 becomes 63 and 200 becomes 50. The alpha is passed in as first read, not taken from the
  // colour again, so quartering twice in one DrawPath gives the same result as once.
  if (AlphaFlagColorType(alphaFlag))
    alphaFlag = (alphaFlag & ~kAlphaFlagFillAlphaMask) | (fillAlpha >> 2);
  else
    fillColor = (fillColor & 0xFFFFFF) | (fillAlpha >> 2) << 24;
}

// A line standing in for a fill is stroked by the driver, which reads the stroke alpha byte when
// the colour carries a colour type; that byte gets the fill alpha the line is drawn with.
uint32_t LineAlphaFlag(uint32_t alphaFlag) {
  // Without a colour type the driver finds the alpha in the stroke colour itself, so the flag can
  // stay as it is.
  if (!AlphaFlagColorType(alphaFlag)) return alphaFlag;
  return (alphaFlag & ~(0xFFu << kAlphaFlagStrokeAlphaShift)) | AlphaFlagFillAlpha(alphaFlag)
                                                                    << kAlphaFlagStrokeAlphaShift;
}

// The comparison is exact; a matrix that is only nearly the identity is still applied.
bool IsIdentity(const CQV_Matrix& m) {
  return m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1 && m.e == 0 && m.f == 0;
}

// v -> the centre of the pixel it falls in, as the line shortcuts draw.
float PixelCentre(float v) {
  // For example, 7.0 and 7.9 both give 7.5.
  return std::trunc(v) + 0.5f;
}

}  // namespace

CQV_RenderDevice::CQV_RenderDevice()
    : m_pBitmap(nullptr),
      m_Width(0),
      m_Height(0),
      m_bpp(0),
      m_RenderCaps(0),
      m_DeviceClass(kDeviceClassBitmap),
      m_pDeviceDriver(nullptr) {}

CQV_RenderDevice::~CQV_RenderDevice() {
  delete m_pDeviceDriver;
}

void CQV_RenderDevice::ReservedSlot1() {
  if (m_pDeviceDriver) m_pDeviceDriver->ReservedSlot29();
}

void CQV_RenderDevice::ResetClipState() {
  if (!m_pDeviceDriver) return;
  // The driver goes first, since UpdateClipBox copies whatever clip the driver then has.
  m_pDeviceDriver->ResetClipState();
  UpdateClipBox();
}

// The old driver is deleted before the new one is stored, so the driver already held must not be
// passed in again. Null leaves the device without a driver but with its last size and
// capabilities.
void CQV_RenderDevice::SetDeviceDriver(IQV_RenderDeviceDriver* driver) {
  delete m_pDeviceDriver;
  m_pDeviceDriver = driver;
  if (!driver) return;
  m_Width = driver->QueryDeviceCaps(kDeviceCapsWidth);
  m_Height = driver->QueryDeviceCaps(kDeviceCapsHeight);
  m_bpp = driver->QueryDeviceCaps(kDeviceCapsBitsPerPixel);
  m_RenderCaps = static_cast<uint32_t>(driver->QueryDeviceCaps(kDeviceCapsRenderCaps));
  m_DeviceClass = driver->QueryDeviceCaps(kDeviceCapsClass);
  // Comes last because its fallback uses the width and height read above.
  UpdateClipBox();
}

void CQV_RenderDevice::UpdateClipBox() {
  if (m_pDeviceDriver && m_pDeviceDriver->GetClipBox(&m_ClipBox)) return;
  m_ClipBox = CQV_Rect(0, 0, m_Width, m_Height);
}

CQV_Matrix CQV_RenderDevice::GetDeviceMatrix() const {
  return m_pDeviceDriver ? m_pDeviceDriver->GetDeviceMatrix() : CQV_Matrix();
}

bool CQV_RenderDevice::CreateCompatibleBitmap(CQV_DIBitmap* bitmap, int32_t width, int32_t height) const {
  if (!bitmap) return false;
  const bool alpha = m_RenderCaps & kRenderCapAlphaOutput;
  uint32_t format = alpha ? kDibArgb : kDibRgb;
  // CMYK output wins over mask output when both bits are set, and only the mask format ignores the
  // alpha capability.
  if (m_RenderCaps & kRenderCapCmykOutput)
    format = alpha ? kDibCmyka : kDibCmyk;
  else if (m_RenderCaps & kRenderCapMask8Output)
    format = kDib8bppMask;
  return bitmap->Create(width, height, format);
}

bool CQV_RenderDevice::FillRect(const CQV_Rect& rect, uint32_t color, uint32_t alphaFlag,
                                CCodec_IccTransform* iccTransform, int32_t blendType) {
  if (!m_pDeviceDriver) return false;
  if (m_pDeviceDriver->FillRect(&rect, color, alphaFlag, iccTransform, blendType)) return true;
  // The fallback needs the pixels now on the device, so a device that cannot be read back has to
  // refuse.
  if (!(m_RenderCaps & kRenderCapReadBack)) return false;
  const int32_t width = rect.right - rect.left, height = rect.bottom - rect.top;
  CQV_DIBitmap bitmap;
  if (!CreateCompatibleBitmap(&bitmap, width, height)) return false;
  if (!m_pDeviceDriver->ReadBitmap(&bitmap, rect.left, rect.top, nullptr, 0)) return false;
  // The read-back copy is composited with normal blending, whatever blending was asked for.
  if (!CompositeRect(&bitmap, 0, 0, width, height, color, alphaFlag, iccTransform)) return false;
  return m_pDeviceDriver->WriteBitmap(&bitmap, 0, CQV_Rect(0, 0, width, height), rect.left, rect.top, 0, 0, 0,
                                      nullptr);
}

// An opaque line is offered to the driver's own line drawing first. A translucent one, or one the
// driver refuses, is stroked as a two-point path.
bool CQV_RenderDevice::DrawThinLine(float x1, float y1, float x2, float y2, uint32_t color, uint32_t fillMode,
                                    uint32_t alphaFlag, CCodec_IccTransform* iccTransform,
                                    int32_t blendType) {
  if (!m_pDeviceDriver) return false;
  const bool typedOpaque = (m_RenderCaps & kRenderCapPathAlpha) && AlphaFlagColorType(alphaFlag) &&
                           AlphaFlagFillAlpha(alphaFlag) == 255;
  if ((typedOpaque || color >= 0xFF000000u) &&
      m_pDeviceDriver->DrawThinLine(x1, y1, x2, y2, color, alphaFlag, iccTransform, blendType))
    return true;
  CQV_PathData path;
  if (!path.SetPointCount(2)) return false;
  path.SetPoint(0, x1, y1, kPathMoveTo);
  path.SetPoint(1, x2, y2, kPathLineTo);
  CQV_GraphStateData graphState;
  // The points are already in device space and no matrix is passed, so this is a width of one
  // device pixel.
  graphState.m_LineWidth = 1.0f;
  graphState.m_MiterLimit = 10.0f;
  // The colour goes in as the stroke colour with the fill colour at 0, which is why the fill alpha
  // has to be moved to the stroke byte.
  return m_pDeviceDriver->DrawPath(&path, nullptr, &graphState, 0, color, fillMode, LineAlphaFlag(alphaFlag),
                                   iccTransform, blendType);
}

// Works out which alphas really count, then tries line, rectangle and zero-area forms in turn
// before handing the path to the driver. Each shortcut applies only when no stroke shows, as it
// could not draw one.
bool CQV_RenderDevice::DrawPath(const CQV_PathData* path, const CQV_Matrix* matrix,
                                const CQV_GraphStateData* graphState, uint32_t fillColor,
                                uint32_t strokeColor, uint32_t fillMode, uint32_t alphaFlag,
                                CCodec_IccTransform* iccTransform, int32_t blendType) {
  if (!path) return true;
  if (!m_pDeviceDriver) return false;
  const bool typed = AlphaFlagColorType(alphaFlag) != 0;
  uint32_t fillAlpha = typed ? AlphaFlagFillAlpha(alphaFlag) : fillColor >> 24;
  uint32_t strokeAlpha = typed ? AlphaFlagStrokeAlpha(alphaFlag) : strokeColor >> 24;
  // From here on an alpha of 0 means the part is not drawn, whatever the colour says, so the tests
  // below need not look at the fill rule or graph state again.
  if ((fillMode & kFillRuleMask) == kFillRuleNone) fillAlpha = 0;
  if (!graphState) strokeAlpha = 0;
  // Neither a fill nor a stroke to show: the shortcuts below would otherwise paint the fill
  // colour as a line or a rectangle.
  if (fillAlpha == 0 && strokeAlpha == 0) return true;
  const int32_t count = path->GetPointCount();
  const CQV_PathPoint* points = path->GetPoints();
  auto transformed = [&](const CQV_PathPoint& point, float& x, float& y) {
    x = point.m_PointX;
    y = point.m_PointY;
    if (matrix) matrix->TransformPoint(x, y);
  };

  // Two points enclose no area, so a fill would leave nothing visible; the line is drawn in the
  // fill colour instead.
  if (strokeAlpha == 0 && count == 2) {
    float x1, y1, x2, y2;
    transformed(points[0], x1, y1);
    transformed(points[1], x2, y2);
    return DrawThinLine(x1, y1, x2, y2, fillColor, fillMode, alphaFlag, iccTransform, blendType);
  }

  CQV_FloatRect r;
  // A rectangle has four points, or five when the first is repeated to close it.
  if ((count == 4 || count == 5) && strokeAlpha == 0 && !(fillMode & kFillNoRectShortcut) &&
      path->IsRect(matrix, &r)) {
    CQV_Rect i = r.OuterIntRect();
    bool thin = false;
    int32_t w = static_cast<int32_t>(std::ceil(r.right - r.left));
    // Only a rectangle without any width rounds up to 0; a width of 0.2 already gives 1 and is not
    // thin.
    if (w < 1) {
      w = 1;
      thin = true;
      // On a whole coordinate the outward rounding leaves no column at all, so 5 to 5 becomes 5 to
      // 6.
      if (i.left == i.right) ++i.right;
    }
    // In the float rectangle top is the larger y, in the integer one the smaller, which is why
    // r.bottom is compared with i.top below.
    int32_t h = static_cast<int32_t>(std::ceil(r.top - r.bottom));
    if (h < 1) {
      h = 1;
      thin = true;
      if (i.top == i.bottom) ++i.bottom;
    }
    // Back to the rounded-up size by dropping the column or row the float rectangle covers least.
    if (i.right - i.left >= w + 1) {
      // From 10.7 to 12.4 the outer box is 10 to 13 but the size is 2. The left column misses 0.7
      // and the right 0.6, so the left one goes and 11 to 13 remains.
      if (r.left - i.left > i.right - r.right)
        ++i.left;
      else
        --i.right;
    }
    if (i.bottom - i.top >= h + 1) {
      if (r.bottom - i.top > i.bottom - r.top)
        ++i.top;
      else
        --i.bottom;
    }
    if (thin && m_DeviceClass != 2 && m_pDeviceDriver->ReservedSlot32() == 0) {
      QuarterFillAlpha(fillColor, alphaFlag, fillAlpha);
    }
    // A refused fill is not the end: the path then goes on to the general drawing below.
    if (FillRect(i, fillColor, alphaFlag, iccTransform, blendType)) return true;
  }

  const int32_t adjust = m_pDeviceDriver->ReservedSlot28(nullptr);
  if (strokeAlpha == 0 && adjust && m_pDeviceDriver->ReservedSlot32() == 0) {
    CQV_PathData line;
    if (path->GetLinePath(line)) {
      const CQV_PathPoint* ends = line.GetPoints();
      float x1, y1, x2, y2;
      // The matrix comes before PixelCentre because the snapping has to happen in device pixels.
      transformed(ends[0], x1, y1);
      transformed(ends[1], x2, y2);
      // A three-point path that runs out and back along a horizontal or vertical line, such as (0,
      // 0), (10, 0), (0, 0), is a plain line and keeps its full alpha. Longer paths reduced to a
      // line get a quarter.
      const bool outAndBack =
          count == 3 && points[2].SameAs(points[0]) &&
          (points[1].m_PointX == points[0].m_PointX || points[1].m_PointY == points[0].m_PointY);
      if (count > 2 && !outAndBack) QuarterFillAlpha(fillColor, alphaFlag, fillAlpha);
      return DrawThinLine(PixelCentre(x1), PixelCentre(y1), PixelCentre(x2), PixelCentre(y2), fillColor,
                          fillMode, alphaFlag, iccTransform, blendType);
    }
  }

  if (fillMode & kFillRuleMask) {
    // Parts of the path without area would vanish in a fill, so they are stroked as hairlines
    // first. The result is not checked, because the fill itself still follows.
    if (strokeAlpha == 0 && !(fillMode & (kFillStrokeGroup | kFillNoZeroAreaHairline))) {
      CQV_PathData zeroArea;
      // GetZeroAreaPath works with a copy, so the caller's matrix is unchanged for the main
      // drawing below.
      CQV_Matrix zeroMatrix = matrix ? *matrix : CQV_Matrix();
      int32_t thin = 0;
      if (path->GetZeroAreaPath(zeroArea, matrix ? &zeroMatrix : nullptr, thin, adjust != 0)) {
        CQV_GraphStateData hairline;
        hairline.m_LineWidth = 0;
        // Copies again, so that quartering the hairline's alpha does not lighten the fill that
        // follows.
        uint32_t color = fillColor, flag = alphaFlag;
        if (thin) QuarterFillAlpha(color, flag, fillAlpha);
        const bool useMatrix = matrix && !IsIdentity(zeroMatrix);
        // Only the anti-aliasing choice is carried over; the fill rule is dropped because this
        // path is just stroked.
        const uint32_t mode = kFillStrokeInDevice | (fillMode & kFillNoAntiAlias);
        m_pDeviceDriver->DrawPath(&zeroArea, useMatrix ? &zeroMatrix : nullptr, &hairline, 0, color, mode,
                                  LineAlphaFlag(flag), iccTransform, blendType);
      }
    }
    // The stroke's inner half lies over the fill, which would show through a translucent stroke,
    // so the two are drawn as one group. A stroke alpha of 255 hides the fill and needs none.
    if (fillAlpha != 0 && strokeAlpha < 255 && (fillMode & kFillStrokeGroup) &&
        !(fillMode & kFillNoStrokeGroup)) {
      if (!(m_RenderCaps & kRenderCapReadBack)) return false;
      return DrawFillStrokeGroup(path, matrix, graphState, fillColor, strokeColor, fillMode, alphaFlag,
                                 iccTransform, blendType);
    }
  }
  return m_pDeviceDriver->DrawPath(path, matrix, graphState, fillColor, strokeColor, fillMode, alphaFlag,
                                   iccTransform, blendType);
}

// Draws fill and stroke into a bitmap of the visible area, with the pixels from before as the
// backdrop, and writes the result back to the device.
bool CQV_RenderDevice::DrawFillStrokeGroup(const CQV_PathData* path, const CQV_Matrix* matrix,
                                           const CQV_GraphStateData* graphState, uint32_t fillColor,
                                           uint32_t strokeColor, uint32_t fillMode, uint32_t alphaFlag,
                                           CCodec_IccTransform* iccTransform, int32_t blendType) {
  // Line width and miter limit are in path units, so the box is widened for the stroke before the
  // matrix is applied.
  CQV_FloatRect box = graphState
                          ? path->GetStrokedBoundingBox(graphState->m_LineWidth, graphState->m_MiterLimit)
                          : path->GetBoundingBox();
  if (matrix) matrix->TransformRect(box);
  const CQV_Matrix device = GetDeviceMatrix();
  const float sx = std::fabs(device.a), sy = std::fabs(device.d);
  CQV_Rect i = box.OuterIntRect();
  // Only what the clip lets through is drawn, so the group needs no pixels beyond it; a path far
  // larger than the device would otherwise ask for a bitmap of its whole size.
  i.Intersect(m_ClipBox);
  // The bitmap has the device's real resolution: a box 100 wide under a device scale of 2 needs
  // 200 pixels.
  const int32_t width = RoundToInt(static_cast<float>(i.right - i.left) * sx);
  const int32_t height = RoundToInt(static_cast<float>(i.bottom - i.top) * sy);
  if (width <= 0 || height <= 0) return true;
  CQV_DIBitmap bitmap;
  if (!CreateCompatibleBitmap(&bitmap, width, height)) return false;
  // A bitmap with alpha starts out transparent. One without alpha is written back as solid pixels,
  // so it must first hold what is on the device, or untouched areas would be overwritten.
  if (bitmap.HasAlpha())
    bitmap.Clear(0);
  else if (!m_pDeviceDriver->ReadBitmap(&bitmap, i.left, i.top, nullptr, 0))
    return false;
  CQV_DIBitmap backdrop;
  // Must be taken before anything is drawn, since the group blends against these earlier pixels.
  if (!backdrop.Copy(&bitmap)) return false;
  // Declared after both bitmaps so that it is destroyed before them; its driver was given pointers
  // to both.
  CQV_QvgeDevice group;
  if (!group.AttachBitmap(&bitmap, 0, false, &backdrop, true)) return false;
  CQV_Matrix m = matrix ? *matrix : CQV_Matrix();
  // Move first, then scale: with i.left = 30 and a scale of 2, x = 40 becomes 10 and then 20. In
  // the other order the offset would need scaling too.
  m.Translate(static_cast<float>(-i.left), static_cast<float>(-i.top));
  m.Concat(sx, 0, 0, sy, 0, 0);
  // Calls the group's driver directly, since the group's own DrawPath would run the same group
  // test on the same flags again.
  if (!group.GetDeviceDriver()->DrawPath(path, &m, graphState, fillColor, strokeColor, fillMode, alphaFlag,
                                         iccTransform, blendType))
    return false;
  // The requested blending was passed to the drawing inside the group, so the write-back gets 0
  // for it.
  return m_pDeviceDriver->WriteBitmap(&bitmap, 0, CQV_Rect(0, 0, width, height), i.left, i.top, 0, 0, 0,
                                      nullptr);
}
