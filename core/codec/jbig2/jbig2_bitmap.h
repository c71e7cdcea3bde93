// The one 1-bit bitmap of the JBIG2 decoder: pages, regions, symbols, patterns and bitplanes.
// Rows are 32-bit aligned; pixel (x, y) is bit 7 - x % 8 of byte y * stride + x / 8 and a set
// bit is black. A bitmap whose size failed the limits exists without data, and every operation
// on it is harmless.
#pragma once

#include <cstdint>

#include "core/codec/jbig2/jbig2_module.h"

// The five combination operators as the segment flags number them.
enum {
  kJBig2ComposeOr = 0,
  kJBig2ComposeAnd = 1,
  kJBig2ComposeXor = 2,
  kJBig2ComposeXnor = 3,
  kJBig2ComposeReplace = 4
};

// Bitmaps with pixel storage stay below this many bytes.
constexpr uint32_t kJBig2MaxBitmapBytes = 104857600;

struct CJBig2_Rect {
  int32_t left, top, right, bottom;
};

class CJBig2_Bitmap : public CJBig2_Object {
 public:
  CJBig2_Bitmap(CJBig2_Module* module, int32_t width, int32_t height);
  // Wraps the caller's rows; stride must be a multiple of 4 covering the width.
  CJBig2_Bitmap(CJBig2_Module* module, int32_t width, int32_t height, int32_t stride, uint8_t* data);
  CJBig2_Bitmap(CJBig2_Module* module, const CJBig2_Bitmap& source);
  ~CJBig2_Bitmap();
  CJBig2_Bitmap(const CJBig2_Bitmap&) = delete;
  CJBig2_Bitmap& operator=(const CJBig2_Bitmap&) = delete;

  static int32_t StrideFor(int32_t width) { return ((width + 31) >> 3) & ~3; }

  int32_t GetPixel(int32_t x, int32_t y) const {
    if (!m_pData || x < 0 || x >= m_Width || y < 0 || y >= m_Height) return 0;
    return (m_pData[int64_t(y) * m_Stride + (x >> 3)] >> (7 - (x & 7))) & 1;
  }
  int32_t SetPixel(int32_t x, int32_t y, int32_t value);
  void CopyRow(int32_t destinationRow, int32_t sourceRow);
  void Fill(int32_t value);
  int32_t ComposeOnto(CJBig2_Bitmap* destination, int32_t x, int32_t y, int32_t op) const;
  int32_t ComposeRectOnto(CJBig2_Bitmap* destination, int32_t x, int32_t y, int32_t op,
                          const CJBig2_Rect* rect) const;
  int32_t ComposeFrom(int32_t x, int32_t y, const CJBig2_Bitmap* source, int32_t op,
                      const CJBig2_Rect* rect = nullptr);
  CJBig2_Bitmap* SubBitmap(int32_t x, int32_t y, int32_t width, int32_t height) const;
  // Grows downward, new rows set to the fill value. Refused (nothing changes) when the grown
  // bitmap would pass the creation limit or the reallocation fails.
  void ExpandHeight(int32_t height, int32_t value);

  uint8_t* Row(int32_t y) const { return m_pData + int64_t(y) * m_Stride; }

  int32_t m_Width;
  int32_t m_Height;
  int32_t m_Stride;
  uint8_t* m_pData;
  int32_t m_bOwnsData;

 private:
  int32_t ComposeArea(CJBig2_Bitmap* destination, int32_t x, int32_t y, int32_t op, int32_t sourceLeft,
                      int32_t sourceTop, int32_t width, int32_t height) const;
};
