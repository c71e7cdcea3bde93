// printf-style formatting: the Windows-rule formatter (FormatCounted) against the Universal CRT's
// __stdio_common_vsprintf/__stdio_common_vswprintf (C99 counts, the Windows meaning of %s in wide formats),
// and the log formatter (FormatWindowsText) against user32's wvsprintfW, over a table of formats x values.
#ifdef _WIN32
#include <windows.h>
using Unit = wchar_t;
#else
#include "platform/win32/format.h"
using Unit = char16_t;
#endif

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/platform/windows_differential/dump_output.h"

namespace {

#ifdef _WIN32
// The Universal CRT's formatting entry points; every printf of the UCRT ends in them.
using NarrowFormatter = int(__cdecl*)(unsigned long long, char*, size_t, const char*, void*, va_list);
using WideFormatter = int(__cdecl*)(unsigned long long, wchar_t*, size_t, const wchar_t*, void*, va_list);
constexpr unsigned long long kStandardSnprintf = 2;   // C99 result: the full length
constexpr unsigned long long kLegacyWideStrings = 4;  // %s in a wide format is wide
// Both pointers stay null until LoadCrt fills them, and Crt calls through them without a check, so
// LoadCrt must succeed before anything is formatted.
NarrowFormatter g_narrow;
WideFormatter g_wide;

// An invalid format (%n, a lone %) calls the CRT's invalid-parameter handler, which ends the
// process by default; this one lets the call return -1 as the CRT then does.
void __cdecl IgnoreInvalidParameter(const wchar_t*, const wchar_t*, const wchar_t*, unsigned, uintptr_t) {}
using HandlerSetter = void*(__cdecl*)(void(__cdecl*)(const wchar_t*, const wchar_t*, const wchar_t*, unsigned,
                                                     uintptr_t));

// Looks the entry points up by name at run time and reports false if one of the three is absent.
// The library is never freed, so the pointers stay valid until the program ends.
bool LoadCrt() {
  HMODULE crt = LoadLibraryA("ucrtbase.dll");
  if (!crt) return false;
  auto setHandler = reinterpret_cast<HandlerSetter>(
      reinterpret_cast<void*>(GetProcAddress(crt, "_set_invalid_parameter_handler")));
  if (!setHandler) return false;
  // The setter comes from the same ucrtbase.dll as the formatters, so the handler covers the calls
  // made through g_narrow and g_wide, whichever CRT this program itself links to. It has to be set
  // before the first bad format is tried.
  setHandler(IgnoreInvalidParameter);
  g_narrow = reinterpret_cast<NarrowFormatter>(
      reinterpret_cast<void*>(GetProcAddress(crt, "__stdio_common_vsprintf")));
  g_wide = reinterpret_cast<WideFormatter>(
      reinterpret_cast<void*>(GetProcAddress(crt, "__stdio_common_vswprintf")));
  return g_narrow && g_wide;
}

int Crt(char* buffer, size_t count, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The null argument is the locale, which makes the CRT use the current one. The result is the
  // full length even when the text is cut: "abcdef-12" into 4 chars gives 9 and leaves "abc".
  int result = g_narrow(kStandardSnprintf, buffer, count, format, nullptr, args);
  va_end(args);
  return result;
}

// Same name as the narrow overload, so the buffer's type picks the formatter. The count is in
// units, not bytes.
int Crt(Unit* buffer, size_t count, const Unit* format, ...) {
  va_list args;
  va_start(args, format);
  int result = g_wide(kStandardSnprintf | kLegacyWideStrings, buffer, count, format, nullptr, args);
  va_end(args);
  return result;
}

// wvsprintfW is given no buffer size, so the caller must supply room for its longest output; the
// callers here pass 1100 units.
int Wsprintf(Unit* buffer, const Unit* format, ...) {
  va_list args;
  va_start(args, format);
  int result = wvsprintfW(buffer, format, args);
  va_end(args);
  return result;
}
#else
// Nothing to load on this side; it exists so that main is the same for both builds.
bool LoadCrt() {
  return true;
}

int Crt(char* buffer, size_t count, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int result = FormatCountedV(buffer, count, format, args);
  va_end(args);
  return result;
}

int Crt(Unit* buffer, size_t count, const Unit* format, ...) {
  va_list args;
  va_start(args, format);
  int result = FormatCountedV(buffer, count, format, args);
  va_end(args);
  return result;
}

int Wsprintf(Unit* buffer, const Unit* format, ...) {
  va_list args;
  va_start(args, format);
  // 1025 is room for 1024 units and the terminator, the limit that DumpEdgeCases probes with a
  // longer text. Callers must pass a buffer at least that large.
  int result = FormatWindowsTextV(buffer, 1025, format, args);
  va_end(args);
  return result;
}
#endif

// The type in which an argument travels through the variadic call. It must match what the format
// reads, or the formatter picks up the wrong bytes. Characters travel as kInt because of the usual
// promotion to int.
enum class Kind { kInt, kInt64, kDouble, kNarrowText, kWideText, kPointer, kNone };

// The argument a format's one conversion takes, by the Windows rules.
Kind KindOf(const char* format, bool wideFormat) {
  // Only the first conversion counts, so this does not serve formats with several. For "100%%" the
  // scan ends on the second percent sign and gives kNone.
  const char* p = std::strchr(format, '%');
  if (!p) return Kind::kNone;
  // Skips flags, width and precision in one go: "%-10.2e|" arrives at the e. The test of *p is
  // needed because strchr also finds the terminating zero, and the loop would then run past the
  // end of the format.
  ++p;
  while (*p && std::strchr("-+ #0123456789.*", *p)) ++p;
  bool wide64 = false, narrowForced = false, wideForced = false;
  // The longer prefixes are tested before the shorter ones: I64 and I32 before a bare I, ll before
  // l. A bare I, z, j or t is taken as 64 bits, which fits a 64-bit build.
  if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
    wide64 = true;
    p += 3;
  } else if (p[0] == 'I' && p[1] == '3' && p[2] == '2') {
    p += 3;
  } else if (*p == 'I' || *p == 'z' || *p == 'j' || *p == 't') {
    wide64 = true;
    ++p;
  } else if (p[0] == 'l' && p[1] == 'l') {
    wide64 = true;
    p += 2;
  } else if (*p == 'l' || *p == 'w') {
    // An l or w matters only for text. Integers keep 32 bits, since long is 32 bits wide on
    // Windows, so "%ld" takes a plain int.
    wideForced = true;
    ++p;
  } else if (*p == 'h') {
    // "%hd" and "%hhd" still take an int, because smaller integers are promoted; the h only makes
    // a string argument narrow.
    narrowForced = true;
    while (*p == 'h') ++p;
  } else if (*p == 'L') {
    // The L changes nothing in the argument: "%Lf" takes a double, as long double has the same
    // format under the Windows rules.
    ++p;
  }
  switch (*p) {
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
    case 'o':
      return wide64 ? Kind::kInt64 : Kind::kInt;
    case 'c':
    case 'C':
      return Kind::kInt;
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
      return Kind::kDouble;
    case 'p':
      return Kind::kPointer;
    case 's':
    case 'S': {
      // A plain s follows the width of the format and S is the opposite: "%S" is wide in a narrow
      // format and narrow in a wide one. An h or l overrides both, so "%hS" is narrow and "%lS"
      // wide in either.
      bool wide = wideForced || (!narrowForced && ((*p == 'S') != wideFormat));
      return wide ? Kind::kWideText : Kind::kNarrowText;
    }
    default:
      return Kind::kNone;
  }
}

