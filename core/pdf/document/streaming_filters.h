// The decoding filters of the block-by-block stream reader. Each one takes its input a block at
// a time, keeps whatever state it needs between blocks and appends decoded bytes to the buffer
// it is given, so a large stream can be read with bounded memory.
#pragma once

#include <cstdint>

#include "core/runtime/binary_buffer.h"
#include "core/runtime/engine_object.h"

class ICodec_JpegModule;
struct CCodec_JpegContext;

// Filters produce about this many bytes per step; it is also the reserve of each filter's
// output buffer.
constexpr int32_t kFilterStepSize = 20480;

class CQV_DataFilter : public CQV_Object {
 public:
  CQV_DataFilter();
  // Destroys the rest of the chain too.
  virtual ~CQV_DataFilter();
  CQV_DataFilter(const CQV_DataFilter&) = delete;
  CQV_DataFilter& operator=(const CQV_DataFilter&) = delete;

  virtual void ProcessInput(const uint8_t* data, uint32_t length, CQV_BinaryBuffer& destination) = 0;
  // Called once at the end of the data.
  virtual void FlushOutput(CQV_BinaryBuffer& destination) = 0;
  // A new block of raw data is about to be read.
  virtual void ResetBlock() {}

  uint32_t m_bEndOfData;
  uint64_t m_SourcePosition;
  CQV_DataFilter* m_pNextFilter;
  // 1 when every byte handed in was used; 0 while input from an earlier call is still held, in
  // which case the chain hands the same input in again.
  uint32_t m_bReady;
  CQV_BinaryBuffer m_OutputBuffer;
  uint32_t m_bError;
};

// The filter has met the end of its data; unused input bytes no longer count as consumed.
void ReportEndOfData(CQV_DataFilter* filter, uint32_t leftOver);

class RIRE_FlateFilter : public CQV_DataFilter {
 public:
  RIRE_FlateFilter() = default;
  ~RIRE_FlateFilter() override;
  void ProcessInput(const uint8_t* data, uint32_t length, CQV_BinaryBuffer& destination) override;
  void FlushOutput(CQV_BinaryBuffer&) override {}

 private:
  void* m_pContext = nullptr;
  uint8_t* m_pBlock = nullptr;
};

class RIRE_LzwFilter : public CQV_DataFilter {
 public:
  explicit RIRE_LzwFilter(int32_t earlyChange) : m_EarlyChange(earlyChange ? 1 : 0) {}
  void ProcessInput(const uint8_t* data, uint32_t length, CQV_BinaryBuffer& destination) override;
  void FlushOutput(CQV_BinaryBuffer&) override {}

 private:
  // Returns false when the data ends here.
  bool HandleCode(uint32_t code, CQV_BinaryBuffer& destination);
  void AddEntry(uint32_t prefix, uint8_t last);
  void BuildString(uint32_t code);

  uint32_t m_EarlyChange;
  uint32_t m_Entries[4096] = {};
  uint32_t m_EntryCount = 0;
  uint32_t m_CodeWidth = 9;
  uint32_t m_PreviousCode = 0xFFFFFFFFu;
  uint8_t m_FirstByte = 0;
  uint32_t m_BitCount = 0;
  uint32_t m_BitBuffer = 0;
  uint8_t m_Stack[4000] = {};
  uint32_t m_StackLength = 0;
};

class RIRE_PredictorFilter : public CQV_DataFilter {
 public:
  RIRE_PredictorFilter(int32_t predictor, int32_t colors, int32_t bitsPerComponent, int32_t columns);
  ~RIRE_PredictorFilter() override;
  void ProcessInput(const uint8_t* data, uint32_t length, CQV_BinaryBuffer& destination) override;
  // A partial row at the end is dropped.
  void FlushOutput(CQV_BinaryBuffer&) override {}

 private:
  void EmitRow(CQV_BinaryBuffer& destination);

  int32_t m_bTiff;
  uint32_t m_RowLength = 0;
  uint32_t m_BytesPerPixel = 0;
  uint8_t* m_pCurrentRow = nullptr;
  uint8_t* m_pPreviousRow = nullptr;
  uint32_t m_RowsDone = 0;
  uint32_t m_Collected = 0;
};

class RIRE_Ascii85Filter : public CQV_DataFilter {
 public:
  void ProcessInput(const uint8_t* data, uint32_t length, CQV_BinaryBuffer& destination) override;
  // A group without its closing '~' is dropped.
  void FlushOutput(CQV_BinaryBuffer&) override {}

