/*
 * Presents the decoder to clients as a module working on opaque contexts. Start makes a context,
 * Input and the two reading calls alternate while the result is 2, and Finish releases everything.
 * All contexts of one module write to the same error text.
 */
#include "core/codec/bmp_module.h"

#include "core/codec/bmp_decoder.h"

struct CCodec_BmpContext {
  CCodec_BmpDecoder* m_pDecoder;
};

// The error text is cleared only on success, and this also wipes a message left by another context
// of this module.
CCodec_BmpContext* CCodec_BmpModule::Start(void* client) {
  auto* context =
      static_cast<CCodec_BmpContext*>(CoreMemAlloc(sizeof(CCodec_BmpContext), kCoreMemQuietFailure));
  if (!context) return nullptr;
  context->m_pDecoder = new CCodec_BmpDecoder(this, client, m_ErrorText);
  if (!context->m_pDecoder) {
    CoreMemFree(context);
    return nullptr;
  }
  m_ErrorText[0] = 0;
  return context;
}

void CCodec_BmpModule::Finish(CCodec_BmpContext* context) {
  if (!context) return;
  delete context->m_pDecoder;
  CoreMemFree(context);
}

// The pointer leads into the input block at the first unread byte, and is null when nothing is
// left.
uint32_t CCodec_BmpModule::GetAvailableInput(CCodec_BmpContext* context, const uint8_t** next) {
  const CCodec_PushInput& input = context->m_pDecoder->m_Input;
  const uint32_t left = input.Left();
  if (next) *next = left ? input.m_pBlock + input.m_Offset : nullptr;
  return left;
}

void CCodec_BmpModule::Input(CCodec_BmpContext* context, const uint8_t* data, uint32_t size) {
  context->m_pDecoder->m_Input.Feed(data, size);
}

int32_t CCodec_BmpModule::ReadHeader(CCodec_BmpContext* context, int32_t* width, int32_t* height,
                                     int32_t* topDown, int32_t* components, int32_t* paletteEntries,
                                     const uint32_t** palette, CCodec_ImageAttributes* attributes) {
  CCodec_BmpDecoder* decoder = context->m_pDecoder;
  const int32_t result = decoder->ReadHeader(attributes);
  // The outputs are written only on success; each of them may be null.
  if (result != 1) return result;
  if (width) *width = decoder->m_Width;
  if (height) *height = decoder->m_Height;
  if (topDown) *topDown = decoder->m_bTopDown;
  if (components) *components = decoder->m_Components;
  if (paletteEntries) *paletteEntries = decoder->m_PaletteEntries;
  // The palette stays the decoder's and is freed in Finish. It is null for images of 16 bits and
  // more.
  if (palette) *palette = decoder->m_pPalette;
  return 1;
}

int32_t CCodec_BmpModule::LoadImage(CCodec_BmpContext* context) {
  return context->m_pDecoder->LoadImage();
}
