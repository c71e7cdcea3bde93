/*
 * Turns CCITT fax data into pixel rows, one per call, and hands whole bitmaps to the Group 4
 * encoder. A rewind puts the bit position at 0 and makes the reference row white. From then on
 * each row starts at the bit where the previous one stopped and, unless K is 0, becomes the
 * reference for the next. Rows therefore have to be decoded in order, and going back means
 * rewinding.
 */
#include "core/codec/fax_module.h"

#include "core/codec/fax_codec.h"
#include "core/codec/row_geometry.h"

CCodec_FaxDecoder::~CCodec_FaxDecoder() {
  CoreMemFree(m_pScanline);
  CoreMemFree(m_pReference);
}

bool CCodec_FaxDecoder::Create(const uint8_t* source, uint32_t size, int32_t width, int32_t height, int32_t k,
                               int32_t endOfLine, int32_t byteAlign, int32_t blackIs1,
                               int32_t bitsPerComponent) {
  if (width <= 0 || height < 0 || bitsPerComponent <= 0) return false;
  if (!CodecRowBytes(width, 1, bitsPerComponent, true, &m_Pitch)) return false;
  m_K = k;
  m_bEndOfLine = endOfLine;
  m_bByteAlign = m_bByteAlignAsked = byteAlign;
  m_bBlackIs1 = blackIs1;
  m_pSource = source;
  // A null source counts as empty, so the first row request finds no bits left and returns null.
  m_SourceSize = source ? size : 0;
  m_SrcWidth = m_OutputWidth = width;
  m_SrcHeight = m_OutputHeight = height;
  m_nComps = 1;
  m_bpc = bitsPerComponent;
  m_bColorTransformed = 0;
  m_pScanline = static_cast<uint8_t*>(CoreMemAlloc(uint32_t(m_Pitch), kCoreMemQuietFailure));
  m_pReference = static_cast<uint8_t*>(CoreMemAlloc(uint32_t(m_Pitch), kCoreMemQuietFailure));
  // If only one of the two buffers could be allocated, the destructor releases it.
  return m_pScanline && m_pReference;
}

uint32_t CCodec_FaxDecoder::ConsumedInputSize() {
  // A byte that was begun counts as consumed: bit position 13 gives 2. The result is capped at the
  // source size.
  const int64_t bytes = (m_BitPosition + 7) / 8;
  return bytes < int64_t(m_SourceSize) ? uint32_t(bytes) : m_SourceSize;
}

int32_t CCodec_FaxDecoder::RewindSource() {
  CoreMemSet(m_pReference, 0xFF, size_t(m_Pitch));
  m_BitPosition = 0;
  // A new pass reads the data as the caller described it.
  m_bByteAlign = m_bByteAlignAsked;
  return 1;
}

uint8_t* CCodec_FaxDecoder::DecodeNextRow() {
  const int64_t bitSize = int64_t(m_SourceSize) * 8;
  FaxSkipEndOfLine(m_pSource, bitSize, &m_BitPosition);
  if (m_BitPosition >= bitSize) return nullptr;
  CoreMemSet(m_pScanline, 0xFF, size_t(m_Pitch));
  bool twoDimensional = m_K < 0;
  // With K above 0, a tag bit in front of the row picks its coding: 1 for one-dimensional, 0 for
  // two-dimensional.
  if (m_K > 0) {
    twoDimensional = !((m_pSource[m_BitPosition >> 3] >> (7 - (m_BitPosition & 7))) & 1);
    m_BitPosition++;
  }
  if (twoDimensional)
    FaxDecode2DRow(m_pSource, bitSize, &m_BitPosition, m_pScanline, m_pReference, m_SrcWidth);
  else
    FaxDecode1DRow(m_pSource, bitSize, &m_BitPosition, m_pScanline, m_SrcWidth);
  // Copied before the inversion below, because the row coder expects white as 1 in the reference
  // too.
  if (m_K != 0) CoreMemCopy(m_pReference, m_pScanline, size_t(m_Pitch));
  if (m_bEndOfLine) FaxSkipEndOfLine(m_pSource, bitSize, &m_BitPosition);
  // At bit 13 three bits of the byte remain; if all are 0 the position moves to 16. A 1 among them
  // shows the rows are not padded, so alignment stays off until the next rewind.
  if (m_bByteAlign && m_BitPosition < bitSize && (m_BitPosition & 7)) {
    const int32_t spare = int32_t(8 - (m_BitPosition & 7));
    const uint8_t bits = uint8_t(m_pSource[m_BitPosition >> 3] & ((1u << spare) - 1));
    if (bits)
      m_bByteAlign = 0;
    else
      m_BitPosition += spare;
  }
  if (m_bBlackIs1) {
    for (int32_t i = 0; i < m_Pitch; ++i) m_pScanline[i] = uint8_t(~m_pScanline[i]);
  }
  return m_pScanline;
}

ICodec_ScanlineDecoder* CCodec_FaxModule::CreateDecoder(const uint8_t* source, uint32_t size, int32_t width,
                                                        int32_t height, int32_t k, int32_t endOfLine,
                                                        int32_t encodedByteAlign, int32_t blackIs1,
                                                        int32_t columns, int32_t rows,
                                                        int32_t bitsPerComponent) {
  auto* decoder = new CCodec_FaxDecoder;
  if (!decoder) return nullptr;
  // Zero columns or rows fall back to the image's width or height.
  if (!decoder->Create(source, size, columns ? columns : width, rows ? rows : height, k, endOfLine,
                       encodedByteAlign, blackIs1, bitsPerComponent)) {
    delete decoder;
    return nullptr;
  }
  return decoder;
}

int32_t CCodec_FaxModule::Encode(const uint8_t* source, int32_t width, int32_t height, int32_t pitch,
                                 uint8_t** out, uint32_t* outSize) {
  return FaxG4Encode(source, width, height, pitch, out, outSize) ? 1 : 0;
}
