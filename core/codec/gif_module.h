// The GIF module of the codec module set: push decoding of GIF files through
// CCodec_GifDecoder, frames, palettes and rows reported through the callbacks the client sets
// before Start.
#pragma once

#include "core/codec/codec_interfaces.h"

class CCodec_GifModule : public ICodec_GifModule {
 public:
  CCodec_GifModule() { m_ErrorText[0] = 0; }
  ~CCodec_GifModule() override {}
  const char* GetLastError() override { return m_ErrorText; }
  CCodec_GifContext* Start(void* client) override;
  void Finish(CCodec_GifContext* context) override;
  uint32_t GetAvailableInput(CCodec_GifContext* context, const uint8_t** next) override;
  void Input(CCodec_GifContext* context, const uint8_t* data, uint32_t size) override;
  int32_t ReadHeader(CCodec_GifContext* context, int32_t* width, int32_t* height, int32_t* paletteEntries,
                     const uint8_t** palette, int32_t* backgroundIndex) override;
  int32_t LoadFrameInfo(CCodec_GifContext* context, int32_t* frameCount) override;
  int32_t LoadFrame(CCodec_GifContext* context, int32_t frame, CCodec_ImageAttributes* attributes) override;
  uint32_t FrameHasTransparency(CCodec_GifContext* context, int32_t frame) override;

 private:
  char m_ErrorText[256];
};
