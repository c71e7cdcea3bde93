// The codings a new image XObject's samples get: JPEG and JBIG2 through the engine's codec
// modules, and Flate for the lossless rest. Each fills a new buffer (engine allocator, the
// caller's) and writes the entries that tell how to decode it into the image dictionary only
// when it succeeded, so a failed coding never leaves a filter over empty data.
#pragma once

#include <cstdint>

class CQV_DIBitmap;
class RIRE_Dictionary;
class RIRE_Document;
class RIRE_Object;

// Sets Filter /DCTDecode. The bitmap must be 8, 24 or 32 bits deep.
bool EncodeBitmapAsJpeg(RIRE_Dictionary* dictionary, const CQV_DIBitmap* bitmap, int32_t quality,
                        uint8_t** out, uint32_t* outSize);

// Sets BitsPerComponent 1, Filter /JBIG2Decode, Interpolate, Decode and, when the encoder made
// a symbol dictionary, DecodeParms with JBIG2Globals (a new indirect stream of the document).
bool EncodeBitmapAsJbig2(RIRE_Dictionary* dictionary, const CQV_DIBitmap* bitmap, RIRE_Document* document,
                         uint8_t** out, uint32_t* outSize, int32_t lossless);

// Compresses the samples in place of the buffer and sets Filter /FlateDecode; leaves both as
// they were (and gives false) when Flate is unavailable or fails.
bool CompressSamplesWithFlate(RIRE_Dictionary* dictionary, uint8_t** data, uint32_t* size);

// Decode [first second ...] with that pair for each of pairs components; false without memory.
bool SetDecodeArray(RIRE_Dictionary* dictionary, int32_t first, int32_t second, int32_t pairs = 1);

// Adds the object to the document as an indirect object: its number, or 0 with the object
// released.
uint32_t AddIndirectObject(RIRE_Document* document, RIRE_Object* object);
