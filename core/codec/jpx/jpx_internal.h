// Shared records of the JPEG 2000 decoder's stages. Private to core/codec/jpx.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/codec/jpx/jpx_decoder.h"

// Every block goes through the caller's callbacks.
struct JpxMemory {
  JpxAllocFunc m_Alloc;
  void* m_AllocUser;
  JpxFreeFunc m_Free;
  void* m_FreeUser;
  void* Alloc(uint64_t size) {
    if (size == 0 || size > (uint64_t(1) << 40)) return nullptr;
    void* block = m_Alloc(size, m_AllocUser);
    if (block) memset(block, 0, size);
    return block;
  }
  template <class T>
  T* AllocArray(uint64_t count) {
    if (count == 0 || count > (uint64_t(1) << 40) / sizeof(T)) return nullptr;
    return static_cast<T*>(Alloc(count * sizeof(T)));
  }
  void Free(void* block) {
    if (block) m_Free(block, m_FreeUser);
  }
};

// One run of coded bytes that a layer contributes to a code-block.
struct JpxChunk {
  const uint8_t* m_pData;
  uint32_t m_Length;
};

struct JpxSegment {
  uint32_t m_Passes;      // passes held so far
  uint32_t m_MaxPasses;   // passes this segment can hold
  uint32_t m_Length;      // bytes held so far
  uint32_t m_FirstChunk;  // index of its first chunk in the code-block's chunk list
  uint32_t m_ChunkCount;
};

struct JpxCodeBlock {
  int32_t x0, y0, x1, y1;
  uint32_t m_Included;  // included in some layer already
  uint32_t m_Lblock;
  uint32_t m_ZeroPlanes;
  uint32_t m_TotalPasses;
  JpxSegment* m_pSegments;
  uint32_t m_SegmentCount;
  uint32_t m_SegmentCapacity;
  JpxChunk* m_pChunks;
  uint32_t m_ChunkCount;
  uint32_t m_ChunkCapacity;
};

struct JpxTagTree {
  uint32_t m_Width, m_Height, m_Levels;
  uint32_t m_LevelWidth[32], m_LevelHeight[32], m_LevelStart[32];
  int32_t* m_pValue;  // decoded lower bound per node
  uint8_t* m_pKnown;  // value final
};

struct JpxBandPrecinct {
  int32_t x0, y0, x1, y1;     // the band inside the precinct
  uint32_t m_Across, m_Down;  // code-blocks
  JpxCodeBlock* m_pBlocks;
  JpxTagTree m_Inclusion;
  JpxTagTree m_ZeroPlanes;
};

struct JpxBand {
  int32_t x0, y0, x1, y1;
  int32_t m_Orientation;  // 0 LL, 1 HL, 2 LH, 3 HH
  float m_Step;           // dequantisation step of the decoded magnitudes (9/7)
  uint32_t m_Mb;          // magnitude bit-planes
};

struct JpxResolutionLevel {
  int32_t x0, y0, x1, y1;
  uint32_t m_PPx, m_PPy;
  uint32_t m_PrecinctsWide, m_PrecinctsHigh;
  uint32_t m_BandCount;
  JpxBand m_Bands[3];
  JpxBandPrecinct* m_pPrecincts;  // precinct-major: [precinct * bands + band]
};

struct JpxCodingStyle {
  uint32_t m_CodLevel, m_QcdLevel;
  uint8_t m_Levels;  // NL
  uint8_t m_XcbExp, m_YcbExp;
  uint8_t m_Style;  // code-block style bits
  uint8_t m_Reversible;
  uint8_t m_UserPrecincts;
  uint8_t m_Precincts[33];
  uint8_t m_QuantStyle;
  uint8_t m_GuardBits;
  uint8_t m_RoiShift;
  uint16_t m_Steps[97];  // eps << 11 | mu
  uint32_t m_StepCount;
};

struct JpxPoc {
  uint8_t m_Order;
  uint32_t cs, ce, lye, rs, re;
};

struct JpxByteRun {
  uint32_t m_Offset;
  uint32_t m_Length;
  uint32_t m_Index;  // Zppm or Zppt of packed packet headers: their order, whatever the file's
};

struct JpxRowSource;

// A TLM segment's tile-parts: entries m_First .. m_First + m_Count - 1 of the decoder's list.
struct JpxTlmSegment {
  uint32_t m_Z;
  uint32_t m_First;
  uint32_t m_Count;
};

