/*
 * Turns path drawing and path clipping into rasterizer runs. A path becomes vertices, the
 * rasterizer collects its coverage within the device bounds, and the scanlines go either through
 * FillRasterizer into the device bitmap or through BuildClipMask into an 8-bit mask that narrows
 * m_pClip. A null m_pClip means that nothing clips; the clip methods create a region for the whole
 * device when they need one. The driver owns the current clip and the saved ones, and m_FillFlags
 * hands the fill mode to the rendering step, where it decides on smoothing.
 */
#include "core/graphics/device/agg_device_driver.h"

#include <cmath>

#include "core/graphics/raster/path_conversion.h"
#include "core/graphics/raster/span_renderer.h"
#include "core/graphics/raster/vertex_storage.h"

namespace {

// Every rule other than winding maps to even-odd, kFillRuleNone included, so DrawPath tests for
// that one before it fills.
int32_t RasterizerFillRule(uint32_t fillMode) {
  return (fillMode & kFillRuleMask) == kFillRuleWinding ? CQV_PathRasterizer::kFillNonZero
                                                        : CQV_PathRasterizer::kFillEvenOdd;
}

bool NoSmoothing(uint32_t fillFlags) {
  return fillFlags & kFillNoAntiAlias;
}

// The stroke matrix split: the pen keeps the rotation and shear of m at unit scale, the path
// takes the rest, so widths, joins and dashes are laid out at m's scale. False when m's first
// column is zero (or not a number), where no pen can be had: such a matrix flattens the stroke
// to nothing visible, so nothing is drawn.
bool SplitStrokeMatrix(const CQV_Matrix& m, CQV_Matrix* pen, CQV_Matrix* path, float* scale) {
  const float s = std::fabs(m.a) > std::fabs(m.b) ? std::fabs(m.a) : std::fabs(m.b);
  if (!(s > 0) || !std::isfinite(s)) return false;
  *pen = CQV_Matrix(m.a / s, m.b / s, m.c / s, m.d / s, 0, 0);
  *path = m;
  // A quarter turn at scale 2, (0, 2, -2, 0), has s = 2 and the pen (0, 1, -1, 0), which leaves
  // the path a plain scale by 2. The pen has no translation, so that stays with the path as well.
  path->ConcatInverse(*pen);
  *scale = path->a;
  return true;
}

}  // namespace

CQV_AggDeviceDriver::CQV_AggDeviceDriver(CQV_DIBitmap* bitmap, int32_t ditherBits, bool rgbByteOrder,
                                         CQV_DIBitmap* backdrop, bool groupKnockout)
    : m_pBitmap(bitmap),
      m_pClip(nullptr),
      m_FillFlags(0),
      m_DitherBits(ditherBits),
      m_bRgbByteOrder(rgbByteOrder),
      m_pBackdrop(backdrop),
      m_bGroupKnockout(groupKnockout),
      m_bExactClipPaths(0) {}

CQV_AggDeviceDriver::~CQV_AggDeviceDriver() {
  delete m_pClip;
  // Entries saved while nothing clipped are null, and deleting those does nothing.
  for (int32_t i = 0; i < m_SavedClips.GetSize(); ++i) delete m_SavedClips[i];
}

int32_t CQV_AggDeviceDriver::QueryDeviceCaps(int32_t capsId) {
  switch (capsId) {
    case kDeviceCapsClass:
      return kDeviceClassBitmap;
    case kDeviceCapsWidth:
      return m_pBitmap->m_Width;
    case kDeviceCapsHeight:
      return m_pBitmap->m_Height;
    case kDeviceCapsBitsPerPixel:
      return m_pBitmap->m_bpp;
    case kDeviceCapsRenderCaps: {
      uint32_t caps = kRenderCapReadBack | kRenderCapPathAlpha | kRenderCapBit20 | kRenderCapBit80 |
                      kRenderCapBit100 | kRenderCapBit100000;
      // Alpha is tested first, so a bitmap reports either alpha output or mask output; one that is
      // neither reports no bit from this group.
      if (m_pBitmap->HasAlpha())
        caps |= kRenderCapAlphaOutput;
      else if (m_pBitmap->IsMask())
        caps |= m_pBitmap->m_bpp == 1 ? kRenderCapMask1Output : kRenderCapMask8Output;
      if (m_pBitmap->IsCmyk()) caps |= kRenderCapCmykOutput;
      return int32_t(caps);
    }
    case kDeviceCapsDitherBits:
      return m_DitherBits;
    default:
      return 0;
  }
}

