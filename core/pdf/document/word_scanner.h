// A light tokenizer over bytes in memory, for the small PDF-syntax texts (CMaps, calculator
// functions, default-appearance strings) where the full syntax parser is too heavy.
#pragma once

#include <cstdint>

#include "core/runtime/byte_string.h"

constexpr int32_t kWordTokenNone = 0;
constexpr int32_t kWordTokenNumber = 1;
constexpr int32_t kWordTokenWord = 2;
constexpr int32_t kWordTokenDelimiter = 3;
constexpr int32_t kWordTokenName = 4;

class RIRE_WordScanner {
 public:
  RIRE_WordScanner(const uint8_t* bytes, uint32_t size) : m_pText(bytes), m_Size(size), m_Pos(0) {}
  explicit RIRE_WordScanner(const CQV_ByteStringView& view)
      : m_pText(view.GetPtr()),
        m_Size(view.GetLength() > 0 ? static_cast<uint32_t>(view.GetLength()) : 0),
        m_Pos(0) {}

  void ReadToken(const uint8_t*& start, uint32_t& length, int32_t& type);
  // The next token, with literal and hexadecimal strings whole; length 0 at the end.
  CQV_ByteStringView ReadWord();
  // Finds the operator and moves back to the first of its count operands.
  int32_t SeekToOperands(const CQV_ByteStringView& op, int32_t count);

  uint32_t GetPosition() const { return m_Pos; }
  void SetPosition(uint32_t position) { m_Pos = position <= m_Size ? position : m_Size; }

 private:
  const uint8_t* m_pText;
  uint32_t m_Size;
  uint32_t m_Pos;
};
