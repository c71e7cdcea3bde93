// Row decoder of PDF ASCIIHexDecode data and the module that creates it.
#pragma once

#include "core/codec/codec_interfaces.h"

class CCodec_ASCIIHexDecoder : public CCodec_ScanlineDecoder {
 public:
  CCodec_ASCIIHexDecoder() = default;
  ~CCodec_ASCIIHexDecoder() override;

  bool Create(const uint8_t* source, uint32_t size, int32_t width, int32_t height, int32_t components,
              int32_t bitsPerComponent, int32_t colorTransformed);
  uint32_t ConsumedInputSize() override { return 0; }
  virtual void Release() { delete this; }

 protected:
  int32_t RewindSource() override;
  uint8_t* DecodeNextRow() override;

 private:
  const uint8_t* m_pSrc = nullptr;
  const uint8_t* m_pSrcEnd = nullptr;
  uint8_t* m_pScanline = nullptr;
  int32_t m_bEOD = 0;
  uint32_t m_RowBytes = 0;
  const uint8_t* m_pSrcStart = nullptr;
};

class CCodec_ASCIIHexModule : public ICodec_ASCIIHexModule {
 public:
  ~CCodec_ASCIIHexModule() override {}
  ICodec_ScanlineDecoder* CreateDecoder(const uint8_t* source, uint32_t size, int32_t width, int32_t height,
                                        int32_t components, int32_t bitsPerComponent,
                                        int32_t colorTransformed) override;
};