// A tile-part the TLM index lists: its tile (kJpxTlmImplicitTile: the tiles in order, one
// tile-part each) and its length from its SOT on.
struct JpxTlmEntry {
  uint32_t m_Tile;
  uint32_t m_Length;
};
constexpr uint32_t kJpxTlmImplicitTile = 0xFFFFFFFF;

struct JpxTileComponent {
  int32_t x0, y0, x1, y1;
  JpxCodingStyle m_Style;
  JpxResolutionLevel* m_pResolutions;
  JpxRowSource* m_pRows;      // makes the kept resolution's rows in order
  int32_t* m_pData;           // the last row made, level-shifted
  int32_t m_RowReady;         // its index, -1 before the first
  int32_t m_Width, m_Height;  // of the kept resolution
  int32_t m_OutX0, m_OutY0;   // origin of the kept resolution
  // The 9/7 filter on the 16-bit number path: integers with m_Fraction fractional bits (11 - G -
  // precision) and fixed-point lifting, instead of floats.
  uint8_t m_Fixed;
  int8_t m_Fraction;
};

struct JpxTile {
  int32_t tx0, ty0, tx1, ty1;
  uint8_t m_Order;
  uint16_t m_Layers;
  uint8_t m_Mct;
  uint8_t m_Sop, m_Eph;
  uint32_t m_TileCod;  // set by a tile-part COD
  JpxPoc* m_pPocs;
  uint32_t m_PocCount, m_PocCapacity;
  uint32_t m_MainPocCount;
  JpxByteRun* m_pParts;  // tile-part bodies
  uint32_t m_PartCount, m_PartCapacity;
  JpxByteRun* m_pHeaders;  // PPT or PPM packet-header runs
  uint32_t m_HeaderCount, m_HeaderCapacity;
  JpxTileComponent* m_pComponents;
  uint8_t m_Wanted;     // a decode needs its tile-parts, which are not read yet
  uint8_t m_PartsRead;  // its tile-part headers have been read (at the first decode needing it)
  uint8_t m_Decoded;    // set up for making rows, maybe from an earlier call
  uint32_t m_DecodedReduce;
  uint8_t m_RowMct;           // the component transform applies to its rows
  uint8_t* m_pJoined;         // tile-part bodies as one run
  uint8_t* m_pJoinedHeaders;  // PPM or PPT packet headers as one run
  uint8_t* m_pScratch;        // code-block decoding scratch
  uint32_t m_ScratchSize;
};

struct JpxComponentInfo {
  int32_t m_Precision;  // 1 .. 32
  uint8_t m_Signed;
  uint8_t m_Dx, m_Dy;
};

struct JpxDecoder {
  uint32_t m_Magic;
  JpxMemory m_Memory;
  JpxReadFunc m_Read;
  void* m_ReadUser;
  uint8_t* m_pInput;  // the whole input, read once
  uint32_t m_InputSize;
  uint32_t m_CodestreamStart;
  uint32_t m_CodestreamEnd;
  int32_t m_FileKind;
  // SIZ
  uint32_t Xsiz, Ysiz, XOsiz, YOsiz, XTsiz, YTsiz, XTOsiz, YTOsiz;
  uint16_t Csiz;
  uint32_t m_ProbedComponents;  // before any box or header was read: Csiz may not be above it
  JpxComponentInfo* m_pComponents;
  uint32_t m_TilesAcross, m_TilesDown, m_TileCount;
  JpxTile* m_pTiles;
  JpxCodingStyle* m_pMainStyles;  // per component, from the main header
  JpxTile m_MainTile;             // main-header coding style of tiles
  JpxByteRun* m_pPpm;
  uint32_t m_PpmCount, m_PpmCapacity;
  uint8_t m_SeenCod, m_SeenQcd;
  uint32_t m_FirstTilePart;  // offset of the first SOT
  uint32_t m_TlmSeen[8];     // Ztlm values met: each may come once
  JpxTlmSegment m_TlmSegments[256];
  uint32_t m_TlmSegmentCount;
  JpxTlmEntry* m_pTlm;
  uint32_t m_TlmCount, m_TlmCapacity;
  // file format
  int32_t m_ColourSpace;
  int32_t m_ColourPrecedence;
  uint8_t* m_pIcc;
  uint32_t m_IccLength;
  JpxPalette* m_pPalette;
  uint16_t* m_pCmapComponent;  // per palette output column / channel
  uint8_t* m_pCmapType;
  uint8_t* m_pCmapColumn;
  uint32_t m_CmapCount;
  uint16_t* m_pCdef;  // triples channel, type, association
  uint32_t m_CdefCount;
  // The output channels: what each is, and the component (and palette column, or -1) it comes from.
  JpxChannel* m_pChannels;
  uint16_t* m_pChannelComponent;
  int16_t* m_pChannelColumn;
  uint32_t m_ChannelCount;
  // options
  uint32_t m_Reduce;    // log2 of the reduction factor
  uint32_t m_Up;        // enlargement factor (1 none)
  uint8_t m_ByteOrder;  // of 2- and 4-byte samples: 0 little-endian, 1 big-endian
  uint8_t m_Force32;
  uint8_t m_BilevelAsGrey;
  JpxResolution m_Resolution[2];  // capture, display
  JpxProgressCallback m_ProgressCallback;
  void* m_ProgressUser;
  JpxRowCallback m_RowCallback;
  void* m_RowUser;
  int32_t* m_pRowBuffer;
  uint32_t m_RowBufferSize;
};

