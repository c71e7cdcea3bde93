// The words of CMap streams as both readers take them (the code-to-CID CMaps and the ToUnicode
// maps): hexadecimal digits, numbers written <hex> or in decimal, and keyword tests. Private to
// core/pdf/font.
#pragma once

#include <cstdint>

#include "core/runtime/byte_string.h"
#include "core/runtime/memory_manager.h"
#include "core/runtime/text_number.h"

// A number word: hexadecimal between angle brackets up to the first other character, else decimal
// digits from the start.
inline uint32_t CMapNumberOfWord(const CQV_ByteStringView& word) {
  uint32_t value = 0;
  if (word.GetLength() > 0 && word[0] == '<') {
    for (int32_t i = 1; i < word.GetLength(); ++i) {
      const int32_t digit = HexDigitOrNone(word[i]);
      if (digit < 0) break;
      value = value * 16 + static_cast<uint32_t>(digit);
    }
    return value;
  }
  for (int32_t i = 0; i < word.GetLength() && word[i] >= '0' && word[i] <= '9'; ++i)
    value = value * 10 + static_cast<uint32_t>(word[i] - '0');
  return value;
}

inline bool CMapWordIs(const CQV_ByteStringView& word, const char* text) {
  const CQV_ByteStringView other(text);
  return word.GetLength() == other.GetLength() &&
         CoreMemCompare(word.GetPtr(), other.GetPtr(), static_cast<size_t>(word.GetLength())) == 0;
}
