// Arbitrary matrices (any float bit pattern half the time, small turns and skews the other half),
// source formats and sizes, clips, render flags and pause patterns through the image transformer,
// over an ordinary bitmap or one that claims a large row stride so that the draw goes in bands.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/graphics/dib.h"
#include "core/graphics/image/bitmap_transformer.h"
#include "core/graphics/scanline_composer.h"
#include "fuzz/fuzz_reader.h"
#include "tests/core/graphics/image/wide_stride_source.h"

namespace {

// Reads every row it is handed, so that a wrong length or pointer shows under the sanitizers.
class TouchingComposer final : public IQV_ScanlineComposer {
 public:
  bool SetInfo(int32_t width, int32_t height, uint32_t format, const uint32_t*) override {
    m_Bytes = uint64_t(width) * ((format >> 3) & 0x1F);
    m_Width = width;
    m_Height = height;
    return true;
  }
  void ComposeScanline(int32_t line, const uint8_t* scanline, const uint8_t* extraAlpha) override {
    if (line < 0 || line >= m_Height) __builtin_trap();
    for (uint64_t i = 0; i < m_Bytes; ++i) m_Sum += scanline[i];
    if (extraAlpha)
      for (int32_t i = 0; i < m_Width; ++i) m_Sum += extraAlpha[i];
  }
  uint64_t m_Sum = 0;

 private:
  uint64_t m_Bytes = 0;
  int32_t m_Width = 0;
  int32_t m_Height = 0;
};

class PatternPause final : public IQV_PauseMonitor {
 public:
  explicit PatternPause(uint8_t pattern) : m_Pattern(pattern | 1) {}
  int32_t ShouldPauseNow() override { return (m_Pattern >> (m_Calls++ & 7)) & 1; }

 private:
  uint8_t m_Pattern;
  uint32_t m_Calls = 0;
};

constexpr uint32_t kFormats[] = {0x001, 0x008, 0x018, 0x020, 0x101, 0x108, 0x208,
                                 0x218, 0x220, 0x401, 0x408, 0x420, 0x608, 0x620};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzReader in{data, size};
  const uint32_t format = kFormats[in.Byte() % (sizeof(kFormats) / sizeof(kFormats[0]))];
  const int32_t width = 1 + in.Byte() % 48;
  const int32_t height = 1 + in.Byte() % 64;
  const uint8_t options = in.Byte();
  CQV_Matrix matrix;
  if (options & 1) {
    matrix = CQV_Matrix(in.Float(), in.Float(), in.Float(), in.Float(), in.Float(), in.Float());
  } else {
    // Sizes up to 256 device pixels, positions within about 128 pixels of the clip.
    matrix = CQV_Matrix(in.Short() / 128.0f, in.Short() / 128.0f, in.Short() / 128.0f, in.Short() / 128.0f,
                        in.Short() / 256.0f, in.Short() / 256.0f);
  }
  // At most 160 x 160 destination pixels.
  const int32_t left = in.Short() % 256, top = in.Short() % 256;
  const CQV_Rect clip(left, top, left + in.Byte() % 160, top + in.Byte() % 160);
  const uint32_t flags = (options & 2 ? 0x04 : 0) | (options & 4 ? 0x80 : 0) | (options & 8 ? 0x20 : 0);

  CQV_DIBitmap bitmap;
  if (!bitmap.Create(width, height, format)) return 0;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = bitmap.GetWritableScanline(y);
    for (uint32_t i = 0; i < bitmap.m_Pitch; ++i) row[i] = in.Byte();
  }
  if (bitmap.HasAlpha() && format != 0x220 && !bitmap.BuildAlphaMask()) return 0;
  if (options & 16) {
    uint32_t palette[256];
    for (uint32_t& entry : palette) entry = uint32_t(in.Byte()) * 0x01030507u;
    bitmap.SetPalette(palette, 256);
  }
  WideStrideSource wide(&bitmap);
  const CQV_DIBSource* source = (options & 32) ? static_cast<const CQV_DIBSource*>(&wide) : &bitmap;

  TouchingComposer composer;
  CQV_BitmapTransformer transformer;
  PatternPause pause(in.Byte());
  const bool paused = options & 64;
  const int32_t finishAfter = in.Byte() % 16;
  if (transformer.Start(&composer, source, &matrix, flags, &clip) != 1) return 0;
  // Every Continue produces at least one stretched row; the bound only turns a hang into a find.
  for (int32_t calls = 0; calls < 100000; ++calls) {
    const bool banded = paused && calls < finishAfter;
    if (transformer.Continue(banded ? &pause : nullptr) != 1) return 0;
  }
  __builtin_trap();
}