// With no clip set, a null entry is pushed, so that the matching restore brings back the unclipped
// state and the stack depth stays in step with the calls.
void CQV_AggDeviceDriver::SaveClipState() {
  CQV_ClipRegion* copy = nullptr;
  if (m_pClip) {
    copy = new CQV_ClipRegion(*m_pClip);
    if (!copy) return;
  }
  // When the array cannot take the entry, the copy has no other owner and is deleted here.
  if (!m_SavedClips.Add(copy)) delete copy;
}

// The current clip is dropped in every case, so an empty stack leaves the device unclipped. With
// keepSaved the top entry stays and a copy becomes current, which allows the same state to be
// restored again. Otherwise the entry is removed and its ownership passes to m_pClip without a
// copy.
void CQV_AggDeviceDriver::RestoreClipState(bool keepSaved) {
  delete m_pClip;
  m_pClip = nullptr;
  const int32_t count = m_SavedClips.GetSize();
  if (count == 0) return;
  CQV_ClipRegion* top = m_SavedClips[count - 1];
  if (keepSaved) {
    if (top) m_pClip = new CQV_ClipRegion(*top);
    return;
  }
  m_SavedClips.RemoveAt(count - 1);
  m_pClip = top;
}

// Saved entries are set to null rather than removed. The depth of the stack stays the same, so
// later restores still pair with their saves and find no clip.
void CQV_AggDeviceDriver::ResetClipState() {
  delete m_pClip;
  m_pClip = nullptr;
  for (int32_t i = 0; i < m_SavedClips.GetSize(); ++i) {
    delete m_SavedClips[i];
    m_SavedClips[i] = nullptr;
  }
}

// Starts from the full bitmap rectangle, so narrowing it can never reach outside the device.
bool CQV_AggDeviceDriver::EnsureClip() {
  if (!m_pClip) m_pClip = new CQV_ClipRegion(m_pBitmap->m_Width, m_pBitmap->m_Height);
  return m_pClip != nullptr;
}

void CQV_AggDeviceDriver::StartRasterizer(CQV_PathRasterizer& rasterizer) const {
  rasterizer.SetClipBox(0, 0, float(m_pBitmap->m_Width), float(m_pBitmap->m_Height));
}

// Handles paths that are rectangles without building a mask. True means the clip has been
// narrowed; false leaves it untouched, and ClipToFilledPath goes on to rasterize the path. m_pClip
// must exist, so EnsureClip runs before this.
bool CQV_AggDeviceDriver::ClipToRectangle(const CQV_PathData* path, const CQV_Matrix* matrix) {
  const int32_t count = path->GetPointCount();
  const CQV_FloatRect device(0, float(m_pBitmap->m_Width), 0, float(m_pBitmap->m_Height));
  CQV_FloatRect r;
  if ((count == 4 || count == 5) && path->IsRect(matrix, &r)) {
    r.Intersect(device);
    m_pClip->IntersectRect(r.OuterIntRect());
    return true;
  }
  if (m_bExactClipPaths || count < 4 || !path->IsRectWithCollinearPoints(matrix, &r)) return false;
  r.Intersect(device);
  CQV_Rect i = r.OuterIntRect();
  // The integer rectangle is brought to the float rectangle's rounded-up size by dropping the
  // column or row that it covers least, so that a rectangle at a half-pixel offset does not
  // grow a pixel on each side.
  int32_t w = int32_t(std::ceil(r.right - r.left));
  // A rectangle of no width still keeps one column: i.left = i.right = 5 becomes the range 5 to 6.
  if (w < 1) {
    w = 1;
    if (i.right == i.left) ++i.right;
  }
  // The float rectangle has its larger y in top, the integer one in bottom, which is why the two
  // heights are subtracted in opposite order.
  int32_t h = int32_t(std::ceil(r.top - r.bottom));
  if (h < 1) {
    h = 1;
    if (i.bottom == i.top) ++i.bottom;
  }
  // From 10.5 to 20.5 the outer columns are 10 to 21, one more than w = 10. The sums are equal at
  // 31, so the right column goes, leaving 10 to 20. From 10.75 to 20.75 the sum 31.5 is larger and
  // the left column goes instead, leaving 11 to 21. The 64-bit difference cannot overflow.
  if (int64_t(i.right) - i.left >= int64_t(w) + 1) {
    if (r.left + r.right > float(i.left) + float(i.right))
      ++i.left;
    else
      --i.right;
  }
  if (int64_t(i.bottom) - i.top >= int64_t(h) + 1) {
    if (r.bottom + r.top > float(i.top) + float(i.bottom))
      ++i.top;
    else
      --i.bottom;
  }
  m_pClip->IntersectRect(i);
  return true;
}

