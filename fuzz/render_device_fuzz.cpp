// Arbitrary drawings through the software driver: the input's first byte picks the device
// bitmap's format and the driver's options, the text up to the first NUL byte is a drawing in
// PDF's path, clip, colour and line-style operators (numbers may be huge, "nan" or "inf"), and
// the bytes after it are pixel, rectangle, bitmap and clip-stack operations with arbitrary
// arguments.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "core/graphics/device/agg_device_driver.h"
#include "core/graphics/dib.h"
#include "fuzz/fuzz_reader.h"
#include "tests/core/graphics/device/drawing_player.h"

namespace {

constexpr int32_t kWidth = 64, kHeight = 48;
constexpr uint32_t kFormats[] = {kDibRgb,      kDibArgb, kDibRgb32,   kDib8bppMask,
                                 kDib1bppMask, kDibCmyk, kDib8bppRgb, kDibRgba};

// A small source bitmap of an input-chosen format with input bytes as pixels.
std::unique_ptr<CQV_DIBitmap> Source(FuzzReader& in) {
  auto bitmap = std::make_unique<CQV_DIBitmap>();
  const uint32_t format = kFormats[in.Byte() % 8];
  const int32_t w = 1 + in.Byte() % 32, h = 1 + in.Byte() % 32;
  if (!bitmap->Create(w, h, format)) return nullptr;
  const uint8_t fill = in.Byte();
  std::memset(bitmap->GetBuffer(), fill, size_t(bitmap->m_Pitch) * h);
  if (bitmap->m_pAlphaMask && bitmap->m_pAlphaMask->GetBuffer())
    std::memset(bitmap->m_pAlphaMask->GetBuffer(), in.Byte(), size_t(bitmap->m_pAlphaMask->m_Pitch) * h);
  return bitmap;
}

CQV_Rect Rect(FuzzReader& in) {
  const int32_t left = in.Short(), top = in.Short();
  return CQV_Rect(left, top, left + in.Short() % 200, top + in.Short() % 200);
}

void RunOperations(CQV_AggDeviceDriver& driver, FuzzReader& in) {
  for (int32_t count = 0; in.More() && count < 64; ++count) {
    const uint8_t op = in.Byte();
    switch (op % 9) {
      case 0: {
        const int32_t x = in.Short(), y = in.Short();
        const uint32_t color = in.Word(), flag = in.Word();
        driver.SetPixel(x, y, color, flag, nullptr);
        break;
      }
      case 1: {
        const CQV_Rect rect = Rect(in);
        const uint32_t color = in.Word(), flag = in.Word();
        driver.FillRect(op & 0x10 ? nullptr : &rect, color, flag, nullptr, in.Byte() % 2);
        break;
      }
      case 2: {
        auto bitmap = Source(in);
        if (!bitmap) break;
        const int32_t left = in.Short(), top = in.Short();
        driver.ReadBitmap(bitmap.get(), left, top, nullptr, op & 0x10);
        break;
      }
      case 3: {
        auto bitmap = Source(in);
        if (!bitmap) break;
        const uint32_t color = in.Word();
        const CQV_Rect src = Rect(in);
        const int32_t left = in.Short(), top = in.Short();
        driver.WriteBitmap(bitmap.get(), color, src, left, top, in.Byte() % 24, 0, in.Word(), nullptr);
        break;
      }
      case 4: {
        auto bitmap = Source(in);
        if (!bitmap) break;
        const uint32_t color = in.Word();
        const int32_t left = in.Short(), top = in.Short();
        // Destination sizes stay within what a page draw asks of a small device.
        const int32_t w = in.Short() % 512, h = in.Short() % 512;
        const CQV_Rect clip = Rect(in);
        driver.StretchBitmap(bitmap.get(), color, left, top, w, h, clip, in.Word(), in.Word(), nullptr,
                             in.Byte() % 24);
        break;
      }
      case 5:
        driver.SaveClipState();
        break;
      case 6:
        driver.RestoreClipState(op & 0x10);
        break;
      case 7:
        driver.ResetClipState();
        break;
      case 8: {
        auto bitmap = Source(in);
        if (!bitmap) break;
        CQV_Matrix m(float(in.Short()), float(in.Short()), float(in.Short()), float(in.Short()),
                     float(in.Short()), float(in.Short()));
        void* handle = nullptr;
        if (driver.StartBitmapTransform(bitmap.get(), in.Byte(), in.Word(), &m, in.Word(), &handle, in.Word(),
                                        nullptr) &&
            handle) {
          for (int32_t i = 0; i < 1000 && driver.ContinueBitmapTransform(handle, nullptr); ++i) {
          }
          driver.CancelBitmapTransform(handle);
        }
        break;
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t setup = data[0];
  CQV_DIBitmap bitmap;
  if (!bitmap.Create(kWidth, kHeight, kFormats[setup % 8])) return 0;
  CQV_DIBitmap backdrop;
  const bool knockout = setup & 0x10;
  if (knockout) backdrop.Copy(&bitmap);
  CQV_AggDeviceDriver driver(&bitmap, 0, setup & 0x08, knockout ? &backdrop : nullptr, knockout);
  driver.SetExactClipPaths(setup & 0x20);
  // A million cells a path, as in fuzz_raster_paths: the limit's handling is the same.
  driver.SetCellBlockLimit(256);
  const uint8_t* text = data + 1;
  const uint8_t* end = static_cast<const uint8_t*>(std::memchr(text, 0, size - 1));
  const size_t textSize = end ? size_t(end - text) : size - 1;
  DrawingPlayer player(&driver, float(kHeight));
  // Anti-aliasing off, full cover, device-space strokes; a CMYK colour type with its alphas.
  player.SetDrawFlags(
      (setup & 0x40 ? kFillNoAntiAlias | kFillFullCover : 0) | (setup & 0x80 ? kFillStrokeInDevice : 0),
      setup & 0x80 ? MakeAlphaFlag(1, 200, 120) : 0);
  player.Play(std::string(reinterpret_cast<const char*>(text), textSize), 2000);
  if (end) {
    FuzzReader in{end + 1, size_t(data + size - (end + 1))};
    RunOperations(driver, in);
  }
  return 0;
}
