// Painting, drawing, text output, regions and the system's colours and metrics of the real API, as
// the Windows side of the layer calls them (see sdk.h for why these are KtwSdk functions over
// plain types).
//
// The layer's PAINTSTRUCT, TEXTMETRICW, SIZE, RECT, POINT and BITMAPINFO are the SDK's records
// field for field; they pass as void*, and both sides hold them to the sizes and offsets below.
#pragma once

#include <cstddef>
#include <cstdint>

namespace KtwSdk {

constexpr std::size_t kPaintStructSize = 72;
constexpr std::size_t kPaintStructEraseOffset = 8;
constexpr std::size_t kPaintStructRectOffset = 12;
constexpr std::size_t kPaintStructReservedOffset = 36;
constexpr std::size_t kTextMetricWSize = 60;
constexpr std::size_t kTextMetricWFirstCharOffset = 44;
constexpr std::size_t kTextMetricWItalicOffset = 52;
constexpr std::size_t kSizeSize = 8;
constexpr std::size_t kBitmapInfoHeaderSize = 40;
constexpr std::size_t kRgbQuadSize = 4;

// Painting. The records are the SDK's PAINTSTRUCT and RECT (rect may be null: the whole window).
void* BeginPaint(void* window, void* paint);
int EndPaint(void* window, const void* paint);
int InvalidateRect(void* window, const void* rect, int erase);

// Brushes, pens and filling; colours are COLORREF values.
void* CreateSolidBrush(uint32_t color);
void* CreatePen(int style, int width, uint32_t color);
int FillRect(void* dc, const void* rect, void* brush);
uint32_t GetObjectType(void* object);
// The record is the SDK's BITMAPINFO.
void* CreateDIBSection(void* dc, const void* info, uint32_t usage, void** bits, void* section,
                       uint32_t offset);

// Text. The records are the SDK's TEXTMETRICW, SIZE and RECT.
uint32_t SetTextColor(void* dc, uint32_t color);
uint32_t SetBkColor(void* dc, uint32_t color);
int SetBkMode(void* dc, int mode);
int GetTextMetricsW(void* dc, void* metrics);
int GetTextExtentPoint32W(void* dc, const wchar_t* text, int count, void* size);
int TextOutW(void* dc, int x, int y, const wchar_t* text, int count);
int DrawTextW(void* dc, const wchar_t* text, int count, void* rect, uint32_t format);
int DrawIconEx(void* dc, int x, int y, void* icon, int width, int height, uint32_t step, void* flicker,
               uint32_t flags);
int OffsetRect(void* rect, int dx, int dy);

// Regions; points are the SDK's POINT.
void* CreateRectRgn(int left, int top, int right, int bottom);
void* CreateRoundRectRgn(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight);
void* CreatePolygonRgn(const void* points, int count, int fillMode);
int CombineRgn(void* destination, void* source1, void* source2, int mode);
int GetRgnBox(void* region, void* box);
int FrameRgn(void* dc, void* region, void* brush, int width, int height);
int SetWindowRgn(void* window, void* region, int redraw);
int GetWindowRgn(void* window, void* region);

// The system's colours, their brushes and metrics.
uint32_t GetSysColor(int index);
void* GetSysColorBrush(int index);
int GetSystemMetrics(int index);

}  // namespace KtwSdk
