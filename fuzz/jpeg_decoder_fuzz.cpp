// Runs JPEG data through the module's header reading, the row decoder at a reduced size and the
// incremental decoding fed in small chunks. The first byte chooses the reduction and the chunk
// size; the rest is the JPEG data.
#include <cstdint>

#include "core/codec/jpeg_module.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 0x100000) return 0;
  const uint8_t control = data[0];
  const uint8_t* jpeg = data + 1;
  const uint32_t jpegSize = uint32_t(size - 1);
  CCodec_JpegModule module;
  int32_t width = 0, height = 0, components = 0, bits = 0, transform = 0;
  uint8_t* icc = nullptr;
  uint32_t iccSize = 0;
  if (module.LoadInfo(jpeg, jpegSize, &width, &height, &components, &bits, &transform, &icc, &iccSize,
                      nullptr)) {
    CoreMemFree(icc);
    // Bound the work: huge declared sizes are legal but slow to decode.
    if (int64_t(width) * height <= 4000000) {
      ICodec_ScanlineDecoder* decoder =
          module.CreateDecoder(jpeg, jpegSize, width, height, components, transform);
      if (decoder) {
        const int32_t scale = 1 << (control & 3);
        if (scale > 1) decoder->SetOutputSize(width / scale, height / scale);
        volatile uint8_t sink = 0;
        for (int32_t line = 0; line < decoder->OutputHeight(); ++line) {
          const uint8_t* row = decoder->ReadScanline(line);
          if (!row) break;
          sink = sink + row[0];
        }
        if (decoder->OutputHeight() > 1) decoder->ReadScanline(0);
        delete decoder;
      }
    }
  }
  // Incremental: chunks of 1 to 64 bytes, rows into a buffer of the announced size.
  CCodec_JpegContext* context = module.Start();
  if (!context) return 0;
  const uint32_t chunk = (control >> 2) % 64 + 1;
  uint32_t given = 0;
  int32_t stage = 0;
  uint8_t* row = nullptr;
  int32_t rows = 0;
  while (given < jpegSize && stage < 3) {
    const uint32_t take = jpegSize - given < chunk ? jpegSize - given : chunk;
    const uint8_t* next = nullptr;
    const uint32_t left = module.GetAvailableInput(context, &next);
    (void)left;
    module.Input(context, jpeg + given, take);
    given += take;
    if (stage == 0) {
      const int32_t result = module.ReadHeader(context, &width, &height, &components, nullptr);
      if (result == 1) break;
      if (result == 2) continue;
      if (int64_t(width) * height > 4000000) break;
      stage = 1;
    }
    if (stage == 1) {
      const int32_t result = module.StartScanline(context, 1);
      if (result == 0) break;
      if (result == 2) continue;
      row = static_cast<uint8_t*>(CoreMemAlloc(uint64_t(width) * components + 4, kCoreMemQuietFailure));
      if (!row) break;
      stage = 2;
    }
    while (rows < height && module.ReadScanline(context, row) == 1) ++rows;
    if (rows >= height) stage = 3;
  }
  CoreMemFree(row);
  module.Finish(context);
  return 0;
}
