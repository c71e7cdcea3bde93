/*
 * Passes the calls of the codec interface on to one CCodec_GifDecoder per context, made by Start
 * and released by Finish. The contexts of a module share its m_ErrorText, so GetLastError gives
 * the latest message of any of them. Their decoders point to the module and to that buffer, so the
 * module has to outlive them.
 */
#include "core/codec/gif_module.h"

#include "core/codec/gif_decoder.h"

struct CCodec_GifContext {
  CCodec_GifDecoder* m_pDecoder;
};

CCodec_GifContext* CCodec_GifModule::Start(void* client) {
  auto* context =
      static_cast<CCodec_GifContext*>(CoreMemAlloc(sizeof(CCodec_GifContext), kCoreMemQuietFailure));
  if (!context) return nullptr;
  context->m_pDecoder = new CCodec_GifDecoder(this, client, m_ErrorText);
  if (!context->m_pDecoder) {
    CoreMemFree(context);
    return nullptr;
  }
  // Also wipes a message left by another context of this module.
  m_ErrorText[0] = 0;
  return context;
}

void CCodec_GifModule::Finish(CCodec_GifContext* context) {
  if (!context) return;
  delete context->m_pDecoder;
  CoreMemFree(context);
}

uint32_t CCodec_GifModule::GetAvailableInput(CCodec_GifContext* context, const uint8_t** next) {
  const CCodec_PushInput& input = context->m_pDecoder->m_Input;
  const uint32_t left = input.Left();
  // Points into the fed block itself, at the first byte not yet consumed.
  if (next) *next = left ? input.m_pBlock + input.m_Offset : nullptr;
  return left;
}

void CCodec_GifModule::Input(CCodec_GifContext* context, const uint8_t* data, uint32_t size) {
  context->m_pDecoder->m_Input.Feed(data, size);
}

int32_t CCodec_GifModule::ReadHeader(CCodec_GifContext* context, int32_t* width, int32_t* height,
                                     int32_t* paletteEntries, const uint8_t** palette,
                                     int32_t* backgroundIndex) {
  CCodec_GifDecoder* decoder = context->m_pDecoder;
  const int32_t result = decoder->ReadHeader();
  if (result != 1) return result;
  if (width) *width = decoder->m_ScreenWidth;
  if (height) *height = decoder->m_ScreenHeight;
  if (paletteEntries) *paletteEntries = decoder->m_GlobalEntries;
  // The palette stays the decoder's and lasts until Finish; without a global colour table it is
  // null, with 0 entries.
  if (palette) *palette = decoder->m_pGlobalPalette;
  if (backgroundIndex) *backgroundIndex = decoder->m_BackgroundIndex;
  return 1;
}

int32_t CCodec_GifModule::LoadFrameInfo(CCodec_GifContext* context, int32_t* frameCount) {
  return context->m_pDecoder->LoadFrameInfo(frameCount);
}

int32_t CCodec_GifModule::LoadFrame(CCodec_GifContext* context, int32_t frame,
                                    CCodec_ImageAttributes* attributes) {
  return context->m_pDecoder->LoadFrame(frame, attributes);
}

uint32_t CCodec_GifModule::FrameHasTransparency(CCodec_GifContext* context, int32_t frame) {
  return context->m_pDecoder->FrameHasTransparency(frame);
}
