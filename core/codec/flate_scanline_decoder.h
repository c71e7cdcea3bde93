// Row decoder of Flate-compressed images with the PNG or TIFF predictor. A predictor row may
// be longer or shorter than an image row (its colours, bits and columns come from the decode
// parameters); image rows are then cut from consecutive predictor rows.
#pragma once

#include "core/codec/predictors.h"
#include "core/codec/scanline_decoder.h"

class CCodec_FlateScanlineDecoder : public CCodec_ScanlineDecoder {
 public:
  CCodec_FlateScanlineDecoder() = default;
  ~CCodec_FlateScanlineDecoder() override;

  // Pitch 0 means rows of (width x components x bits + 7) / 8 bytes.
  bool Create(const uint8_t* source, uint32_t size, int32_t width, int32_t height, int32_t components,
              int32_t bitsPerComponent, int32_t predictor, int32_t colors, int32_t predictorBits,
              int32_t columns, int32_t pitch);
  uint32_t ConsumedInputSize() override;
  virtual void Release() { delete this; }

 protected:
  int32_t RewindSource() override;
  uint8_t* DecodeNextRow() override;

 private:
  // Decodes one predictor row into m_pPredictBuffer.
  void DecodePredictorRow();

  void* m_pFlate = nullptr;
  const uint8_t* m_SrcBuf = nullptr;
  uint32_t m_SrcSize = 0;
  uint8_t* m_pScanline = nullptr;
  uint8_t* m_pLastLine = nullptr;
  uint8_t* m_pPredictBuffer = nullptr;
  uint8_t* m_pPredictRaw = nullptr;
  CCodec_PredictorMode m_Predictor = kPredictorNone;
  int32_t m_Colors = 0;
  int32_t m_BitsPerComponent = 0;
  int32_t m_Columns = 0;
  uint32_t m_PredictPitch = 0;
  uint32_t m_LeftOver = 0;
};