 private:
  int32_t m_State = 0;
  int32_t m_Digits = 0;
  uint32_t m_Value = 0;
};

class RIRE_AsciiHexFilter : public CQV_DataFilter {
 public:
  void ProcessInput(const uint8_t* data, uint32_t length, CQV_BinaryBuffer& destination) override;
  void FlushOutput(CQV_BinaryBuffer&) override {}

 private:
  int32_t m_bPending = 0;
  uint8_t m_Nibble = 0;
};

class RIRE_RunLenFilter : public CQV_DataFilter {
 public:
  void ProcessInput(const uint8_t* data, uint32_t length, CQV_BinaryBuffer& destination) override;
  void FlushOutput(CQV_BinaryBuffer&) override {}
  void ResetBlock() override { m_ProducedSinceReset = 0; }

 private:
  int32_t m_State = 0;
  uint32_t m_RunLeft = 0;
  uint32_t m_InputPosition = 0;
  uint64_t m_ProducedSinceReset = 0;
};

// Input the JPEG and fax filters have been given but not yet used up.
class RIRE_FilterInputTail {
 public:
  RIRE_FilterInputTail() = default;
  ~RIRE_FilterInputTail();
  RIRE_FilterInputTail(const RIRE_FilterInputTail&) = delete;
  RIRE_FilterInputTail& operator=(const RIRE_FilterInputTail&) = delete;

  bool Append(const uint8_t* data, uint32_t length);
  // Drops the first count bytes.
  void Consume(uint32_t count);
  const uint8_t* Data() const { return m_pData; }
  uint32_t Size() const { return m_Size; }

 private:
  uint8_t* m_pData = nullptr;
  uint32_t m_Size = 0;
  uint32_t m_Capacity = 0;
};

// DCTDecode through the JPEG module's incremental decoding: rows as libjpeg delivers them
// (RGB, grey, or CMYK as stored), produced about a filter step at a time.
class RIRE_JpegFilter : public CQV_DataFilter {
 public:
  explicit RIRE_JpegFilter(ICodec_JpegModule* module) : m_pModule(module) {}
  ~RIRE_JpegFilter() override;
  void ProcessInput(const uint8_t* data, uint32_t length, CQV_BinaryBuffer& destination) override;
  // Rows the data did not reach are not made up.
  void FlushOutput(CQV_BinaryBuffer&) override {}

 private:
  void Stop(uint32_t unconsumed);
  void KeepUnconsumed();

  ICodec_JpegModule* m_pModule;
  CCodec_JpegContext* m_pContext = nullptr;
  RIRE_FilterInputTail m_Leftover;
  uint8_t* m_pRow = nullptr;
  uint32_t m_RowLength = 0;
  int32_t m_Height = 0;
  int32_t m_Width = 0;
  int32_t m_Components = 0;
  int32_t m_RowsDone = 0;
  int32_t m_bHeaderRead = 0;
  int32_t m_bStarted = 0;
};

// CCITTFaxDecode: rows of (columns + 7) / 8 bytes, 1 bits white unless BlackIs1. A row is
// decoded only once 256 bits beyond its start have arrived (or at the end of the data), so a
// row cut by a block boundary is retried when more data comes.
class RIRE_FaxFilter : public CQV_DataFilter {
 public:
  RIRE_FaxFilter(int32_t k, int32_t endOfLine, int32_t byteAlign, int32_t blackIs1, int32_t rows,
                 int32_t columns);
  ~RIRE_FaxFilter() override;
  void ProcessInput(const uint8_t* data, uint32_t length, CQV_BinaryBuffer& destination) override;
  void FlushOutput(CQV_BinaryBuffer& destination) override;

 private:
  void DecodeRows(CQV_BinaryBuffer& destination, bool finishing);

  int32_t m_K;
  int32_t m_bEndOfLine;
  int32_t m_bByteAlign;
  int32_t m_bBlackIs1;
  int32_t m_Rows;
  int32_t m_Columns;
  uint32_t m_RowLength;
  int32_t m_RowsDone = 0;
  uint8_t* m_pLine = nullptr;
  uint8_t* m_pReference = nullptr;
  RIRE_FilterInputTail m_Leftover;
  uint32_t m_BitOffset = 0;
};
