// The decoding filters of the block-by-block stream reader. Each one takes its input a block at
// a time, keeps whatever state it needs between blocks and appends decoded bytes to the buffer
// it is given, so a large stream can be read with bounded memory.
#pragma once

#include <cstdint>

#include "core/runtime/binary_buffer.h"
#include "core/runtime/engine_object.h"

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
