// The filtering half of image stretching: per-axis weight tables in 16.16 fixed point, a
// horizontal pass of every needed source row into a row store, and a vertical pass out of it
// that hands each destination row of the clip to a row receiver.
#pragma once

#include <cstdint>

#include "core/runtime/engine_object.h"
#include "core/runtime/geometry.h"

class CQV_DIBSource;
class IQV_ScanlineComposer;

// Flags of a stretch.
constexpr uint32_t kStretchQuick = 0x4;  // nearest rows produced by the source itself
constexpr uint32_t kStretchBilinear = 0x20;
constexpr uint32_t kStretchBicubic = 0x80;         // sums are also clamped to 0..0xFF0000
constexpr uint32_t kStretchNoAreaAverage = 0x100;  // interpolate also when shrinking
constexpr uint32_t kStretchCmykPalette = 0x800;    // CMYK palette sources expand to 4-byte CMYK

// 256 x the cubic convolution kernel (a = -1) at distance i / 256, for i = 0..511, and 0 at 512.
extern const int32_t* const CubicKernelTable;

// The format of the rows a stretch of a source of this format delivers.
uint32_t StretchOutputFormat(uint32_t sourceFormat, bool hasPalette, uint32_t flags);

// The weights of one destination pixel: the source pixels start..end and one weight each.
struct CQV_PixelWeight {
  int32_t m_SrcStart;
  int32_t m_SrcEnd;
  int32_t m_Weights[1];
};

class CQV_WeightTable {
 public:
  CQV_WeightTable() : m_DestMin(0), m_ItemSize(0), m_pData(nullptr), m_WidestSpan(0) {}
  ~CQV_WeightTable();
  CQV_WeightTable(const CQV_WeightTable&) = delete;
  CQV_WeightTable& operator=(const CQV_WeightTable&) = delete;

  // destLength negative mirrors the axis. False (no table) when the table would be too large.
  bool Calc(int32_t destLength, int32_t destMin, int32_t destMax, int32_t srcLength, int32_t srcMin,
            int32_t srcMax, uint32_t flags);
  const CQV_PixelWeight* GetPixelWeight(int32_t pixel) const {
    return reinterpret_cast<const CQV_PixelWeight*>(m_pData + int64_t(pixel - m_DestMin) * m_ItemSize);
  }
  bool IsValid() const { return m_pData != nullptr; }

 private:
  CQV_PixelWeight* Writable(int32_t pixel) {
    return reinterpret_cast<CQV_PixelWeight*>(m_pData + int64_t(pixel - m_DestMin) * m_ItemSize);
  }

  int32_t m_DestMin;
  int32_t m_ItemSize;
  uint8_t* m_pData;
  int32_t m_WidestSpan;
};

class CQV_StretchEngine : public CQV_Object {
 public:
  // destWidth or destHeight negative mirrors that axis; clip is in destination pixels.
  CQV_StretchEngine(IQV_ScanlineComposer* dest, uint32_t destFormat, int32_t destWidth, int32_t destHeight,
                    const CQV_Rect& clip, const CQV_DIBSource* source, uint32_t flags);
  ~CQV_StretchEngine();
  CQV_StretchEngine(const CQV_StretchEngine&) = delete;
  CQV_StretchEngine& operator=(const CQV_StretchEngine&) = delete;

  // False when the stretch is refused (sizes, guards, memory).
  bool StartStretchHorz();
  // True while paused with work left; false when done or failed (then Failed() is true).
  bool Continue(IQV_PauseMonitor* pause);
  bool Failed() const { return m_bFailed; }
  // The next destination row to produce, counted like the clip.
  int32_t CurrentRow() const { return m_CurRow; }

 private:
  bool Construct();
  bool StretchHorzRow(int32_t sourceRow);
  uint8_t* CachedRow(int32_t sourceRow) const;
  uint8_t* CachedAlpha(int32_t sourceRow) const;
  void StretchVertRow(int32_t destRow);

  IQV_ScanlineComposer* m_pDestComposer;
  int32_t m_DestWidth;
  int32_t m_DestHeight;
  int32_t m_DestBpp;
  uint32_t m_DestFormat;
  CQV_Rect m_DestClip;
  uint8_t* m_pDestScanline;
  uint8_t* m_pDestAlphaScanline;
  const CQV_DIBSource* m_pSource;
  int32_t m_SrcBpp;
  bool m_bHasAlpha;
  const uint32_t* m_pSrcPalette;
  int32_t m_SrcWidth;
  int32_t m_SrcHeight;
  uint32_t m_InterPitch;
  uint32_t m_InterAlphaPitch;
  CQV_Rect m_SrcClip;
  CQV_WeightTable m_WeightTableH;
  CQV_WeightTable m_WeightTableV;
  // Every horizontally stretched source row of the source clip, one block.
  uint8_t* m_pInterBuf;
  uint8_t* m_pInterAlpha;
  int32_t m_LastStretchedRow;
  int32_t m_bDirectionUp;
  int32_t m_CurRow;
  int32_t m_RowsPerPause;
  int32_t m_Method;
  uint32_t m_Flags;
  bool m_bConstructed;
  bool m_bFailed;
};
