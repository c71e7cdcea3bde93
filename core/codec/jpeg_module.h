// JPEG on libjpeg-turbo for the PDF core: the row decoder of DCTDecode images, header reading
// with the embedded ICC profile and resolution, baseline encoding, and the incremental decoding
// the streaming JPEG filter drives. No libjpeg error unwinds through the program: each entry
// into the library is guarded by a jump buffer that the error handler returns to.
#pragma once

#include "core/codec/codec_interfaces.h"

struct CCodec_JpegDecodeState;

class CCodec_JpegDecoder : public CCodec_ScanlineDecoder {
 public:
  CCodec_JpegDecoder() { m_ScaleFactor = 1; }
  ~CCodec_JpegDecoder() override;

  bool Create(const uint8_t* source, uint32_t size, int32_t width, int32_t height, int32_t components,
              int32_t colorTransform);
  uint32_t ConsumedInputSize() override;
  void ForceGrayOutput() override;
  virtual void Release() { delete this; }

 protected:
  int32_t RewindSource() override;
  uint8_t* DecodeNextRow() override;
  void ApplyOutputSize(int32_t width, int32_t height) override;

 private:
  bool InitDecompressor();
  void DestroyDecompressor();

  CCodec_JpegDecodeState* m_pState = nullptr;
  const uint8_t* m_pSource = nullptr;
  uint32_t m_SourceSize = 0;
  uint8_t* m_pScanline = nullptr;
  int32_t m_bDecompressorExists = 0;
  int32_t m_bStarted = 0;
  int32_t m_bColorTransform = 0;
  int32_t m_DefaultScaleDenom = 1;
  int32_t m_bForceGray = 0;
};

class CCodec_JpegModule : public ICodec_JpegModule {
 public:
  ~CCodec_JpegModule() override {}
  void SetProvider(void* provider) override { m_pProvider = provider; }
  ICodec_ScanlineDecoder* CreateDecoder(const uint8_t* source, uint32_t size, int32_t width, int32_t height,
                                        int32_t components, int32_t colorTransform) override;
  int32_t LoadInfo(const uint8_t* source, uint32_t size, int32_t* width, int32_t* height, int32_t* components,
                   int32_t* bitsPerComponent, int32_t* colorTransform, uint8_t** iccBuffer, uint32_t* iccSize,
                   CCodec_ImageAttributes* attributes) override;
  int32_t Encode(const CCodec_BitmapView* bitmap, uint8_t** out, uint32_t* outSize, int32_t quality,
                 const uint8_t* icc, uint32_t iccSize, const CCodec_ImageAttributes* attributes) override;
  CCodec_JpegContext* Start() override;
  void Finish(CCodec_JpegContext* context) override;
  void Input(CCodec_JpegContext* context, const uint8_t* data, uint32_t size) override;
  int32_t ReadHeader(CCodec_JpegContext* context, int32_t* width, int32_t* height, int32_t* components,
                     CCodec_ImageAttributes* attributes) override;
  int32_t StartScanline(CCodec_JpegContext* context, int32_t scaleDenominator) override;
  int32_t ReadScanline(CCodec_JpegContext* context, uint8_t* destination) override;
  uint32_t GetAvailableInput(CCodec_JpegContext* context, const uint8_t** next) override;

 private:
  void* m_pProvider = nullptr;
};
