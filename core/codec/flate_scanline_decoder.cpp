/*
 * Inflates image data row by row and undoes the predictor on the way. Create only stores the
 * parameters and allocates the buffers; RewindSource opens the zlib stream, so it has to run
 * before the first row is decoded. Without a predictor, or when predictor and image rows are
 * equally long, a row is built directly in the scanline buffer. Otherwise predictor rows go
 * through a side buffer, and the bytes an image row did not use wait there for the next one.
 */
#include "core/codec/flate_scanline_decoder.h"

#include "core/codec/flate_stream.h"
#include "core/codec/row_geometry.h"

CCodec_FlateScanlineDecoder::~CCodec_FlateScanlineDecoder() {
  CoreMemFree(m_pScanline);
  CoreMemFree(m_pLastLine);
  CoreMemFree(m_pPredictBuffer);
  CoreMemFree(m_pPredictRaw);
  FlateInflateDestroy(m_pFlate);
}

bool CCodec_FlateScanlineDecoder::Create(const uint8_t* source, uint32_t size, int32_t width, int32_t height,
                                         int32_t components, int32_t bitsPerComponent, int32_t predictor,
                                         int32_t colors, int32_t predictorBits, int32_t columns,
                                         int32_t pitch) {
  if (!source && size) return false;
  m_SrcBuf = source;
  m_SrcSize = size;
  m_SrcWidth = m_OutputWidth = width;
  m_SrcHeight = m_OutputHeight = height;
  m_nComps = components;
  m_bpc = bitsPerComponent;
  m_bColorTransformed = 0;
  if (pitch > 0) {
    m_Pitch = pitch;
  } else if (!CodecRowBytes(width, components, bitsPerComponent, false, &m_Pitch)) {
    return false;
  }
  m_pScanline = static_cast<uint8_t*>(CoreMemAllocArray(uint32_t(m_Pitch), 1, 0));
  if (!m_pScanline) return false;
  m_Predictor = PredictorModeFor(predictor);
  // Without a predictor the other row buffers stay null, which the destructor and RewindSource
  // allow for.
  if (m_Predictor == kPredictorNone) return true;
  // If any of the three is zero, all three are replaced by the image's own values, never just the
  // missing one.
  if (int64_t(colors) * predictorBits * columns == 0) {
    colors = components;
    predictorBits = bitsPerComponent;
    columns = width;
  }
  m_Colors = colors;
  m_BitsPerComponent = predictorBits;
  m_Columns = columns;
  int32_t predictPitch = 0;
  if (!CodecRowBytes(columns, colors, predictorBits, false, &predictPitch) || predictPitch == 0x7FFFFFFF) {
    return false;
  }
  m_PredictPitch = uint32_t(predictPitch);
  m_pLastLine = static_cast<uint8_t*>(CoreMemAllocArray(m_PredictPitch, 1, 0));
  m_pPredictBuffer = static_cast<uint8_t*>(CoreMemAllocArray(m_PredictPitch, 1, 0));
  // The extra byte holds the filter type that precedes each PNG row.
  m_pPredictRaw = static_cast<uint8_t*>(CoreMemAllocArray(uint64_t(m_PredictPitch) + 1, 1, 0));
  if (!m_pLastLine || !m_pPredictBuffer || !m_pPredictRaw) return false;
  CoreMemSet(m_pLastLine, 0, m_PredictPitch);
  return true;
}

uint32_t CCodec_FlateScanlineDecoder::ConsumedInputSize() {
  return m_pFlate ? FlateTotalIn(m_pFlate) : 0;
}

int32_t CCodec_FlateScanlineDecoder::RewindSource() {
  FlateInflateDestroy(m_pFlate);
  m_pFlate = FlateInflateCreate(FlateAlloc, FlateFree);
  if (!m_pFlate) return 0;
  FlateSetInput(m_pFlate, m_SrcBuf, m_SrcSize);
  // Leftover bytes and the previous row belong to the old pass; the first PNG row is predicted
  // from a row of zeros.
  m_LeftOver = 0;
  if (m_pLastLine) CoreMemSet(m_pLastLine, 0, m_PredictPitch);
  return 1;
}

void CCodec_FlateScanlineDecoder::DecodePredictorRow() {
  if (m_Predictor == kPredictorPng) {
    FlateInflateRead(m_pFlate, m_pPredictRaw, m_PredictPitch + 1);
    // Rounded up to whole bytes: 3 colours of 4 bits are 12 bits, giving 2, and a 1-bit pixel
    // gives 1.
    uint32_t bytesPerPixel = uint32_t((int64_t(m_BitsPerComponent) * m_Colors + 7) / 8);
    PngPredictRow(m_pPredictBuffer, m_pPredictRaw, m_pLastLine, m_PredictPitch, bytesPerPixel);
    CoreMemCopy(m_pLastLine, m_pPredictBuffer, m_PredictPitch);
  } else {
    FlateInflateRead(m_pFlate, m_pPredictBuffer, m_PredictPitch);
    TiffPredictRow(m_pPredictBuffer, m_PredictPitch, m_BitsPerComponent, m_Colors, m_Columns);
  }
}

// Data that ends early does not stop the rows: the read pads with zeros, and null comes back only
// when there is no stream.
uint8_t* CCodec_FlateScanlineDecoder::DecodeNextRow() {
  if (!m_pFlate) return nullptr;
  uint32_t pitch = uint32_t(m_Pitch);
  if (m_Predictor == kPredictorNone) {
    FlateInflateRead(m_pFlate, m_pScanline, pitch);
    return m_pScanline;
  }
  if (m_PredictPitch == pitch) {
    if (m_Predictor == kPredictorPng) {
      FlateInflateRead(m_pFlate, m_pPredictRaw, m_PredictPitch + 1);
      uint32_t bytesPerPixel = uint32_t((int64_t(m_BitsPerComponent) * m_Colors + 7) / 8);
      PngPredictRow(m_pScanline, m_pPredictRaw, m_pLastLine, m_PredictPitch, bytesPerPixel);
      CoreMemCopy(m_pLastLine, m_pScanline, m_PredictPitch);
    } else {
      FlateInflateRead(m_pFlate, m_pScanline, pitch);
      TiffPredictRow(m_pScanline, pitch, m_BitsPerComponent, m_Colors, m_Columns);
    }
    return m_pScanline;
  }
  // The unused bytes are at the end of the predictor buffer. With image rows of 10 bytes and
  // predictor rows of 4, the first row takes 4, 4 and 2 and leaves 2; the second starts with those
  // 2, from offset 2, then takes 4 and 4 and leaves none.
  uint32_t filled = m_LeftOver < pitch ? m_LeftOver : pitch;
  CoreMemCopy(m_pScanline, m_pPredictBuffer + m_PredictPitch - m_LeftOver, filled);
  m_LeftOver -= filled;
  while (filled < pitch) {
    DecodePredictorRow();
    uint32_t count = pitch - filled < m_PredictPitch ? pitch - filled : m_PredictPitch;
    CoreMemCopy(m_pScanline + filled, m_pPredictBuffer, count);
    filled += count;
    // The loop is entered only once the old leftover is used up, so this counts the unused tail of
    // the last predictor row alone.
    m_LeftOver += m_PredictPitch - count;
  }
  return m_pScanline;
}
