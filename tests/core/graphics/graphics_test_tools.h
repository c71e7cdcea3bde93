// Helpers of the graphics tests: bitmaps filled from byte lists, and outside tools run as
// oracles through temporary files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/graphics/dib.h"
#include "testing/test_files.h"

// A bitmap of the format whose rows hold the given bytes (row after row, no padding).
inline CQV_DIBitmap* MakeBitmap(int32_t width, int32_t height, uint32_t format, const Bytes& pixels = {}) {
  CQV_DIBitmap* bitmap = new CQV_DIBitmap;
  EXPECT_TRUE(bitmap->Create(width, height, format));
  if (!pixels.empty()) {
    const size_t rowBytes = (size_t(bitmap->m_bpp) * width + 7) / 8;
    EXPECT_EQ(pixels.size(), rowBytes * height);
    for (int32_t y = 0; y < height; ++y)
      std::copy(pixels.begin() + y * rowBytes, pixels.begin() + (y + 1) * rowBytes,
                bitmap->GetWritableScanline(y));
  }
  return bitmap;
}

// The pixel bytes of a bitmap, row after row without padding.
inline Bytes RowBytesOf(const CQV_DIBSource* bitmap) {
  Bytes bytes;
  const size_t rowBytes = (size_t(bitmap->m_bpp) * bitmap->m_Width + 7) / 8;
  for (int32_t y = 0; y < bitmap->m_Height; ++y) {
    const uint8_t* row = bitmap->GetScanline(y);
    bytes.insert(bytes.end(), row, row + rowBytes);
  }
  return bytes;
}

inline int RunCommand(const std::string& command) {
  return std::system(command.c_str());
}

// ImageMagick's own convert program (Debian's, not any wrapper earlier on PATH); fails the test
// with an install hint when it is missing.
inline std::string RequireImageMagick() {
  const char* convert = "/usr/bin/convert";
  if (!std::filesystem::exists(convert)) {
    ADD_FAILURE() << "ImageMagick's convert is missing: install imagemagick (apt-get install imagemagick)";
    return "";
  }
  return convert;
}
