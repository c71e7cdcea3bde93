#include "core/pdf/document/word_scanner.h"

#include "core/pdf/document/syntax_utilities.h"
#include "core/runtime/array.h"
#include "core/runtime/memory_manager.h"

void RIRE_WordScanner::ReadToken(const uint8_t*& start, uint32_t& length, int32_t& type) {
  start = nullptr;
  length = 0;
  type = kWordTokenNone;
  for (;;) {
    while (m_Pos < m_Size && PDF_IsWhitespace(m_pText[m_Pos])) ++m_Pos;
    if (m_Pos >= m_Size) return;
    if (m_pText[m_Pos] != '%') break;
    while (m_Pos < m_Size && m_pText[m_Pos] != '\r' && m_pText[m_Pos] != '\n') ++m_Pos;
    if (m_Pos >= m_Size) return;
    ++m_Pos;
  }
  const uint32_t first = m_Pos;
  const uint8_t byte = m_pText[first];
  start = m_pText + first;
  if (PDF_IsDelimiter(byte) && byte != '/') {
    type = kWordTokenDelimiter;
    length = 1;
    if ((byte == '<' || byte == '>') && first + 1 < m_Size && m_pText[first + 1] == byte) length = 2;
    m_Pos = first + length;
    return;
  }
  if (byte == '/') {
    type = kWordTokenName;
    ++m_Pos;
    while (m_Pos < m_Size && PDF_IsWordByte(m_pText[m_Pos])) ++m_Pos;
    length = m_Pos - first;
    return;
  }
  bool numeric = true;
  while (m_Pos < m_Size) {
    const uint8_t next = m_pText[m_Pos];
    if (!PDF_IsWordByte(next)) break;
    if (!PDF_IsNumeric(next)) numeric = false;
    ++m_Pos;
  }
  length = m_Pos - first;
  type = numeric ? kWordTokenNumber : kWordTokenWord;
}

CQV_ByteStringView RIRE_WordScanner::ReadWord() {
  const uint8_t* start = nullptr;
  uint32_t length = 0;
  int32_t type = kWordTokenNone;
  ReadToken(start, length, type);
  if (length != 1)
    return start ? CQV_ByteStringView(start, static_cast<int32_t>(length)) : CQV_ByteStringView();
  if (start[0] == '<' && type == kWordTokenDelimiter) {
    while (m_Pos < m_Size && m_pText[m_Pos] != '>') ++m_Pos;
    if (m_Pos < m_Size) ++m_Pos;
  } else if (start[0] == '(') {
    int32_t level = 1;
    while (m_Pos < m_Size && level > 0) {
      const uint8_t byte = m_pText[m_Pos++];
      if (byte == '\\') {
        if (m_Pos < m_Size) ++m_Pos;
      } else if (byte == '(') {
        ++level;
      } else if (byte == ')') {
        --level;
      }
    }
  } else {
    return CQV_ByteStringView(start, 1);
  }
  return CQV_ByteStringView(start, static_cast<int32_t>(m_pText + m_Pos - start));
}

int32_t RIRE_WordScanner::SeekToOperands(const CQV_ByteStringView& op, int32_t count) {
  if (count < 0) return 0;
  const int64_t ringSize = static_cast<int64_t>(count) + 1;
  if (ringSize > INT32_MAX / 4) return 0;
  CQV_TypedArray<uint32_t> ring;
  if (!ring.SetSize(static_cast<int32_t>(ringSize))) return 0;
  int64_t words = 0;
  for (;;) {
    ring[static_cast<int32_t>(words % ringSize)] = m_Pos;
    const CQV_ByteStringView word = ReadWord();
    if (word.GetLength() == 0) return 0;
    ++words;
    if (words >= ringSize && word.GetLength() == op.GetLength() &&
        CoreMemCompare(word.GetPtr(), op.GetPtr(), static_cast<size_t>(op.GetLength())) == 0) {
      // The oldest slot holds the start of the word count places before the operator.
      m_Pos = ring[static_cast<int32_t>(words % ringSize)];
      return 1;
    }
  }
}
