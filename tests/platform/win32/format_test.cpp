#include "platform/win32/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
// Formats with our formatter and with glibc; where the Windows rules agree with C99 both must
// give the same text and the same length.
template <typename... Args>
void ExpectSameAsGlibc(const char* format, Args... args) {
  char ours[600];
  char theirs[600];
  int ourLength = FormatCounted(ours, sizeof(ours), format, args...);
  int theirLength = std::snprintf(theirs, sizeof(theirs), format, args...);
  EXPECT_EQ(ourLength, theirLength) << format;
  EXPECT_STREQ(ours, theirs) << format;
}
#pragma GCC diagnostic pop

template <typename... Args>
std::string Narrow(const char* format, Args... args) {
  char buffer[256];
  int length = FormatCounted(buffer, sizeof(buffer), format, args...);
  EXPECT_EQ(length, static_cast<int>(std::char_traits<char>::length(buffer))) << format;
  return std::string(buffer, length < 0 ? 0 : length);
}

template <typename... Args>
std::u16string Wide(const char16_t* format, Args... args) {
  char16_t buffer[256];
  int length = FormatCounted(buffer, sizeof(buffer) / sizeof(buffer[0]), format, args...);
  EXPECT_EQ(length, static_cast<int>(std::char_traits<char16_t>::length(buffer)));
  return std::u16string(buffer, length < 0 ? 0 : length);
}

}  // namespace

TEST(Format, AgreesWithGlibcOnCommonRules) {
  ExpectSameAsGlibc("plain text");
  ExpectSameAsGlibc("%d|%5d|%-5d|%05d|%+d|% d|%.3d", 42, 42, 42, -42, 42, 42, 7);
  ExpectSameAsGlibc("%i %d %d", INT32_MIN, INT32_MAX, 0);
  ExpectSameAsGlibc("%u %x %X %o", 4294967295u, 0xBEEFu, 0xBEEFu, 8u);
  ExpectSameAsGlibc("%#x %#X %#o %#x %#o", 255u, 255u, 8u, 0u, 0u);
  ExpectSameAsGlibc("[%.0d] [%#.0o] [%.0x] [%5.0d]", 0, 0u, 0u, 0);
  ExpectSameAsGlibc("%08.3d|%-08d|%+05d", 5, 5, 5);
  ExpectSameAsGlibc("%*d|%*d|%.*d|%.*d", 6, 1, -6, 2, 4, 3, -1, 4);
  ExpectSameAsGlibc("%hd %hu %hhd %hhu", 70000, 70000, 300, 300);
  ExpectSameAsGlibc("%lld %llu %llx", INT64_MIN, UINT64_MAX, 0x123456789ABCDEFULL);
  ExpectSameAsGlibc("%s|%10s|%-10s|%.2s|%10.3s", "abc", "abc", "abc", "abc", "abcdef");
  ExpectSameAsGlibc("%c|%3c|%-3c|", 'x', 'y', 'z');
  ExpectSameAsGlibc("100%% %%d");
  ExpectSameAsGlibc("%f|%.2f|%10.4f|%-10.1f|%+.3f|%08.2f", 3.14159, 2.675, -1.5, 0.25, 2.0, -3.5);
  ExpectSameAsGlibc("%e|%E|%.3e|%g|%G|%.10g|%#g", 12345.678, 0.000123, 1e100, 1e-5, 1e20, 1.0 / 3, 1.0);
  ExpectSameAsGlibc("%f|%f", 1e300, -0.0);
  ExpectSameAsGlibc("%.0f|%.0f|%.0f", 0.5, 1.5, 2.5);
}

TEST(Format, SizesFollowWindows) {
  // l is 32 bits: the second argument is read where it is.
  EXPECT_EQ(Narrow("%ld %d", -1, 5), "-1 5");
  EXPECT_EQ(Narrow("%lx|%lu", 0xFFFFFFFFu, 4000000000u), "ffffffff|4000000000");
  EXPECT_EQ(Narrow("%I64d|%I64u|%I64X", INT64_MIN, UINT64_MAX, 0xABCDEF0123LL),
            "-9223372036854775808|18446744073709551615|ABCDEF0123");
  EXPECT_EQ(Narrow("%I32d %Id %zu", -3, int64_t{1} << 40, size_t{7}), "-3 1099511627776 7");
  EXPECT_EQ(Narrow("%Lf %.1Lf", 1.5, 2.25), "1.500000 2.2");  // L still takes a double
  EXPECT_EQ(Narrow("%Fd %Nd", 4, 5), "4 5");
}

TEST(Format, StringAndCharacterWidthsFollowWindows) {
  EXPECT_EQ(Narrow("%s|%hs|%hS|%S|%ls|%lS|%ws", "a", "b", "c", u"d", u"e", u"f", u"g"), "a|b|c|d|e|f|g");
  EXPECT_EQ(Narrow("%c%hc%C%lc%wc", 'a', 'b', u'c', u'd', u'e'), "abcde");
  // A wide unit without a byte in the "C" locale fails the call, as in the Windows runtime; a
  // wide character of that kind writes nothing.
  char failed[8] = "x";
  EXPECT_EQ(FormatCounted(failed, sizeof(failed), "%S", u"\u00E9\u4E00"), -1);
  EXPECT_STREQ(failed, "");
  EXPECT_EQ(Narrow("%S|%C|%3C", u"\u00E9", u'\u4E00', u'\u4E00'), "\xE9||   ");
  EXPECT_EQ(Narrow("%-4S|%.1S", u"ab", u"xyz"), "ab  |x");

  EXPECT_EQ(Wide(u"%s|%S|%hs|%ls|%ws", u"a", "b", "c", u"d", u"e"), u"a|b|c|d|e");
  EXPECT_EQ(Wide(u"%c%C%hc%lc", u'\u4E00', 'b', 'c', u'd'), u"\u4E00bcd");
  EXPECT_EQ(Wide(u"%S", "caf\xE9"), u"caf\u00E9");
  EXPECT_EQ(Wide(u"%5s|%-5d|%.2f|%x", u"ab", 42, 2.5, 255u), u"   ab|42   |2.50|ff");
}

