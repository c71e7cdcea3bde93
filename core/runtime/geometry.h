// Plane geometry of the engine: integer device rectangles, float page rectangles and the PDF
// affine matrix [a b 0; c d 0; e f 1] with points as row vectors. All float arithmetic is in
// single precision, in the order written, so results match the original bit for bit.
#pragma once

#include <cstdint>

// Rounds half away from zero; saturates at the 32-bit limits; NaN gives INT32_MIN.
int32_t RoundToInt(float value);

struct CQV_Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  CQV_Rect() = default;
  CQV_Rect(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}

  void Normalize();
  void Intersect(const CQV_Rect& other);
};

struct CQV_FloatRect {
  float left = 0;
  float right = 0;
  float bottom = 0;
  float top = 0;

  CQV_FloatRect() = default;
  CQV_FloatRect(float l, float r, float b, float t) : left(l), right(r), bottom(b), top(t) {}

  // Device top becomes bottom and device bottom becomes top.
  static CQV_FloatRect FromRect(const CQV_Rect& rect);

  void Normalize();
  void Intersect(const CQV_FloatRect& other);
  void Union(const CQV_FloatRect& other);
  bool Contains(const CQV_FloatRect& other) const;
  bool Contains(float x, float y) const;
  void Extend(float x, float y);
  CQV_Rect OuterIntRect() const;
  CQV_Rect InnerIntRect() const;
  CQV_Rect NearestIntRect() const;
};

// A point of page or layout space.
struct CQV_FloatPoint {
  float x = 0;
  float y = 0;

  CQV_FloatPoint() = default;
  CQV_FloatPoint(float px, float py) : x(px), y(py) {}
};

// Integer span of the same length as (start, end) whose start lies nearest to start.
void AlignSpan(float start, float end, int32_t& intStart, int32_t& intEnd);

struct CQV_Matrix {
  float a = 1;
  float b = 0;
  float c = 0;
  float d = 1;
  float e = 0;
  float f = 0;

  CQV_Matrix() = default;
  CQV_Matrix(float a1, float b1, float c1, float d1, float e1, float f1)
      : a(a1), b(b1), c(c1), d(d1), e(e1), f(f1) {}

  void Set(float a1, float b1, float c1, float d1, float e1, float f1);
  // prepend false: this = this x m (this transform first); prepend true: this = m x this.
  void Concat(const CQV_Matrix& m, bool prepend = false);
  void Concat(float a1, float b1, float c1, float d1, float e1, float f1, bool prepend = false);
  // Leaves this unchanged when m is singular.
  void SetInverse(const CQV_Matrix& m);
  // A singular m contributes the identity.
  void ConcatInverse(const CQV_Matrix& m, bool prepend = false);
  void Translate(float x, float y, bool prepend = false);
  void Rotate(float radians, bool prepend = false);
  bool IsScaleOnly() const;
  float XUnitLength() const;
  float YUnitLength() const;
  void TransformPoint(float& x, float& y) const;
  // Replaces the values by the bounding box of the four mapped corners (top = greatest y).
  void TransformRect(float& left, float& right, float& top, float& bottom) const;
  void TransformRect(CQV_FloatRect& rect) const;
  CQV_FloatRect UnitSquareBounds() const;
};
