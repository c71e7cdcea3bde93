/*
 * Resamples a source into clip rows along one of two paths: a quick one that picks a single source
 * row per output row, or a stretch engine. Start tells the receiver the row format before either
 * path is prepared, so the layout is known before a row arrives. Continue then drives the chosen
 * path and can be called again after a pause, because the position is kept between calls, in the
 * line index or in the engine. It also records the range of rows the call produced, so a caller
 * can work on them in bands.
 */
#include "core/graphics/image_stretcher.h"

#include "core/graphics/dib.h"
#include "core/graphics/scanline_cache_storer.h"
#include "core/graphics/scanline_composer.h"
#include "core/graphics/stretch_engine.h"
#include "core/runtime/memory_manager.h"

namespace {

constexpr uint64_t kLargeSourceBytes = 0x3C00000;

// Rows between two questions to the pause monitor; every row of the clip for small sources.
int32_t RowsPerPause(const CQV_DIBSource* source, int32_t clipHeight) {
  // A result equal to the clip's height means the quick path's own poll never fires. A large
  // source is asked about once per mebibyte of source rows: a pitch of 12000 gives 1048576 / 12000
  // = 87 rows.
  if (uint64_t(source->m_Pitch) * uint32_t(source->m_Height) < kLargeSourceBytes || source->m_Pitch == 0)
    return clipHeight;
  const int32_t rows = int32_t(0x100000 / source->m_Pitch);
  return rows < 1 ? 1 : rows;
}

}  // namespace

CQV_ImageStretcher::CQV_ImageStretcher()
    : m_pDest(nullptr),
      m_pSource(nullptr),
      m_pStretchEngine(nullptr),
      m_Flags(0),
      m_bFlipX(0),
      m_bFlipY(0),
      m_DestWidth(0),
      m_DestHeight(0),
      m_LineIndex(0),
      m_DestBpp(0),
      m_pScanline(nullptr),
      m_pMaskScanline(nullptr),
      m_DestFormat(0),
      m_bFailed(false),
      m_pCacheStorer(nullptr),
      m_FirstRowProduced(0),
      m_LastRowProduced(-1) {}

CQV_ImageStretcher::~CQV_ImageStretcher() {
  // Only the scanlines and the engine are owned; the receiver, source and cache storer are
  // borrowed and must outlive the stretching.
  CoreMemFree(m_pScanline);
  CoreMemFree(m_pMaskScanline);
  delete m_pStretchEngine;
}

bool CQV_ImageStretcher::Start(IQV_ScanlineComposer* dest, const CQV_DIBSource* source, int32_t destWidth,
                               int32_t destHeight, const CQV_Rect& clip, uint32_t flags) {
  if (!dest || !source || clip.right <= clip.left || clip.bottom <= clip.top) return false;
  m_DestFormat = StretchOutputFormat(source->GetFormat(), source->m_pPalette != nullptr, flags);
  m_DestBpp = int32_t(m_DestFormat & 0xFF);
  m_pDest = dest;
  m_pSource = source;
  m_DestWidth = destWidth;
  m_DestHeight = destHeight;
  m_ClipRect = clip;
  m_Flags = flags;
  const int32_t clipWidth = clip.right - clip.left;
  const int32_t clipHeight = clip.bottom - clip.top;
  const uint32_t format = source->GetFormat();
  if ((format == kDib1bppRgb || format == kDib1bppCmyk) && source->m_pPalette) {
    // Coverage 0..255 of the stretched bits picks a colour between the two entries.
    uint32_t ramp[256];
    const uint32_t c0 = source->m_pPalette[0];
    const uint32_t c1 = source->m_pPalette[1];
    for (int32_t i = 0; i < 256; ++i) {
      uint32_t color = 0;
      for (int32_t shift = 0; shift < 32; shift += 8) {
        const int32_t a = int32_t((c0 >> shift) & 0xFF);
        const int32_t b = int32_t((c1 >> shift) & 0xFF);
        // Signed arithmetic lets a channel fall as well as rise: a = 200, b = 100 and i = 51 give
        // 200 - 20 = 180.
        color |= uint32_t(a + (b - a) * i / 255) << shift;
      }
      ramp[i] = color;
    }
    if (!dest->SetInfo(clipWidth, clipHeight, m_DestFormat, ramp)) return false;
  } else if (!dest->SetInfo(clipWidth, clipHeight, m_DestFormat, nullptr)) {
    return false;
  }
  if (flags & kStretchQuick) return StartQuickStretch();
  m_pStretchEngine = new CQV_StretchEngine(dest, m_DestFormat, destWidth, destHeight, clip, source, flags);
  if (!m_pStretchEngine || !m_pStretchEngine->StartStretchHorz()) {
    delete m_pStretchEngine;
    m_pStretchEngine = nullptr;
    return false;
  }
  return true;
}

