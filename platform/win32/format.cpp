/*
 * Formats text by the rules of two Windows families: the C runtime's printf and the simpler
 * wsprintf. FormatImpl parses printf formats for narrow and wide text and hands each conversion to
 * a Put function, while WindowsTextImpl does its own parsing and number building. Both write
 * through a FormatSink, which cuts the output to the buffer but goes on counting. They differ at
 * the end: the printf side returns the full length, or -1 with an empty text on failure, and the
 * wsprintf side returns the length kept. Arguments are read strictly in format order, so each
 * conversion must take exactly the type its size modifier names.
 */
#include "platform/win32/format.h"

#include <locale.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win32/code_page_api.h"

namespace {

// Counts every unit of the text and keeps those that fit (count - 1 at most).
template <typename CharT>
class FormatSink {
 public:
  // One unit is set aside for the terminating zero, so a count of 8 keeps 7 units. A count of 0
  // drops the buffer and the sink only measures.
  FormatSink(CharT* buffer, size_t count)
      : m_buffer(count ? buffer : nullptr), m_limit(count ? count - 1 : 0) {}

  void Put(CharT unit) {
    if (m_written < m_limit) m_buffer[m_written++] = unit;
    ++m_total;
  }
  // Units beyond the room are added to the total without a loop, so a huge width costs no more
  // time than the buffer is long.
  void Repeat(CharT unit, int64_t n) {
    if (n <= 0) return;
    size_t room = m_limit - m_written;
    size_t kept = static_cast<uint64_t>(n) < room ? static_cast<size_t>(n) : room;
    for (size_t i = 0; i < kept; ++i) m_buffer[m_written++] = unit;
    m_total += n;
  }
  // The result is returned as an int, so a longer total cannot be reported. The parsing loops test
  // this before each step and stop early.
  bool Overflowed() const { return m_total > INT32_MAX; }
  int64_t Total() const { return m_total; }
  // A failed call leaves an empty text rather than a partial one.
  void Terminate(bool failed) {
    // m_written does not pass m_limit, which is count - 1, so the terminator fits even after a
    // cut.
    if (m_buffer) m_buffer[failed ? 0 : m_written] = 0;
  }

