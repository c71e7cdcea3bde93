// The interfaces of the codec modules, one per slot of the module set. Callers hold modules
// only through these. Modules whose coders are not part of this build declare only their
// destructor here; their slots in the module set stay null and callers treat null as an
// unavailable codec.
#pragma once

#include <cstdint>

#include "core/runtime/engine_object.h"
#include "core/codec/scanline_decoder.h"
#include "core/runtime/stream.h"

class ICodec_BasicModule : public CQV_Object {
 public:
  virtual ~ICodec_BasicModule() {}
  // Both encoders allocate the output with the core allocator; the caller frees it.
  virtual int32_t RunLengthEncode(const uint8_t* source, uint32_t size, uint8_t** out, uint32_t* outSize) = 0;
  virtual int32_t Ascii85Encode(const uint8_t* source, uint32_t size, uint8_t** out, uint32_t* outSize) = 0;
  virtual ICodec_ScanlineDecoder* CreateRunLengthStreamDecoder(IQV_FileRead* reader, int32_t width,
                                                               int32_t height, int32_t components,
                                                               int32_t bitsPerComponent) = 0;
  virtual ICodec_ScanlineDecoder* CreateRunLengthDecoder(const uint8_t* source, uint32_t size, int32_t width,
                                                         int32_t height, int32_t components,
                                                         int32_t bitsPerComponent) = 0;
};

class ICodec_ASCIIHexModule : public CQV_Object {
 public:
  virtual ~ICodec_ASCIIHexModule() {}
  virtual ICodec_ScanlineDecoder* CreateDecoder(const uint8_t* source, uint32_t size, int32_t width,
                                                int32_t height, int32_t components, int32_t bitsPerComponent,
                                                int32_t colorTransformed) = 0;
};

class ICodec_FlateModule : public CQV_Object {
 public:
  virtual ~ICodec_FlateModule() {}
  virtual ICodec_ScanlineDecoder* CreateDecoder(const uint8_t* source, uint32_t size, int32_t width,
                                                int32_t height, int32_t components, int32_t bitsPerComponent,
                                                int32_t predictor, int32_t colors, int32_t predictorBits,
                                                int32_t columns, int32_t pitch) = 0;
  // Source bytes consumed, or 0xFFFFFFFF on failure; *out (core allocator) belongs to the caller.
  virtual uint32_t FlateOrLzwDecode(int32_t lzw, const uint8_t* source, uint32_t size, int32_t earlyChange,
                                    int32_t predictor, int32_t colors, int32_t bitsPerComponent,
                                    int32_t columns, uint32_t estimatedSize, uint8_t** out,
                                    uint32_t* outSize) = 0;
  virtual int32_t Encode(const uint8_t* source, uint32_t size, uint8_t** out, uint32_t* outSize) = 0;
  virtual int32_t EncodeWithPredictor(const uint8_t* source, uint32_t size, int32_t predictor, int32_t colors,
                                      int32_t bitsPerComponent, int32_t columns, uint8_t** out,
                                      uint32_t* outSize) = 0;
  virtual void* CreateDeflateStream() = 0;
  virtual void SetStreamInput(void* stream, const uint8_t* data, uint32_t size) = 0;
  virtual int32_t DeflateStream(void* stream, uint8_t* out, uint32_t* size, int32_t finish) = 0;
  virtual uint32_t StreamFreeOutput(void* stream) = 0;
  virtual void DestroyDeflateStream(void* stream) = 0;
};

class ICodec_FaxModule : public CQV_Object {
 public:
  virtual ~ICodec_FaxModule() {}
};

class ICodec_JpegModule : public CQV_Object {
 public:
  virtual ~ICodec_JpegModule() {}
};

class ICodec_JpxModule : public CQV_Object {
 public:
  virtual ~ICodec_JpxModule() {}
};

class ICodec_Jbig2Module : public CQV_Object {
 public:
  virtual ~ICodec_Jbig2Module() {}
};

class ICodec_IccModule : public CQV_Object {
 public:
  virtual ~ICodec_IccModule() {}
};

class ICodec_PngModule : public CQV_Object {
 public:
  virtual ~ICodec_PngModule() {}
};

class ICodec_GifModule : public CQV_Object {
 public:
  virtual ~ICodec_GifModule() {}
};

class ICodec_BmpModule : public CQV_Object {
 public:
  virtual ~ICodec_BmpModule() {}
};

class ICodec_TiffModule : public CQV_Object {
 public:
  virtual ~ICodec_TiffModule() {}
};
