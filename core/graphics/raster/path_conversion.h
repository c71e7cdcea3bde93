// From the engine's path data to the rasterizer: fills become a vertex storage (transformed,
// clamped, curves flattened, zero-length figures given a visible extent), strokes run that storage
// through the dash and stroke converters into a rasterizer.
#pragma once

#include <cstdint>

#include "core/graphics/path_data.h"
#include "core/graphics/raster/curve_flattener.h"
#include "core/graphics/raster/path_rasterizer.h"
#include "core/graphics/raster/vertex_storage.h"
#include "core/runtime/geometry.h"

// Device coordinates are held within +-70000 pixels: far outside every device, yet small enough
// that the stroker and the rasterizer's fixed point stay exact. NaN stays NaN (the rasterizer
// takes it as 0).
constexpr float kVertexCoordinateLimit = 70000.0f;
void ClampCoordinate(float& x, float& y);

// Appends the flattened curve's points; with solid, a curve after existing vertices continues
// the current figure instead of starting one. False when a vertex could not be stored (the rest
// of the curve is skipped).
bool AddCurveVertices(CQV_VertexStorage& storage, CQV_CurveFlattener& curve, bool solid);

// Converts path (null or empty: nothing) through matrix (may be null). graphState (may be null for
// fills) decides whether a zero-length figure is nudged by 0.1 pixel to stay visible: always for
// fills, for strokes only with a round cap or a width below 1 (a butt or square cap at width 1 or
// more already covers the point). False when some vertex could not be stored.
bool BuildVertexPath(CQV_VertexStorage& storage, const CQV_PathData* path, const CQV_Matrix* matrix,
                     const CQV_GraphStateData* graphState);

// Strokes (and dashes, when the graph state has a dash array) the storage with the pen scaled by
// scale, then adds the outline through matrix to the rasterizer. The pen is never thinner than one
// device pixel under the matrix. Dashes, caps and joins that cannot show inside the rasterizer's
// clip box are given cheaper shapes (the same pixels); without cullHidden every one is laid out
// in full, as a reference. False without a graph state.
bool RasterizeStroke(CQV_PathRasterizer& rasterizer, CQV_VertexStorage& storage, const CQV_Matrix* matrix,
                     const CQV_GraphStateData* graphState, float scale, bool cullHidden = true);
