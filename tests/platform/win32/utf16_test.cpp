#include "platform/win32/utf16.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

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

TEST(Utf16, NamesCompareWithoutCaseAcrossScripts) {
  EXPECT_TRUE(KtwEqualNoCase(u"SOFTWARE\\Caf\u00E9", u"software\\CAF\u00C9"));
  EXPECT_TRUE(KtwEqualNoCase(u"\u0416\u0451\u03B1", u"\u0436\u0401\u0391"));
  EXPECT_TRUE(KtwEqualNoCase(u"\u0141\u00FF", u"\u0142\u0178"));
  EXPECT_FALSE(KtwEqualNoCase(u"a", u"ab"));
  EXPECT_LT(KtwCompareNoCase(u"abc", u"ABD"), 0);
}

}  // namespace
