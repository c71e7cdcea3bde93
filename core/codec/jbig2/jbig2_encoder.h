// The JBIG2 encoder of 1-bit images for PDF JBIG2Decode streams: lossless generic mode (one
// immediate generic region) or lossy symbol mode (Leptonica's correlation classes as a symbol
// dictionary, returned separately for JBIG2Globals, and a text region placing them). Either the
// embedded form PDF uses or a complete sequential JBIG2 file.
#pragma once

#include <cstdint>

#include "core/runtime/engine_object.h"

class ICodec_Jbig2Encoder : public CQV_Object {
 public:
  virtual ~ICodec_Jbig2Encoder() {}
  // image: height rows of pitch bytes, first pixel in the most significant bit, 1 = black. The
  // caller's rows are never changed. *data and *globals come from the core allocator and the
  // caller frees both, also after a failure. resolution, when given, replaces xres and yres.
  virtual int32_t Encode(const uint8_t* image, int32_t width, int32_t height, int32_t pitch, uint32_t xres,
                         uint32_t yres, int32_t embedded, int32_t generic, uint8_t** data, uint32_t* dataSize,
                         uint8_t** globals, uint32_t* globalsSize, const uint32_t* resolution = nullptr) = 0;
};

class CJbig2_Encoder : public ICodec_Jbig2Encoder {
 public:
  int32_t Encode(const uint8_t* image, int32_t width, int32_t height, int32_t pitch, uint32_t xres,
                 uint32_t yres, int32_t embedded, int32_t generic, uint8_t** data, uint32_t* dataSize,
                 uint8_t** globals, uint32_t* globalsSize, const uint32_t* resolution = nullptr) override;
};

// The codec-module argument is not used.
ICodec_Jbig2Encoder* CreateJbig2Encoder(void* codecModule);
