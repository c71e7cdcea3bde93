#include "platform/win32/format.h"

#include <locale.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Counts every unit of the text and keeps those that fit (count - 1 at most).
template <typename CharT>
class FormatSink {
 public:
  FormatSink(CharT* buffer, size_t count)
      : m_buffer(count ? buffer : nullptr), m_limit(count ? count - 1 : 0) {}

  void Put(CharT unit) {
    if (m_written < m_limit) m_buffer[m_written++] = unit;
    ++m_total;
  }
  void Repeat(CharT unit, int64_t n) {
    if (n <= 0) return;
    size_t room = m_limit - m_written;
    size_t kept = static_cast<uint64_t>(n) < room ? static_cast<size_t>(n) : room;
    for (size_t i = 0; i < kept; ++i) m_buffer[m_written++] = unit;
    m_total += n;
  }
  bool Overflowed() const { return m_total > INT32_MAX; }
  int64_t Total() const { return m_total; }
  // A failed call leaves an empty text rather than a partial one.
  void Terminate(bool failed) {
    if (m_buffer) m_buffer[failed ? 0 : m_written] = 0;
  }

 private:
  CharT* m_buffer;
  size_t m_limit;
  size_t m_written = 0;
  int64_t m_total = 0;
};

enum class SizeModifier { kNone, kChar, kShort, kLong32, kWide64, kLongDouble };

enum FlagBits : unsigned {
  kFlagLeft = 1,
  kFlagPlus = 2,
  kFlagSpace = 4,
  kFlagAlternate = 8,
  kFlagZero = 16,
};

struct ConversionItem {
  unsigned flags = 0;
  int64_t width = 0;
  int64_t precision = -1;  // -1: none given
  SizeModifier size = SizeModifier::kNone;
  bool forceNarrow = false;  // h on a string or character
  bool forceWide = false;    // l or w on a string or character
};

