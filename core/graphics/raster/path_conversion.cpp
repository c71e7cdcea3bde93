#include "core/graphics/raster/path_conversion.h"

#include <cmath>

#include "core/graphics/raster/stroke_converter.h"
#include "core/graphics/raster/stroke_visibility.h"

namespace {

void Transform(const CQV_Matrix* matrix, float& x, float& y) {
  if (!matrix) return;
  const float tx = matrix->a * x + matrix->c * y + matrix->e;
  y = matrix->b * x + matrix->d * y + matrix->f;
  x = tx;
}

// Untransformed comparison; a NaN makes the points differ.
bool SamePoint(const CQV_PathPoint& p, const CQV_PathPoint& q) {
  return p.m_PointX == q.m_PointX && p.m_PointY == q.m_PointY;
}

int32_t StrokerCap(int32_t cap) {
  if (cap == CQV_GraphStateData::LineCapRound) return CQV_Stroker::kCapRound;
  if (cap == CQV_GraphStateData::LineCapSquare) return CQV_Stroker::kCapSquare;
  return CQV_Stroker::kCapButt;
}

int32_t StrokerJoin(int32_t join) {
  if (join == CQV_GraphStateData::LineJoinRound) return CQV_Stroker::kJoinRound;
  if (join == CQV_GraphStateData::LineJoinBevel) return CQV_Stroker::kJoinBevel;
  return CQV_Stroker::kJoinMiterRevert;
}

// How far a square cap's corner lies from the end it caps, in half widths.
constexpr float kSquareCapReach = 1.41422f;

// A dash pattern repeats at least every hundredth of a device pixel (pixelScale: device pixels
// a unit of the graph state); a finer one cannot be told from a solid line, and laying it out
// dash by dash would cost millions of dashes a pixel row.
bool DashesShow(const CQV_GraphStateData& state, float pixelScale) {
  // The pattern as the dasher is given it below.
  double period = 0;
  for (int32_t i = 0; i < (state.m_DashCount + 1) / 2; ++i) {
    float on = state.m_pDashArray[2 * i];
    if (on <= 0.0001f) on = 0.1f;
    float off = 2 * i + 1 == state.m_DashCount ? on : state.m_pDashArray[2 * i + 1];
    if (off < 0) off = 0;
    period += double(on) + off;
  }
  return period * pixelScale >= 0.01;
}

// Hands on a source's vertices up to a count, then stops.
template <class Source>
class CQV_VertexBudget {
 public:
  CQV_VertexBudget(Source& source, uint64_t budget) : m_Source(source), m_Left(budget) {}
  void Rewind(uint32_t pathId) { m_Source.Rewind(pathId); }
  uint32_t NextVertex(float* x, float* y) {
    if (m_Left == 0) return kPathCmdStop;
    --m_Left;
    return m_Source.NextVertex(x, y);
  }

 private:
  Source& m_Source;
  uint64_t m_Left;
};

// A stroke's outline is bounded by what the rasterizer can keep of it: four vertices for every
// cell it keeps and for every vertex of the path. Beyond that only millions of dashes or caps that
// each touch a pixel or two (a pen flattened by a nearly singular matrix) remain, whose cells
// the rasterizer would drop anyway; the stroke stops there as it does at the cell limit.
template <class Converter>
void AddStrokeOutline(CQV_PathRasterizer& rasterizer, Converter& stroke, const CQV_VertexStorage& storage,
                      const CQV_Matrix* matrix) {
  CQV_VertexBudget<Converter> budget(
      stroke, 4 * (rasterizer.GetOutline().GetCellCapacity() + uint64_t(storage.GetVertexCount())));
  rasterizer.AddPath(budget, 0, matrix);
}

void SetUpStroker(CQV_Stroker& stroker, const CQV_GraphStateData& state, float width,
                  const CQV_StrokeVisibility* visible) {
  stroker.SetVisibility(visible);
  stroker.SetLineCap(StrokerCap(state.m_LineCap));
  stroker.SetLineJoin(StrokerJoin(state.m_LineJoin));
  stroker.SetMiterLimit(state.m_MiterLimit);
  stroker.SetHalfWidth(width * 0.5f);
}

}  // namespace

void ClampCoordinate(float& x, float& y) {
  if (x > kVertexCoordinateLimit) x = kVertexCoordinateLimit;
  if (x < -kVertexCoordinateLimit) x = -kVertexCoordinateLimit;
  if (y > kVertexCoordinateLimit) y = kVertexCoordinateLimit;
  if (y < -kVertexCoordinateLimit) y = -kVertexCoordinateLimit;
}

bool AddCurveVertices(CQV_VertexStorage& storage, CQV_CurveFlattener& curve, bool solid) {
  const uint32_t count = curve.GetPointCount();
  for (uint32_t i = 0; i < count; ++i) {
    const CQV_CurvePoint& point = curve.GetPoint(i);
    uint32_t cmd = point.mark | (i == 0 ? kPathCmdMoveTo : kPathCmdLineTo);
    if (i == 0 && solid && storage.GetVertexCount() > 0) cmd = point.mark | kPathCmdLineTo;
    if (!storage.AddVertex(point.x, point.y, cmd)) return false;
  }
  return true;
}