 private:
  CharT* m_buffer;
  size_t m_limit;
  size_t m_written = 0;
  int64_t m_total = 0;
};

// Names how an integer argument is read. A Windows long has 32 bits, so kLong32 is fetched just
// like kNone, as an int.
enum class SizeModifier { kNone, kChar, kShort, kLong32, kWide64, kLongDouble };

enum FlagBits : unsigned {
  kFlagLeft = 1,
  kFlagPlus = 2,
  kFlagSpace = 4,
  kFlagAlternate = 8,
  kFlagZero = 16,
};

// The parser keeps width at zero or more: a negative '*' width is turned into kFlagLeft and its
// absolute value.
struct ConversionItem {
  unsigned flags = 0;
  int64_t width = 0;
  int64_t precision = -1;  // -1: none given
  SizeModifier size = SizeModifier::kNone;
  bool forceNarrow = false;  // h on a string or character
  bool forceWide = false;    // l or w on a string or character
};

#ifndef _WIN32
// The "C" locale object shared by all threads; each formatting call selects it for its own
// thread only and restores the thread's previous locale afterwards.
locale_t CLocale() {
  // Initialised once, even when several threads arrive together, and kept for the life of the
  // process.
  static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}
#endif

// Moves p past the digits and gives 0 when there are none, which is why "%.f" means precision 0.
// Larger numbers stop at INT32_MAX: "99999999999" reads as 2147483647, with its remaining digits
// still consumed.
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

// Strings and characters: the Windows runtime pads them with zeros too when the 0 flag is given
// without '-' ("%03c" of 'A' is "00A").
template <typename CharT>
void PutPadded(FormatSink<CharT>& sink, const ConversionItem& item, int64_t length, auto&& emit) {
  // The width only adds; text longer than the width is written whole.
  int64_t pad = item.width > length ? item.width - length : 0;
  // Zeros go only in front. With kFlagLeft the padding follows the text and is spaces, whatever
  // kFlagZero says.
  if (!(item.flags & kFlagLeft)) sink.Repeat((item.flags & kFlagZero) ? '0' : ' ', pad);
  emit();
  if (item.flags & kFlagLeft) sink.Repeat(' ', pad);
}

template <typename CharT>
void PutNarrowText(FormatSink<CharT>& sink, const ConversionItem& item, const char* text) {
  if (!text) text = "(null)";
  int64_t length = 0;
  while (text[length] && (item.precision < 0 || length < item.precision)) ++length;
  PutPadded(sink, item, length, [&] {
    // Each byte becomes the unit of the same value, with no code page involved: 0xE9 turns into
    // U+00E9. Going through unsigned char keeps bytes above 0x7F from being sign-extended to
    // 0xFFE9.
    for (int64_t i = 0; i < length; ++i) sink.Put(static_cast<CharT>(static_cast<unsigned char>(text[i])));
  });
}

// False when a unit has no byte in the "C" locale: the whole call then fails, as the Windows
// runtime's does.
template <typename CharT>
bool PutWideText(FormatSink<CharT>& sink, const ConversionItem& item, const WCHAR* text) {
  static const WCHAR kNull[] = u"(null)";
  if (!text) text = kNull;
  int64_t length = 0;
  while (text[length] && (item.precision < 0 || length < item.precision)) ++length;
  // All units are checked before the first is written. Wide output takes every unit, so the check
  // is left out there.
  if constexpr (sizeof(CharT) == 1) {
    for (int64_t i = 0; i < length; ++i)
      if (text[i] > 0xFF) return false;
  }
  PutPadded(sink, item, length, [&] {
    for (int64_t i = 0; i < length; ++i) sink.Put(static_cast<CharT>(text[i]));
  });
  return true;
}

// A wide character without a byte in the "C" locale writes nothing into narrow text.
template <typename CharT>
void PutCharacter(FormatSink<CharT>& sink, const ConversionItem& item, unsigned value, bool wideArgument) {
  CharT unit;
  if (wideArgument) {
    value &= 0xFFFF;
    if constexpr (sizeof(CharT) == 1) {
      if (value > 0xFF) {
        // The width still applies around the missing character: "%3lc" then writes three spaces.
        PutPadded(sink, item, 0, [] {});
        return;
      }
    }
    unit = static_cast<CharT>(value);
  } else {
    unit = static_cast<CharT>(static_cast<unsigned char>(value));
  }
  PutPadded(sink, item, 1, [&] { sink.Put(unit); });
}

// Builds the number as sign, prefix, zeros and digits. The caller passes the magnitude and the
// sign apart, so the most negative value needs no special case.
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
  // Digits are collected lowest first and written in reverse below. Zero yields no digits at all,
  // so the minimum digit count decides what appears: "0" by default and nothing for "%.0d". The
  // longest case, 64 bits in octal, takes 22 places.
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
    // The octal '#' only makes sure of a leading zero: "%#o" of 8 is "010". A 0 that already got
    // its zero from the precision gets no second one, while "%#.0o" of 0 still writes "0".
    if (base == 8 && zeros == 0) {
      if (digitCount > 0 || item.precision == 0) zeros = 1;
    } else if (base == 16 && magnitude != 0) {
      prefix = digitSet == kUpper ? "0X" : "0x";
    }
  }
  int64_t prefixLength = static_cast<int64_t>(std::strlen(prefix)) + (sign ? 1 : 0);
  int64_t length = prefixLength + zeros + digitCount;
  // A given precision switches the 0 flag off. Without one, "%+06d" of 42 has length 3, so three
  // zeros go in behind the sign and give "+00042".
  bool zeroPad = (item.flags & kFlagZero) && !(item.flags & kFlagLeft) && item.precision < 0;
  if (zeroPad && item.width > length) {
    zeros += item.width - length;
    length = item.width;
  }
  // Zeros for the 0 flag are counted in above; what is left of the width is spaces.
  ConversionItem padding = item;
  padding.flags &= ~kFlagZero;
  PutPadded(sink, padding, length, [&] {
    if (sign) sink.Put(static_cast<CharT>(sign));
    for (const char* p = prefix; *p; ++p) sink.Put(static_cast<CharT>(*p));
    sink.Repeat('0', zeros);
    for (int i = digitCount; i > 0; --i) sink.Put(static_cast<CharT>(digits[i - 1]));
  });
}

