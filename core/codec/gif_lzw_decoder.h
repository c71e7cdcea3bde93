// GIF's variable-length LZW, fed one data sub-block at a time and drained into one row at a
// time: output that does not fit the row waits on the stack for the next call.
#pragma once

#include <cstdint>

#include "core/runtime/engine_object.h"

class CCodec_GifLzwDecoder : public CQV_Object {
 public:
  enum Result : int32_t { kError = 0, kEnd = 1, kNeedData = 2, kOutputFull = 3 };

  explicit CCodec_GifLzwDecoder(char* errorText) : m_pErrorText(errorText) {}
  void Init(uint8_t codeSize);
  // Takes a copy of a sub-block; the previous one must be used up.
  void Feed(const uint8_t* data, uint32_t size);
  bool HasData() const { return m_SubLeft != 0; }
  // Decodes into out[*written..size); *written is advanced.
  Result Decode(uint8_t* out, uint32_t size, uint32_t* written);
  uint32_t ToleratedCodes() const { return m_ToleratedCodes; }

 private:
  void ClearTable();
  Result Failed(const char* message);

  char* m_pErrorText;
  uint8_t m_CodeSize = 0;
  uint8_t m_CodeWidth = 0;
  uint16_t m_ClearCode = 0;
  uint16_t m_EndCode = 0;
  uint16_t m_NextCode = 0;
  uint8_t m_FirstByte = 0;
  uint16_t m_PreviousCode = 0xFFFF;
  uint32_t m_StackFill = 0;
  uint32_t m_BitBuffer = 0;
  uint32_t m_BitCount = 0;
  uint32_t m_ToleratedCodes = 0;
  uint32_t m_SubLeft = 0;
  const uint8_t* m_pSub = nullptr;
  uint8_t m_SubBlock[255];
  uint8_t m_Stack[4096];
  uint16_t m_Prefix[4096];
  uint8_t m_Suffix[4096];
};
