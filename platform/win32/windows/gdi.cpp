// Device contexts and objects of GDI over the real API (sdk.h).
#include "platform/win32/gdi.h"

#include "platform/win32/windows/logical_font.h"
#include "platform/win32/windows/sdk.h"

HDC GetDC(HWND window) {
  return static_cast<HDC>(KtwSdk::GetDC(window));
}
int ReleaseDC(HWND window, HDC dc) {
  return KtwSdk::ReleaseDC(window, dc);
}
HDC CreateCompatibleDC(HDC dc) {
  return static_cast<HDC>(KtwSdk::CreateCompatibleDC(dc));
}
BOOL DeleteDC(HDC dc) {
  return KtwSdk::DeleteDC(dc);
}
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  return KtwSdk::SelectObject(dc, object);
}
BOOL DeleteObject(HGDIOBJ object) {
  return KtwSdk::DeleteObject(object);
}
int GetObjectW(HGDIOBJ object, int size, LPVOID buffer) {
  return KtwSdk::GetObjectW(object, size, buffer);
}

static_assert(sizeof(LOGFONTW) == KtwSdk::kLogFontWSize);

HFONT CreateFontIndirectW(const LOGFONTW* logFont) {
  return static_cast<HFONT>(KtwSdk::CreateFontIndirectW(logFont));
}
HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCWSTR faceName) {
  LOGFONTW logFont =
      KtwLogicalFont<LOGFONTW>(height, width, escapement, orientation, weight, italic, underline, strikeOut,
                               charSet, outPrecision, clipPrecision, quality, pitchAndFamily);
  for (int i = 0; faceName && faceName[i] && i < LF_FACESIZE - 1; ++i) logFont.lfFaceName[i] = faceName[i];
  return CreateFontIndirectW(&logFont);
}
int GetDeviceCaps(HDC dc, int index) {
  return KtwSdk::GetDeviceCaps(dc, index);
}
HGDIOBJ GetStockObject(int index) {
  return KtwSdk::GetStockObject(index);
}