// Sign, the 0x prefix and the padding of %a/%A around digits: the Windows runtime always writes
// all thirteen fraction digits when no precision is given ("0x1.0000000000000p+0"), writes a
// zero or subnormal value with a 0 lead digit and the exponent -1022 (0 for zero), and lets a
// carry from rounding reach the lead digit ("%.0a" of 0.1 is "0x2p-4").
template <typename CharT>
void PutHexFloat(FormatSink<CharT>& sink, const ConversionItem& item, bool upper, double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  bool negative = bits >> 63;
  int biased = static_cast<int>(bits >> 52 & 0x7FF);
  uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  // A biased exponent of 0 marks zero and the subnormal values, which have no implicit leading 1
  // bit.
  uint64_t lead = biased == 0 ? 0 : 1;
  int exponent = biased == 0 ? (fraction == 0 ? 0 : -1022) : biased - 1023;
  int digits = 13;
  // Lead digit and fraction are rounded as one number so that a carry can pass between them. For
  // "%.1a" of 0.1 the bits are 0x1999999999999A and 48 of them are dropped: kept is 0x19, the rest
  // is above half, and kept becomes 0x1A, which gives "0x1.ap-4". Between 4 and 52 bits are
  // dropped, so the shifts stay in range.
  if (item.precision >= 0 && item.precision < 13) {
    digits = static_cast<int>(item.precision);
    int dropped = 4 * (13 - digits);
    uint64_t whole = lead << 52 | fraction;
    uint64_t kept = whole >> dropped;
    uint64_t rest = whole & ((uint64_t{1} << dropped) - 1);
    uint64_t half = uint64_t{1} << (dropped - 1);
    if (rest > half || (rest == half && (kept & 1))) ++kept;  // to nearest, ties to even
    lead = kept >> (4 * digits);
    fraction = (kept & ((uint64_t{1} << (4 * digits)) - 1)) << dropped;
  }
  const char* digitSet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char text[64];
  int length = 0;
  if (negative) {
    text[length++] = '-';
  } else if (item.flags & kFlagPlus) {
    text[length++] = '+';
  } else if (item.flags & kFlagSpace) {
    text[length++] = ' ';
  }
  text[length++] = '0';
  text[length++] = upper ? 'X' : 'x';
  int prefixLength = length;
  text[length++] = digitSet[lead];
  // A double has no more than 13 hexadecimal fraction digits. "%.15a" writes those 13 and gets the
  // other two from trailingZeros, which also keeps text within its 64 places.
  int fractionDigits = item.precision > 13 ? static_cast<int>(item.precision) : digits;
  if (fractionDigits > 0 || (item.flags & kFlagAlternate)) text[length++] = '.';
  for (int i = 0; i < 13 && i < fractionDigits; ++i)
    text[length++] = digitSet[fraction >> (48 - 4 * i) & 0xF];
  int trailingZeros = fractionDigits > 13 ? fractionDigits - 13 : 0;
  char tail[16];
  // The exponent is decimal and its sign is always written, as in "p+0" or "p-1022".
  int tailLength = std::snprintf(tail, sizeof(tail), "%c%+d", upper ? 'P' : 'p', exponent);
  int64_t total = length + trailingZeros + tailLength;
  int64_t pad = item.width > total ? item.width - total : 0;
  bool zeroPad = (item.flags & kFlagZero) && !(item.flags & kFlagLeft);
  if (!(item.flags & kFlagLeft) && !zeroPad) sink.Repeat(' ', pad);
  for (int i = 0; i < prefixLength; ++i) {
    sink.Put(static_cast<CharT>(text[i]));
    // Zero padding belongs between the "0x" and the lead digit: "%010.0a" of 1.0 is "0x00001p+0".
    if (i + 1 == prefixLength && zeroPad) sink.Repeat('0', pad);
  }
  for (int i = prefixLength; i < length; ++i) sink.Put(static_cast<CharT>(text[i]));
  sink.Repeat('0', trailingZeros);
  for (int i = 0; i < tailLength; ++i) sink.Put(static_cast<CharT>(tail[i]));
  if (item.flags & kFlagLeft) sink.Repeat(' ', pad);
}

