// Runs CCITT fax data through the row decoder and the plain Group 4 routine. The first four
// bytes choose K, the flags, the width and the height; the rest is the encoded data. Decoded
// rows are encoded again, which must decode back to the same rows.
#include <cstdint>
#include <cstdlib>

#include "core/codec/fax_codec.h"
#include "core/codec/fax_module.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  static const int32_t kK[] = {-1, 0, 1, 4};
  const int32_t k = kK[data[0] & 3];
  const int32_t endOfLine = (data[0] >> 2) & 1;
  const int32_t byteAlign = (data[0] >> 3) & 1;
  const int32_t blackIs1 = (data[0] >> 4) & 1;
  const int32_t width = (data[1] | (data[2] & 0x0F) << 8) + 1;  // 1 .. 4096
  const int32_t height = data[3] % 64 + 1;
  const uint8_t* source = data + 4;
  const uint32_t sourceSize = uint32_t(size - 4);

  CCodec_FaxModule module;
  ICodec_ScanlineDecoder* decoder =
      module.CreateDecoder(source, sourceSize, width, height, k, endOfLine, byteAlign, blackIs1, 0, 0, 1);
  if (!decoder) return 0;
  const int32_t pitch = (width + 7) / 8;
  uint8_t* image = static_cast<uint8_t*>(CoreMemAlloc(uint64_t(pitch) * height, 0));
  int32_t rows = 0;
  for (; rows < height; ++rows) {
    const uint8_t* row = decoder->ReadScanline(rows);
    if (!row) break;
    for (int32_t i = 0; i < pitch; ++i) image[rows * pitch + i] = blackIs1 ? uint8_t(~row[i]) : row[i];
  }
  if (decoder->ConsumedInputSize() > sourceSize) std::abort();
  delete decoder;

  int32_t position = 0;
  uint8_t* plain = static_cast<uint8_t*>(CoreMemAlloc(uint64_t(pitch) * height, 0));
  FaxG4DecodeRows(source, sourceSize, &position, plain, width, height, 0);
  CoreMemFree(plain);

  if (rows > 0) {
    // Padding bits are not part of the image: make them white so the round trip compares rows.
    if (width % 8)
      for (int32_t y = 0; y < rows; ++y) image[y * pitch + pitch - 1] |= uint8_t(0xFF >> (width % 8));
    uint8_t* encoded = nullptr;
    uint32_t encodedSize = 0;
    if (!module.Encode(image, width, rows, pitch, &encoded, &encodedSize)) std::abort();
    ICodec_ScanlineDecoder* again =
        module.CreateDecoder(encoded, encodedSize, width, rows, -1, 0, 0, 0, 0, 0, 1);
    if (!again) std::abort();
    for (int32_t y = 0; y < rows; ++y) {
      const uint8_t* row = again->ReadScanline(y);
      if (!row) std::abort();
      for (int32_t i = 0; i < pitch; ++i)
        if (row[i] != image[y * pitch + i]) std::abort();
    }
    delete again;
    CoreMemFree(encoded);
  }
  CoreMemFree(image);
  return 0;
}
