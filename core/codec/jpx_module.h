// "JPXDecode" images: drives the JPEG 2000 decoder and writes 8-bit samples into the caller's
// bitmap rows, whole or in stripes of 500 rows with a pause check between stripes.
#pragma once

#include "core/codec/codec_interfaces.h"

class CCodec_JpxModule : public ICodec_JpxModule {
 public:
  CCodec_JpxModule() : m_OutputWidth(0), m_OutputHeight(0) {}
  ~CCodec_JpxModule() override {}
  void SetOutputSize(int32_t width, int32_t height) override;
  CCodec_JpxContext* CreateDecoder(const uint8_t* data, uint32_t size,
                                   int32_t callerFixesColorSpace) override;
  int32_t GetImageInfo(CCodec_JpxContext* context, uint32_t* width, uint32_t* height, uint32_t* components,
                       uint32_t* colorComponents, float* resolution) override;
  uint32_t GetScaleFactor(CCodec_JpxContext* context) override;
  int32_t StartDecode(CCodec_JpxContext* context, uint8_t* destination, int32_t pitch, int32_t translateColor,
                      const uint8_t* offsets) override;
  int32_t ContinueDecode(CCodec_JpxContext* context, IQV_PauseMonitor* pause) override;
  int32_t Decode(CCodec_JpxContext* context, uint8_t* destination, int32_t pitch, int32_t translateColor,
                 const uint8_t* offsets) override;
  void DestroyDecoder(CCodec_JpxContext* context) override;

 private:
  uint32_t m_OutputWidth;
  uint32_t m_OutputHeight;
};