// NaN as the Windows runtime writes it: "nan", "-nan(ind)" for the indeterminate value (the
// default NaN of the x86 processor, sign set and no payload), "nan(snan)" for a signaling one,
// upper case for F, E, G and A; a precision does not cut it and the 0 flag pads with spaces.
template <typename CharT>
void PutNaN(FormatSink<CharT>& sink, const ConversionItem& item, bool upper, double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  bool negative = bits >> 63;
  // The top fraction bit marks a quiet NaN, and the 51 bits below it are the payload. The bits
  // 0xFFF8000000000000 therefore give "-nan(ind)", and the same without the sign bit gives "nan".
  bool quiet = bits >> 51 & 1;
  uint64_t payload = bits & ((uint64_t{1} << 51) - 1);
  const char* body = !quiet ? "nan(snan)" : (negative && payload == 0) ? "nan(ind)" : "nan";
  char text[16];
  int length = 0;
  if (negative) {
    text[length++] = '-';
  } else if (item.flags & kFlagPlus) {
    text[length++] = '+';
  } else if (item.flags & kFlagSpace) {
    text[length++] = ' ';
  }
  for (const char* p = body; *p; ++p)
    text[length++] = upper && *p >= 'a' && *p <= 'z' ? static_cast<char>(*p - 'a' + 'A') : *p;
  ConversionItem padding = item;
  padding.flags &= ~kFlagZero;
  PutPadded(sink, padding, length, [&] {
    for (int i = 0; i < length; ++i) sink.Put(static_cast<CharT>(text[i]));
  });
}

// The digits come from glibc under the "C" locale; only the plain C99 flags reach it.
template <typename CharT>
bool PutFloat(FormatSink<CharT>& sink, const ConversionItem& item, char conversion, double value) {
  // The case of the conversion letter selects upper case for everything PutNaN and PutHexFloat
  // write.
  bool upper = conversion == 'F' || conversion == 'E' || conversion == 'G' || conversion == 'A';
  if (std::isnan(value)) {
    PutNaN(sink, item, upper, value);
    return true;
  }
  // Infinities fail this test even for %a and take the snprintf path below, which writes them as
  // words.
  if ((conversion == 'a' || conversion == 'A') && std::isfinite(value)) {
    PutHexFloat(sink, item, upper, value);
    return true;
  }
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
  // A precision of -1 can be passed on as it is, because printf treats a negative '*' precision as
  // not given.
  int precision = static_cast<int>(item.precision);

  // A Windows program runs in the "C" locale unless it calls setlocale, which nothing here does.
#ifndef _WIN32
  locale_t previous = uselocale(CLocale());
#endif
  char small[512];
  int length = std::snprintf(small, sizeof(small), format, width, precision, value);
  char* text = small;
  // snprintf returns the length it needed, so a result that does not fit, such as "%.600f", is
  // formatted again into memory of that size. Both calls must run before the thread's locale is
  // restored, or the decimal point could differ between them.
  if (length >= static_cast<int>(sizeof(small))) {
    text = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
    if (text) std::snprintf(text, static_cast<size_t>(length) + 1, format, width, precision, value);
  }
#ifndef _WIN32
  uselocale(previous);
#endif
  // Tested only after the locale is back, so a failure does not leave the thread in the "C"
  // locale.
  if (length < 0 || !text) return false;
  for (int i = 0; i < length; ++i) sink.Put(static_cast<CharT>(text[i]));
  if (text != small) std::free(text);
  return true;
}

