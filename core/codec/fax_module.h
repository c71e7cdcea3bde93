// CCITT fax image data as a row decoder, and Group 4 encoding, for the PDF core.
#pragma once

#include "core/codec/codec_interfaces.h"

class CCodec_FaxDecoder : public CCodec_ScanlineDecoder {
 public:
  CCodec_FaxDecoder() = default;
  ~CCodec_FaxDecoder() override;

  bool Create(const uint8_t* source, uint32_t size, int32_t width, int32_t height, int32_t k,
              int32_t endOfLine, int32_t byteAlign, int32_t blackIs1, int32_t bitsPerComponent);
  uint32_t ConsumedInputSize() override;

 protected:
  int32_t RewindSource() override;
  uint8_t* DecodeNextRow() override;

 private:
  int32_t m_K = 0;
  int32_t m_bEndOfLine = 0;
  int32_t m_bByteAlign = 0;
  int32_t m_bBlackIs1 = 0;
  int64_t m_BitPosition = 0;
  const uint8_t* m_pSource = nullptr;
  uint32_t m_SourceSize = 0;
  uint8_t* m_pScanline = nullptr;
  uint8_t* m_pReference = nullptr;
  // Byte alignment as asked for; the working flag is switched off once the data shows it is not.
  int32_t m_bByteAlignAsked = 0;
};

class CCodec_FaxModule : public ICodec_FaxModule {
 public:
  ~CCodec_FaxModule() override {}
  ICodec_ScanlineDecoder* CreateDecoder(const uint8_t* source, uint32_t size, int32_t width, int32_t height,
                                        int32_t k, int32_t endOfLine, int32_t encodedByteAlign,
                                        int32_t blackIs1, int32_t columns, int32_t rows,
                                        int32_t bitsPerComponent) override;
  int32_t Encode(const uint8_t* source, int32_t width, int32_t height, int32_t pitch, uint8_t** out,
                 uint32_t* outSize) override;
};
