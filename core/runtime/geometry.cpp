#include "core/runtime/geometry.h"

#include <cmath>

namespace {

// Float to int32 with the same limits as RoundToInt: out-of-range values saturate instead of
// being undefined, so a huge coordinate from a file cannot break the conversion.
int32_t SaturateToInt(float value) {
  if (std::isnan(value) || value <= -2147483648.0f) return INT32_MIN;
  if (value >= 2147483648.0f) return INT32_MAX;
  return static_cast<int32_t>(value);
}

inline float Min(float x, float y) {
  return x < y ? x : y;
}
inline float Max(float x, float y) {
  return x > y ? x : y;
}

}  // namespace

int32_t RoundToInt(float value) {
  if (std::isnan(value) || value <= -2147483648.0f) return INT32_MIN;
  if (value >= 2147483648.0f) return INT32_MAX;
  const float shifted = value >= 0 ? value + 0.5f : value - 0.5f;
  return SaturateToInt(shifted);
}

void CQV_Rect::Normalize() {
  if (left > right) {
    const int32_t t = left;
    left = right;
    right = t;
  }
  if (top > bottom) {
    const int32_t t = top;
    top = bottom;
    bottom = t;
  }
}

void CQV_Rect::Intersect(const CQV_Rect& other) {
  CQV_Rect o = other;
  Normalize();
  o.Normalize();
  if (o.left > left) left = o.left;
  if (o.top > top) top = o.top;
  if (o.right < right) right = o.right;
  if (o.bottom < bottom) bottom = o.bottom;
  if (left > right || top > bottom) *this = CQV_Rect();
}

CQV_FloatRect CQV_FloatRect::FromRect(const CQV_Rect& rect) {
  return CQV_FloatRect(static_cast<float>(rect.left), static_cast<float>(rect.right),
                       static_cast<float>(rect.top), static_cast<float>(rect.bottom));
}

void CQV_FloatRect::Normalize() {
  if (left > right) {
    const float t = left;
    left = right;
    right = t;
  }
  if (bottom > top) {
    const float t = bottom;
    bottom = top;
    top = t;
  }
}

void CQV_FloatRect::Intersect(const CQV_FloatRect& other) {
  CQV_FloatRect o = other;
  Normalize();
  o.Normalize();
  left = Max(left, o.left);
  right = Min(right, o.right);
  bottom = Max(bottom, o.bottom);
  top = Min(top, o.top);
  if (left > right || bottom > top) *this = CQV_FloatRect();
}

void CQV_FloatRect::Union(const CQV_FloatRect& other) {
  CQV_FloatRect o = other;
  Normalize();
  o.Normalize();
  left = Min(left, o.left);
  right = Max(right, o.right);
  bottom = Min(bottom, o.bottom);
  top = Max(top, o.top);
}

bool CQV_FloatRect::Contains(const CQV_FloatRect& other) const {
  CQV_FloatRect n = *this;
  CQV_FloatRect o = other;
  n.Normalize();
  o.Normalize();
  return o.left >= n.left && n.right >= o.right && o.bottom >= n.bottom && n.top >= o.top;
}

bool CQV_FloatRect::Contains(float x, float y) const {
  CQV_FloatRect n = *this;
  n.Normalize();
  return n.left <= x && x <= n.right && n.bottom <= y && y <= n.top;
}

void CQV_FloatRect::Extend(float x, float y) {
  if (x < left) left = x;
  if (x > right) right = x;
  if (y < bottom) bottom = y;
  if (y > top) top = y;
}

CQV_Rect CQV_FloatRect::OuterIntRect() const {
  CQV_Rect r(SaturateToInt(std::floor(left)), SaturateToInt(std::floor(bottom)),
             SaturateToInt(std::ceil(right)), SaturateToInt(std::ceil(top)));
  r.Normalize();
  return r;
}

CQV_Rect CQV_FloatRect::InnerIntRect() const {
  CQV_Rect r(SaturateToInt(std::ceil(left)), SaturateToInt(std::ceil(bottom)),
             SaturateToInt(std::floor(right)), SaturateToInt(std::floor(top)));
  r.Normalize();
  return r;
}

CQV_Rect CQV_FloatRect::NearestIntRect() const {
  CQV_Rect r;
  AlignSpan(left, right, r.left, r.right);
  AlignSpan(bottom, top, r.top, r.bottom);
  r.Normalize();
  return r;
}

