// Value types for points, sizes and rectangles of the window library, over the platform's.
#pragma once

#include "platform/win32/gdi.h"

class CBL_Point : public POINT {
 public:
  CBL_Point() : POINT{0, 0} {}
  CBL_Point(LONG x0, LONG y0) : POINT{x0, y0} {}
  CBL_Point(const POINT& point) : POINT(point) {}
  bool operator==(const CBL_Point& other) const { return x == other.x && y == other.y; }
  bool operator!=(const CBL_Point& other) const { return !(*this == other); }
};

class CBL_Size : public SIZE {
 public:
  CBL_Size() : SIZE{0, 0} {}
  CBL_Size(LONG width, LONG height) : SIZE{width, height} {}
  CBL_Size(const SIZE& size) : SIZE(size) {}
  bool operator==(const CBL_Size& other) const { return cx == other.cx && cy == other.cy; }
  bool operator!=(const CBL_Size& other) const { return !(*this == other); }
};

class CBL_Rect : public RECT {
 public:
  CBL_Rect() : RECT{0, 0, 0, 0} {}
  CBL_Rect(LONG l, LONG t, LONG r, LONG b) : RECT{l, t, r, b} {}
  CBL_Rect(const RECT& rect) : RECT(rect) {}
  CBL_Rect(const CBL_Point& topLeft, const CBL_Size& size)
      : RECT{topLeft.x, topLeft.y, topLeft.x + size.cx, topLeft.y + size.cy} {}

  LONG Width() const { return right - left; }
  LONG Height() const { return bottom - top; }
  CBL_Size Size() const { return CBL_Size(Width(), Height()); }
  CBL_Point TopLeft() const { return CBL_Point(left, top); }
  CBL_Point BottomRight() const { return CBL_Point(right, bottom); }
  // Empty when it has no area.
  bool IsEmpty() const { return right <= left || bottom <= top; }
  // Grows by the four amounts (left, top, right, bottom outwards).
  void Inflate(LONG l, LONG t, LONG r, LONG b) {
    left -= l;
    top -= t;
    right += r;
    bottom += b;
  }
  void Deflate(LONG l, LONG t, LONG r, LONG b) { Inflate(-l, -t, -r, -b); }
  bool operator==(const CBL_Rect& other) const {
    return left == other.left && top == other.top && right == other.right && bottom == other.bottom;
  }
  bool operator!=(const CBL_Rect& other) const { return !(*this == other); }
};