bool CQV_ImageStretcher::StartQuickStretch() {
  // The sizes are made positive and the mirroring moves to the flags, which is why Continue tests
  // the flag as well as the sign of the height.
  if (m_DestWidth < 0) {
    m_bFlipX = 1;
    m_DestWidth = -m_DestWidth;
  }
  if (m_DestHeight < 0) {
    m_bFlipY = 1;
    m_DestHeight = -m_DestHeight;
  }
  const int32_t clipWidth = m_ClipRect.right - m_ClipRect.left;
  if (m_DestWidth == 0 || m_DestHeight == 0 || clipWidth <= 0 || m_DestBpp > 0x7FFFFFFF / clipWidth)
    return false;
  const uint64_t rowBytes = ((uint64_t(clipWidth) * uint32_t(m_DestBpp) >> 3) + 3) & ~uint64_t(3);
  m_pScanline = static_cast<uint8_t*>(CoreMemAllocArray(rowBytes + 4, 1, kCoreMemQuietFailure));
  if (!m_pScanline) return false;
  if (m_pSource->m_pAlphaMask) {
    const uint64_t alphaBytes = (uint64_t(clipWidth) + 3) & ~uint64_t(3);
    m_pMaskScanline = static_cast<uint8_t*>(CoreMemAllocArray(alphaBytes + 4, 1, kCoreMemQuietFailure));
    if (!m_pMaskScanline) return false;
  }
  m_LineIndex = m_ClipRect.top;
  return true;
}

bool CQV_ImageStretcher::ContinueQuickStretch(IQV_PauseMonitor* pause) {
  if (!m_pScanline) return false;
  const int32_t clipWidth = m_ClipRect.right - m_ClipRect.left;
  const int32_t rowsPerPause = RowsPerPause(m_pSource, m_ClipRect.bottom - m_ClipRect.top);
  for (int32_t done = 0; m_LineIndex < m_ClipRect.bottom; ++m_LineIndex, ++done) {
    // The index has not advanced yet, so the next call resumes with this very row; done > 0 keeps
    // this poll from ending a call before its first row.
    if (pause && done > 0 && done % rowsPerPause == 0 && pause->ShouldPauseNow()) return true;
    // Rows go out top to bottom of the clip; a mirrored height reads them from the other end.
    const int32_t d = m_bFlipY ? m_DestHeight - 1 - m_LineIndex : m_LineIndex;
    // The product needs 64 bits, and the clamps catch clip rows outside the image. Source height
    // 100, destination height 40 and d = 39 give row 97.
    int64_t row = int64_t(d) * m_pSource->m_Height / m_DestHeight;
    if (row > m_pSource->m_Height - 1) row = m_pSource->m_Height - 1;
    if (row < 0) row = 0;
    if (m_pSource->SkipToScanline(int32_t(row), pause)) return true;
    m_pSource->DownSampleScanline(int32_t(row), m_pScanline, m_DestBpp, m_DestWidth, m_bFlipX,
                                  m_ClipRect.left, clipWidth);
    if (m_pMaskScanline) {
      m_pSource->m_pAlphaMask->DownSampleScanline(int32_t(row), m_pMaskScanline, 8, m_DestWidth, m_bFlipX,
                                                  m_ClipRect.left, clipWidth);
    }
    m_pDest->ComposeScanline(m_LineIndex - m_ClipRect.top, m_pScanline, m_pMaskScanline);
  }
  return false;
}

bool CQV_ImageStretcher::Continue(IQV_PauseMonitor* pause) {
  // An empty range, so a call that returns early reports no rows.
  m_FirstRowProduced = 0;
  m_LastRowProduced = -1;
  if (m_bFailed) return false;
  // A mirrored height stretches to the end in one call.
  if (m_DestHeight < 0 || m_bFlipY) pause = nullptr;
  if (m_pCacheStorer && !m_pCacheStorer->HasCache()) {
    // Decided here because the pause monitor is first known in this call; it is already null for a
    // mirrored height, which therefore gets an unsplit cache.
    const bool split = pause && m_pSource &&
                       uint64_t(m_pSource->m_Pitch) * uint32_t(m_pSource->m_Height) >= kLargeSourceBytes;
    if (!m_pCacheStorer->CreateCache(split)) {
      m_bFailed = true;
      return false;
    }
  }
  if (m_Flags & kStretchQuick) {
    m_FirstRowProduced = m_LineIndex;
    const bool more = ContinueQuickStretch(pause);
    m_LastRowProduced = m_LineIndex - 1;
    return more;
  }
  if (!m_pStretchEngine) return false;
  m_FirstRowProduced = m_pStretchEngine->CurrentRow();
  const bool more = m_pStretchEngine->Continue(pause);
  m_LastRowProduced = m_pStretchEngine->CurrentRow() - 1;
  // The returned false does not tell finished from failed, so the engine's failure is kept for
  // Failed() and stops later calls.
  if (m_pStretchEngine->Failed()) m_bFailed = true;
  return more;
}
