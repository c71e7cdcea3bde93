// The PNG (filter types 0 to 4) and TIFF (horizontal differencing) predictors of PDF's Flate
// and LZW streams, for one row and for whole buffers, in both directions.
#pragma once

#include <cstdint>

enum CCodec_PredictorMode : int32_t { kPredictorNone = 0, kPredictorTiff = 1, kPredictorPng = 2 };

// 2 selects TIFF, 10 and above PNG, anything else none.
CCodec_PredictorMode PredictorModeFor(int32_t predictor);

// Undoing the PNG filters has vector paths (SSE2, and SSE4.1 where the processor has it, for
// Paeth over pixels of 3, 4, 6 and 8 bytes) beside the scalar reference; all give the same bytes.
// KTW_FORCE_SCALAR=1 in the environment keeps the vector paths off; tests choose a path: any
// (the best there is), the scalar one, or SSE2 even where SSE4.1 is there.
enum CCodec_PredictorPath : int32_t {
  kPredictorPathAny = 0,
  kPredictorPathScalar = 1,
  kPredictorPathSse2 = 2
};

// Undoes one PNG-filtered row: raw holds the filter byte and then rowBytes bytes; above is the
// previous decoded row or null. dest overlaps neither.
void PngPredictRow(uint8_t* dest, const uint8_t* raw, const uint8_t* above, uint32_t rowBytes,
                   uint32_t bytesPerPixel, CCodec_PredictorPath path = kPredictorPathAny);
// Undoes horizontal differencing in place over the first length bytes of a row.
void TiffPredictRow(uint8_t* row, uint32_t length, int32_t bits, int32_t colors, int32_t columns);

// Whole buffers as one-shot decoding produces them. The PNG form unfilters *buffer (core
// allocator) in place and sets *size to the unfiltered length; the buffer keeps its allocation.
// Both fail on geometry that gives no row bytes.
bool PngPredictBuffer(uint8_t** buffer, uint32_t* size, int32_t colors, int32_t bits, int32_t columns,
                      CCodec_PredictorPath path = kPredictorPathAny);
bool TiffPredictBuffer(uint8_t* buffer, uint32_t size, int32_t colors, int32_t bits, int32_t columns);

// Encoding: the PNG form writes a new buffer of filtered rows (filter type from the predictor
// 10 to 14, 15 and above unfiltered); the TIFF form differences in place.
bool PngEncodeBuffer(const uint8_t* source, uint32_t size, int32_t predictor, int32_t colors, int32_t bits,
                     int32_t columns, uint8_t** out, uint32_t* outSize);
bool TiffEncodeBuffer(uint8_t* buffer, uint32_t size, int32_t colors, int32_t bits, int32_t columns);
