/*
 * Expands run-length coded bytes into image rows, one per call, in a zeroed buffer padded to 4
 * bytes. Create or CreateStreaming must succeed first; after that DecodeNextRow copies or repeats
 * bytes and ConsumeRun moves on, fetching the next length byte and, for a file, the next chunk. A
 * run may cross row and chunk edges, so its unfinished part lives on in m_Operator between calls.
 * RewindSource puts that state back to the start.
 */
#include "core/codec/run_length_decoder.h"

#include "core/codec/row_geometry.h"

CCodec_RLScanlineDecoder::~CCodec_RLScanlineDecoder() {
  CoreMemFree(m_pScanline);
  CoreMemFree(m_pChunkBuf);
}

bool CCodec_RLScanlineDecoder::SetGeometry(int32_t width, int32_t height, int32_t components,
                                           int32_t bitsPerComponent) {
  int32_t rowBytes = 0;
  // The buffer has the padded pitch, but only m_RowBytes of it are filled: 10 pixels of three
  // 8-bit components give 30 data bytes and a pitch of 32.
  if (!CodecRowBytes(width, components, bitsPerComponent, true, &m_Pitch) ||
      !CodecRowBytes(width, components, bitsPerComponent, false, &rowBytes)) {
    return false;
  }
  m_SrcWidth = m_OutputWidth = width;
  m_SrcHeight = m_OutputHeight = height;
  m_nComps = components;
  m_bpc = bitsPerComponent;
  m_ScaleFactor = 1;
  m_RowBytes = uint32_t(rowBytes);
  m_pScanline = static_cast<uint8_t*>(CoreMemAllocArray(uint32_t(m_Pitch), 1, 0));
  if (!m_pScanline) return false;
  CoreMemSet(m_pScanline, 0, size_t(m_Pitch));
  return true;
}

bool CCodec_RLScanlineDecoder::Create(const uint8_t* source, uint32_t size, int32_t width, int32_t height,
                                      int32_t components, int32_t bitsPerComponent) {
  if (!source && size) return false;
  m_pSrcBuf = source;
  m_SrcSize = size;
  if (!SetGeometry(width, height, components, bitsPerComponent)) return false;
  // The data must cover the whole image; too short data is refused up front.
  uint32_t decoded = 0;
  for (uint64_t i = 0; i < size;) {
    uint8_t length = source[i];
    uint32_t add = 0;
    // A length byte of 2 means 3 literal bytes follow (4 bytes in all); 254 means the next byte 3
    // times (2 in all); 128 ends the data.
    if (length < 128) {
      add = length + 1u;
      i += length + 2u;
    } else if (length > 128) {
      add = 257u - length;
      i += 2;
    } else {
      break;
    }
    if (decoded + add < decoded) return false;
    decoded += add;
  }
  uint32_t needed =
      (uint32_t(width) * uint32_t(height) * uint32_t(components) * uint32_t(bitsPerComponent) + 7) / 8;
  return decoded >= needed;
}

bool CCodec_RLScanlineDecoder::CreateStreaming(IQV_FileRead* reader, int32_t width, int32_t height,
                                               int32_t components, int32_t bitsPerComponent) {
  if (!reader) return false;
  m_bStreaming = 1;
  m_pFileRead = reader;
  m_pChunkBuf = static_cast<uint8_t*>(CoreMemAllocArray(kChunkSize, 1, 0));
  if (!m_pChunkBuf) return false;
  m_pSrcBuf = m_pChunkBuf;
  if (!SetGeometry(width, height, components, bitsPerComponent)) return false;
  // An empty or unreadable file still gives success here: Refill sets m_bEOD and the first row
  // comes back null.
  Refill();
  return true;
}

