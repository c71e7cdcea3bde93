/*
 * Decodes and encodes whole Flate buffers, decodes LZW, and wraps a deflate stream that the caller
 * feeds in pieces. Decoding first unpacks everything into one heap buffer and then undoes the PNG
 * or TIFF predictor on it; encoding applies the predictor first and compresses the result.
 * Finished buffers pass to the caller, while intermediate ones are freed here on success and
 * failure alike. The only state shared between calls is one spare deflate record, which is swapped
 * in and out atomically.
 */
#include "core/codec/flate_module.h"

#include <zlib.h>

#include "core/codec/flate_scanline_decoder.h"
#include "core/codec/flate_stream.h"
#include "core/codec/lzw_decoder.h"
#include "core/codec/predictors.h"

namespace {

constexpr uint32_t kSmallInput = 10240;
constexpr uint32_t kLargestGuess = 10000000;

// One buffer, grown by at least a step and by the compression ratio seen so far; with geometric
// growth also by at least half its size, so that a large output is moved a bounded number of
// times even where the heap cannot grow a block in place.
uint8_t* InflateGrowing(void* stream, uint32_t size, uint32_t estimatedSize, uint64_t guess, uint64_t step,
                        bool geometric) {
  // Each allocation here has one byte more than guess, so the closing 0 fits even when the output
  // fills the buffer exactly.
  auto* buffer = static_cast<uint8_t*>(CoreMemAllocArray(guess + 1, 1, 0));
  if (!buffer) return nullptr;
  buffer[guess] = 0;
  while (true) {
    uint32_t used = FlateTotalOut(stream);
    // The part not produced is never handed out, so it is not cleared.
    int32_t result = FlateInflateInto(stream, buffer + used, uint32_t(guess - used));
    // Only Z_OK with a full buffer asks for more room. The end of the stream, an error or
    // exhausted input stops the loop, and the bytes produced so far are kept.
    if (result != Z_OK || FlateAvailableOut(stream) != 0) break;
    uint64_t newGuess = guess + step;
    // Without an estimate, the ratio so far, rounded up, is applied to the whole input. For 20000
    // input bytes the first guess is 40000; if 8000 bytes filled it, the ratio is 5 and the next
    // size is 100000 rather than 60000. The cap of 32 times the input keeps a very compressible
    // start from demanding a huge block.
    if (!estimatedSize) {
      uint64_t totalIn = FlateTotalIn(stream);
      uint64_t ratio = totalIn ? (FlateTotalOut(stream) + totalIn - 1) / totalIn : 1;
      uint64_t extrapolated = ratio * size;
      uint64_t capped = uint64_t(size) * 32;
      if (extrapolated > capped) extrapolated = capped;
      if (extrapolated > newGuess) newGuess = extrapolated;
    }
    if (geometric && newGuess < guess + guess / 2) {
      newGuess = guess + guess / 2;
      // Growth by half may overshoot the limit while there is still room below it, so the last
      // step lands exactly on the limit. A buffer already that large fails in the next check.
      if (newGuess > 0xFFFFFFFEu && guess < 0xFFFFFFFEu) newGuess = 0xFFFFFFFEu;
    }
    // The length plus its closing 0 has to fit in 32 bits.
    if (newGuess < guess || newGuess > 0xFFFFFFFEu) {
      CoreMemFree(buffer);
      return nullptr;
    }
    auto* grown = static_cast<uint8_t*>(CoreMemReallocArray(buffer, newGuess + 1, 1, 0));
    if (!grown) {
      CoreMemFree(buffer);
      return nullptr;
    }
    buffer = grown;
    buffer[newGuess] = 0;
    guess = newGuess;
  }
  uint32_t length = FlateTotalOut(stream);
  buffer[length] = 0;
  // A buffer less than half used is cut down to the data and its closing 0, so the caller does not
  // hold on to the surplus.
  if (length < guess / 2) {
    auto* shrunk = static_cast<uint8_t*>(CoreMemReallocArray(buffer, uint64_t(length) + 1, 1, 0));
    if (!shrunk) {
      CoreMemFree(buffer);
      return nullptr;
    }
    buffer = shrunk;
  }
  return buffer;
}

}  // namespace