TEST(Format, WindowsOnlyConversions) {
  // The Universal CRT's %a keeps all thirteen fraction digits; NaN names the indeterminate value;
  // %F is %f in upper case; strings and characters take zeros for the 0 flag.
  EXPECT_EQ(Narrow("%a|%A|%.1a|%a", 1.0, -1.5, 0.1, 5e-324),
            "0x1.0000000000000p+0|-0X1.8000000000000P+0|0x1.ap-4|0x0.0000000000001p-1022");
  EXPECT_EQ(Narrow("%f|%F|%e|%F|%5.1f", -std::nan(""), -std::nan(""), std::nan(""), -HUGE_VAL, std::nan("")),
            "-nan(ind)|-NAN(IND)|nan|-INF|  nan");
  EXPECT_EQ(Narrow("%F|%03c|%05s|%-3c|", 2.5, 'A', "ab", 'z'), "2.500000|00A|000ab|z  |");
  EXPECT_EQ(Narrow("%p", reinterpret_cast<void*>(uintptr_t{0x12AB})), "00000000000012AB");
  EXPECT_EQ(Narrow("[%20p]", reinterpret_cast<void*>(uintptr_t{0xFF})), "[    00000000000000FF]");
  EXPECT_EQ(Narrow("%s|%.3s|%8s", static_cast<const char*>(nullptr), static_cast<const char*>(nullptr),
                   static_cast<const char*>(nullptr)),
            "(null)|(nu|  (null)");
  EXPECT_EQ(Wide(u"%s", static_cast<const char16_t*>(nullptr)), u"(null)");
  int untouched = 7;
  EXPECT_EQ(Narrow("ab%ncd", &untouched), "abcd");
  EXPECT_EQ(untouched, 7);
  EXPECT_EQ(Narrow("%y%d", 3), "y3");
  EXPECT_EQ(Narrow("end%"), "end");
}

TEST(Format, CountedOutputIsCutAndTerminated) {
  char buffer[8];
  std::char_traits<char>::assign(buffer, sizeof(buffer), 'x');
  EXPECT_EQ(FormatCounted(buffer, 4, "abcdef"), 6);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(buffer[4], 'x');
  EXPECT_EQ(FormatCounted(static_cast<char*>(nullptr), 0, "%d-%s", 123, "xy"), 6);
  EXPECT_EQ(FormatCounted(buffer, 1, "abc"), 3);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(FormatCounted(buffer, 7, "%s", "abcdef"), 6);
  EXPECT_STREQ(buffer, "abcdef");
  char16_t wide[4];
  EXPECT_EQ(FormatCounted(wide, 4, u"%d", 123456), 6);
  EXPECT_EQ(std::u16string(wide), u"123");
  // A text longer than INT32_MAX units cannot be counted.
  EXPECT_EQ(FormatCounted(static_cast<char*>(nullptr), 0, "%2000000000d%2000000000d", 1, 2), -1);
}

// Every combination of flags, widths and precisions over integer and string conversions, with
// values at the edges of their ranges, against glibc.
TEST(Format, IntegerAndStringSpecsMatchGlibcExhaustively) {
  const char* flagSets[] = {"", "-", "+", " ", "#", "0", "-0", "+0", "#0", "- ", "#-"};
  const char* widths[] = {"", "1", "7", "25"};
  const char* precisions[] = {"", ".", ".0", ".1", ".5", ".22"};
  const long long values[] = {0, 1, -1, 42, -42, INT32_MAX, INT32_MIN, INT64_MAX, INT64_MIN};
  const char* texts[] = {"", "a", "hello world"};
  int checked = 0;
  for (const char* flags : flagSets) {
    for (const char* width : widths) {
      for (const char* precision : precisions) {
        for (const char* conversion : {"d", "i", "u", "x", "X", "o"}) {
          std::string format = std::string("[%") + flags + width + precision + "ll" + conversion + "]";
          for (long long value : values) {
            ExpectSameAsGlibc(format.c_str(), value);
            ++checked;
          }
          std::string narrowFormat = std::string("[%") + flags + width + precision + conversion + "]";
          ExpectSameAsGlibc(narrowFormat.c_str(), -7);
        }
        // The Windows runtime pads strings with zeros for the 0 flag; glibc ignores it there.
        if (std::string(flags).find('0') != std::string::npos) continue;
        std::string stringFormat = std::string("[%") + flags + width + precision + "s]";
        for (const char* text : texts) ExpectSameAsGlibc(stringFormat.c_str(), text);
      }
    }
  }
  EXPECT_GT(checked, 10000);
}
