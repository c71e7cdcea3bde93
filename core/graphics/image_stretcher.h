// Resamples a source bitmap to a destination size and hands the rows inside a destination clip,
// one at a time, to a row receiver. Start, then Continue until it answers false; a pause monitor
// is polled only for large sources.
#pragma once

#include <cstdint>

#include "core/runtime/engine_object.h"
#include "core/runtime/geometry.h"

class CQV_DIBSource;
class CQV_ScanlineCacheStorer;
class CQV_StretchEngine;
class IQV_ScanlineComposer;

class CQV_ImageStretcher : public CQV_Object {
 public:
  CQV_ImageStretcher();
  ~CQV_ImageStretcher();
  CQV_ImageStretcher(const CQV_ImageStretcher&) = delete;
  CQV_ImageStretcher& operator=(const CQV_ImageStretcher&) = delete;

  // A negative destination size mirrors that axis. The receiver's SetInfo is called here with
  // the clip's size, the output format and, for 1-bit palette sources, a 256-entry ramp between
  // the two colours. False when the stretch cannot go on.
  bool Start(IQV_ScanlineComposer* dest, const CQV_DIBSource* source, int32_t destWidth, int32_t destHeight,
             const CQV_Rect& clip, uint32_t flags);
  // True while paused with work left; false when done or failed.
  bool Continue(IQV_PauseMonitor* pause);
  bool Failed() const { return m_bFailed; }
  // The receiver given to Start is this storer: the next Continue has it create its row cache
  // first (in ten-row blocks when the source is large and a pause monitor is given) and fails
  // when that fails.
  void StoreInCache(CQV_ScanlineCacheStorer* storer) { m_pCacheStorer = storer; }
  // The first and last rows, counted like the clip, that the latest Continue produced (last <
  // first when it produced none).
  int32_t FirstRowProduced() const { return m_FirstRowProduced; }
  int32_t LastRowProduced() const { return m_LastRowProduced; }

 private:
  bool StartQuickStretch();
  bool ContinueQuickStretch(IQV_PauseMonitor* pause);

  IQV_ScanlineComposer* m_pDest;
  const CQV_DIBSource* m_pSource;
  CQV_StretchEngine* m_pStretchEngine;
  uint32_t m_Flags;
  int32_t m_bFlipX;
  int32_t m_bFlipY;
  int32_t m_DestWidth;
  int32_t m_DestHeight;
  CQV_Rect m_ClipRect;
  int32_t m_LineIndex;
  int32_t m_DestBpp;
  uint8_t* m_pScanline;
  uint8_t* m_pMaskScanline;
  uint32_t m_DestFormat;
  bool m_bFailed;
  CQV_ScanlineCacheStorer* m_pCacheStorer;
  int32_t m_FirstRowProduced;
  int32_t m_LastRowProduced;
};
