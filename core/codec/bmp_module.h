// The BMP module of the codec module set: push decoding of BMP files through
// CCodec_BmpDecoder, rows and the image data position reported through the callbacks the
// client sets before Start.
#pragma once

#include "core/codec/codec_interfaces.h"

class CCodec_BmpModule : public ICodec_BmpModule {
 public:
  CCodec_BmpModule() { m_ErrorText[0] = 0; }
  ~CCodec_BmpModule() override {}
  const char* GetLastError() override { return m_ErrorText; }
  CCodec_BmpContext* Start(void* client) override;
  void Finish(CCodec_BmpContext* context) override;
  uint32_t GetAvailableInput(CCodec_BmpContext* context, const uint8_t** next) override;
  void Input(CCodec_BmpContext* context, const uint8_t* data, uint32_t size) override;
  int32_t ReadHeader(CCodec_BmpContext* context, int32_t* width, int32_t* height, int32_t* topDown,
                     int32_t* components, int32_t* paletteEntries, const uint32_t** palette,
                     CCodec_ImageAttributes* attributes) override;
  int32_t LoadImage(CCodec_BmpContext* context) override;

 private:
  char m_ErrorText[256];
};
