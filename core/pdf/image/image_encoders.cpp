/*
 * Turns bitmaps or raw samples into coded stream bytes and records in the image dictionary how to
 * decode them. The two bitmap encoders clear their outputs, run a codec and free whatever it left
 * behind if it failed. The JBIG2 path may also store shared symbol data as a separate numbered
 * stream through AddIndirectObject, and it uses SetDecodeArray to settle which bit value paints.
 * On success the bitmap encoders hand a new buffer to the caller, while the Flate step swaps the
 * caller's own buffer.
 */
#include "core/pdf/image/image_encoders.h"

#include "core/codec/codec_interfaces.h"
#include "core/codec/codec_module_set.h"
#include "core/codec/jbig2/jbig2_encoder.h"
#include "core/graphics/dib.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/stream_filter_decoding.h"
#include "core/runtime/memory_manager.h"

// With first 1, second 0 and three pairs the array reads [1 0 1 0 1 0]. It is attached only once
// filled, so a failed creation leaves the dictionary's Decode as it was.
bool SetDecodeArray(RIRE_Dictionary* dictionary, int32_t first, int32_t second, int32_t pairs) {
  RIRE_Array* decode = RIRE_Array::Create();
  if (!decode) return false;
  for (int32_t i = 0; i < pairs; ++i) {
    decode->AppendInteger(first);
    decode->AppendInteger(second);
  }
  dictionary->SetAt("Decode", decode);
  return true;
}

// A null document ends like a failed add: the object is released, so a caller that gets 0 must not
// touch it again.
uint32_t AddIndirectObject(RIRE_Document* document, RIRE_Object* object) {
  if (!object) return 0;
  const uint32_t number = document ? document->AddNumberedObject(object) : 0;
  if (!number) RIRE_Object::Release(object);
  return number;
}

bool EncodeBitmapAsJpeg(RIRE_Dictionary* dictionary, const CQV_DIBitmap* bitmap, int32_t quality,
                        uint8_t** out, uint32_t* outSize) {
  *out = nullptr;
  *outSize = 0;
  if (!dictionary || !bitmap) return false;
  CCodec_ModuleSet* modules = GetStreamCodecModules();
  ICodec_JpegModule* jpeg = modules ? modules->m_pJpegModule : nullptr;
  if (!jpeg) return false;
  const CCodec_BitmapView view = {bitmap->m_Width,          bitmap->m_Height,    bitmap->GetFormat(),
                                  int32_t(bitmap->m_Pitch), bitmap->GetBuffer(), bitmap->m_pPalette};
  // Success with a null buffer or no bytes counts as failure too, so no filter name is set for it.
  if (!jpeg->Encode(&view, out, outSize, quality, nullptr, 0, nullptr) || !*out || !*outSize) {
    CoreMemFree(*out);
    *out = nullptr;
    *outSize = 0;
    return false;
  }
  dictionary->SetName("Filter", "DCTDecode");
  return true;
}

bool EncodeBitmapAsJbig2(RIRE_Dictionary* dictionary, const CQV_DIBitmap* bitmap, RIRE_Document* document,
                         uint8_t** out, uint32_t* outSize, int32_t lossless) {
  *out = nullptr;
  *outSize = 0;
  if (!dictionary || !bitmap || bitmap->m_bpp != 1) return false;
  ICodec_Jbig2Encoder* encoder = CreateJbig2Encoder(nullptr);
  if (!encoder) return false;
  uint8_t* data = nullptr;
  uint8_t* globals = nullptr;
  uint32_t dataSize = 0;
  uint32_t globalsSize = 0;
  const int32_t encoded =
      encoder->Encode(bitmap->GetBuffer(), bitmap->m_Width, bitmap->m_Height, int32_t(bitmap->m_Pitch), 0, 0,
                      1, lossless ? 1 : 0, &data, &dataSize, &globals, &globalsSize);
  // The coded buffers outlive the encoder; from here this function must free them or pass them on.
  delete encoder;
  if (!encoded || !data || !dataSize) {
    CoreMemFree(data);
    CoreMemFree(globals);
    return false;
  }
  uint32_t globalsNumber = 0;
  if (globals && globalsSize) {
    RIRE_Dictionary* globalsDict = RIRE_Dictionary::Create();
    RIRE_Stream* stream = globalsDict ? RIRE_Stream::Create(globals, globalsSize, globalsDict) : nullptr;
    // A created stream takes over both the globals buffer and its dictionary. If creation fails
    // they still belong to this function and are freed here.
    if (!stream) {
      RIRE_Object::Release(globalsDict);
      CoreMemFree(globals);
    } else {
      globalsDict->SetInteger("Length", int32_t(globalsSize));
      globalsNumber = AddIndirectObject(document, stream);
    }
    // By now the buffer belongs to the stream or is freed; clearing the pointer keeps the
    // CoreMemFree below from freeing it again.
    globals = nullptr;
    RIRE_Dictionary* params = globalsNumber ? RIRE_Dictionary::Create() : nullptr;
    if (!params) {
      // The page data refers to the symbols: without them it cannot be decoded.
      CoreMemFree(data);
      return false;
    }
    params->SetReference("JBIG2Globals", document, globalsNumber);
    dictionary->SetAt("DecodeParms", params);
  }
  // Still has work to do when the encoder returned a globals buffer with a size of 0.
  CoreMemFree(globals);
  dictionary->SetInteger("BitsPerComponent", 1);
  dictionary->SetName("Filter", "JBIG2Decode");
  dictionary->SetBoolean("Interpolate", 1);
  // JBIG2Decode gives 0 for a set bit, the inverse of the rows as stored: Decode turns it back,
  // except for a stencil mask, whose stored rows already needed [1 0] to paint set bits.
  if (dictionary->GetBoolean("ImageMask"))
    SetDecodeArray(dictionary, 0, 1);
  else
    SetDecodeArray(dictionary, 1, 0);
  *out = data;
  *outSize = dataSize;
  return true;
}

bool CompressSamplesWithFlate(RIRE_Dictionary* dictionary, uint8_t** data, uint32_t* size) {
  if (!dictionary || !*data || !*size) return false;
  uint8_t* compressed = nullptr;
  uint32_t compressedSize = 0;
  FlateCompressBlock(*data, *size, &compressed, &compressedSize);
  if (!compressed || !compressedSize) {
    CoreMemFree(compressed);
    return false;
  }
  // The old samples go only after compression worked, so on failure the caller keeps a usable
  // buffer.
  CoreMemFree(*data);
  *data = compressed;
  *size = compressedSize;
  dictionary->SetName("Filter", "FlateDecode");
  return true;
}
