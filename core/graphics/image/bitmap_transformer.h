// Draws a source bitmap under a matrix that rotates or skews it. The stretch engine first
// resamples the source to an upright image as large as the matrix's two axes; every destination
// pixel of the clip is then mapped back into that image at its centre and sampled (nearest,
// bilinear or bicubic). Rows go to a scanline composer, unwritten pixels left zero.
//
// With a pause monitor, pixels are drawn in bands as the stretched rows arrive: a pixel is drawn
// in the band in which the last row it reads arrives, so each pixel reaches the composer once,
// and a row may reach it once per band with the pixels of that band.
#pragma once

#include <cstdint>

#include "core/graphics/image/sampling_matrix.h"
#include "core/graphics/image_stretcher.h"
#include "core/runtime/engine_object.h"
#include "core/runtime/geometry.h"

class CQV_DIBSource;
class CQV_ScanlineCacheStorer;
class IQV_ScanlineComposer;

// Render flags of image draws.
constexpr uint32_t kTransformQuick = 0x04;
constexpr uint32_t kTransformBicubic = 0x80;

// The format of the rows a transform of a source of this format delivers.
uint32_t TransformedFormat(uint32_t sourceFormat);

class CQV_BitmapTransformer : public CQV_Object {
 public:
  CQV_BitmapTransformer();
  ~CQV_BitmapTransformer();
  CQV_BitmapTransformer(const CQV_BitmapTransformer&) = delete;
  CQV_BitmapTransformer& operator=(const CQV_BitmapTransformer&) = delete;

  // matrix: the unit square to device pixels (null: identity); clip in device pixels or null.
  // 0 failure, 1 started, 2 nothing to draw.
  int32_t Start(IQV_ScanlineComposer* composer, const CQV_DIBSource* source, const CQV_Matrix* matrix,
                uint32_t flags, const CQV_Rect* clip);
  // 1 call again, 2 finished, 0 ended early (failure or nothing started).
  int32_t Continue(IQV_PauseMonitor* pause);

 private:
  enum class State { kIdle, kTransforming };

  // Draws the pixels whose last needed stretched row lies in [m_RowsDone, rowsReady); false when
  // a row they need is not held.
  bool DrawBand(int32_t rowsReady, bool everyRow);
  template <int kMode>
  bool DrawRows(int32_t yBegin, int32_t yEnd, int32_t rowsReady, bool everyRow);
  void ComposeRow(int32_t y);

  CQV_Matrix m_Matrix;
  CQV_Rect m_StretchClip;
  int32_t m_DestLeft;
  int32_t m_DestTop;
  int32_t m_DestWidth;
  int32_t m_DestHeight;
  CQV_Matrix m_ToStretched;
  CQV_ImageStretcher m_Stretcher;
  CQV_ScanlineCacheStorer* m_pStorer;
  // A source already the size of the stretched image, kept in memory in a format the sampling
  // reads, is sampled in place of its stretched copy.
  const CQV_DIBSource* m_pDirectSource;
  // Format of the rows sampled, and whether they come with separate alpha rows.
  uint32_t m_RowFormat;
  bool m_bAlphaRows;
  IQV_ScanlineComposer* m_pComposer;
  uint32_t m_DestFormat;
  uint8_t* m_pLineBuffer;
  uint32_t m_LinePitch;
  uint8_t* m_pAlphaLine;
  uint32_t m_AlphaPitch;
  uint32_t m_Flags;
  State m_State;
  int32_t m_StretchWidth;
  int32_t m_StretchHeight;
  // The stretched image's bounds relative to the stretched clip.
  float m_ImageLeft;
  float m_ImageTop;
  float m_ImageRight;
  float m_ImageBottom;
  int32_t m_SourceBytes;
  uint32_t* m_pPaletteTable;
  // Destination pixel (counted from the clip) to its centre in the stretched clip.
  RIRE_FixedMatrix* m_pSampler;
  // Pixels reading only rows below this have been drawn.
  int32_t m_RowsDone;
  // Row pointers of the stretched clip for the band being drawn.
  const uint8_t** m_pRows;
  const uint8_t** m_pAlphaRows;
  // Columns of the line buffer written since it was last sent.
  int32_t m_WrittenLeft;
  int32_t m_WrittenRight;
};
