// Runs every stream decoder of the codec module set over arbitrary bytes. The first eight
// bytes choose the decoder and its parameters; the rest is the encoded data. Encoders are run
// too, and their output must decode back to the input.
#include <cstdint>
#include <cstdlib>

#include "core/codec/ascii_hex_module.h"
#include "core/codec/basic_module.h"
#include "core/codec/flate_module.h"

namespace {

constexpr size_t kHeader = 8;

// Takes ownership of the decoder, and accepts null for parameters the decoder refused. Touching
// both ends of each row exposes a row buffer shorter than rowBytes, and the volatile sink keeps
// those reads from being optimised away.
void ReadAllRows(ICodec_ScanlineDecoder* decoder, int32_t height, uint32_t rowBytes) {
  if (!decoder) return;
  volatile uint8_t sink = 0;
  for (int32_t line = 0; line < height; ++line) {
    uint8_t* row = decoder->ReadScanline(line);
    if (row) sink = sink + row[0] + row[rowBytes - 1];
  }
  // Backwards once, to go through the rewind.
  if (height > 1) decoder->ReadScanline(0);
  delete decoder;
}

// Aborts on a difference, which the fuzzer records as a crash. Sizes are compared first so the
// loop stays within both buffers.
void RequireSame(const uint8_t* a, uint32_t aSize, const uint8_t* b, uint32_t bSize) {
  if (aSize != bSize) std::abort();
  for (uint32_t i = 0; i < aSize; ++i)
    if (a[i] != b[i]) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeader) return 0;
  static const int32_t kBits[] = {1, 2, 4, 8, 16};
  static const int32_t kPredictors[] = {1, 2, 10, 11, 12, 13, 14, 15};
  // 0 is run-length, 1 hex, 2 Flate by rows, 3 Flate in one call, 4 LZW in one call, 5 the
  // encoders.
  const uint8_t selector = data[0] % 6;
  const int32_t predictor = kPredictors[data[1] % 8];
  const int32_t colors = data[2] % 4 + 1;
  const int32_t bits = kBits[data[3] % 5];
  const int32_t columns = data[4] % 64 + 1;
  const int32_t width = data[5] % 64 + 1;
  const int32_t height = data[6] % 32 + 1;
  const int32_t early = data[7] & 1;
  const uint8_t* payload = data + kHeader;
  const uint32_t payloadSize = uint32_t(size - kHeader);
  // Bits are rounded up to whole bytes: width 5 with 3 colors of 1 bit is 15 bits, so 2 bytes. The
  // ranges above keep this between 1 and 512.
  const uint32_t rowBytes = uint32_t((width * colors * bits + 7) / 8);

  CCodec_BasicModule basic;
  CCodec_ASCIIHexModule hex;
  CCodec_FlateModule flate;
  uint8_t* out = nullptr;
  uint32_t outSize = 0;
  switch (selector) {
    case 0:
      ReadAllRows(basic.CreateRunLengthDecoder(payload, payloadSize, width, height, colors, bits), height,
                  rowBytes);
      break;
    case 1:
      ReadAllRows(hex.CreateDecoder(payload, payloadSize, width, height, colors, bits, 0), height, rowBytes);
      break;
    case 2:
      // The three values after predictor are drawn separately from bytes already used, so they can
      // disagree with the image's shape: data[2] = 4 gives colors 1 but passes 4 here. Two of them
      // can also be 0.
      ReadAllRows(flate.CreateDecoder(payload, payloadSize, width, height, colors, bits, predictor,
                                      data[2] % 5, kBits[data[4] % 5], data[5] % 80, 0),
                  height, rowBytes);
      break;
    case 3:
    case 4:
      // Arbitrary data may well fail to decode, which is no error here; out is freed only when the
      // call succeeds.
      if (flate.FlateOrLzwDecode(selector == 4, payload, payloadSize, early, predictor, colors, bits, columns,
                                 0, &out, &outSize) != 0xFFFFFFFF) {
        CoreMemFree(out);
      }
      break;
    case 5: {
      // Encoders: the output must come back unchanged.
      if (payloadSize == 0) break;
      if (basic.RunLengthEncode(payload, payloadSize, &out, &outSize)) {
        // Reads the data back as a single row of payloadSize one-byte pixels, so one ReadScanline
        // covers the whole payload.
        ICodec_ScanlineDecoder* decoder =
            basic.CreateRunLengthDecoder(out, outSize, int32_t(payloadSize), 1, 1, 8);
        if (!decoder) std::abort();
        RequireSame(decoder->ReadScanline(0), payloadSize, payload, payloadSize);
        // The decoder was created over out, so it is deleted before that buffer is freed.
        delete decoder;
        CoreMemFree(out);
      }
      if (basic.Ascii85Encode(payload, payloadSize, &out, &outSize)) CoreMemFree(out);
      if (flate.EncodeWithPredictor(payload, payloadSize, predictor, colors, bits, columns, &out, &outSize)) {
        uint8_t* decoded = nullptr;
        uint32_t decodedSize = 0;
        // The predictor, colors, bits and columns must match those given to the encoder, or the
        // rows would be undone wrongly.
        if (flate.FlateOrLzwDecode(0, out, outSize, 1, predictor, colors, bits, columns, 0, &decoded,
                                   &decodedSize) == 0xFFFFFFFF) {
          std::abort();
        }
        // The size must match even when the payload ends inside a row: 10 bytes in rows of 4 must
        // come back as 10, not 12.
        RequireSame(decoded, decodedSize, payload, payloadSize);
        CoreMemFree(decoded);
        CoreMemFree(out);
      }
      break;
    }
  }
  return 0;
}
