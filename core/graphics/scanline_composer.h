// The receiver of rows that the stretch and transform engines produce: told the size and format
// once, then handed each row.
#pragma once

#include <cstdint>

class IQV_ScanlineComposer {
 public:
  // line counts from the top of the receiver's clip; extraAlpha is the row's separate alpha, or
  // null.
  virtual void ComposeScanline(int32_t line, const uint8_t* scanline, const uint8_t* extraAlpha) = 0;
  // palette: 256 colour words for 8-bit rows, or null.
  virtual bool SetInfo(int32_t width, int32_t height, uint32_t format, const uint32_t* palette) = 0;

 protected:
  ~IQV_ScanlineComposer() = default;
};
