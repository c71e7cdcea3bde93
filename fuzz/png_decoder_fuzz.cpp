// Runs PNG data through the module's decoder (row access after RGBA transformations, then the
// whole image) and through the incremental decoding fed in chunks.
#include <cstdint>
#include <vector>

#include "core/codec/png_module.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8 || size > 0x100000) return 0;
  CCodec_PngModule module;
  ICodec_PngDecoder* decoder = module.CreateDecoder(data, uint32_t(size), nullptr);
  // Bound the work: a legal header may claim a million pixels each way.
  if (decoder && int64_t(decoder->GetWidth()) * decoder->GetHeight() <= 4000000) {
    decoder->SetStrip16(1);
    decoder->SetExpand(1);
    decoder->SetPaletteToRgb(1);
    decoder->SetTrnsToAlpha(1);
    decoder->SetFiller(1, 0xFF);
    if (decoder->ApplyTransformations()) {
      std::vector<uint8_t> row(size_t(decoder->GetRowBytes()) + 1);
      for (int32_t y = 0; y < decoder->GetHeight(); ++y)
        if (!decoder->ReadScanline(0, y, row.data())) break;
      decoder->ReadWholeImage();
    }
  }
  delete decoder;

  struct Client {
    std::vector<uint8_t> rows;
    int32_t width = 0;
  } client;
  module.ReadHeaderCallback = [](void* c, int32_t width, int32_t height, int32_t, int32_t, int32_t* type,
                                 double*) {
    if (int64_t(width) * height > 4000000) return int32_t(0);
    auto* self = static_cast<Client*>(c);
    self->width = width;
    self->rows.assign(size_t(width) * size_t(height) * 4, 0);
    *type = 6;
    return int32_t(1);
  };
  module.AskScanlineBufferCallback = [](void* c, int32_t row, uint8_t** buffer) {
    auto* self = static_cast<Client*>(c);
    *buffer = self->rows.data() + size_t(row) * size_t(self->width) * 4;
    return int32_t(1);
  };
  module.ScanlineCompleteCallback = [](void*, int32_t, int32_t) {};
  CCodec_PngContext* context = module.Start(&client);
  if (!context) return 0;
  for (size_t at = 0; at < size; at += 512)
    if (!module.Input(context, data + at, uint32_t(size - at < 512 ? size - at : 512), nullptr)) break;
  module.Finish(context);
  return 0;
}
