/*
 * Checks the localization service in two parts: its marker-based formatter against glibc's
 * positional printf, and its stored strings, button texts, language flags and decimal separators.
 * The format test walks a table that pairs each marker string with the equivalent glibc format, or
 * with null where the result must be empty. The service test builds its own CLocalization, and its
 * order matters: the empty string and the missing language are asserted before SetString and
 * Initialize change them.
 */
#include "services/localization/localization.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/win32/utf16.h"
#include "services/localization/positional_format.h"

using namespace Localization;

namespace {

#ifdef _WIN32
constexpr const char* kNoGlibc =
    "the peer is glibc's snprintf; the Windows C runtime has no positional arguments";
#endif

// Every case takes the same four arguments, in this order: 7, "ab", 2.5, 1 << 40. glibc's own
// positional "%n$" printf is the oracle for the reordering.
struct FormatCase {
  const char16_t* ours;
  const char* glibc;  // null: the marker set is invalid and the result must be empty
};

// The first row yields "ab and 7". The four null rows are rejected for different reasons: a marked
// conversion next to an unmarked one, a gap (1 and 3 without 2), argument 2 used twice, and index
// 0 where counting starts at 1.
const FormatCase kFormatCases[] = {
    {u"%s%[2] and %d%[1]", "%2$s and %1$d"},
    {u"%d%[1] %s%[2] %.2f%[3] %I64d%[4]", "%1$d %2$s %3$.2f %4$lld"},
    {u"%I64d%[4]/%5.1f%[3]/%-4s%[2]/%03d%[1]", "%4$lld/%3$5.1f/%2$-4s/%1$03d"},
    {u"100%% %s%[2]%d%[1]", "100%% %2$s%1$d"},
    {u"%+d%[1] %10.3e%[3] %s%[2]", "%1$+d %3$10.3e %2$s"},
    {u"[%I64x%[4]] [%g%[3]] [%.1s%[2]] [%X%[1]]", "[%4$llx] [%3$g] [%2$.1s] [%1$X]"},
    {u"%d-%s", "%d-%s"},
    {u"no conversions %%", "no conversions %%"},
    {u"%s%[1] %s", nullptr},
    {u"%d%[1]%s%[3]", nullptr},
    {u"%d%[2]%s%[2]", nullptr},
    {u"%d%[0]", nullptr},
};

// The attribute is needed because the only caller is compiled out on Windows. Formats that use
// fewer than four arguments are fine, since printf ignores the excess.
[[maybe_unused]] std::string Glibc(const char* format) {
  char out[256];
  std::snprintf(out, sizeof(out), format, 7, "ab", 2.5, static_cast<long long>(1) << 40);
  return out;
}

}  // namespace

TEST(LocalizationFormat, AgreesWithGlibcPositionalArguments) {
#ifdef _WIN32
  GTEST_SKIP() << kNoGlibc;
#else
  CLocalization& service = GetLocalization();
  for (const FormatCase& c : kFormatCases) {
    SCOPED_TRACE(KtwUtf16ToUtf8(c.ours));
    std::u16string result = service.Format(c.ours, 7, u"ab", 2.5, int64_t{1} << 40);
    if (c.glibc)
      EXPECT_EQ(KtwUtf16ToUtf8(result), Glibc(c.glibc));
    else
      EXPECT_TRUE(result.empty());
  }
  EXPECT_TRUE(service.Format(nullptr).empty());
  EXPECT_TRUE(service.Format(u"").empty());
  // A "%[" that does not follow a conversion is no marker: the formatter shows the bracket.
  EXPECT_EQ(KtwUtf16ToUtf8(service.Format(u"a %[x] b")), "a [x] b");
#endif
}

TEST(LocalizationService, StringsButtonsAndSeparators) {
  CLocalization service;
  int32_t id = 42;
  EXPECT_TRUE(service.GetString(id).empty());
  service.SetString(id, u"first");
  service.SetString(id, u"second");
  EXPECT_EQ(service.GetString(id), u"second");
  int32_t zero = 0;
  service.SetString(zero, u"product");
  EXPECT_EQ(service.GetString0(), u"product");
  EXPECT_TRUE(service.GetString4().empty());
  service.SetButtonTexts({{2, u"Abbrechen"}, {1, u"OK"}});
  EXPECT_EQ(service.GetButtonTexts().at(2), u"Abbrechen");

  EXPECT_EQ(service.GetLanguage(), nullptr);
  // With no language object the service counts as non-core, so callers get an answer before
  // Initialize.
  EXPECT_TRUE(service.IsNonCoreLanguage());
  int32_t appType = 2;
  service.Initialize(appType, CQV_WideString(u"/nonexistent"), nullptr);
  ASSERT_NE(service.GetLanguage(), nullptr);
  struct Case {
    int32_t id;
    char separator;
    bool nonEnglish;
    bool nonCore;
  } cases[] = {{49001, '.', false, false}, {49011, '.', false, true}, {49027, ',', true, true},
               {49016, ',', true, true},   {49019, '.', true, false}, {49033, '.', true, true}};
  // The two flags are independent: 49011 is non-core without being non-English, and 49019 is the
  // reverse.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    service.GetLanguage()->SetLanguage(c.id);
    EXPECT_EQ(service.GetDecimalSeparator(), c.separator);
    EXPECT_EQ(service.IsNonEnglishLanguage(), c.nonEnglish);
    EXPECT_EQ(service.IsNonCoreLanguage(), c.nonCore);
    char comma = ',';
    EXPECT_EQ(service.IsDecimalSeparator(comma), c.separator == ',');
  }
  service.GetLanguage()->SetLanguage(49016);
  // Every separator is converted, grouping included: "1,234.5" becomes "1,234,5" and then
  // "1.234.5", so going there and back does not restore the text.
  char16_t text[] = u"1,234.5";
  bool toDot = false;
  service.NormalizeDecimalSeparators(text, toDot);
  EXPECT_EQ(std::u16string(text), u"1,234,5");
  toDot = true;
  service.NormalizeDecimalSeparators(text, toDot);
  EXPECT_EQ(std::u16string(text), u"1.234.5");
  service.NormalizeDecimalSeparators(nullptr, toDot);
}