bool CQV_AggDeviceDriver::ClipToFilledPath(const CQV_PathData* path, const CQV_Matrix* matrix,
                                           uint32_t fillMode) {
  // Set before rasterizing because BuildClipMask reads the smoothing choice from here.
  m_FillFlags = fillMode;
  if (!EnsureClip()) return false;
  if (path && ClipToRectangle(path, matrix)) return true;
  CQV_VertexStorage storage;
  BuildVertexPath(storage, path, matrix, nullptr);
  storage.EndPolygon();
  CQV_PathRasterizer rasterizer(m_CellBlockLimit);
  StartRasterizer(rasterizer);
  rasterizer.AddPath(storage, 0, nullptr);
  rasterizer.SetFillRule(RasterizerFillRule(fillMode));
  BuildClipMask(rasterizer);
  return true;
}

bool CQV_AggDeviceDriver::ClipToStrokedPath(const CQV_PathData* path, const CQV_Matrix* matrix,
                                            const CQV_GraphStateData* graphState) {
  if (!EnsureClip()) return false;
  CQV_VertexStorage storage;
  // The matrix is left out here and given to RasterizeStroke, so the line is widened before it is
  // transformed. Applying it to the vertices would make the width count in device pixels, as in
  // the kFillStrokeInDevice branch of DrawPath.
  BuildVertexPath(storage, path, nullptr, nullptr);
  CQV_PathRasterizer rasterizer(m_CellBlockLimit);
  StartRasterizer(rasterizer);
  RasterizeStroke(rasterizer, storage, matrix, graphState, 1.0f);
  // Parts of a stroke outline can overlap, at joins or where the line crosses itself; even-odd
  // would turn such overlaps into holes.
  rasterizer.SetFillRule(CQV_PathRasterizer::kFillNonZero);
  BuildClipMask(rasterizer);
  return true;
}

void CQV_AggDeviceDriver::BuildClipMask(CQV_PathRasterizer& rasterizer) {
  rasterizer.ClosePolygon();
  const CQV_CellOutline& outline = rasterizer.GetOutline();
  CQV_Rect r;
  // The outline's bounds include their last cell while a CQV_Rect excludes its right and bottom
  // edge, hence the + 1: a single cell at x = 3 gives 3 to 4. An outline without cells leaves r at
  // its default.
  if (outline.MinX() <= outline.MaxX() && outline.MinY() <= outline.MaxY())
    r = CQV_Rect(outline.MinX(), outline.MinY(), outline.MaxX() + 1, outline.MaxY() + 1);
  // Limits the mask to pixels that can still show, which also bounds its size.
  r.Intersect(m_pClip->GetBox());
  if (r.right <= r.left || r.bottom <= r.top) {
    // A path that covers nothing within the clip hides everything, so the region becomes empty
    // rather than staying as it was.
    m_pClip->IntersectRect(CQV_Rect());
    return;
  }
  CQV_CountRef<CQV_DIBitmap> mask;
  CQV_DIBitmap* bitmap = mask.New();
  if (!bitmap) return;
  // Without the mask's pixels the clip cannot be narrowed as asked; leaving it wider would show
  // what the path should hide, so nothing shows instead.
  if (!bitmap->Create(r.right - r.left, r.bottom - r.top, kDib8bppMask)) {
    m_pClip->IntersectRect(CQV_Rect());
    return;
  }
  // Pixels that no span reaches have to read as hidden, so the mask starts at zero coverage.
  bitmap->Clear(0);
  CQV_RowTable rows;
  if (rows.Attach(bitmap->GetBuffer(), uint32_t(bitmap->m_Width), uint32_t(bitmap->m_Height),
                  int32_t(bitmap->m_Pitch))) {
    CQV_MaskSpanRenderer renderer(rows, 255, 255, r.left, r.top);
    CQV_Scanline scanline;
    rasterizer.RenderScanlines(scanline, renderer, NoSmoothing(m_FillFlags));
  }
  // Hands the mask over; if the region already has one, the two coverages are multiplied.
  m_pClip->IntersectMask(r.left, r.top, mask);
}

