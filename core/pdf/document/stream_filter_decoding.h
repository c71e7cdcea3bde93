// One-shot decoding of PDF stream data: ASCII85, ASCIIHex and RunLength here, Flate and LZW
// (with predictors), fax and JPEG through the codec modules, the walk over a stream's
// Filter/DecodeParms chain, inline-image data by filter name, and Flate compression.
//
// Decoders return a new buffer (engine allocator, freed by the caller) through out-parameters
// and, as their result, the count of source bytes used, or 0xFFFFFFFF on failure.
#pragma once

#include <cstdint>

#include "core/runtime/byte_string.h"

class RIRE_Dictionary;
class ICodec_ScanlineDecoder;
struct CCodec_ModuleSet;

constexpr uint32_t kDecodeFailed = 0xFFFFFFFFu;
// RunLength output at or above this size is refused.
constexpr uint32_t kRunLengthOutputLimit = 0x1400000;

// The codec modules the decoders hand Flate, LZW, fax and JPEG data to; the module manager sets
// them at engine start-up. Null: those filters fail and compression does nothing.
void SetStreamCodecModules(CCodec_ModuleSet* modules);
CCodec_ModuleSet* GetStreamCodecModules();

uint32_t DecodeAscii85Block(const uint8_t* source, uint32_t size, uint8_t** out, uint32_t* outSize);
uint32_t DecodeAsciiHexBlock(const uint8_t* source, uint32_t size, uint8_t** out, uint32_t* outSize);
uint32_t DecodeRunLengthBlock(const uint8_t* source, uint32_t size, uint8_t** out, uint32_t* outSize);
bool CheckPredictorGeometry(int32_t colors, int32_t bitsPerComponent, int32_t columns);
uint32_t DecodeFlateOrLzwBlock(int32_t lzw, const uint8_t* source, uint32_t size,
                               const RIRE_Dictionary* params, uint32_t estimatedSize, uint8_t** out,
                               uint32_t* outSize);
ICodec_ScanlineDecoder* CreateFaxLineDecoder(const uint8_t* source, uint32_t size, int32_t width,
                                             int32_t height, int32_t bitsPerSample,
                                             const RIRE_Dictionary* params);
ICodec_ScanlineDecoder* CreateFlateLineDecoder(const uint8_t* source, uint32_t size, int32_t width,
                                               int32_t height, int32_t components, int32_t bitsPerComponent,
                                               const RIRE_Dictionary* params);
// True when out holds valid (possibly only partly decoded) data; false when there is no filter
// chain or a filter failed, and the caller keeps the source. imageDecoder and imageParams tell
// the filter left undone (empty and null when every filter was applied). When the chain stops
// before decoding anything, out is the source itself and must not be freed.
bool DecodeStreamData(const uint8_t* source, uint32_t size, const RIRE_Dictionary* dictionary, uint8_t** out,
                      uint32_t* outSize, CQV_ByteString* imageDecoder, RIRE_Dictionary** imageParams,
                      uint32_t estimatedSize, int32_t imageFlag);
// Takes ownership of decoder.
uint32_t DrainLineDecoder(ICodec_ScanlineDecoder* decoder, uint8_t** out, uint32_t* outSize);
// *outSize carries the estimated size in (Flate) and the decoded size out.
uint32_t DecodeInlineImageData(const uint8_t* source, uint32_t size, int32_t width, int32_t height,
                               const CQV_ByteString& filter, const RIRE_Dictionary* params, uint8_t** out,
                               uint32_t* outSize);
// JBIG2Decode image data, with the global segments of the JBIG2Globals stream in params when it
// has one: height rows of (width + 7) / 8 bytes, 0 for black as PDF's samples take it. The
// result is the source size, or kDecodeFailed.
uint32_t DecodeJbig2ImageData(const uint8_t* source, uint32_t size, int32_t width, int32_t height,
                              const RIRE_Dictionary* params, uint8_t** out, uint32_t* outSize);
void FlateCompressBlock(const uint8_t* source, uint32_t size, uint8_t** out, uint32_t* outSize);
void FlateCompressBlockWithPredictor(const uint8_t* source, uint32_t size, int32_t predictor, int32_t colors,
                                     int32_t bitsPerComponent, int32_t columns, uint8_t** out,
                                     uint32_t* outSize);