// One row of a value table. CallWith reads only the field that the format's Kind selects; the
// label becomes the end of the dump key, so labels must differ within a table and hold no blank.
struct Value {
  const char* label;
  long long integer;
  double real;
  const char* narrow;
  const Unit* wide;
};

// Zero-extends each byte to a unit, so 0xE9 becomes 0x00E9. Without the cast to unsigned char a
// signed char would turn into 0xFFE9. The text must not be null.
std::basic_string<Unit> Widen(const char* text) {
  std::basic_string<Unit> out;
  for (const char* p = text; *p; ++p) out += static_cast<Unit>(static_cast<unsigned char>(*p));
  return out;
}

// Output and result as one value: "<result> <text>", the text with \xNN / \uNNNN escapes.
template <typename Char>
std::string Show(int result, const Char* text, int length) {
  // Stops at the terminator or at length, whichever comes first, so an unterminated buffer is not
  // overrun. Blanks and backslashes are escaped too: "%5d" with 1 shows as "5 \x20\x20\x20\x201".
  std::string out = Text("%d ", result);
  for (int i = 0; i < length && text[i]; ++i) {
    unsigned c = static_cast<unsigned>(sizeof(Char) == 1 ? static_cast<unsigned char>(text[i]) : text[i]);
    if (c >= 0x21 && c < 0x7F && c != '\\')
      out += static_cast<char>(c);
    else
      out += c <= 0xFF ? Text("\\x%02X", c) : Text("\\u%04X", c);
  }
  return out;
}

