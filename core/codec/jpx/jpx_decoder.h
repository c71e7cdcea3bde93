// The JPEG 2000 decoder: bare code streams, JP2 and JPX files, decoded whole, by region or by
// tile, optionally reduced by dropping resolution levels. Samples leave through a row callback
// as signed 32-bit values, one row segment of one output channel at a time. Every allocation
// goes through the caller's callbacks and every byte through the caller's read callback.
#pragma once

#include <cstdint>

struct JpxDecoder;

typedef void* (*JpxAllocFunc)(uint64_t size, void* user);
typedef int32_t (*JpxFreeFunc)(void* block, void* user);
// Bytes stored; fewer than asked means the input ends there. Offsets are absolute.
typedef uint32_t (*JpxReadFunc)(void* destination, uint32_t offset, uint32_t size, void* user);
// samples holds count int32_t values; row and column are relative to the channel's region.
typedef int32_t (*JpxRowCallback)(const void* samples, uint16_t channel, uint32_t row, uint32_t column,
                                  uint32_t count, void* user);

enum : int32_t {
  JpxErrNoMemory = -1,
  JpxErrEndOfData = -2,
  JpxErrBadHandle = -4,
  JpxErrNullArgument = -5,
  JpxErrComponents = -6,
  JpxErrComponentIndex = -7,
  JpxErrBadValue = -8,
  JpxErrUnknownParam = -9,
  JpxErrMctPrecision = -12,
  JpxErrColourSpace = -14,
  JpxErrMctSubsampling = -15,
  JpxErrTile = -16,
  JpxErrCodestream = -19,
  JpxErrReadOnly = -22,
  JpxErrNoReader = -30,
  JpxErrUnsupported = -35,
  JpxErrScale = -40,
  JpxErrRead = -50,
  JpxErrEmptyRegion = -67,
  JpxErrNotJp2 = -71,
  JpxErrBrand = -72,
  JpxErrSiz = -73,
  JpxErrLimit = -75,
  JpxErrInternal = -100,
};

enum : int32_t {
  JpxParamOutputWidth = 1,
  JpxParamOutputHeight = 2,
  JpxParamComponentCount = 3,
  JpxParamPrecision = 4,
  JpxParamSigned = 5,
  JpxParamTileWidth = 6,
  JpxParamTileHeight = 7,
  JpxParamTileCount = 8,
  JpxParamFileKind = 9,
  JpxParamForce32Bit = 16,
  JpxParamColourSpace = 20,
  JpxParamDownScale = 23,
  JpxParamRowCallback = 50,
  JpxParamRowCallbackData = 51,
  JpxParamLayerCount = 62,
  JpxParamLevels = 72,
};

// Colour-space codes; a palette adds 1.
enum : int32_t {
  JpxColourGrey = 10,
  JpxColourSrgb = 20,
  JpxColourSycc = 30,
  JpxColourIcc = 40,
  JpxColourCmyk = 50,
  JpxColourLab = 60,
};

struct JpxPalette {
  uint16_t m_Entries;
  uint8_t m_Columns;
  uint8_t m_Depth[256];  // bits of each column (1 .. 32)
  uint8_t m_Signed[256];
  int32_t* m_pValues;  // m_Entries x m_Columns, row by row
};

int32_t JpxOpen(JpxDecoder** out, JpxAllocFunc alloc, void* allocUser, JpxFreeFunc release, void* freeUser,
                JpxReadFunc read, void* readUser);
int32_t JpxClose(JpxDecoder* decoder);
int32_t JpxSetParam(JpxDecoder* decoder, int32_t id, uint64_t value);
int32_t JpxGetParam(JpxDecoder* decoder, int32_t id, uint64_t* value, int32_t tile, int16_t channel);
// The palette of the file, or null.
int32_t JpxGetPalette(JpxDecoder* decoder, const JpxPalette** palette);
// The ICC profile of the chosen colour specification; JpxErrColourSpace when there is none.
int32_t JpxGetIccProfile(JpxDecoder* decoder, const uint8_t** bytes, uint32_t* length);
// rect: x0, x1, y0, y1 in the output grid of channel 0 (right and bottom exclusive); x0 = x1
// together with y0 = y1 means the whole image.
int32_t JpxDecodeRegion(JpxDecoder* decoder, const uint32_t rect[4]);
int32_t JpxDecodeImage(JpxDecoder* decoder);
// Tile rectangle x0, x1, y0, y1 of a component in its output grid.
int32_t JpxGetTileRect(JpxDecoder* decoder, uint32_t tile, uint32_t rect[4], int16_t channel);
