/*
 * Formats text whose conversions may name their argument by number. ParsePositionalFormat splits
 * the format into a plain printf format and parallel arrays of conversion bounds and markers, and
 * FormatPositionalV chooses the path from the markers. With no markers, or with markers already in
 * the order 1..k, the whole format goes to the formatter with the caller's list. Otherwise the
 * arguments are read into an array in list order, and each conversion is formatted on its own and
 * joined in text order.
 */
#include "services/localization/positional_format.h"

#include <algorithm>

#include "platform/win32/format.h"

namespace Localization {
namespace {

constexpr int kMaxMarkers = 254;

// Flags, digits, '*' and size prefixes such as l, h or I64 are not listed, so the parser's scan
// runs past them to the letter that ends the conversion.
bool EndsConversion(WCHAR unit) {
  switch (unit) {
    case u'A':
    case u'E':
    case u'G':
    case u'S':
    case u'a':
    case u'e':
    case u'f':
    case u'g':
    case u'p':
    case u's':
    case u'C':
    case u'X':
    case u'c':
    case u'd':
    case u'i':
    case u'o':
    case u'u':
    case u'x':
      return true;
    default:
      return false;
  }
}

enum class ArgClass { kInt32, kInt64, kDouble, kPointer };

// How a conversion takes its argument, by its letter and size prefix (Windows rules: l is 32
// bits; ll, I64, j, z, t and I are 64 bits).
ArgClass ClassOf(const std::u16string& conversion) {
  WCHAR letter = conversion.back();
  switch (letter) {
    case u'A':
    case u'E':
    case u'G':
    case u'a':
    case u'e':
    case u'f':
    case u'g':
      return ArgClass::kDouble;
    case u's':
    case u'S':
    case u'p':
      return ArgClass::kPointer;
    default:
      break;
  }
  if (letter == u'c' || letter == u'C') return ArgClass::kInt32;
  // Drops the '%' and the letter, leaving flags, width, precision and size: "%-5I64d" gives
  // "-5I64".
  std::u16string body = conversion.substr(1, conversion.size() - 2);
  if (body.find(u"ll") != std::u16string::npos || body.find(u"I64") != std::u16string::npos ||
      body.find(u'j') != std::u16string::npos || body.find(u'z') != std::u16string::npos ||
      body.find(u't') != std::u16string::npos)
    return ArgClass::kInt64;
  size_t i = body.find(u'I');
  if (i != std::u16string::npos && body.compare(i, 3, u"I32") != 0) return ArgClass::kInt64;
  return ArgClass::kInt32;
}

union Argument {
  int32_t i32;
  int64_t i64;
  double real;
  const void* pointer;
};

std::u16string FormatWithList(const std::u16string& format, va_list args) {
  // The measuring pass uses up its list, so it works on a copy and leaves args for the writing
  // pass.
  va_list measure;
  va_copy(measure, args);
  int length = FormatCountedV(static_cast<WCHAR*>(nullptr), 0, format.c_str(), measure);
  va_end(measure);
  if (length <= 0) return std::u16string();
  std::u16string out(static_cast<size_t>(length) + 1, u'\0');
  FormatCountedV(out.data(), out.size(), format.c_str(), args);
  out.resize(static_cast<size_t>(length));
  return out;
}

template <typename T>
std::u16string FormatOne(const std::u16string& format, T value) {
  int length = FormatCounted(static_cast<WCHAR*>(nullptr), 0, format.c_str(), value);
  if (length <= 0) return std::u16string();
  std::u16string out(static_cast<size_t>(length) + 1, u'\0');
  FormatCounted(out.data(), out.size(), format.c_str(), value);
  out.resize(static_cast<size_t>(length));
  return out;
}

}  // namespace

// The arrays starts, ends and markers grow together, one entry per conversion. "%s%[2] and %s%[1]"
// gives stripped "%s and %s", starts {0, 7}, ends {2, 9} and markers {2, 1}.
PositionalFormat ParsePositionalFormat(const WCHAR* format) {
  PositionalFormat parsed;
  if (!format) return parsed;
  const WCHAR* p = format;
  while (*p) {
    if (*p != u'%') {
      parsed.stripped += *p++;
      continue;
    }
    if (p[1] == u'%') {
      // Kept doubled, because stripped is still a format and the formatter turns the pair into one
      // '%'.
      parsed.stripped += u"%%";
      p += 2;
      continue;
    }
    const WCHAR* end = p + 1;
    while (*end && !EndsConversion(*end)) ++end;
    if (!*end) {  // no conversion letter before the end: the scan ends, the rest is kept
      parsed.stripped.append(p);
      break;
    }
    parsed.starts.push_back(parsed.stripped.size());
    parsed.stripped.append(p, end + 1);
    parsed.ends.push_back(parsed.stripped.size());
    p = end + 1;
    int marker = 0;
    if (p[0] == u'%' && p[1] == u'[') {
      const WCHAR* digits = p + 2;
      const WCHAR* q = digits;
      long value = 0;
      while (*q >= u'0' && *q <= u'9') {
        // Once the value passes 100000 further digits are skipped, so a long number cannot
        // overflow; it becomes 100001, which the marker check rejects as out of range.
        if (value <= 100000) value = value * 10 + (*q - u'0');
        ++q;
      }
      if (q > digits && (*q == u']' || *q == 0)) {
        marker = value > 100000 ? 100001 : static_cast<int>(value);
        if (marker == 0) marker = -1;  // "%[0]" names no argument: it makes the set invalid
        p = *q ? q + 1 : q;
      }
    }
    parsed.markers.push_back(marker);
  }
  return parsed;
}

std::u16string FormatPositionalV(const WCHAR* format, va_list args) {
  if (!format || !*format) return std::u16string();
  PositionalFormat parsed = ParsePositionalFormat(format);
  size_t conversions = parsed.markers.size();
  size_t marked = static_cast<size_t>(
      std::count_if(parsed.markers.begin(), parsed.markers.end(), [](int m) { return m != 0; }));
  if (marked == 0) return FormatWithList(parsed.stripped, args);

  if (marked != conversions || conversions > static_cast<size_t>(kMaxMarkers)) return std::u16string();
  std::vector<int> seen(conversions + 1, 0);
  bool increasing = true;
  for (size_t i = 0; i < conversions; ++i) {
    int m = parsed.markers[i];
    // With k distinct numbers within 1..k, each argument slot gets a class below. For two
    // conversions, {2, 2} fails as a duplicate and {1, 3} fails the range test.
    if (m < 1 || static_cast<size_t>(m) > conversions || seen[m]++) return std::u16string();
    if (m != static_cast<int>(i) + 1) increasing = false;
  }
  // This exit comes before the '*' test, so markers in natural order still allow a '*' width or
  // precision.
  if (increasing) return FormatWithList(parsed.stripped, args);

  // Reordered: each argument is read whole, by the kind of the conversion that names it, then
  // every conversion is formatted on its own with the argument its marker names. A '*' width
  // or precision would take further arguments, so it cannot be reordered.
  std::vector<ArgClass> classes(conversions + 1, ArgClass::kInt32);
  for (size_t i = 0; i < conversions; ++i) {
    std::u16string conversion = parsed.stripped.substr(parsed.starts[i], parsed.ends[i] - parsed.starts[i]);
    if (conversion.find(u'*') != std::u16string::npos) return std::u16string();
    classes[parsed.markers[i]] = ClassOf(conversion);
  }
  std::vector<Argument> values(conversions + 1);
  // va_arg only moves forward and needs the right type, so arguments are read from 1 up whatever
  // the text order. For "%s%[2] has %d%[1]" the int32_t is read first, then the pointer.
  for (size_t n = 1; n <= conversions; ++n) {
    switch (classes[n]) {
      case ArgClass::kInt32:
        values[n].i32 = va_arg(args, int32_t);
        break;
      case ArgClass::kInt64:
        values[n].i64 = va_arg(args, int64_t);
        break;
      case ArgClass::kDouble:
        values[n].real = va_arg(args, double);
        break;
      case ArgClass::kPointer:
        values[n].pointer = va_arg(args, const void*);
        break;
    }
  }
  std::u16string out;
  size_t literalStart = 0;
  for (size_t i = 0; i < conversions; ++i) {
    // The literal text before the conversion goes through the formatter too ("%%" -> "%").
    std::u16string segment = parsed.stripped.substr(literalStart, parsed.ends[i] - literalStart);
    const Argument& value = values[parsed.markers[i]];
    switch (classes[parsed.markers[i]]) {
      case ArgClass::kInt32:
        out += FormatOne(segment, value.i32);
        break;
      case ArgClass::kInt64:
        out += FormatOne(segment, value.i64);
        break;
      case ArgClass::kDouble:
        out += FormatOne(segment, value.real);
        break;
      case ArgClass::kPointer:
        out += FormatOne(segment, value.pointer);
        break;
    }
    literalStart = parsed.ends[i];
  }
  std::u16string tail = parsed.stripped.substr(literalStart);
  // No complete conversion is left in the tail, so the 0 only fills the parameter; the call is
  // needed to turn "%%" into "%".
  if (!tail.empty()) out += FormatOne(tail, 0);
  return out;
}

std::u16string FormatPositional(const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string out = FormatPositionalV(format, args);
  va_end(args);
  return out;
}

}  // namespace Localization