// Bytes of the input, or null when the range is not inside it.
inline const uint8_t* JpxBytes(JpxDecoder* d, uint32_t offset, uint32_t length) {
  if (offset > d->m_InputSize || length > d->m_InputSize - offset) return nullptr;
  return d->m_pInput + offset;
}

inline int32_t JpxCeilDiv(int64_t a, int64_t b) {
  return static_cast<int32_t>((a + b - 1) / b);
}
inline int32_t JpxCeilDivPow2(int32_t a, uint32_t e) {
  return static_cast<int32_t>((static_cast<int64_t>(a) + (int64_t(1) << e) - 1) >> e);
}
inline int32_t JpxFloorDivPow2(int32_t a, uint32_t e) {
  return static_cast<int32_t>(static_cast<int64_t>(a) >> e);
}

// The component count of the input as probed before it is parsed: NC of a JP2 file's image
// header, else the 16-bit value where a bare code stream holds Csiz. JpxErrEndOfData when that
// is missing, JpxErrComponents for 0 or more than 16384.
int32_t JpxProbeComponents(JpxDecoder* d);
int32_t JpxReadBoxes(JpxDecoder* d);
// Decomposition levels a reduction drops from a tile-component; the rest of the reduction is
// averaged (or, with a palette, picked) from the kept resolution.
uint32_t JpxDroppedLevels(const JpxDecoder* d, const JpxTileComponent* tc, uint32_t component);
// Packed packet-header runs into index order (PPM and PPT segments concatenate by Zppm, Zppt).
void JpxSortRuns(JpxByteRun* runs, uint32_t count);
// Reads the main header, up to the first SOT.
int32_t JpxReadMainHeader(JpxDecoder* d);
// Reads the tile-part headers of every tile marked wanted, through the TLM index when the main
// header has a usable one (so that other tiles' tile-parts are never looked at), else along the
// SOT chain; the wanted tiles are then marked read.
int32_t JpxReadTileParts(JpxDecoder* d);
// Sets a tile up for making rows: its packets read and a row source per component.
int32_t JpxDecodeTile(JpxDecoder* d, JpxTile* tile);
void JpxReleaseTile(JpxDecoder* d, JpxTile* tile);
// Decodes one code-block into dst (stride samples a row): the values carry one extra fractional
// bit, as the dequantisation expects.
int32_t JpxDecodeCodeBlock(JpxMemory* memory, const JpxCodeBlock* block, int32_t orientation, uint8_t style,
                           uint32_t roiShift, uint32_t mb, int32_t* dst, int32_t stride, uint8_t** scratch,
                           uint32_t* scratchSize);
// Rows of a tile-component's kept resolution, made on demand in increasing order; each row is
// int32_t for the 5/3 filter and float bits for the 9/7 filter, before the level shift.
// On the 16-bit number path of the 9/7 filter (tc->m_Fixed) the rows are fixed-point integers.
int32_t JpxCreateRowSource(JpxMemory* memory, const JpxTileComponent* tc, uint32_t kept, uint8_t** scratch,
                           uint32_t* scratchSize, JpxRowSource** out);
int32_t JpxRowSourceRow(JpxRowSource* source, int32_t row, const int32_t** out);
void JpxFreeRowSource(JpxMemory* memory, JpxRowSource* source);
// Row (of the kept resolution, from the tile-component's top) of a decoded tile's component,
// level-shifted and clamped; rows are asked for in increasing order.
int32_t JpxComponentRow(JpxDecoder* d, JpxTile* tile, uint32_t component, int32_t row, const int32_t** out);
