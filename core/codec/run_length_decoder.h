// Row decoder of PDF RunLengthDecode data, over bytes in memory or over a file read in chunks.
#pragma once

#include "core/codec/scanline_decoder.h"
#include "core/runtime/stream.h"

class CCodec_RLScanlineDecoder : public CCodec_ScanlineDecoder {
 public:
  static constexpr uint32_t kChunkSize = 20480;

  CCodec_RLScanlineDecoder() = default;
  ~CCodec_RLScanlineDecoder() override;

  // Fails when the data cannot fill the image or a buffer cannot be allocated.
  bool Create(const uint8_t* source, uint32_t size, int32_t width, int32_t height, int32_t components,
              int32_t bitsPerComponent);
  // The reader is not owned and must outlive the decoder.
  bool CreateStreaming(IQV_FileRead* reader, int32_t width, int32_t height, int32_t components,
                       int32_t bitsPerComponent);

  uint32_t ConsumedInputSize() override { return m_SrcOffset; }

 protected:
  int32_t RewindSource() override;
  uint8_t* DecodeNextRow() override;

 private:
  bool SetGeometry(int32_t width, int32_t height, int32_t components, int32_t bitsPerComponent);
  void Refill();
  void NextOperator();
  void ConsumeRun(uint32_t count);

  int32_t m_bStreaming = 0;
  IQV_FileRead* m_pFileRead = nullptr;
  int64_t m_FilePos = 0;
  uint8_t* m_pChunkBuf = nullptr;
  uint32_t m_RowFill = 0;
  int32_t m_bRowComplete = 0;
  uint8_t* m_pScanline = nullptr;
  const uint8_t* m_pSrcBuf = nullptr;
  uint32_t m_SrcSize = 0;
  uint32_t m_RowBytes = 0;
  uint32_t m_SrcOffset = 0;
  int32_t m_bEOD = 0;
  uint8_t m_Operator = 0;
  // The first length byte has been read since creation or the last rewind.
  int32_t m_bStarted = 0;
};