void CCodec_RLScanlineDecoder::Refill() {
  if (!m_bStreaming || m_SrcOffset < m_SrcSize) return;
  // The last chunk of a file is usually short; it is read to the end of the file rather than
  // as a full chunk, which would fail and lose the tail of the data.
  int64_t remaining = m_pFileRead->GetSize() - m_FilePos;
  if (remaining <= 0) {
    m_bEOD = 1;
    return;
  }
  uint32_t count = remaining < int64_t(kChunkSize) ? uint32_t(remaining) : kChunkSize;
  if (!m_pFileRead->ReadBlockAt(m_pChunkBuf, m_FilePos, count)) {
    m_bEOD = 1;
    return;
  }
  m_FilePos += count;
  m_SrcSize = count;
  m_SrcOffset = 0;
}

void CCodec_RLScanlineDecoder::NextOperator() {
  if (m_SrcOffset < m_SrcSize) {
    m_Operator = m_pSrcBuf[m_SrcOffset++];
  } else {
    // Running out of data acts like the end marker 128.
    m_Operator = 128;
  }
}

void CCodec_RLScanlineDecoder::ConsumeRun(uint32_t count) {
  if (m_Operator < 128) {
    m_SrcOffset += count;
    if (count == m_Operator + 1u) {
      Refill();
      NextOperator();
      Refill();
    } else {
      // What is left is again a valid length byte: 4 bytes taken from operator 9 (10 literals)
      // leave 5, which is 6 literals.
      m_Operator = uint8_t(m_Operator - count);
      Refill();
      if (m_SrcOffset >= m_SrcSize) m_Operator = 128;
    }
  } else if (count == 257u - m_Operator) {
    m_SrcOffset++;
    Refill();
    NextOperator();
    Refill();
  } else {
    // Operator 250 stands for 7 copies; after 3 it becomes 253, or 4 copies. After 6 the sum 256
    // wraps to 0, one literal byte, which reads the same source byte, still unconsumed.
    m_Operator = uint8_t(m_Operator + count);
  }
}

uint8_t* CCodec_RLScanlineDecoder::DecodeNextRow() {
  if (m_bEOD) return nullptr;
  if (!m_bStarted) {
    m_bStarted = 1;
    NextOperator();
    Refill();
  }
  CoreMemSet(m_pScanline, 0, size_t(m_Pitch));
  m_RowFill = 0;
  m_bRowComplete = 0;
  while (m_SrcOffset < m_SrcSize && !m_bRowComplete) {
    uint32_t count = 0;
    if (m_Operator < 128) {
      count = m_Operator + 1u;
      if (m_RowFill + count >= m_RowBytes) {
        m_bRowComplete = 1;
        count = m_RowBytes - m_RowFill;
      }
      uint32_t left = m_SrcSize - m_SrcOffset;
      if (count >= left) {
        // In a file the run goes on in the next chunk; in memory the data ends here.
        if (!m_bStreaming) m_bEOD = 1;
        // The chunk ends before the row is full, so the loop must go on once ConsumeRun has loaded
        // more.
        if (count > left) m_bRowComplete = 0;
        count = left;
      }
      CoreMemCopy(m_pScanline + m_RowFill, m_pSrcBuf + m_SrcOffset, count);
    } else if (m_Operator == 128) {
      m_bEOD = 1;
      break;
    } else {
      count = 257u - m_Operator;
      uint8_t fill = m_pSrcBuf[m_SrcOffset];
      if (m_RowFill + count >= m_RowBytes) {
        m_bRowComplete = 1;
        count = m_RowBytes - m_RowFill;
      }
      CoreMemSet(m_pScanline + m_RowFill, fill, count);
    }
    m_RowFill += count;
    ConsumeRun(count);
  }
  return m_pScanline;
}

int32_t CCodec_RLScanlineDecoder::RewindSource() {
  CoreMemSet(m_pScanline, 0, size_t(m_Pitch));
  m_SrcOffset = 0;
  m_bEOD = 0;
  m_RowFill = 0;
  m_bRowComplete = 0;
  m_Operator = 0;
  m_bStarted = 0;
  if (m_bStreaming) {
    CoreMemSet(m_pChunkBuf, 0, kChunkSize);
    m_FilePos = 0;
    // A size of zero makes Refill load the first chunk instead of returning early.
    m_SrcSize = 0;
    Refill();
  }
  return 1;
}
