/*
 * Reads numbers digit by digit and writes integers from the last digit back. TextToInt and
 * TextToInt64 share one wrapping loop, while TextToNumber has its own with an overflow check.
 * TextToNearestFloat checks the form of the text first and leaves to TextToFloat, which rounds at
 * each step, whatever std::from_chars can't read in full. TextToNumber also turns to TextToFloat
 * once it sees a point.
 */
#include "core/runtime/text_number.h"

#include <charconv>

namespace {

template <typename CharT, typename Unsigned>
Unsigned ParseWrapping(const CharT* text) {
  if (!text) return 0;
  bool negative = *text == '-';
  if (negative) ++text;
  Unsigned value = 0;
  // Unsigned arithmetic makes the wrap well defined: in 32 bits "4294967297" gives 1, and "-5"
  // gives 0xFFFFFFFB, which the caller casts to -5.
  for (; *text >= '0' && *text <= '9'; ++text) value = value * 10 + static_cast<Unsigned>(*text - '0');
  return negative ? static_cast<Unsigned>(0) - value : value;
}

// 10^-1 .. 10^-11 as single-precision constants.
const float kFractionWeights[11] = {0.1f,         0.01f,         0.001f,        0.0001f,
                                    0.00001f,     0.000001f,     0.0000001f,    0.00000001f,
                                    0.000000001f, 0.0000000001f, 0.00000000001f};

}  // namespace

int32_t TextToInt(const char* text) {
  return static_cast<int32_t>(ParseWrapping<char, uint32_t>(text));
}

int32_t TextToInt(const WCHAR* text) {
  return static_cast<int32_t>(ParseWrapping<WCHAR, uint32_t>(text));
}

int64_t TextToInt64(const char* text) {
  return static_cast<int64_t>(ParseWrapping<char, uint64_t>(text));
}

char* Int64ToText(int64_t value, char* buffer) {
  char* out = buffer;
  uint64_t magnitude = static_cast<uint64_t>(value);
  if (value < 0) {
    *out++ = '-';
    // Negating as unsigned also covers INT64_MIN, whose magnitude 2^63 has no signed 64-bit form.
    magnitude = 0 - magnitude;
  }
  char digits[20];
  int count = 0;
  // Digits come out lowest first and are copied back in reverse. The body runs once even for 0,
  // which gives "0".
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  while (count > 0) *out++ = digits[--count];
  *out = 0;
  return buffer;
}

float TextToFloat(const CQV_ByteStringView& text) {
  int32_t length = text.GetLength();
  if (length <= 0) return 0;
  const uint8_t* p = text.GetPtr();
  int32_t i = 0;
  bool negative = false;
  if (p[0] == '+' || p[0] == '-') {
    // The first sign decides and further ones are skipped, so "-+5" reads as -5.
    negative = p[0] == '-';
    ++i;
    while (i < length && (p[i] == '+' || p[i] == '-')) ++i;
  }
  float value = 0;
  for (; i < length && p[i] != '.'; ++i) value = value * 10 + static_cast<float>(p[i] - '0');
  if (i < length && p[i] == '.') {
    ++i;
    // Digits after the eleventh are ignored.
    for (int digit = 0; digit < 11 && i < length; ++digit, ++i) {
      value += static_cast<float>(p[i] - '0') * kFractionWeights[digit];
    }
  }
  return negative ? -value : value;
}

float TextToNearestFloat(const CQV_ByteStringView& text) {
  const char* begin = reinterpret_cast<const char*>(text.GetPtr());
  const char* end = begin + (text.GetLength() > 0 ? text.GetLength() : 0);
  const char* digits = begin;
  if (digits < end && (*digits == '+' || *digits == '-')) ++digits;
  int32_t points = 0;
  int32_t digitCount = 0;
  for (const char* p = digits; p < end; ++p) {
    if (*p == '.') {
      ++points;
    } else if (*p >= '0' && *p <= '9') {
      ++digitCount;
    } else {
      return TextToFloat(text);
    }
  }
  // Only digits with at most one point get past here. "+-5" has already gone to TextToFloat, so
  // from_chars can't meet a '-' after a skipped '+'.
  if (points > 1 || digitCount == 0) return TextToFloat(text);
  // from_chars takes no '+'; a '-' it reads itself.
  const char* first = begin < end && *begin == '+' ? begin + 1 : begin;
  float value = 0;
  const std::from_chars_result read = std::from_chars(first, end, value, std::chars_format::fixed);
  if (read.ec != std::errc() || read.ptr != end) return TextToFloat(text);
  return value;
}

void TextToNumber(const CQV_ByteStringView& text, bool* isInteger, void* value, int32_t size) {
  const uint8_t* p = text.GetPtr();
  int32_t length = text.GetLength();
  // A point anywhere selects the float form, which is stored as a float whatever size says.
  for (int32_t i = 0; i < length; ++i) {
    if (p[i] == '.') {
      *isInteger = false;
      *static_cast<float*>(value) = TextToFloat(text);
      return;
    }
  }
  *isInteger = true;
  int32_t i = 0;
  bool negative = false;
  if (length > 0 && (p[0] == '+' || p[0] == '-')) {
    negative = p[0] == '-';
    ++i;
  }
  int64_t number = 0;
  for (; i < length && p[i] >= '0' && p[i] <= '9'; ++i) {
    // The test comes before the multiplication because signed overflow is undefined: after
    // 922337203685477580 a 7 still fits, giving INT64_MAX, but an 8 doesn't.
    int digit = p[i] - '0';
    // Past the signed 64-bit range the number reads as 0.
    if (number > (INT64_MAX - digit) / 10) {
      number = 0;
      break;
    }
    number = number * 10 + digit;
  }
  if (negative) number = -number;
  if (size == 8) {
    *static_cast<int64_t*>(value) = number;
  } else {
    *static_cast<int32_t*>(value) = static_cast<int32_t>(number);
  }
}