void AlignSpan(float start, float end, int32_t& intStart, int32_t& intEnd) {
  const int32_t n = SaturateToInt(std::ceil(end - start));
  const int32_t s0 = SaturateToInt(std::floor(start));
  const int32_t s1 = SaturateToInt(std::ceil(start));
  const float fn = static_cast<float>(n);
  const float f0 = static_cast<float>(s0);
  const float f1 = static_cast<float>(s1);
  const float e0 = std::fabs(end - f0 - fn) + (start - f0);
  const float e1 = std::fabs(end - f1 - fn) + (f1 - start);
  intStart = e0 > e1 ? s1 : s0;
  // Wraps like the 32-bit addition it stands for instead of overflowing.
  intEnd = static_cast<int32_t>(static_cast<uint32_t>(intStart) + static_cast<uint32_t>(n));
}

void CQV_Matrix::Set(float a1, float b1, float c1, float d1, float e1, float f1) {
  a = a1;
  b = b1;
  c = c1;
  d = d1;
  e = e1;
  f = f1;
}

namespace {

CQV_Matrix Multiply(const CQV_Matrix& m1, const CQV_Matrix& m2) {
  return CQV_Matrix(m1.a * m2.a + m1.b * m2.c, m1.a * m2.b + m1.b * m2.d, m1.c * m2.a + m1.d * m2.c,
                    m1.c * m2.b + m1.d * m2.d, m1.e * m2.a + m1.f * m2.c + m2.e,
                    m1.e * m2.b + m1.f * m2.d + m2.f);
}

}  // namespace

void CQV_Matrix::Concat(const CQV_Matrix& m, bool prepend) {
  const CQV_Matrix copy = m;
  *this = prepend ? Multiply(copy, *this) : Multiply(*this, copy);
}

void CQV_Matrix::Concat(float a1, float b1, float c1, float d1, float e1, float f1, bool prepend) {
  Concat(CQV_Matrix(a1, b1, c1, d1, e1, f1), prepend);
}

void CQV_Matrix::SetInverse(const CQV_Matrix& m) {
  const CQV_Matrix s = m;
  const float det = s.a * s.d - s.b * s.c;
  if (std::fabs(det) == 0) return;
  a = s.d / det;
  b = -s.b / det;
  c = -s.c / det;
  d = s.a / det;
  e = (s.c * s.f - s.d * s.e) / det;
  f = (s.b * s.e - s.a * s.f) / det;
}

void CQV_Matrix::ConcatInverse(const CQV_Matrix& m, bool prepend) {
  CQV_Matrix inverse;
  inverse.SetInverse(m);
  Concat(inverse, prepend);
}

void CQV_Matrix::Translate(float x, float y, bool prepend) {
  if (prepend) {
    e += x * a + y * c;
    f += x * b + y * d;
  } else {
    e += x;
    f += y;
  }
}

void CQV_Matrix::Rotate(float radians, bool prepend) {
  const float cosValue = std::cos(radians);
  const float sinValue = std::sin(radians);
  Concat(CQV_Matrix(cosValue, sinValue, -sinValue, cosValue, 0, 0), prepend);
}

bool CQV_Matrix::IsScaleOnly() const {
  if (a == 0) return false;
  return std::fabs(a) > std::fabs(1000 * b) && std::fabs(d) > std::fabs(1000 * c);
}

float CQV_Matrix::XUnitLength() const {
  if (b == 0) return std::fabs(a);
  if (a == 0) return std::fabs(b);
  return std::sqrt(a * a + b * b);
}

float CQV_Matrix::YUnitLength() const {
  if (c == 0) return std::fabs(d);
  if (d == 0) return std::fabs(c);
  return std::sqrt(c * c + d * d);
}

void CQV_Matrix::TransformPoint(float& x, float& y) const {
  const float x0 = x;
  const float y0 = y;
  x = a * x0 + c * y0 + e;
  y = b * x0 + d * y0 + f;
}

void CQV_Matrix::TransformRect(float& left, float& right, float& top, float& bottom) const {
  float xs[4] = {left, left, right, right};
  float ys[4] = {top, bottom, top, bottom};
  for (int i = 0; i < 4; ++i) TransformPoint(xs[i], ys[i]);
  left = right = xs[0];
  top = bottom = ys[0];
  for (int i = 1; i < 4; ++i) {
    if (xs[i] < left) left = xs[i];
    if (xs[i] > right) right = xs[i];
    if (ys[i] > top) top = ys[i];
    if (ys[i] < bottom) bottom = ys[i];
  }
}

void CQV_Matrix::TransformRect(CQV_FloatRect& rect) const {
  TransformRect(rect.left, rect.right, rect.top, rect.bottom);
}

CQV_FloatRect CQV_Matrix::UnitSquareBounds() const {
  CQV_FloatRect rect(0, 1, 0, 1);
  TransformRect(rect);
  return rect;
}