// Spells blanks as \s, since a dump key may hold none: "% d" becomes "%\sd".
std::string KeyText(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) out += *p == ' ' ? std::string("\\s") : std::string(1, *p);
  return out;
}

const Unit kWideSample[] = {'w', 0xE9, 0x4E00, 'z', 0};
const Unit kWideLatin[] = {'w', 0xE9, 'z', 0};
const Unit kWideControls[] = {0x80, 0x9F, 0};

// Each case instantiates the callable with another argument type, so the variadic call inside
// receives exactly an int, a long long, a double or a pointer.
template <typename Char, typename Call>
int CallWith(Kind kind, const Value& v, Char* buffer, size_t count, const Char* format, Call call) {
  switch (kind) {
    case Kind::kInt:
      // The cast keeps the low 32 bits: the "big" row, 0x123456789ABCDEF, reaches "%x" as
      // 0x89ABCDEF.
      return call(buffer, count, format, static_cast<int>(v.integer));
    case Kind::kInt64:
      return call(buffer, count, format, v.integer);
    case Kind::kDouble:
      return call(buffer, count, format, v.real);
    case Kind::kNarrowText:
      return call(buffer, count, format, v.narrow);
    case Kind::kWideText:
      return call(buffer, count, format, v.wide);
    case Kind::kPointer:
      return call(buffer, count, format, reinterpret_cast<void*>(static_cast<uintptr_t>(v.integer)));
    default:
      // The format consumes no argument here; the 0 only satisfies the callable's signature.
      return call(buffer, count, format, 0);
  }
}

const char* const kIntegerFormats[] = {
    "%d",  "%5d",  "%-5d|", "%05d",  "%+d",   "% d",   "%.3d",  "%08.3d", "%-+8d|", "%.0d", "%i",     "%u",
    "%x",  "%#x",  "%X",    "%#X",   "%o",    "%#o",   "%#.0o", "%hd",    "%hu",    "%hhd", "%hhx",   "%ld",
    "%lu", "%lld", "%llx",  "%I64d", "%I64u", "%I32d", "%Id",   "%Ix",    "%zd",    "%zu",  "%jd",    "%td",
    "%c",  "%3c",  "%03c",  "%-3c|", "%C",    "%hc",   "%lc",   "%wc",    "%p",     "%08p", "%-20p|",
};
const Value kIntegers[] = {
    {"0", 0, 0, "", nullptr},
    {"1", 1, 0, "", nullptr},
    {"-1", -1, 0, "", nullptr},
    {"65", 65, 0, "", nullptr},
    {"233", 233, 0, "", nullptr},
    {"int-max", 2147483647LL, 0, "", nullptr},
    {"int-min", -2147483647LL - 1, 0, "", nullptr},
    {"70000", 70000, 0, "", nullptr},
    {"0x4E00", 0x4E00, 0, "", nullptr},
    {"big", 0x123456789ABCDEFLL, 0, "", nullptr},
    {"int64-min", std::numeric_limits<long long>::min(), 0, "", nullptr},
};

