#include "platform/win32/utf16.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/win32/code_page_api.h"
#include "tests/platform/win32/win32_test_env.h"

namespace {

TEST(Utf16, AgreesWithIconvOnWellFormedText) {
  Win32TestFolder folder;
  ASSERT_EQ(0, system("command -v iconv >/dev/null")) << "install iconv (libc-bin) for this test";
  const std::u16string text = u"Varne \u00C9t\u00E9 \u0416\u05D0\u4E2D \xD83D\xDE00 end";
  const std::string in = folder.path() + "/in.utf16", out = folder.path() + "/out.utf8";
  {
    std::ofstream file(in, std::ios::binary);
    for (char16_t unit : text) file.put(static_cast<char>(unit & 0xFF)).put(static_cast<char>(unit >> 8));
  }
  ASSERT_EQ(0, system(("iconv -f UTF-16LE -t UTF-8 " + in + " > " + out).c_str()));
  std::ifstream file(out, std::ios::binary);
  std::stringstream expected;
  expected << file.rdbuf();
  EXPECT_EQ(expected.str(), KtwUtf16ToUtf8(text));
  EXPECT_EQ(text, KtwUtf8ToUtf16(expected.str()));
}

TEST(Utf16, LoneSurrogatesRoundTripAndBadBytesBecomeReplacements) {
  const std::u16string lone = u"a\xD800z\xDC00";
  EXPECT_EQ(lone, KtwUtf8ToUtf16(KtwUtf16ToUtf8(lone)));
  EXPECT_EQ(u"\uFFFD\uFFFDx\uFFFD\uFFFD", KtwUtf8ToUtf16("\xC0\xAFx\xE2\x82"));  // overlong, cut short
  EXPECT_EQ("C:/Program Files/Varne", KtwNativePath(u"C:\\Program Files\\Varne"));
}

TEST(Utf16, OnlyAHighSurrogateFollowedByALowOneMakesAPair) {
  struct Case {
    const char* name;
    std::u16string text;
    std::string kept;      // KtwLoneSurrogate::kKeep
    std::string replaced;  // KtwLoneSurrogate::kReplace
  } cases[] = {
      {"ASCII", u"a\\b", "a\\b", "a\\b"},
      {"BMP", u"\u00E9\u4E2D\uFFFF", "\xC3\xA9\xE4\xB8\xAD\xEF\xBF\xBF", "\xC3\xA9\xE4\xB8\xAD\xEF\xBF\xBF"},
      {"pair", u"\xD83D\xDE00", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"first and last pairs", u"\xD800\xDC00\xDBFF\xDFFF", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
       "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
      {"lone high before a separator", u"a\xD800\\b", "a\xED\xA0\x80\\b", "a\xEF\xBF\xBD\\b"},
      {"lone high before a letter", u"\xDBFFx", "\xED\xAF\xBFx", "\xEF\xBF\xBDx"},
      {"lone low", u"x\xDC00y", "x\xED\xB0\x80y", "x\xEF\xBF\xBDy"},
      {"low before high", u"\xDC00\xD800", "\xED\xB0\x80\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"high at the end", u"ab\xD83D", "ab\xED\xA0\xBD", "ab\xEF\xBF\xBD"},
      {"two highs, then a low", u"\xD83D\xD83D\xDE00", "\xED\xA0\xBD\xF0\x9F\x98\x80",
       "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.kept, KtwUtf16ToUtf8(c.text));
    EXPECT_EQ(c.kept, KtwUtf16ToUtf8(c.text, KtwLoneSurrogate::kKeep));
    EXPECT_EQ(c.replaced, KtwUtf16ToUtf8(c.text, KtwLoneSurrogate::kReplace));
    char bytes[64] = {};
    const int length = static_cast<int>(c.text.size());
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, c.text.data(), length, bytes, sizeof bytes, nullptr, nullptr),
              static_cast<int>(c.replaced.size()));
    EXPECT_EQ(c.replaced, std::string(bytes));
    EXPECT_EQ(c.text, KtwUtf8ToUtf16(c.kept));  // kept surrogates come back as they were
    std::string native = c.kept;
    for (char& byte : native) byte = byte == '\\' ? '/' : byte;
    EXPECT_EQ(native, KtwNativePath(c.text));
  }
  EXPECT_EQ("", KtwUtf16ToUtf8(static_cast<LPCWSTR>(nullptr)));
  EXPECT_EQ("", KtwNativePath(static_cast<LPCWSTR>(nullptr)));
}

TEST(Utf16, NamesCompareWithoutCaseAcrossScripts) {
  EXPECT_TRUE(KtwEqualNoCase(u"SOFTWARE\\Caf\u00E9", u"software\\CAF\u00C9"));
  EXPECT_TRUE(KtwEqualNoCase(u"\u0416\u0451\u03B1", u"\u0436\u0401\u0391"));
  EXPECT_TRUE(KtwEqualNoCase(u"\u0141\u00FF", u"\u0142\u0178"));
  EXPECT_FALSE(KtwEqualNoCase(u"a", u"ab"));
  EXPECT_LT(KtwCompareNoCase(u"abc", u"ABD"), 0);
}

}  // namespace
