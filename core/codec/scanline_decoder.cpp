/*
 * Serves rows by number from a decoder that can only go forwards. m_NextLine is the row the next
 * DecodeNextRow call will give, and -1 forces a rewind before reading. ReadScanline tries the
 * cache, then the last row, and only then rewinds or skips ahead; DecodeAndCache must run before
 * m_NextLine is raised, since it files the row under that number. SetOutputSize creates the cache,
 * so without that call no rows are kept.
 */
#include "core/codec/scanline_decoder.h"

CCodec_ScanlineDecoder::~CCodec_ScanlineDecoder() {
  CoreMemFree(m_pDataCache);
}

uint8_t* CCodec_ScanlineDecoder::ReadScanline(int32_t line) {
  if (line < 0) return nullptr;
  if (m_pDataCache && uint32_t(line) < m_pDataCache->rowsHeld) return m_pDataCache->Row(line, m_Pitch);
  if (m_NextLine == int64_t(line) + 1) return m_pLastScanline;
  if (m_NextLine < 0 || m_NextLine > line) {
    if (!RewindSource()) return nullptr;
    m_NextLine = 0;
  }
  while (m_NextLine < line) {
    DecodeAndCache();
    m_NextLine++;
  }
  m_pLastScanline = DecodeAndCache();
  m_NextLine++;
  return m_pLastScanline;
}

int32_t CCodec_ScanlineDecoder::SeekToScanline(int32_t line, IQV_PauseMonitor* pause) {
  if (line < 0) return 0;
  if (m_pDataCache && uint32_t(line) < m_pDataCache->rowsHeld) return 0;
  if (m_NextLine == line || m_NextLine == int64_t(line) + 1) return 0;
  if (m_NextLine < 0 || m_NextLine > line) {
    RewindSource();
    m_NextLine = 0;
  }
  // ReadScanline decodes the line itself afterwards; a pause leaves m_NextLine valid, so the next
  // call goes on from there.
  m_pLastScanline = nullptr;
  while (m_NextLine < line) {
    m_pLastScanline = DecodeAndCache();
    m_NextLine++;
    if (pause && pause->ShouldPauseNow()) return 1;
  }
  return 0;
}

uint8_t* CCodec_ScanlineDecoder::DecodeAndCache() {
  // After a null row rowsHeld lags behind m_NextLine, and nothing more is stored until a rewind.
  uint8_t* row = DecodeNextRow();
  // Rows enter the cache strictly in order and never beyond the image's last row.
  if (row && m_pDataCache && uint32_t(m_NextLine) == m_pDataCache->rowsHeld &&
      m_pDataCache->rowsHeld < m_pDataCache->height) {
    CoreMemCopy(m_pDataCache->Row(m_NextLine, m_Pitch), row, size_t(m_Pitch));
    m_pDataCache->rowsHeld++;
  }
  return row;
}

void CCodec_ScanlineDecoder::SetOutputSize(int32_t width, int32_t height) {
  if (width == 0 || height == 0) return;
  // INT32_MIN has no positive counterpart; the largest width stands in for it.
  width = width == INT32_MIN ? INT32_MAX : (width < 0 ? -width : width);
  height = height == INT32_MIN ? INT32_MAX : (height < 0 ? -height : height);
  ApplyOutputSize(width, height);
  if (m_pDataCache && m_pDataCache->width == uint32_t(m_OutputWidth) &&
      m_pDataCache->height == uint32_t(m_OutputHeight)) {
    return;
  }
  DropRowCache();
  if (m_Pitch <= 0 || m_OutputHeight <= 0) return;
  uint64_t bytes = sizeof(RowCache) + uint64_t(m_Pitch) * uint64_t(m_OutputHeight);
  m_pDataCache = static_cast<RowCache*>(CoreMemAllocArray(bytes, 1, kCoreMemQuietFailure));
  // The cache is optional: without memory for it rows are decoded on demand.
  if (!m_pDataCache) return;
  m_pDataCache->width = uint32_t(m_OutputWidth);
  m_pDataCache->height = uint32_t(m_OutputHeight);
  m_pDataCache->rowsHeld = 0;
}

void CCodec_ScanlineDecoder::DropRowCache() {
  CoreMemFree(m_pDataCache);
  m_pDataCache = nullptr;
}
