// GDI for the picture tests, straight from the SDK: the bitmaps the pictures are made over, and
// whether a handle still names one. Kept apart from the tests, which see only the layer's headers.
#include <windows.h>

void* KtwTestDibSection(int width, int height) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
}

bool KtwTestIsBitmap(void* handle) {
  return GetObjectType(static_cast<HGDIOBJ>(handle)) == OBJ_BITMAP;
}

void KtwTestDeleteBitmap(void* handle) {
  DeleteObject(static_cast<HGDIOBJ>(handle));
}