// Reads from args directly, so the va_list is used up afterwards; FormatCountedV passes a copy for
// that reason.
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
    // Flags may come in any order and be repeated. A leading 0 is taken here and not as part of
    // the width, so "%010d" is the 0 flag with width 10.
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
        // Widened before the negation, since -INT_MIN does not fit an int. A width argument of -8
        // means left-aligned in 8.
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
        // A negative precision argument counts as none given, which is different from 0.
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
      // "%ld" reads 32 bits, as on Windows, even though a Linux long has 64. A caller with a
      // 64-bit value needs ll, I64 or one of the other modifiers that set kWide64.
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
    } else if ((*p == 'F' || *p == 'N') && p[1] && std::strchr("diouxXcCsSpn", static_cast<char>(p[1]))) {
      // Far and near pointer sizes of old code; %F alone is the upper-case %f.
      ++p;
    }
    CharT conversion = *p;
    // A format that ends inside a conversion is not an error: "100%" gives "100".
    if (!conversion) break;
    ++p;
    switch (conversion) {
      case 'd':
      case 'i': {
        int64_t value;
        if (item.size == SizeModifier::kWide64) {
          value = va_arg(args, long long);
        } else {
          // Short and char arguments arrive promoted to int, so they are fetched as int and then
          // cut: "%hd" of 70000 gives 4464 and "%hhd" of 200 gives -56.
          int v = va_arg(args, int);
          if (item.size == SizeModifier::kShort) v = static_cast<short>(v);
          if (item.size == SizeModifier::kChar) v = static_cast<signed char>(v);
          value = v;
        }
        // Negating as unsigned gives the right magnitude for the smallest 64-bit value too, where
        // a signed negation would overflow.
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
        // The precision forces two digits per byte, so 0x1234 is written as "0000000000001234". A
        // precision in the format is replaced.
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
        // Lower-case c follows the width of the format's own text and upper-case C takes the other
        // one: "%c" is narrow in a narrow format and wide in a wide one. An h or l overrides both,
        // with l checked first. The s and S below use the same rule.
        bool wide = item.forceWide || (!item.forceNarrow && ((conversion == 'C') != kWideFormat));
        PutCharacter(sink, item, static_cast<unsigned>(va_arg(args, int)), wide);
        break;
      }
      case 's':
      case 'S': {
        bool wide = item.forceWide || (!item.forceNarrow && ((conversion == 'S') != kWideFormat));
        if (wide) {
          if (!PutWideText(sink, item, va_arg(args, const WCHAR*))) failed = true;
        } else {
          PutNarrowText(sink, item, va_arg(args, const char*));
        }
        break;
      }
      // The argument is taken off the list, so the following conversions stay in step, but nothing
      // is stored through it.
      case 'n':
        (void)va_arg(args, void*);
        break;
      default:
        // Writes the character itself and reads no argument. "%%" also comes out this way.
        sink.Put(conversion);
        break;
    }
  }
  if (sink.Overflowed()) failed = true;
  sink.Terminate(failed);
  // Reports the full length even when the buffer was shorter: "hello" with a count of 4 leaves
  // "hel" and returns 5.
  return failed ? -1 : static_cast<int>(sink.Total());
}

// ---- the wsprintf rules ----

// Narrow text of the wsprintf conversions comes through the ANSI code page.
std::u16string AnsiToWide(const char* text, size_t length) {
  std::u16string out;
  if (length == 0) return out;
  // The first call only measures and the second converts. The length is passed explicitly, so text
  // cut by a precision needs no terminator.
  int needed = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0);
  if (needed <= 0) return out;
  out.resize(static_cast<size_t>(needed));
  int written = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), out.data(), needed);
  out.resize(written > 0 ? static_cast<size_t>(written) : 0);
  return out;
}

