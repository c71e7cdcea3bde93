// Run-length encoding and decoding and base-85 encoding of PDF stream data.
#pragma once

#include "core/codec/codec_interfaces.h"

class CCodec_BasicModule : public ICodec_BasicModule {
 public:
  ~CCodec_BasicModule() override {}
  int32_t RunLengthEncode(const uint8_t* source, uint32_t size, uint8_t** out, uint32_t* outSize) override;
  int32_t Ascii85Encode(const uint8_t* source, uint32_t size, uint8_t** out, uint32_t* outSize) override;
  ICodec_ScanlineDecoder* CreateRunLengthStreamDecoder(IQV_FileRead* reader, int32_t width, int32_t height,
                                                       int32_t components, int32_t bitsPerComponent) override;
  ICodec_ScanlineDecoder* CreateRunLengthDecoder(const uint8_t* source, uint32_t size, int32_t width,
                                                 int32_t height, int32_t components,
                                                 int32_t bitsPerComponent) override;
};

// The encoders behind the module: with a null output they only measure. Both return the
// encoded length. Run length of empty input is the end marker alone.
uint64_t RunLengthEncodeInto(const uint8_t* source, uint32_t size, uint8_t* out);
uint64_t Ascii85EncodeInto(const uint8_t* source, uint32_t size, uint8_t* out);
