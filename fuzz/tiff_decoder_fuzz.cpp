// Runs TIFF data through the module: frame count, frame information, strip access and
// decoding into the bitmap its depth asks for (32-bit through the RGBA reader when it asks for
// none of the others).
#include <cstdint>
#include <vector>

#include "core/codec/tiff_module.h"
#include "core/runtime/memory_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8 || size > 0x100000) return 0;
  CQV_MemoryStream* stream = CQV_MemoryStream::Create(const_cast<uint8_t*>(data), size, false, nullptr);
  if (!stream) return 0;
  CCodec_TiffModule module;
  CCodec_TiffContext* context = module.CreateDecoder(stream);
  if (context) {
    int32_t frames = 0;
    module.GetFrameCount(context, &frames);
    for (int32_t f = 0; f < frames && f < 4; ++f) {
      int32_t width = 0, height = 0, components = 0, bits = 0;
      if (!module.LoadFrameInfo(context, f, &width, &height, &components, &bits, nullptr)) continue;
      uint8_t* raw = nullptr;
      uint32_t rawSize = 0, value = 0;
      if (module.ReadRawData(context, f, &raw, &rawSize)) CoreMemFree(raw);
      module.GetTag(context, f, 262, &value);
      // Bound the work: the caller makes the bitmap, so huge frames are not decoded here.
      if (int64_t(width) * height > 1000000 || width <= 0 || height <= 0) continue;
      module.LoadFrameInfo(context, f, nullptr, nullptr, nullptr, nullptr, nullptr);
      const int64_t depth = int64_t(components) * bits;  // both read from the file: up to 65535 each
      const uint32_t format = depth == 1 ? 0x001 : depth <= 8 ? 0x008 : depth <= 24 ? 0x018 : 0x220;
      const int32_t pitch = format == 0x220 ? width * 4 : ((width * int32_t(format & 0xFF) + 31) / 32) * 4;
      std::vector<uint8_t> pixels(size_t(pitch) * size_t(height));
      auto* bitmap = new CCodec_BitmapTarget{width, height, format, pitch, pixels.data(), {}, 0};
      if (!module.Decode(context, bitmap) && format != 0x220) {
        std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
        CCodec_BitmapTarget whole{width, height, 0x220, width * 4, rgba.data(), {}, 0};
        module.Decode(context, &whole);
      }
      delete bitmap;
    }
    module.DestroyDecoder(context);
  }
  stream->Release();
  return 0;
}
