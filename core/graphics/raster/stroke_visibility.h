// Which parts of a stroke can reach the rasterizer's box. Strokes are laid out before the pen
// matrix takes their outline to device pixels, so a dash or a round cap far from the device is
// still generated vertex by vertex; under a wide pen or a sheared matrix that can be millions of
// vertices that all end outside the box. The dasher and the stroker ask these questions about
// what they are about to generate (in their own space) and produce a cheaper outline where the
// answer proves that the difference cannot reach the box: everything is mapped through the pen
// matrix into device pixels, so a singular or sheared matrix needs no inverse, and the box is
// widened by a pixel and by the rounding of the coordinates, so the answers only ever err towards
// "may show".
#pragma once

#include <cstdint>

#include "core/runtime/geometry.h"

class CQV_StrokeVisibility {
 public:
  // matrix: the pen matrix the outline goes through (null: none); (x1, y1)-(x2, y2): the box in
  // device pixels.
  CQV_StrokeVisibility(const CQV_Matrix* matrix, float x1, float y1, float x2, float y2);

  // False when the matrix or the box is not finite; then nothing may be left out.
  bool IsUsable() const { return m_bUsable; }

  // The convex hull of the n points (x0, y0, x1, y1, ...), widened by margin, misses the box.
  bool HullMisses(const float* xy, int32_t n, float margin) const;

  // The disc of radius r at (x, y) holds the whole box.
  bool DiscHoldsBox(float x, float y, float r) const;

  // The band of half width r round the segment from (x1, y1) to (x2, y2), running on extend past
  // either end (or, with round, the band with round ends of radius r), holds the whole box.
  bool BandHoldsBox(float x1, float y1, float x2, float y2, float r, float extend, bool round) const;

  // Four points (x, y, ...) in stroke space whose quadrilateral, in that order, runs
  // anticlockwise (x to y) round the box and stays outside it once through the matrix in float,
  // as the rasterizer maps it; false when the matrix cannot be inverted well enough for that.
  bool Surround(float* quad) const;

  // The first parameter t in [0, 1] at which the segment from (x1, y1) to (x2, y2) comes within
  // margin of the box, or a negative number when it never does.
  float SegmentEntry(float x1, float y1, float x2, float y2, float margin) const;

 private:
  // The rounding of a point near (x, y) in stroke space, of its mapping and of the rasterizer's
  // fixed point, as a distance in device pixels.
  double DeviceSlack(double x, double y) const;

  double m_A = 1, m_B = 0, m_C = 0, m_D = 1, m_E = 0, m_F = 0;
  double m_X1 = 0, m_Y1 = 0, m_X2 = 0, m_Y2 = 0;
  // Device extents of a unit disc of stroke space, along x and along y.
  double m_UnitX = 1, m_UnitY = 1;
  bool m_bUsable = false;
};
