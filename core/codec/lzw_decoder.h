// PDF LZWDecode: variable-width codes of 9 to 12 bits, most significant bit first, with the
// clear (256) and end (257) codes and the early code-width change of the EarlyChange entry.
#pragma once

#include <cstdint>

#include "core/runtime/engine_object.h"

class CCodec_LzwDecoder : public CQV_Object {
 public:
  static constexpr int32_t kResultOk = 0;
  static constexpr int32_t kResultBadCode = 2;
  static constexpr int32_t kResultOutputFull = -5;

  // Decodes source into out (null only measures). *outSize holds the room on entry and the
  // bytes produced on return; *sourceSize the input size on entry and the bytes consumed on
  // return. Returns one of the results above.
  int32_t Decode(uint8_t* out, uint32_t* outSize, const uint8_t* source, uint32_t* sourceSize,
                 int32_t earlyChange);

 private:
  static constexpr uint32_t kMaxCodes = 4094;
  // The longest string a full table can make: every entry chained behind one literal, plus
  // the lead byte of a code that is not yet in the table.
  static constexpr uint32_t kStackSize = 4096;

  void AddCode(uint32_t prefix, uint8_t append);
  void DecodeString(uint32_t code);

  uint64_t m_InPos = 0;
  uint32_t m_OutPos = 0;
  uint8_t* m_pOutput = nullptr;
  const uint8_t* m_pInput = nullptr;
  int32_t m_Early = 0;
  uint32_t m_CodeArray[kMaxCodes] = {};
  uint32_t m_nCodes = 0;
  uint8_t m_DecodeStack[kStackSize] = {};
  uint32_t m_StackLen = 0;
  uint32_t m_CodeLen = 9;
};