// The "C" locale object shared by all threads; each formatting call selects it for its own
// thread only and restores the thread's previous locale afterwards.
locale_t CLocale() {
  static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

template <typename CharT>
int64_t ReadDecimal(const CharT*& p) {
  int64_t value = 0;
  while (*p >= '0' && *p <= '9') {
    if (value < INT32_MAX) value = value * 10 + (*p - '0');
    if (value > INT32_MAX) value = INT32_MAX;
    ++p;
  }
  return value;
}

template <typename CharT>
void PutPadded(FormatSink<CharT>& sink, const ConversionItem& item, int64_t length, auto&& emit) {
  int64_t pad = item.width > length ? item.width - length : 0;
  if (!(item.flags & kFlagLeft)) sink.Repeat(' ', pad);
  emit();
  if (item.flags & kFlagLeft) sink.Repeat(' ', pad);
}

template <typename CharT>
void PutNarrowText(FormatSink<CharT>& sink, const ConversionItem& item, const char* text) {
  if (!text) text = "(null)";
  int64_t length = 0;
  while (text[length] && (item.precision < 0 || length < item.precision)) ++length;
  PutPadded(sink, item, length, [&] {
    for (int64_t i = 0; i < length; ++i) sink.Put(static_cast<CharT>(static_cast<unsigned char>(text[i])));
  });
}

template <typename CharT>
void PutWideText(FormatSink<CharT>& sink, const ConversionItem& item, const WCHAR* text) {
  static const WCHAR kNull[] = u"(null)";
  if (!text) text = kNull;
  int64_t length = 0;
  while (text[length] && (item.precision < 0 || length < item.precision)) ++length;
  PutPadded(sink, item, length, [&] {
    for (int64_t i = 0; i < length; ++i) {
      if constexpr (sizeof(CharT) == 1) {
        sink.Put(text[i] <= 0xFF ? static_cast<CharT>(text[i]) : static_cast<CharT>('?'));
      } else {
        sink.Put(text[i]);
      }
    }
  });
}

template <typename CharT>
void PutCharacter(FormatSink<CharT>& sink, const ConversionItem& item, unsigned value, bool wideArgument) {
  CharT unit;
  if (wideArgument) {
    value &= 0xFFFF;
    if constexpr (sizeof(CharT) == 1) {
      unit = value <= 0xFF ? static_cast<CharT>(value) : static_cast<CharT>('?');
    } else {
      unit = static_cast<CharT>(value);
    }
  } else {
    unit = static_cast<CharT>(static_cast<unsigned char>(value));
  }
  PutPadded(sink, item, 1, [&] { sink.Put(unit); });
}

template <typename CharT>
void PutInteger(FormatSink<CharT>& sink, const ConversionItem& item, char conversion, uint64_t magnitude,
                bool negative) {
  static const char kLower[] = "0123456789abcdef";
  static const char kUpper[] = "0123456789ABCDEF";
  unsigned base = 10;
  const char* digitSet = kLower;
  if (conversion == 'o') base = 8;
  if (conversion == 'x' || conversion == 'X' || conversion == 'p') base = 16;
  if (conversion == 'X' || conversion == 'p') digitSet = kUpper;

  char digits[24];
  int digitCount = 0;
  for (uint64_t v = magnitude; v != 0; v /= base) digits[digitCount++] = digitSet[v % base];

  bool isSigned = conversion == 'd' || conversion == 'i';
  char sign = 0;
  if (isSigned) {
    if (negative) {
      sign = '-';
    } else if (item.flags & kFlagPlus) {
      sign = '+';
    } else if (item.flags & kFlagSpace) {
      sign = ' ';
    }
  }
  int64_t minDigits = item.precision >= 0 ? item.precision : 1;
  int64_t zeros = minDigits > digitCount ? minDigits - digitCount : 0;
  const char* prefix = "";
  if (item.flags & kFlagAlternate) {
    if (base == 8 && zeros == 0) {
      if (digitCount > 0 || item.precision == 0) zeros = 1;
    } else if (base == 16 && magnitude != 0) {
      prefix = digitSet == kUpper ? "0X" : "0x";
    }
  }
  int64_t prefixLength = static_cast<int64_t>(std::strlen(prefix)) + (sign ? 1 : 0);
  int64_t length = prefixLength + zeros + digitCount;
  bool zeroPad = (item.flags & kFlagZero) && !(item.flags & kFlagLeft) && item.precision < 0;
  if (zeroPad && item.width > length) {
    zeros += item.width - length;
    length = item.width;
  }
  PutPadded(sink, item, length, [&] {
    if (sign) sink.Put(static_cast<CharT>(sign));
    for (const char* p = prefix; *p; ++p) sink.Put(static_cast<CharT>(*p));
    sink.Repeat('0', zeros);
    for (int i = digitCount; i > 0; --i) sink.Put(static_cast<CharT>(digits[i - 1]));
  });
}

// The digits come from glibc under the "C" locale; only the plain C99 flags reach it.
template <typename CharT>
bool PutFloat(FormatSink<CharT>& sink, const ConversionItem& item, char conversion, double value) {
  char format[16];
  char* f = format;
  *f++ = '%';
  if (item.flags & kFlagLeft) *f++ = '-';
  if (item.flags & kFlagPlus) *f++ = '+';
  if (item.flags & kFlagSpace) *f++ = ' ';
  if (item.flags & kFlagAlternate) *f++ = '#';
  if (item.flags & kFlagZero) *f++ = '0';
  *f++ = '*';
  *f++ = '.';
  *f++ = '*';
  *f++ = conversion;
  *f = 0;
  int width = static_cast<int>(item.width);
  int precision = static_cast<int>(item.precision);

  locale_t previous = uselocale(CLocale());
  char small[512];
  int length = std::snprintf(small, sizeof(small), format, width, precision, value);
  char* text = small;
  if (length >= static_cast<int>(sizeof(small))) {
    text = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
    if (text) std::snprintf(text, static_cast<size_t>(length) + 1, format, width, precision, value);
  }
  uselocale(previous);
  if (length < 0 || !text) return false;
  for (int i = 0; i < length; ++i) sink.Put(static_cast<CharT>(text[i]));
  if (text != small) std::free(text);
  return true;
}

template <typename CharT>
int FormatImpl(CharT* buffer, size_t count, const CharT* format, va_list args) {
  constexpr bool kWideFormat = sizeof(CharT) == 2;
  FormatSink<CharT> sink(buffer, count);
  bool failed = false;
  const CharT* p = format;
  while (p && *p && !failed && !sink.Overflowed()) {
    if (*p != '%') {
      sink.Put(*p++);
      continue;
    }
    ++p;
    ConversionItem item;
    for (;; ++p) {
      if (*p == '-') {
        item.flags |= kFlagLeft;
      } else if (*p == '+') {
        item.flags |= kFlagPlus;
      } else if (*p == ' ') {
        item.flags |= kFlagSpace;
      } else if (*p == '#') {
        item.flags |= kFlagAlternate;
      } else if (*p == '0') {
        item.flags |= kFlagZero;
      } else {
        break;
      }
    }
    if (*p == '*') {
      int width = va_arg(args, int);
      if (width < 0) {
        item.flags |= kFlagLeft;
        item.width = -static_cast<int64_t>(width);
      } else {
        item.width = width;
      }
      ++p;
    } else {
      item.width = ReadDecimal(p);
    }
    if (*p == '.') {
      ++p;
      if (*p == '*') {
        int precision = va_arg(args, int);
        item.precision = precision < 0 ? -1 : precision;
        ++p;
      } else {
        item.precision = ReadDecimal(p);
      }
    }
    // Size modifiers.
    if (*p == 'I' && p[1] == '6' && p[2] == '4') {
      item.size = SizeModifier::kWide64;
      p += 3;
    } else if (*p == 'I' && p[1] == '3' && p[2] == '2') {
      item.size = SizeModifier::kLong32;
      p += 3;
    } else if (*p == 'I') {
      item.size = SizeModifier::kWide64;
      ++p;
    } else if (*p == 'h') {
      item.forceNarrow = true;
      item.size = SizeModifier::kShort;
      if (*++p == 'h') {
        item.size = SizeModifier::kChar;
        ++p;
      }
    } else if (*p == 'l') {
      item.forceWide = true;
      item.size = SizeModifier::kLong32;
      if (*++p == 'l') {
        item.size = SizeModifier::kWide64;
        ++p;
      }
    } else if (*p == 'w') {
      item.forceWide = true;
      ++p;
    } else if (*p == 'j' || *p == 'z' || *p == 't') {
      item.size = SizeModifier::kWide64;
      ++p;
    } else if (*p == 'L') {
      item.size = SizeModifier::kLongDouble;
      ++p;
    } else if (*p == 'F' || *p == 'N') {
      ++p;
    }
    CharT conversion = *p;
    if (!conversion) break;
    ++p;
    switch (conversion) {
      case 'd':
      case 'i': {
        int64_t value;
        if (item.size == SizeModifier::kWide64) {
          value = va_arg(args, long long);
        } else {
          int v = va_arg(args, int);
          if (item.size == SizeModifier::kShort) v = static_cast<short>(v);
          if (item.size == SizeModifier::kChar) v = static_cast<signed char>(v);
          value = v;
        }
        uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        PutInteger(sink, item, static_cast<char>(conversion), magnitude, value < 0);
        break;
      }
      case 'u':
      case 'o':
      case 'x':
      case 'X': {
        uint64_t value;
        if (item.size == SizeModifier::kWide64) {
          value = va_arg(args, unsigned long long);
        } else {
          unsigned v = va_arg(args, unsigned);
          if (item.size == SizeModifier::kShort) v = static_cast<unsigned short>(v);
          if (item.size == SizeModifier::kChar) v = static_cast<unsigned char>(v);
          value = v;
        }
        PutInteger(sink, item, static_cast<char>(conversion), value, false);
        break;
      }
      case 'p': {
        ConversionItem pointerItem = item;
        pointerItem.precision = 2 * sizeof(void*);
        pointerItem.flags &= ~kFlagZero;
        PutInteger(sink, pointerItem, 'p', reinterpret_cast<uintptr_t>(va_arg(args, void*)), false);
        break;
      }
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        if (!PutFloat(sink, item, static_cast<char>(conversion), va_arg(args, double))) failed = true;
        break;
      case 'c':
      case 'C': {
        bool wide = item.forceWide || (!item.forceNarrow && ((conversion == 'C') != kWideFormat));
        PutCharacter(sink, item, static_cast<unsigned>(va_arg(args, int)), wide);
        break;
      }
      case 's':
      case 'S': {
        bool wide = item.forceWide || (!item.forceNarrow && ((conversion == 'S') != kWideFormat));
        if (wide) {
          PutWideText(sink, item, va_arg(args, const WCHAR*));
        } else {
          PutNarrowText(sink, item, va_arg(args, const char*));
        }
        break;
      }
      case 'n':
        (void)va_arg(args, void*);
        break;
      default:
        sink.Put(conversion);
        break;
    }
  }
  if (sink.Overflowed()) failed = true;
  sink.Terminate(failed);
  return failed ? -1 : static_cast<int>(sink.Total());
}

}  // namespace

int FormatCountedV(char* buffer, size_t count, const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int result = FormatImpl(buffer, count, format, copy);
  va_end(copy);
  return result;
}

int FormatCounted(char* buffer, size_t count, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int result = FormatImpl(buffer, count, format, args);
  va_end(args);
  return result;
}

int FormatCountedV(WCHAR* buffer, size_t count, const WCHAR* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int result = FormatImpl(buffer, count, format, copy);
  va_end(copy);
  return result;
}

int FormatCounted(WCHAR* buffer, size_t count, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  int result = FormatImpl(buffer, count, format, args);
  va_end(args);
  return result;
}
