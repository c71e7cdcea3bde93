#include "core/crypto/password_preparation.h"

#include <gtest/gtest.h>

#include <string>

#include "core/runtime/memory_manager.h"

namespace {

std::string Hex(const CQV_ByteString& s) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (int32_t i = 0; i < s.GetLength(); ++i) {
    uint8_t c = static_cast<uint8_t>(s.GetPtr()[i]);
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

struct Case {
  const char* what;
  std::u16string password;
  bool ok;
  const char* hex;  // UTF-8 of the prepared password
};

TEST(PasswordPreparation, ComposesDecomposesAndChecksAsTheKeyDerivationExpects) {
  const Case kCases[] = {
      {"ascii passes unchanged", u"Secret1", true, "53656372657431"},
      {"e + acute composes", u"e\u0301", true, "c3a9"},
      {"composite composes again", u"A\u0308\u0304", true, "c79e"},
      {"fi ligature stays decomposed", u"\uFB01", true, "6669"},
      {"angstrom sign maps once", u"\u212B", true, "c385"},
      {"full-width letter maps", u"\uFF21", true, "41"},
      {"leading + vowel jamo", u"\u1100\u1161", true, "eab080"},
      {"syllable + trailing jamo", u"\uAC00\u11A8", true, "eab081"},
      {"syllable + vowel still by formula", u"\uAC00\u1161", true, "eaaeba"},
      {"supplementary mapping keeps low 16 bits", u"\uFA6C", true, "e48bae"},
      {"surrogate pair passes as one code point", u"\U0001F600", true, "f09f9880"},
      {"left-to-right mark is prohibited", u"ab\u200Ec", false, ""},
      {"right-to-left override is prohibited", u"\u202E", false, ""},
      {"inhibit symmetric swapping is prohibited", u"x\u206A", false, ""},
      {"U+0340 is mapped, then composes", u"a\u0340", true, "c3a0"},
      {"hebrew then latin fails", u"\u05D0a", false, ""},
      {"latin then arabic fails", u"a\u0627", false, ""},
      {"hebrew, digits, hebrew passes", u"\u05D012\u05D1", true, "d7903132d791"},
      {"arabic around digits passes", u"\u06271\u0628", true, "d8a731d8a8"},
      {"hebrew ending in a digit fails", u"\u05D01", false, ""},
      {"one right-to-left letter passes", u"\u05D0", true, "d790"},
      {"digits only pass", u"123", true, "313233"},
  };
  for (const Case& c : kCases) {
    CQV_ByteString out("unchanged");
    bool ok = PreparePassword(c.password.data(), static_cast<int32_t>(c.password.size()), out);
    EXPECT_EQ(ok, c.ok) << c.what;
    EXPECT_EQ(Hex(out), c.ok ? std::string(c.hex) : Hex(CQV_ByteString("unchanged"))) << c.what;
  }
}

TEST(PasswordPreparation, RefusesEmptyInputAndLimitedFormCutsAt127Bytes) {
  CQV_ByteString out;
  EXPECT_FALSE(PreparePassword(nullptr, 5, out));
  EXPECT_FALSE(PreparePassword(u"abc", 0, out));
  EXPECT_FALSE(PreparePasswordLimited(u"abc", -1, out));

  std::u16string ascii(200, u'x');
  ASSERT_TRUE(PreparePassword(ascii.data(), 200, out));
  EXPECT_EQ(out.GetLength(), 200);
  ASSERT_TRUE(PreparePasswordLimited(ascii.data(), 200, out));
  EXPECT_EQ(out.GetLength(), 127);
  EXPECT_EQ(out, CQV_ByteString(std::string(127, 'x').c_str()));

  std::u16string exact(127, u'y');
  ASSERT_TRUE(PreparePasswordLimited(exact.data(), 127, out));
  EXPECT_EQ(out.GetLength(), 127);

  // 64 two-byte letters are 128 bytes: the cut splits the last sequence, as written files expect.
  std::u16string accented(64, u'\u00E9');
  ASSERT_TRUE(PreparePasswordLimited(accented.data(), 64, out));
  ASSERT_EQ(out.GetLength(), 127);
  EXPECT_EQ(static_cast<uint8_t>(out.GetPtr()[126]), 0xC3);
}

TEST(PasswordPreparation, NormaliseReturnsTheComposedUnits) {
  const std::u16string input = u"\uFB01e\u0301\u1100\u1161";
  WCHAR* units = nullptr;
  int32_t count = 0;
  ASSERT_TRUE(Normalise(input.data(), static_cast<int32_t>(input.size()), &units, &count));
  EXPECT_EQ(std::u16string(units, count), u"fi\u00E9\uAC00");
  EXPECT_EQ(units[count], 0);
  CoreMemFree(units);
  EXPECT_FALSE(CheckPrepared(nullptr, 0));
}

}  // namespace