const char* const kFloatFormats[] = {
    "%f",   "%F",      "%e",       "%E",    "%g",    "%G",   "%a",    "%A",    "%.0f",
    "%.3f", "%10.2f",  "%-10.2e|", "%+f",   "% f",   "%#g",  "%#.0f", "%.10g", "%.20f",
    "%.0e", "%010.3f", "%Lf",      "%.17g", "%.30f", "%.3a", "%.0a",
};
// 2.5 under "%.0f" and 0.125 under "%10.2f" are exact ties in binary, so they show how each side
// rounds halfway cases. DumpCase looks for the label "1", so renaming that row would drop the
// floating formats from the wsprintf lines.
const Value kFloats[] = {
    {"0", 0, 0.0, "", nullptr},
    {"-0", 0, -0.0, "", nullptr},
    {"1", 0, 1.0, "", nullptr},
    {"-1.5", 0, -1.5, "", nullptr},
    {"0.1", 0, 0.1, "", nullptr},
    {"2.5", 0, 2.5, "", nullptr},
    {"0.125", 0, 0.125, "", nullptr},
    {"1e300", 0, 1e300, "", nullptr},
    {"1e-300", 0, 1e-300, "", nullptr},
    {"123456789", 0, 123456789.0, "", nullptr},
    {"denormal", 0, 5e-324, "", nullptr},
    {"max", 0, std::numeric_limits<double>::max(), "", nullptr},
    {"inf", 0, std::numeric_limits<double>::infinity(), "", nullptr},
    {"-inf", 0, -std::numeric_limits<double>::infinity(), "", nullptr},
    {"nan", 0, std::numeric_limits<double>::quiet_NaN(), "", nullptr},
    {"-nan", 0, -std::numeric_limits<double>::quiet_NaN(), "", nullptr},
};

const char* const kTextFormats[] = {
    "%s", "%10s", "%-10s|", "%.2s", "%010s", "%S", "%hs", "%ls", "%ws", "%hS", "%lS", "%.0s", "%5.1s",
};
// A row without wide text gets a widened copy of its narrow text in DumpCase. In the "null" row
// both are null, so the formatter itself receives a null pointer.
const Value kTexts[] = {
    {"abc", 0, 0, "abc", nullptr},        {"latin", 0, 0, "w\xE9z", kWideLatin},
    {"cjk", 0, 0, "w\xE9z", kWideSample}, {"ansi", 0, 0, "\x80\x9F", kWideControls},
    {"empty", 0, 0, "", nullptr},         {"null", 0, 0, nullptr, nullptr},
};

const char* const kPlainFormats[] = {
    "plain", "100%%", "%y|", "%5%|", "%-5%|", "%", "a%", "%l", "%hy", "%n|",
};

template <typename Char>
std::basic_string<Char> FormatOf(const char* format) {
  if constexpr (sizeof(Char) == 1)
    return format;
  else
    return Widen(format);
}

// One value's case for the CRT (narrow and wide) and for wsprintf (wide).
void DumpCase(DumpOutput& out, const char* format, const Value& v) {
  const Value* value = &v;
  Value withWide = v;
  // Must live as long as withWide is used, because withWide.wide points into it.
  std::basic_string<Unit> widened;
  if (!v.wide && v.narrow) {
    widened = Widen(v.narrow);
    withWide.wide = widened.c_str();
    value = &withWide;
  }
  std::string key = KeyText(format) + "|" + v.label;
  // Enough for the longest case in the tables: "%.30f" of the largest double has 309 digits, a
  // point and 30 decimals, 340 characters.
  char narrow[600];
  std::basic_string<char> narrowFormat = format;
  int result = CallWith(KindOf(format, false), *value, narrow, sizeof(narrow), narrowFormat.c_str(),
                        [](char* b, size_t n, const char* f, auto a) { return Crt(b, n, f, a); });
  // On a negative result the length is 0, so the buffer's contents, which may be undefined then,
  // stay out of the dump.
  out.Line(("crt.n." + key).c_str(), Show(result, narrow, result < 0 ? 0 : static_cast<int>(sizeof(narrow))));
  Unit wide[1100];
  std::basic_string<Unit> wideFormat = Widen(format);
  result = CallWith(KindOf(format, true), *value, wide, 600, wideFormat.c_str(),
                    [](Unit* b, size_t n, const Unit* f, auto a) { return Crt(b, n, f, a); });
  out.Line(("crt.w." + key).c_str(), Show(result, wide, result < 0 ? 0 : 600));
  // wsprintf has no floating conversions; %s is wide and %S narrow in the wide form.
  if (KindOf(format, true) != Kind::kDouble || std::strcmp(v.label, "1") == 0) {
    // Clears what the CRT call left, so a Wsprintf that writes nothing cannot show the earlier
    // text.
    wide[0] = 0;
    // The count of 0 is a filler; the lambda drops it because Wsprintf takes no size.
    result = CallWith(KindOf(format, true), *value, wide, 0, wideFormat.c_str(),
                      [](Unit* b, size_t, const Unit* f, auto a) { return Wsprintf(b, f, a); });
    out.Line(("ws." + key).c_str(), Show(result, wide, result < 0 ? 0 : 1100));
  }
}