bool BuildVertexPath(CQV_VertexStorage& storage, const CQV_PathData* path, const CQV_Matrix* matrix,
                     const CQV_GraphStateData* graphState) {
  if (!path || !path->GetPoints() || path->GetPointCount() < 1) return true;
  const CQV_PathPoint* points = path->GetPoints();
  const int32_t count = path->GetPointCount();
  const bool nudgeAllowed = !graphState || graphState->m_LineCap == CQV_GraphStateData::LineCapRound ||
                            graphState->m_LineWidth < 1.0f;
  bool complete = true;
  bool extent = false;
  for (int32_t i = 0; i < count; ++i) {
    float x = points[i].m_PointX, y = points[i].m_PointY;
    Transform(matrix, x, y);
    ClampCoordinate(x, y);
    const uint32_t flags = points[i].m_Flag;
    const uint32_t type = flags & kPathTypeMask;
    if (type == kPathMoveTo) {
      extent = false;
      complete &= storage.AddVertex(x, y, kPathCmdMoveTo);
    } else if (type == kPathLineTo) {
      const int32_t prev = i > 0 ? i - 1 : 0;
      const int32_t next = i + 1 < count ? i + 1 : count - 1;
      const bool same = SamePoint(points[i], points[prev]);
      if (!same) extent = true;
      const bool last = i == count - 1;
      const bool zeroFigure =
          points[prev].m_Flag == kPathMoveTo && (last || points[next].m_Flag == kPathMoveTo) && same;
      if ((zeroFigure || (last && !extent)) && nudgeAllowed) x += 0.1f;
      complete &= storage.AddVertex(x, y, kPathCmdLineTo);
    } else if (type == kPathBezierTo) {
      extent = true;
      const int32_t i0 = i > 0 ? i - 1 : 0;
      const int32_t i2 = i + 1 < count ? i + 1 : count - 1;
      const int32_t i3 = i + 2 < count ? i + 2 : i2;
      float x0 = points[i0].m_PointX, y0 = points[i0].m_PointY;
      float x2 = points[i2].m_PointX, y2 = points[i2].m_PointY;
      float x3 = points[i3].m_PointX, y3 = points[i3].m_PointY;
      Transform(matrix, x0, y0);
      Transform(matrix, x2, y2);
      Transform(matrix, x3, y3);
      CQV_CurveFlattener curve(x0, y0, x, y, x2, y2, x3, y3);
      complete &= AddCurveVertices(storage, curve, true);
      curve.Release();
      i += 2;
    }
    if (points[i < count ? i : count - 1].m_Flag & kPathCloseFigure) storage.EndPolygon();
  }
  return complete;
}

bool RasterizeStroke(CQV_PathRasterizer& rasterizer, CQV_VertexStorage& storage, const CQV_Matrix* matrix,
                     const CQV_GraphStateData* graphState, float scale, bool cullHidden) {
  if (!graphState) return false;
  float width = scale * graphState->m_LineWidth;
  float unit = 1.0f;
  if (matrix) {
    // A singular matrix flattens the outline whatever the pen, so the pen keeps unit 1 there
    // rather than an infinite width.
    const float units = (matrix->XUnitLength() + matrix->YUnitLength()) * 0.5f;
    if (units > 0 && std::isfinite(1.0f / units)) unit = 1.0f / units;
  }
  if (unit > width) width = unit;
  // The outline is laid out before the matrix takes it to the rasterizer's box; what cannot reach
  // that box is left to cheaper shapes.
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  const bool boxed = cullHidden && rasterizer.GetClipBox(&x1, &y1, &x2, &y2);
  const CQV_StrokeVisibility visibility(matrix, x1, y1, x2, y2);
  const CQV_StrokeVisibility* visible = boxed && visibility.IsUsable() ? &visibility : nullptr;
  if (graphState->m_DashCount <= 0 || !graphState->m_pDashArray || !DashesShow(*graphState, scale / unit)) {
    CQV_StrokeConverter<CQV_VertexStorage> stroke(storage);
    SetUpStroker(stroke.GetGenerator(), *graphState, width, visible);
    AddStrokeOutline(rasterizer, stroke, storage, matrix);
    return true;
  }
  CQV_DashConverter dash(storage);
  CQV_Dasher& dasher = dash.GetGenerator();
  const int32_t dashCount = graphState->m_DashCount;
  const float* dashes = graphState->m_pDashArray;
  for (int32_t i = 0; i < (dashCount + 1) / 2; ++i) {
    float on = dashes[2 * i];
    if (on <= 0.0001f) on = 0.1f;
    float off = 2 * i + 1 == dashCount ? on : dashes[2 * i + 1];
    if (off < 0) off = 0;
    dasher.AddDash(on * scale, off * scale);
  }
  dasher.DashStart(graphState->m_DashPhase * scale);
  // What a pen can add round a dash, caps and joins included: a square cap's corner, or a
  // miter's point as far as the limit lets it reach.
  const float reach = StrokerJoin(graphState->m_LineJoin) == CQV_Stroker::kJoinMiterRevert &&
                              graphState->m_MiterLimit > kSquareCapReach
                          ? graphState->m_MiterLimit
                          : kSquareCapReach;
  if (visible) dasher.SetVisibility(visible, std::fabs(width) * 0.5f * reach);
  CQV_StrokeConverter<CQV_DashConverter> stroke(dash);
  SetUpStroker(stroke.GetGenerator(), *graphState, width, visible);
  AddStrokeOutline(rasterizer, stroke, storage, matrix);
  return true;
}