// Fills first and strokes second, so the stroke lies on top, each with its own rasterizer. Having
// nothing to draw counts as success; false means a blend type other than normal or a renderer that
// could not be set up.
bool CQV_AggDeviceDriver::DrawPath(const CQV_PathData* path, const CQV_Matrix* matrix,
                                   const CQV_GraphStateData* graphState, uint32_t fillColor,
                                   uint32_t strokeColor, uint32_t fillMode, uint32_t alphaFlag,
                                   CCodec_IccTransform* iccTransform, int32_t blendType) {
  if (blendType != kBlendTypeNormal) return false;
  if (!GetBuffer()) return true;
  m_FillFlags = fillMode;
  const bool fullCover = fillMode & kFillFullCover;
  // A fill needs both a fill rule and some alpha, so a path that is only stroked skips this block.
  if ((fillMode & kFillRuleMask) != kFillRuleNone && FillAlphaOf(fillColor, alphaFlag) != 0) {
    CQV_VertexStorage storage;
    BuildVertexPath(storage, path, matrix, nullptr);
    CQV_PathRasterizer rasterizer(m_CellBlockLimit);
    StartRasterizer(rasterizer);
    rasterizer.AddPath(storage, 0, nullptr);
    rasterizer.SetFillRule(RasterizerFillRule(fillMode));
    if (!FillRasterizer(rasterizer, fillColor, fullCover, m_bGroupKnockout, alphaFlag, iccTransform))
      return false;
  }
  const uint32_t strokeAlpha = StrokeAlphaOf(strokeColor, alphaFlag);
  if (!graphState || strokeAlpha == 0) return true;
  // FillRasterizer takes one flag for one colour, so the stroke gets its own: the colour type is
  // kept and the stroke's alpha takes the low bits.
  const uint32_t strokeFlag = AlphaFlagColorType(alphaFlag) << kAlphaFlagColorTypeShift | strokeAlpha;

  CQV_VertexStorage storage;
  CQV_PathRasterizer rasterizer(m_CellBlockLimit);
  StartRasterizer(rasterizer);
  if (fillMode & kFillStrokeInDevice) {
    // The line width is in device pixels whatever the matrix.
    BuildVertexPath(storage, path, matrix, nullptr);
    RasterizeStroke(rasterizer, storage, nullptr, graphState, 1.0f);
  } else {
    CQV_Matrix pen, pathMatrix;
    float scale = 1.0f;
    if (matrix && !SplitStrokeMatrix(*matrix, &pen, &pathMatrix, &scale)) return true;
    BuildVertexPath(storage, path, matrix ? &pathMatrix : nullptr, graphState);
    RasterizeStroke(rasterizer, storage, matrix ? &pen : nullptr, graphState, scale);
  }
  return FillRasterizer(rasterizer, strokeColor, fullCover, m_bGroupKnockout, strokeFlag, iccTransform);
}

bool CQV_AggDeviceDriver::FillRasterizer(CQV_PathRasterizer& rasterizer, uint32_t color, bool fullCover,
                                         bool knockout, uint32_t alphaFlag,
                                         CCodec_IccTransform* iccTransform) {
  CQV_SpanRenderer renderer;
  // m_pClip may be null here, which stands for an unclipped device.
  if (!renderer.Init(m_pBitmap, knockout ? m_pBackdrop : nullptr, m_pClip, color, fullCover, m_bRgbByteOrder,
                     alphaFlag, iccTransform))
    return false;
  CQV_Scanline scanline;
  // Smoothing comes from m_FillFlags and not from a parameter, so the fill mode has to be stored
  // before this call, as DrawPath does.
  rasterizer.RenderScanlines(scanline, renderer, NoSmoothing(m_FillFlags));
  return true;
}