void DumpEdgeCases(DumpOutput& out) {
  // Truncation with the C99 count.
  char small[8];
  for (size_t count : {size_t{0}, size_t{1}, size_t{4}, size_t{8}}) {
    // The filler makes a missing terminator visible: a # would then appear in the dumped text.
    std::memset(small, '#', sizeof(small));
    // A count of 0 goes with a null buffer, which C99 allows for measuring. The result should be
    // 9, the length of "abcdef-12", for all four counts.
    int result = Crt(count ? small : nullptr, count, "%s-%d", "abcdef", 12);
    out.Line(Text("crt.n.cut.%u", static_cast<unsigned>(count)).c_str(),
             Show(result, small, count ? static_cast<int>(count) : 0));
  }
  // Several conversions, so a conversion that takes no argument shows.
  const char* multiFormats[] = {"%f|%d",  "%e|%d",   "%o|%d",  "%+d|%d", "% d|%d", "%*d|%d", "%lld|%d",
                                "%zd|%d", "%hhd|%d", "%Lf|%d", "%F|%d",  "%jd|%d", "%td|%d"};
  for (const char* f : multiFormats) {
    Unit buffer[1100];
    buffer[0] = 0;
    // The three integers reveal what the first conversion consumed: with "%o|%d" the second number
    // is 5 if %o took an argument and 7 if it did not.
    int result = Wsprintf(buffer, Widen(f).c_str(), 7, 5, 3);
    out.Line(("ws.multi." + KeyText(f)).c_str(), Show(result, buffer, 1100));
  }
  Unit buffer[1100];
  // The stars take their numbers from the arguments in order: precision 2 for 3.14159, width 12
  // and precision 3 for 2.5, width -6 for 4. A negative width means left-justified, so C rules
  // give "3.14|   2.500e+00|4     |", 25 units.
  int result = Crt(buffer, 600, Widen("%.*f|%*.*e|%-*d|").c_str(), 2, 3.14159, 12, 3, 2.5, -6, 4);
  out.Line("crt.w.star", Show(result, buffer, 600));
  // wsprintf writes at most 1024 units and a terminator.
  std::basic_string<Unit> longText(1500, 'x');
  // The text of 1500 units is longer than the buffer of 1100, so this call relies on the
  // formatter's own limit. Only the result is dumped.
  result = Wsprintf(buffer, Widen("%s").c_str(), longText.c_str());
  out.Line("ws.long", Text("%d", result));
}

}  // namespace

// Exits with 2 for a wrong argument count, 1 if loading or saving fails, and 0 once the file is
// written.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
    return 2;
  }
  if (!LoadCrt()) {
    std::fprintf(stderr, "ucrtbase.dll has no __stdio_common_vsprintf\n");
    return 1;
  }
  DumpOutput out;
  for (const char* f : kIntegerFormats)
    for (const Value& v : kIntegers) DumpCase(out, f, v);
  for (const char* f : kFloatFormats)
    for (const Value& v : kFloats) DumpCase(out, f, v);
  for (const char* f : kTextFormats)
    for (const Value& v : kTexts) DumpCase(out, f, v);
  // KindOf finds no argument for any of these formats, so the row's value is never passed; it only
  // lends its label, 65, to the keys.
  for (const char* f : kPlainFormats) DumpCase(out, f, kIntegers[3]);
  DumpEdgeCases(out);
  return out.Save(argv[1]) ? 0 : 1;
}
