// Cutting vector paths at an axis-parallel rectangle: what a stroke keeps outside it, and the
// closed pieces of a fill that lie in the four bands around it. Coordinates are those of the
// area frame, where the rectangle is axis-parallel.
#pragma once

#include <cstdint>

#include "core/graphics/path_data.h"
#include "core/runtime/array.h"
#include "core/runtime/geometry.h"

// The single-precision machine epsilon: differences below it count as none.
constexpr float kClipEpsilon = 1.1920929e-7f;

int32_t Sign(float value);
float MinOf(float a, float b);
float MaxOf(float a, float b);
bool PointsEqual(const CQV_FloatPoint& p, const CQV_FloatPoint& q);
// Bounds count as inside, within the tolerance.
bool PointInRect(const CQV_FloatRect& rect, float x, float y);
bool SegmentMidInRect(const CQV_FloatRect& rect, const CQV_FloatPoint& p, const CQV_FloatPoint& q);
bool BezierMidInRect(const CQV_FloatRect& rect, const CQV_FloatPoint& p0, const CQV_FloatPoint& p1,
                     const CQV_FloatPoint& p2, const CQV_FloatPoint& p3);
// Appends a point; a line to the last point itself is dropped. False when memory runs out.
bool AddPathPoint(CQV_PathData& path, float x, float y, uint32_t kind);
// The real roots of a t^3 + b t^2 + c t + d (0 to 3 of them) into roots.
int32_t SolveCubic(float a, float b, float c, float d, float roots[3]);

// The parts of the path's lines and curves that lie outside area, as open figures; parts that
// follow each other stay one figure, so joins outside the area are kept. False when memory runs
// out (result is then incomplete and must not be used).
//
// With starts, starts receives for every figure of result how far along its figure of path it
// begins (the length of all that comes before it there, kept or not, measured after mapping the
// points by lengthSpace), so that a dash pattern can go on where it was; a closed figure is then
// walked from its own start.
bool CutStroke(const CQV_PathData& path, const CQV_FloatRect& area, CQV_PathData& result,
               const CQV_Matrix* lengthSpace = nullptr, CQV_TypedArray<float>* starts = nullptr);

// The filled parts of the path in box outside area, as up to four closed pieces (left, top,
// right and bottom band of the area); count receives how many were made. False when memory runs
// out.
bool CutFill(const CQV_PathData& path, const CQV_FloatRect& box, const CQV_FloatRect& area,
             CQV_PathData results[4], int32_t& count);
