// Row-at-a-time decoding of compressed images. The base class turns a purely sequential
// decoder into one with random access by row number: going backwards rewinds and re-reads,
// going forwards skips (optionally pausing), and an optional cache of every decoded row makes
// repeated access free. Concrete decoders supply only the protected hooks.
#pragma once

#include <cstdint>

#include "core/runtime/engine_object.h"

class ICodec_ScanlineDecoder : public CQV_Object {
 public:
  virtual ~ICodec_ScanlineDecoder() {}

  // Source bytes consumed so far, 0xFFFFFFFF when the decoder keeps no count.
  virtual uint32_t ConsumedInputSize() = 0;
  virtual void SetOutputSize(int32_t width, int32_t height) = 0;
  virtual int32_t ScaleFactor() = 0;
  // The row's bytes (pitch of them), or null. Valid until the next call that decodes, unless
  // the row came from the cache.
  virtual uint8_t* ReadScanline(int32_t line) = 0;
  // Positions the decoder so that ReadScanline(line) is cheap; 1 when it stopped early because
  // the pause monitor asked (call again), else 0.
  virtual int32_t SeekToScanline(int32_t line, IQV_PauseMonitor* pause) = 0;
  virtual int32_t OutputWidth() = 0;
  virtual int32_t OutputHeight() = 0;
  virtual int32_t ComponentCount() = 0;
  virtual int32_t BitsPerComponent() = 0;
  virtual int32_t IsColorTransformed() = 0;
  virtual void DropRowCache() = 0;
  virtual void ForceGrayOutput() = 0;
};

class CCodec_ScanlineDecoder : public ICodec_ScanlineDecoder {
 public:
  CCodec_ScanlineDecoder() = default;
  ~CCodec_ScanlineDecoder() override;
  CCodec_ScanlineDecoder(const CCodec_ScanlineDecoder&) = delete;
  CCodec_ScanlineDecoder& operator=(const CCodec_ScanlineDecoder&) = delete;

  uint32_t ConsumedInputSize() override { return 0xFFFFFFFF; }
  void SetOutputSize(int32_t width, int32_t height) override;
  int32_t ScaleFactor() override { return m_ScaleFactor; }
  uint8_t* ReadScanline(int32_t line) override;
  int32_t SeekToScanline(int32_t line, IQV_PauseMonitor* pause) override;
  int32_t OutputWidth() override { return m_OutputWidth; }
  int32_t OutputHeight() override { return m_OutputHeight; }
  int32_t ComponentCount() override { return m_nComps; }
  int32_t BitsPerComponent() override { return m_bpc; }
  int32_t IsColorTransformed() override { return m_bColorTransformed; }
  void DropRowCache() override;
  void ForceGrayOutput() override {}

 protected:
  // Back to the first row of the data; non-zero on success.
  virtual int32_t RewindSource() = 0;
  // Exactly one row into the decoder's own buffer; null at the end or on error.
  virtual uint8_t* DecodeNextRow() = 0;
  // May pick a reduction; a decoder that changes the factor sets m_NextLine to -1.
  virtual void ApplyOutputSize(int32_t, int32_t) {}

  int32_t m_SrcWidth = 0;
  int32_t m_SrcHeight = 0;
  int32_t m_ScaleFactor = 0;
  int32_t m_OutputWidth = 0;
  int32_t m_OutputHeight = 0;
  int32_t m_nComps = 0;
  int32_t m_bpc = 0;
  int32_t m_Pitch = 0;
  int32_t m_bColorTransformed = 0;
  int32_t m_NextLine = -1;
  uint8_t* m_pLastScanline = nullptr;

 private:
  struct RowCache {
    uint32_t width;
    uint32_t height;
    uint32_t rowsHeld;
    uint8_t* Row(int64_t line, int32_t pitch) { return reinterpret_cast<uint8_t*>(this + 1) + line * pitch; }
  };

  uint8_t* DecodeAndCache();

  RowCache* m_pDataCache = nullptr;
};