void FlateDecodeWhole(const uint8_t* source, uint32_t size, uint32_t estimatedSize, uint8_t** out,
                      uint32_t* outSize, uint32_t* consumed) {
  *out = nullptr;
  *outSize = 0;
  *consumed = 0;
  uint64_t guess = estimatedSize ? estimatedSize : uint64_t(size) * 2;
  uint64_t step = (estimatedSize || size < kSmallInput) ? kSmallInput : size;
  // An input of 6000000 bytes would start at 12000000; it starts at 10000000 instead and grows by
  // at least that much, so a big estimate alone cannot claim a big block.
  if (guess > kLargestGuess) {
    guess = kLargestGuess;
    step = kLargestGuess;
  }
  void* stream = FlateInflateCreate(FlateAlloc, FlateFree);
  if (!stream) return;
  FlateSetInput(stream, source, size);
  // Large inputs grow one buffer geometrically instead of keeping separate chunks and joining
  // them: the join copied the whole output once more, and its fresh buffer cost the system a
  // page fault for every page of it.
  uint8_t* buffer = InflateGrowing(stream, size, estimatedSize, guess, step, size >= kSmallInput);
  // The totals are read from the stream record, so this has to happen before the record is
  // destroyed.
  if (buffer) {
    *out = buffer;
    *outSize = FlateTotalOut(stream);
    *consumed = FlateTotalIn(stream);
  }
  FlateInflateDestroy(stream);
}

ICodec_ScanlineDecoder* CCodec_FlateModule::CreateDecoder(const uint8_t* source, uint32_t size, int32_t width,
                                                          int32_t height, int32_t components,
                                                          int32_t bitsPerComponent, int32_t predictor,
                                                          int32_t colors, int32_t predictorBits,
                                                          int32_t columns, int32_t pitch) {
  auto* decoder = new CCodec_FlateScanlineDecoder;
  if (!decoder) return nullptr;
  if (!decoder->Create(source, size, width, height, components, bitsPerComponent, predictor, colors,
                       predictorBits, columns, pitch)) {
    delete decoder;
    return nullptr;
  }
  return decoder;
}

// Returns the number of source bytes used, or 0xFFFFFFFF on failure, in which case *out stays
// null. On success the caller owns *out.
uint32_t CCodec_FlateModule::FlateOrLzwDecode(int32_t lzw, const uint8_t* source, uint32_t size,
                                              int32_t earlyChange, int32_t predictor, int32_t colors,
                                              int32_t bitsPerComponent, int32_t columns,
                                              uint32_t estimatedSize, uint8_t** out, uint32_t* outSize) {
  *out = nullptr;
  *outSize = 0;
  if (!source && size) return 0xFFFFFFFF;
  CCodec_PredictorMode mode = PredictorModeFor(predictor);
  uint8_t* buffer = nullptr;
  uint32_t length = 0;
  uint32_t consumed = 0;
  if (lzw) {
    // LZW runs twice: the first pass has no destination and only finds the output length, the
    // second fills a buffer of that size. Each pass gets a new decoder, so no state carries over.
    auto* measure = new CCodec_LzwDecoder;
    if (!measure) return 0xFFFFFFFF;
    length = 0xFFFFFFFF;
    consumed = size;
    int32_t result = measure->Decode(nullptr, &length, source, &consumed, earlyChange);
    delete measure;
    // Unlike the Flate branch, LZW data that decodes to nothing counts as a failure.
    if (result != CCodec_LzwDecoder::kResultOk || length == 0 || length == 0xFFFFFFFF) return 0xFFFFFFFF;
    auto* decoder = new CCodec_LzwDecoder;
    if (!decoder) return 0xFFFFFFFF;
    buffer = static_cast<uint8_t*>(CoreMemAllocArray(uint64_t(length) + 1, 1, 0));
    if (!buffer) {
      delete decoder;
      return 0xFFFFFFFF;
    }
    uint32_t sourceSize = size;
    decoder->Decode(buffer, &length, source, &sourceSize, earlyChange);
    delete decoder;
    buffer[length] = 0;
  } else {
    FlateDecodeWhole(source, size, estimatedSize, &buffer, &length, &consumed);
    if (!buffer) return 0xFFFFFFFF;
  }
  bool predicted = true;
  if (mode == kPredictorPng) {
    // Buffer and length go in by address because undoing the PNG predictor changes the length: the
    // filter byte in front of each row disappears. TIFF rows keep their size and are changed in
    // place.
    predicted = PngPredictBuffer(&buffer, &length, colors, bitsPerComponent, columns);
  } else if (mode == kPredictorTiff) {
    predicted = TiffPredictBuffer(buffer, length, colors, bitsPerComponent, columns);
  }
  if (!predicted) {
    CoreMemFree(buffer);
    return 0xFFFFFFFF;
  }
  *out = buffer;
  *outSize = length;
  return consumed;
}

