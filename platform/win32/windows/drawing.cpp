// Painting, drawing, text output, regions and the system's colours and metrics over the real API
// (sdk_drawing.h). Brushes, pens and regions are the real GDI's objects, so DeleteObject and
// SelectObject take them as they stand.
#include <cstddef>

#include "platform/win32/gdi.h"
#include "platform/win32/handle.h"
#include "platform/win32/system_info.h"
#include "platform/win32/system_parameters.h"
#include "platform/win32/window_system.h"
#include "platform/win32/windows/sdk.h"
#include "platform/win32/windows/sdk_drawing.h"

static_assert(sizeof(PAINTSTRUCT) == KtwSdk::kPaintStructSize);
static_assert(offsetof(PAINTSTRUCT, fErase) == KtwSdk::kPaintStructEraseOffset);
static_assert(offsetof(PAINTSTRUCT, rcPaint) == KtwSdk::kPaintStructRectOffset);
static_assert(offsetof(PAINTSTRUCT, rgbReserved) == KtwSdk::kPaintStructReservedOffset);
static_assert(sizeof(TEXTMETRICW) == KtwSdk::kTextMetricWSize);
static_assert(offsetof(TEXTMETRICW, tmFirstChar) == KtwSdk::kTextMetricWFirstCharOffset);
static_assert(offsetof(TEXTMETRICW, tmItalic) == KtwSdk::kTextMetricWItalicOffset);
static_assert(sizeof(SIZE) == KtwSdk::kSizeSize);
static_assert(sizeof(RECT) == KtwSdk::kRectSize);
static_assert(sizeof(POINT) == KtwSdk::kPointSize);
static_assert(sizeof(BITMAPINFOHEADER) == KtwSdk::kBitmapInfoHeaderSize);
static_assert(sizeof(RGBQUAD) == KtwSdk::kRgbQuadSize);
static_assert(offsetof(BITMAPINFO, bmiColors) == KtwSdk::kBitmapInfoHeaderSize);

namespace {

const wchar_t* Wide(LPCWSTR text) {
  return reinterpret_cast<const wchar_t*>(text);
}

}  // namespace

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
  return static_cast<HDC>(KtwSdk::BeginPaint(window, paint));
}
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
  return KtwSdk::EndPaint(window, paint);
}
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
  return KtwSdk::InvalidateRect(window, rect, erase);
}

HBRUSH CreateSolidBrush(COLORREF color) {
  return static_cast<HBRUSH>(KtwSdk::CreateSolidBrush(color));
}
HPEN CreatePen(int style, int width, COLORREF color) {
  return static_cast<HPEN>(KtwSdk::CreatePen(style, width, color));
}
int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  return KtwSdk::FillRect(dc, rect, brush);
}
DWORD GetObjectType(HGDIOBJ object) {
  return KtwSdk::GetObjectType(object);
}
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset) {
  return static_cast<HBITMAP>(KtwSdk::CreateDIBSection(dc, info, usage, bits, section, offset));
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
  return KtwSdk::SetTextColor(dc, color);
}
COLORREF SetBkColor(HDC dc, COLORREF color) {
  return KtwSdk::SetBkColor(dc, color);
}
int SetBkMode(HDC dc, int mode) {
  return KtwSdk::SetBkMode(dc, mode);
}
BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics) {
  return KtwSdk::GetTextMetricsW(dc, metrics);
}
BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size) {
  return KtwSdk::GetTextExtentPoint32W(dc, Wide(text), count, size);
}
BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count) {
  return KtwSdk::TextOutW(dc, x, y, Wide(text), count);
}
int DrawTextW(HDC dc, LPCWSTR text, int count, RECT* rect, UINT format) {
  return KtwSdk::DrawTextW(dc, Wide(text), count, rect, format);
}
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT step, HBRUSH flicker,
                UINT flags) {
  return KtwSdk::DrawIconEx(dc, x, y, icon, width, height, step, flicker, flags);
}
BOOL OffsetRect(RECT* rect, int dx, int dy) {
  return KtwSdk::OffsetRect(rect, dx, dy);
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  return static_cast<HRGN>(KtwSdk::CreateRectRgn(left, top, right, bottom));
}
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight) {
  return static_cast<HRGN>(KtwSdk::CreateRoundRectRgn(left, top, right, bottom, ellipseWidth, ellipseHeight));
}
// As on the layer's other side, fewer than two points make no region rather than an empty one.
HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode) {
  if (!points || count < 2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return static_cast<HRGN>(KtwSdk::CreatePolygonRgn(points, count, fillMode));
}
int CombineRgn(HRGN destination, HRGN source1, HRGN source2, int mode) {
  return KtwSdk::CombineRgn(destination, source1, source2, mode);
}
int GetRgnBox(HRGN region, RECT* box) {
  if (!box) return 0;
  return KtwSdk::GetRgnBox(region, box);
}
BOOL FrameRgn(HDC dc, HRGN region, HBRUSH brush, int width, int height) {
  return KtwSdk::FrameRgn(dc, region, brush, width, height);
}
int SetWindowRgn(HWND window, HRGN region, BOOL redraw) {
  return KtwSdk::SetWindowRgn(window, region, redraw);
}
int GetWindowRgn(HWND window, HRGN region) {
  return KtwSdk::GetWindowRgn(window, region);
}

DWORD GetSysColor(int index) {
  return KtwSdk::GetSysColor(index);
}
HBRUSH GetSysColorBrush(int index) {
  return static_cast<HBRUSH>(KtwSdk::GetSysColorBrush(index));
}
int GetSystemMetrics(int index) {
  return KtwSdk::GetSystemMetrics(index);
}
