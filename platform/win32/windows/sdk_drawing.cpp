// The SDK's painting, drawing, region and system-colour calls behind sdk_drawing.h.
#include <windows.h>

#include <cstddef>

#include "platform/win32/windows/sdk_drawing.h"

static_assert(sizeof(PAINTSTRUCT) == KtwSdk::kPaintStructSize);
static_assert(offsetof(PAINTSTRUCT, fErase) == KtwSdk::kPaintStructEraseOffset);
static_assert(offsetof(PAINTSTRUCT, rcPaint) == KtwSdk::kPaintStructRectOffset);
static_assert(offsetof(PAINTSTRUCT, rgbReserved) == KtwSdk::kPaintStructReservedOffset);
static_assert(sizeof(TEXTMETRICW) == KtwSdk::kTextMetricWSize);
static_assert(offsetof(TEXTMETRICW, tmFirstChar) == KtwSdk::kTextMetricWFirstCharOffset);
static_assert(offsetof(TEXTMETRICW, tmItalic) == KtwSdk::kTextMetricWItalicOffset);
static_assert(sizeof(SIZE) == KtwSdk::kSizeSize);
static_assert(sizeof(BITMAPINFOHEADER) == KtwSdk::kBitmapInfoHeaderSize);
static_assert(sizeof(RGBQUAD) == KtwSdk::kRgbQuadSize);
static_assert(offsetof(BITMAPINFO, bmiColors) == KtwSdk::kBitmapInfoHeaderSize);

namespace {

HDC Dc(void* dc) {
  return static_cast<HDC>(dc);
}
HWND Window(void* window) {
  return static_cast<HWND>(window);
}
HRGN Region(void* region) {
  return static_cast<HRGN>(region);
}
HBRUSH Brush(void* brush) {
  return static_cast<HBRUSH>(brush);
}

}  // namespace

namespace KtwSdk {

void* BeginPaint(void* window, void* paint) {
  return ::BeginPaint(Window(window), static_cast<PAINTSTRUCT*>(paint));
}
int EndPaint(void* window, const void* paint) {
  return ::EndPaint(Window(window), static_cast<const PAINTSTRUCT*>(paint));
}
int InvalidateRect(void* window, const void* rect, int erase) {
  return ::InvalidateRect(Window(window), static_cast<const RECT*>(rect), erase);
}

void* CreateSolidBrush(uint32_t color) {
  return ::CreateSolidBrush(color);
}
void* CreatePen(int style, int width, uint32_t color) {
  return ::CreatePen(style, width, color);
}
int FillRect(void* dc, const void* rect, void* brush) {
  return ::FillRect(Dc(dc), static_cast<const RECT*>(rect), Brush(brush));
}
uint32_t GetObjectType(void* object) {
  return ::GetObjectType(static_cast<HGDIOBJ>(object));
}
void* CreateDIBSection(void* dc, const void* info, uint32_t usage, void** bits, void* section,
                       uint32_t offset) {
  return ::CreateDIBSection(Dc(dc), static_cast<const BITMAPINFO*>(info), usage, bits,
                            static_cast<HANDLE>(section), offset);
}

uint32_t SetTextColor(void* dc, uint32_t color) {
  return ::SetTextColor(Dc(dc), color);
}
uint32_t SetBkColor(void* dc, uint32_t color) {
  return ::SetBkColor(Dc(dc), color);
}
int SetBkMode(void* dc, int mode) {
  return ::SetBkMode(Dc(dc), mode);
}
int GetTextMetricsW(void* dc, void* metrics) {
  return ::GetTextMetricsW(Dc(dc), static_cast<TEXTMETRICW*>(metrics));
}
int GetTextExtentPoint32W(void* dc, const wchar_t* text, int count, void* size) {
  return ::GetTextExtentPoint32W(Dc(dc), text, count, static_cast<SIZE*>(size));
}
int TextOutW(void* dc, int x, int y, const wchar_t* text, int count) {
  return ::TextOutW(Dc(dc), x, y, text, count);
}
int DrawTextW(void* dc, const wchar_t* text, int count, void* rect, uint32_t format) {
  // The SDK's text is writable only for DT_MODIFYSTRING, which the layer does not offer.
  return ::DrawTextW(Dc(dc), const_cast<wchar_t*>(text), count, static_cast<RECT*>(rect),
                     format & ~DT_MODIFYSTRING);
}
int DrawIconEx(void* dc, int x, int y, void* icon, int width, int height, uint32_t step, void* flicker,
               uint32_t flags) {
  return ::DrawIconEx(Dc(dc), x, y, static_cast<HICON>(icon), width, height, step, Brush(flicker), flags);
}
int OffsetRect(void* rect, int dx, int dy) {
  return ::OffsetRect(static_cast<RECT*>(rect), dx, dy);
}

void* CreateRectRgn(int left, int top, int right, int bottom) {
  return ::CreateRectRgn(left, top, right, bottom);
}
void* CreateRoundRectRgn(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight) {
  return ::CreateRoundRectRgn(left, top, right, bottom, ellipseWidth, ellipseHeight);
}
void* CreatePolygonRgn(const void* points, int count, int fillMode) {
  return ::CreatePolygonRgn(static_cast<const POINT*>(points), count, fillMode);
}
int CombineRgn(void* destination, void* source1, void* source2, int mode) {
  return ::CombineRgn(Region(destination), Region(source1), Region(source2), mode);
}
int GetRgnBox(void* region, void* box) {
  return ::GetRgnBox(Region(region), static_cast<RECT*>(box));
}
int FrameRgn(void* dc, void* region, void* brush, int width, int height) {
  return ::FrameRgn(Dc(dc), Region(region), Brush(brush), width, height);
}
int SetWindowRgn(void* window, void* region, int redraw) {
  return ::SetWindowRgn(Window(window), Region(region), redraw);
}
int GetWindowRgn(void* window, void* region) {
  return ::GetWindowRgn(Window(window), Region(region));
}

uint32_t GetSysColor(int index) {
  return ::GetSysColor(index);
}
void* GetSysColorBrush(int index) {
  return ::GetSysColorBrush(index);
}
int GetSystemMetrics(int index) {
  return ::GetSystemMetrics(index);
}

}  // namespace KtwSdk