CCodec_FlateModule::~CCodec_FlateModule() {
  // The slot may be empty; destroying a null record does nothing.
  FlateDeflateDestroy(m_pSpareDeflate.exchange(nullptr));
}

int32_t CCodec_FlateModule::Encode(const uint8_t* source, uint32_t size, uint8_t** out, uint32_t* outSize) {
  *out = nullptr;
  *outSize = 0;
  // zlib's own bound is larger for tiny inputs; the larger of the two always fits, so one
  // finishing step writes the whole stream.
  uint64_t room = uint64_t(size) + size / 1000 + 12;
  uint64_t bound = compressBound(size);
  if (bound > room) room = bound;
  // zlib's output counter and *outSize are 32 bits wide here, so a larger bound is refused.
  if (room > 0xFFFFFFFFu) return 0;
  // Taking the record leaves null in the slot, so a second thread arriving now creates its own
  // instead of sharing this one.
  void* record = m_pSpareDeflate.exchange(nullptr);
  if (!record) record = FlateDeflateCreate(FlateAlloc, FlateFree);
  if (!record) return 0;
  auto* buffer = static_cast<uint8_t*>(CoreMemAllocArray(room, 1, 0));
  uint32_t length = uint32_t(room);
  static const uint8_t kEmpty = 0;
  bool done = false;
  if (buffer) {
    FlateSetInput(record, source ? source : &kEmpty, size);
    done = FlateDeflateWrite(record, buffer, &length, 1) == Z_STREAM_END;
  }
  void* none = nullptr;
  // The record is reset before it is published, so whoever takes it next can start at once. If the
  // reset fails, or another thread has filled the slot meanwhile, it is destroyed; at most one
  // spare is kept.
  if (!FlateDeflateReset(record) || !m_pSpareDeflate.compare_exchange_strong(none, record))
    FlateDeflateDestroy(record);
  if (!done) {
    CoreMemFree(buffer);
    return 0;
  }
  *out = buffer;
  *outSize = length;
  return 1;
}

int32_t CCodec_FlateModule::EncodeWithPredictor(const uint8_t* source, uint32_t size, int32_t predictor,
                                                int32_t colors, int32_t bitsPerComponent, int32_t columns,
                                                uint8_t** out, uint32_t* outSize) {
  CCodec_PredictorMode mode = PredictorModeFor(predictor);
  if (mode == kPredictorNone) return Encode(source, size, out, outSize);
  *out = nullptr;
  *outSize = 0;
  uint8_t* predicted = nullptr;
  uint32_t predictedSize = 0;
  if (mode == kPredictorPng) {
    if (!PngEncodeBuffer(source, size, predictor, colors, bitsPerComponent, columns, &predicted,
                         &predictedSize))
      return 0;
  } else {
    // The TIFF predictor works in place and the source is const, so it runs on a copy.
    predicted = static_cast<uint8_t*>(CoreMemAllocArray(size, 1, 0));
    if (!predicted) return 0;
    CoreMemCopy(predicted, source, size);
    predictedSize = size;
    if (!TiffEncodeBuffer(predicted, size, colors, bitsPerComponent, columns)) {
      CoreMemFree(predicted);
      return 0;
    }
  }
  // Encode writes to a buffer of its own, so the predicted data can be freed whatever the result.
  int32_t result = Encode(predicted, predictedSize, out, outSize);
  CoreMemFree(predicted);
  return result;
}

// The caller owns the returned stream and has to give it back to DestroyDeflateStream. Null means
// it could not be set up.
void* CCodec_FlateModule::CreateDeflateStream() {
  return FlateDeflateCreate(FlateAlloc, FlateFree);
}

// Only the pointer is stored, so data has to stay valid until deflate has read it.
void CCodec_FlateModule::SetStreamInput(void* stream, const uint8_t* data, uint32_t size) {
  FlateSetInput(stream, data, size);
}

int32_t CCodec_FlateModule::DeflateStream(void* stream, uint8_t* out, uint32_t* size, int32_t finish) {
  return FlateDeflateWrite(stream, out, size, finish);
}

// Room left after the last write. Zero means deflate may hold more output, and it should be called
// again with a new buffer before new input is set.
uint32_t CCodec_FlateModule::StreamFreeOutput(void* stream) {
  return FlateAvailableOut(stream);
}

void CCodec_FlateModule::DestroyDeflateStream(void* stream) {
  FlateDeflateDestroy(stream);
}
