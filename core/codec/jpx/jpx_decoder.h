// The JPEG 2000 decoder: bare code streams, JP2 and JPX files, decoded whole, by region or by
// tile, reduced (dropping resolution levels, then averaging) or enlarged (interpolating). Samples
// leave through a row callback one row segment of one output channel at a time, packed in 1, 2 or
// 4 bytes by the channel's precision (up to 8, up to 16, more; two's complement when signed). Every
// allocation goes through the caller's callbacks and every byte through the caller's read callback.
#pragma once

#include <cstdint>

struct JpxDecoder;

typedef void* (*JpxAllocFunc)(uint64_t size, void* user);
typedef int32_t (*JpxFreeFunc)(void* block, void* user);
// Bytes stored; fewer than asked means the input ends there. Offsets are absolute.
typedef uint32_t (*JpxReadFunc)(void* destination, uint32_t offset, uint32_t size, void* user);
// samples holds count packed values; row and column are relative to the channel's region.
typedef int32_t (*JpxRowCallback)(const void* samples, uint16_t channel, uint32_t row, uint32_t column,
                                  uint32_t count, void* user);
// Called before each tile-component is decoded; nonzero ends the decoding with JpxErrCancelled.
typedef int32_t (*JpxProgressCallback)(void* user, JpxDecoder* decoder, uint32_t tile, uint32_t component);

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
  JpxErrUnsupportedParam = -26,
  JpxErrNoReader = -30,
  JpxErrUnsupported = -35,
  JpxErrScale = -40,
  JpxErrUnit = -42,
  JpxErrSelector = -43,
  JpxErrRead = -50,
  JpxErrCancelled = -51,
  JpxErrIcc = -56,
  JpxErrMappingWithoutPalette = -59,
  JpxErrChannelMapping = -62,     // a component mapping or palette that does not fit together
  JpxErrChannelDefinition = -63,  // a channel definition naming no colour the palette gives
  JpxErrEmptyRegion = -67,
  JpxErrNotJp2 = -71,
  JpxErrBrand = -72,
  JpxErrSiz = -73,
  JpxErrLimit = -75,
  JpxErrInternal = -100,
  JpxErrResBox = -999,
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
  JpxParamImageX1 = 10,  // Xsiz
  JpxParamImageY1 = 11,  // Ysiz
  JpxParamImageX0 = 12,  // XOsiz
  JpxParamImageY0 = 13,  // YOsiz
  JpxParamTileX0 = 14,   // XTOsiz
  JpxParamTileY0 = 15,   // YTOsiz
  JpxParamForce32Bit = 16,
  JpxParamColourSpace = 20,
  JpxParamByteOrder = 21,  // of 2- and 4-byte samples: 0 little-endian, 1 big-endian
  JpxParamDownScale = 23,
  JpxParamUpScale = 24,  // a power of two up to 32: samples interpolated between rows and columns
  JpxParamCacheInput = 25,
  JpxParamBilevelAsGrey = 26,  // a 1-bit unsigned component is delivered as 0 and 255
  JpxParamRowCallback = 50,
  JpxParamRowCallbackData = 51,
  JpxParamProgressCallback = 52,
  JpxParamProgressCallbackData = 53,
  JpxParamPacketMarkers = 60,  // bit 0 SOP, bit 1 EPH
  JpxParamProgression = 61,
  JpxParamLayerCount = 62,
  JpxParamGuardBits = 70,
  JpxParamReversible = 71,
  JpxParamLevels = 72,
  JpxParamCodeBlockWidth = 73,
  JpxParamCodeBlockHeight = 74,
  JpxParamCodeBlockStyle = 75,  // the COD style bits: 1 bypass, 2 reset, 4 terminate, 8 causal, ...
  JpxParamQuantizationStyle = 76,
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

// What an output channel is: m_Type 0 colour, 1 opacity, 2 premultiplied opacity, 65535
// unspecified; m_Association the colour number from 1, or 0 for the whole image.
struct JpxChannel {
  uint32_t m_Type;
  uint32_t m_Association;
};

// A resolution as stored in a resc or resd box: grid points per metre = num / den * 10^exp.
struct JpxResolution {
  uint16_t m_VNum, m_VDen;
  int8_t m_VExp;
  uint16_t m_HNum, m_HDen;
  int8_t m_HExp;
};

int32_t JpxOpen(JpxDecoder** out, JpxAllocFunc alloc, void* allocUser, JpxFreeFunc release, void* freeUser,
                JpxReadFunc read, void* readUser);
int32_t JpxClose(JpxDecoder* decoder);
int32_t JpxSetParam(JpxDecoder* decoder, int32_t id, uint64_t value);
int32_t JpxGetParam(JpxDecoder* decoder, int32_t id, uint64_t* value, int32_t tile, int16_t channel);
// The output channels in delivery order: Csiz of them, or Csiz + NPC - 1 with a palette, whose
// channels (one per palette column) come first. The list stays valid until JpxClose.
int32_t JpxGetChannels(JpxDecoder* decoder, const JpxChannel** channels, uint32_t* count);
// The palette of the file, or null.
int32_t JpxGetPalette(JpxDecoder* decoder, const JpxPalette** palette);
// The ICC profile of the chosen colour box (JP2 "colr"); JpxErrColourSpace when there is none.
int32_t JpxGetIccProfile(JpxDecoder* decoder, const uint8_t** bytes, uint32_t* length);
// selector 0: the capture resolution, 1: the display resolution; unit 0 per inch, 1 per centimetre,
// 2 per metre. A file without that resolution gives 0 and 0.
int32_t JpxGetResolution(JpxDecoder* decoder, uint32_t* vertical, uint32_t* horizontal, JpxResolution* raw,
                         uint32_t unit, int32_t selector);
// Reads an ICC profile's header: usable is 1 for a JP2 restricted profile or a GRAY, RGB or YCbr
// profile; JpxErrIcc when the header cannot be parsed. colourSpace, when given, receives the header's
// colour-space signature (bytes 16..19 big-endian, e.g. 'RGB '), so a caller need not read it again.
int32_t JpxProbeIccProfile(const uint8_t* profile, uint32_t length, int32_t* usable, int32_t* restricted,
                           uint32_t* channels, uint32_t* colourSpace = nullptr);
// rect: x0, x1, y0, y1 in the output grid of channel 0 (right and bottom exclusive); x0 = x1
// together with y0 = y1 means the whole image.
int32_t JpxDecodeRegion(JpxDecoder* decoder, const uint32_t rect[4]);
int32_t JpxDecodeImage(JpxDecoder* decoder);
// Tile rectangle x0, x1, y0, y1 of a component in its output grid.
int32_t JpxGetTileRect(JpxDecoder* decoder, uint32_t tile, uint32_t rect[4], int16_t channel);