// A negative count writes nothing, because Repeat ignores it. Callers can therefore pass width -
// length unchecked.
void PutSpaces(FormatSink<WCHAR>& sink, int64_t count) {
  sink.Repeat(u' ', count);
}

// Needs a count of at least 1, which FormatWindowsTextV makes sure of; the count - 1 at the end
// would wrap otherwise.
int WindowsTextImpl(WCHAR* buffer, size_t count, const WCHAR* format, va_list args) {
  FormatSink<WCHAR> sink(buffer, count);
  const WCHAR* p = format;
  while (p && *p && !sink.Overflowed()) {
    if (*p != u'%') {
      sink.Put(*p++);
      continue;
    }
    ++p;
    if (*p == u'%') {
      sink.Put(*p++);
      continue;
    }
    bool left = false, alternate = false, zero = false;
    // Unlike in FormatImpl, the flags have a fixed order and each is taken once. In "%0-5d" the
    // '-' comes too late, ends the conversion as an unknown type, and "-5d" is written as text.
    if (*p == u'-') left = true, ++p;
    if (*p == u'#') alternate = true, ++p;
    if (*p == u'0') zero = true, ++p;
    int64_t width = ReadDecimal(p);
    // For text, 0 means no limit, so "%.0s" writes the whole string.
    int64_t precision = 0;
    if (*p == u'.') {
      ++p;
      precision = ReadDecimal(p);
    }
    enum { kPlain, kShort, kLong, kWide64 } size = kPlain;
    if (p[0] == u'I' && p[1] == u'6' && p[2] == u'4') {
      size = kWide64;
      p += 3;
    } else if (p[0] == u'I' && p[1] == u'3' && p[2] == u'2') {
      p += 3;
    } else if (*p == u'I') {
      size = kWide64;
      ++p;
    } else if (*p == u'l' || *p == u'w') {
      size = kLong;
      ++p;
    } else if (*p == u'h') {
      size = kShort;
      ++p;
    }
    WCHAR type = *p;
    if (type == 0) break;
    // Text or digits of the conversion, padded below.
    std::u16string text;
    const char16_t* prefix = u"";
    int64_t zeros = 0;
    switch (type) {
      case u'c':
      case u'C': {
        unsigned value = static_cast<unsigned>(va_arg(args, int));
        // This format is wide, so c is a wide character and C a narrow one unless l, w or h says
        // otherwise. The strings below follow the same rule.
        bool wide = size == kLong || (size != kShort && type == u'c');
        if (wide) {
          text.assign(1, static_cast<WCHAR>(value));
        } else {
          char byte = static_cast<char>(value);
          text = AnsiToWide(&byte, 1);
          // Keeps the conversion one unit long when the code page gives nothing for the byte.
          if (text.empty()) text.assign(1, u'\0');
        }
        break;
      }
      case u's':
      case u'S': {
        bool wide = size == kLong || (size != kShort && type == u's');
        if (wide) {
          const WCHAR* value = va_arg(args, const WCHAR*);
          if (!value) value = u"(null)";
          size_t length = 0;
          while (value[length] && (precision <= 0 || static_cast<int64_t>(length) < precision)) ++length;
          text.assign(value, length);
        } else {
          const char* value = va_arg(args, const char*);
          if (!value) value = "(null)";
          size_t length = 0;
          while (value[length] && (precision <= 0 || static_cast<int64_t>(length) < precision)) ++length;
          text = AnsiToWide(value, length);
        }
        break;
      }
      case u'd':
      case u'i':
      case u'u':
      case u'x':
      case u'X':
      case u'p': {
        uint64_t magnitude;
        bool negative = false;
        if (type == u'p') {
          magnitude = reinterpret_cast<uintptr_t>(va_arg(args, void*));
        } else if (size == kWide64) {
          magnitude = va_arg(args, unsigned long long);
        } else {
          magnitude = va_arg(args, unsigned);
          if (size == kShort) magnitude &= 0xFFFF;
        }
        if (type == u'd' || type == u'i') {
          // The argument was fetched as unsigned, so the sign comes from the top bit of the chosen
          // size: "%hd" of 65535 is -1.
          int64_t value = size == kWide64  ? static_cast<int64_t>(magnitude)
                          : size == kShort ? static_cast<int16_t>(magnitude)
                                           : static_cast<int32_t>(static_cast<uint32_t>(magnitude));
          negative = value < 0;
          magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        }
        unsigned base = type == u'd' || type == u'i' || type == u'u' ? 10 : 16;
        const char* digitSet = type == u'x' ? "0123456789abcdef" : "0123456789ABCDEF";
        char digits[24];
        int digitCount = 0;
        // Runs at least once, so 0 gives the digit "0" here without help from a precision.
        do {
          digits[digitCount++] = digitSet[magnitude % base];
          magnitude /= base;
        } while (magnitude != 0);
        if (negative) text += u'-';
        for (int i = digitCount; i > 0; --i) text += static_cast<char16_t>(digits[i - 1]);
        if (type == u'p') {
          // A pointer is always its sixteen digits: the width is replaced, not widened.
          width = 2 * sizeof(void*);
          zero = true;
        }
        // The precision counts the sign.
        int64_t length = static_cast<int64_t>(text.size());
        // For "%.5d" of -42 the text "-42" has length 3, so two zeros are added and the result is
        // "-0042".
        if (precision > length) zeros = precision - length;
        // With the 0 flag the width replaces the precision's zeros when it asks for more: "%06d"
        // of -42 needs three and gives "-00042". A '-' flag turns this off.
        if (zero && !left && width > length + zeros) zeros = width - length;
        if (alternate && base == 16) prefix = type == u'x' ? u"0x" : u"0X";
        break;
      }
      default:
        // Not a type: the conversion ends here and the character is read again as text.
        if (!left) PutSpaces(sink, width - precision);
        // Goes back to the outer loop without the ++p below the switch, so the character is still
        // there to be read. "%5q" writes five spaces and then "q", and no argument is consumed.
        continue;
    }
    ++p;
    int64_t length = static_cast<int64_t>(text.size()) + zeros;
    if (!left) PutSpaces(sink, width - length);
    for (const char16_t* q = prefix; *q; ++q) sink.Put(*q);
    size_t start = 0;
    // Zeros belong behind the minus sign, so the sign is written first and skipped in the loop
    // below. Only the number types set zeros, so a string that starts with '-' is not affected.
    if (zeros > 0 && !text.empty() && text[0] == u'-') {
      sink.Put(u'-');
      start = 1;
    }
    sink.Repeat(u'0', zeros);
    for (size_t i = start; i < text.size(); ++i) sink.Put(text[i]);
    if (left) PutSpaces(sink, width - length);
  }
  // Nothing fails here, so text that was cut short stays in the buffer.
  sink.Terminate(false);
  int64_t total = sink.Total();
  // Returns what the buffer holds, without the terminator: "hello" with a count of 4 returns 3,
  // where FormatCounted would return 5.
  int64_t kept = count - 1 < static_cast<size_t>(total) ? static_cast<int64_t>(count - 1) : total;
  return static_cast<int>(kept);
}

}  // namespace

int FormatCountedV(char* buffer, size_t count, const char* format, va_list args) {
  va_list copy;
  // The copy leaves the caller's list where it was, so the same arguments can be formatted again,
  // for instance to measure first and write afterwards.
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

int FormatWindowsTextV(WCHAR* buffer, size_t count, const WCHAR* format, va_list args) {
  // Measuring with a count of 0 is not offered here, unlike in FormatCountedV.
  if (count == 0 || buffer == nullptr) return -1;
  va_list copy;
  va_copy(copy, args);
  int result = WindowsTextImpl(buffer, count, format, copy);
  va_end(copy);
  return result;
}

int FormatWindowsText(WCHAR* buffer, size_t count, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  // Goes through the va_list form so that its check of buffer and count applies here too.
  int result = FormatWindowsTextV(buffer, count, format, args);
  va_end(args);
  return result;
}
