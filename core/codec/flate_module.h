// Flate (zlib) and LZW: the image row decoder, one-shot decoding of whole streams with the
// PNG and TIFF predictors, encoding with and without predictors, and the deflate stream the
// writer drives chunk by chunk.
#pragma once

#include <atomic>

#include "core/codec/codec_interfaces.h"

class CCodec_FlateModule : public ICodec_FlateModule {
 public:
  CCodec_FlateModule() = default;
  ~CCodec_FlateModule() override;
  CCodec_FlateModule(const CCodec_FlateModule&) = delete;
  CCodec_FlateModule& operator=(const CCodec_FlateModule&) = delete;
  ICodec_ScanlineDecoder* CreateDecoder(const uint8_t* source, uint32_t size, int32_t width, int32_t height,
                                        int32_t components, int32_t bitsPerComponent, int32_t predictor,
                                        int32_t colors, int32_t predictorBits, int32_t columns,
                                        int32_t pitch) override;
  uint32_t FlateOrLzwDecode(int32_t lzw, const uint8_t* source, uint32_t size, int32_t earlyChange,
                            int32_t predictor, int32_t colors, int32_t bitsPerComponent, int32_t columns,
                            uint32_t estimatedSize, uint8_t** out, uint32_t* outSize) override;
  int32_t Encode(const uint8_t* source, uint32_t size, uint8_t** out, uint32_t* outSize) override;
  int32_t EncodeWithPredictor(const uint8_t* source, uint32_t size, int32_t predictor, int32_t colors,
                              int32_t bitsPerComponent, int32_t columns, uint8_t** out,
                              uint32_t* outSize) override;
  void* CreateDeflateStream() override;
  void SetStreamInput(void* stream, const uint8_t* data, uint32_t size) override;
  int32_t DeflateStream(void* stream, uint8_t* out, uint32_t* size, int32_t finish) override;
  uint32_t StreamFreeOutput(void* stream) override;
  void DestroyDeflateStream(void* stream) override;

 private:
  // One reset deflate record kept between Encode calls. A record holds some 270 KB that zlib
  // clears when it is set up; a save of many small streams (a redacted page's cover boxes) spent
  // more time setting records up, and faulting their pages back in from the system, than
  // compressing. Taken and given back atomically, so threads encoding at once each get a record.
  std::atomic<void*> m_pSpareDeflate{nullptr};
};

// Inflates a whole stream. *out (core allocator, 0-terminated) holds what could be decoded even
// from truncated or corrupt data; it is null (length 0) only when memory runs out.
void FlateDecodeWhole(const uint8_t* source, uint32_t size, uint32_t estimatedSize, uint8_t** out,
                      uint32_t* outSize, uint32_t* consumed);
