/*
 * Checks the runtime's code page converters against the platform calls, fixed Windows answers,
 * glibc's iconv and Python. ToUnicode and FromUnicode wrap the low-level converters in a measuring
 * call and a converting call, and so test on each use that both agree. The counts passed to those
 * converters go in as available sizes and come back as amounts consumed and produced, which is why
 * they are set again before every further call. Later tests cover the objects from
 * GetCodePageObject, the strict and replacing ways of reading UTF-8, and the system page chosen
 * through KTW_ACP.
 */
#include "core/runtime/code_page.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32/code_page_api.h"

namespace {

// The pages 932, 936, 949 and 950 have two-byte characters; the others use one byte per character.
const uint32_t kTablePages[] = {874,  932,  936,  949,  950,  1250, 1251,
                                1252, 1253, 1254, 1255, 1256, 1257, 1258};

// Decodes all of bytes and optionally reports how many were consumed. EXPECT is used instead of
// ASSERT because a fatal assertion cannot be used in a function that returns a value.
std::u16string ToUnicode(uint32_t page, const std::string& bytes, int32_t* consumed = nullptr) {
  int32_t byteCount = static_cast<int32_t>(bytes.size());
  int32_t unitCount = 0;
  EXPECT_EQ(CodePageToUnicode(page, reinterpret_cast<const uint8_t*>(bytes.data()), &byteCount, nullptr,
                              &unitCount),
            1);
  // The buffer has exactly the measured size, so a converting pass that needs more room than the
  // measuring pass said would show up.
  std::u16string units(static_cast<size_t>(unitCount), u'\0');
  int32_t measured = byteCount;
  // The measuring call has replaced byteCount with the bytes it consumed; without the reset, input
  // left unread by that call would be withheld from this one.
  byteCount = static_cast<int32_t>(bytes.size());
  EXPECT_EQ(CodePageToUnicode(page, reinterpret_cast<const uint8_t*>(bytes.data()), &byteCount, units.data(),
                              &unitCount),
            1);
  EXPECT_EQ(byteCount, measured);
  if (consumed) *consumed = byteCount;
  units.resize(static_cast<size_t>(unitCount));
  return units;
}

// The opposite direction with the same two passes; consumed counts UTF-16 units here, not bytes.
std::string FromUnicode(uint32_t page, const std::u16string& units, int32_t* consumed = nullptr) {
  int32_t unitCount = static_cast<int32_t>(units.size());
  int32_t byteCount = 0;
  EXPECT_EQ(UnicodeToCodePage(page, units.data(), &unitCount, nullptr, &byteCount), 1);
  std::string bytes(static_cast<size_t>(byteCount), '\0');
  // The first call left its consumed count here, so the full input size is put back.
  unitCount = static_cast<int32_t>(units.size());
  EXPECT_EQ(
      UnicodeToCodePage(page, units.data(), &unitCount, reinterpret_cast<uint8_t*>(bytes.data()), &byteCount),
      1);
  if (consumed) *consumed = unitCount;
  bytes.resize(static_cast<size_t>(byteCount));
  return bytes;
}

std::u16string AllUnits() {
  std::u16string units;
  // The counter is an int because a 16-bit one would wrap to 0 before reaching 65536. Lone
  // surrogates and U+0000 are part of the result.
  for (int unit = 0; unit < 65536; ++unit) units += static_cast<char16_t>(unit);
  return units;
}

std::u16string Wide(const CQV_WideString& text) {
  return std::u16string(text.c_str(), static_cast<size_t>(text.GetLength()));
}
std::string Narrow(const CQV_ByteString& text) {
  return std::string(text.c_str(), static_cast<size_t>(text.GetLength()));
}

std::string Hex(const std::string& bytes) {
  std::string text;
  char digits[4];
  // The unsigned type matters: a negative char would be widened to an int and print as eight
  // digits instead of two.
  for (unsigned char c : bytes) {
    std::snprintf(digits, sizeof(digits), "%02x", c);
    text += digits;
  }
  return text;
}

// Sets or clears KTW_ACP for one scope and puts the former state back at its end, so that tests do
// not influence each other through the environment.
class ScopedAnsiCodePage {
 public:
  explicit ScopedAnsiCodePage(const char* page) {
    const char* old = std::getenv("KTW_ACP");
    // The value is copied because a later setenv may invalidate the pointer from getenv. had_
    // separates a variable that was unset from one set to an empty text.
    if (old) saved_ = old, had_ = true;
    if (page)
      setenv("KTW_ACP", page, 1);
    else
      unsetenv("KTW_ACP");
  }
  ~ScopedAnsiCodePage() {
    if (had_)
      setenv("KTW_ACP", saved_.c_str(), 1);
    else
      unsetenv("KTW_ACP");
  }

 private:
  std::string saved_;
  bool had_ = false;
};

}  // namespace

// The runtime's converters and MultiByteToWideChar/WideCharToMultiByte read one table set: every
// byte, pair and unit must come out the same both ways (the Windows differential holds the
// platform's answers against Wine's).
TEST(CodePageTest, TablePagesAgreeWithThePlatformOnEveryCharacter) {
  std::u16string units = AllUnits();
  for (uint32_t page : kTablePages) {
    std::string bytes;
    for (int b = 0; b < 256; ++b) {
      bytes += static_cast<char>(b);
      bytes += ' ';  // also ends a lead byte: one default unit, as on Windows
    }
    // Adds 126 leads with 255 trails each, 64260 bytes on top of the 512 above. Zero is left out
    // as a trail, since a lead byte does not take it.
    for (int lead = 0x81; lead <= 0xFE; ++lead)
      for (int trail = 1; trail < 256; ++trail) bytes += {static_cast<char>(lead), static_cast<char>(trail)};
    int size = static_cast<int>(bytes.size());
    int needed = MultiByteToWideChar(page, 0, bytes.data(), size, nullptr, 0);
    std::u16string expected(static_cast<size_t>(needed), u'\0');
    ASSERT_EQ(MultiByteToWideChar(page, 0, bytes.data(), size, expected.data(), needed), needed) << page;
    int32_t consumed = 0;
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing the whole text, which runs to
    // tens of thousands of characters.
    EXPECT_TRUE(ToUnicode(page, bytes, &consumed) == expected) << "page " << page;
    EXPECT_EQ(consumed, size);

    // The size is passed explicitly because the first unit is U+0000, which would end a terminated
    // string at once.
    needed = WideCharToMultiByte(page, 0, units.data(), 65536, nullptr, 0, nullptr, nullptr);
    std::string encoded(static_cast<size_t>(needed), '\0');
    ASSERT_EQ(WideCharToMultiByte(page, 0, units.data(), 65536, encoded.data(), needed, nullptr, nullptr),
              needed);
    EXPECT_TRUE(FromUnicode(page, units, &consumed) == encoded) << "page " << page;
    EXPECT_EQ(consumed, 65536);
  }
}

// Windows's answers where glibc's tables differ (user-defined areas, C1 controls, best fit).
TEST(CodePageTest, TablePagesGiveWindowsAnswers) {
  struct Decoding {
    uint32_t page;
    std::string bytes;
    std::u16string units;
  };
  // Compare the two broken pairs on 932: in "\x82 A" the space is swallowed as the trail, giving
  // two units, while in "\x82\0A" the zero is not, giving the default unit, the zero and 'A'.
  const Decoding decodings[] = {
      {1252, "\x81\x8D\x8F\x90\x9D", u"\u0081\u008d\u008f\u0090\u009d"},
      {874, "\xDB", u"\uf8c1"},
      {936, "\xA1\x40", u"\ue4c6"},
      {936, "\x80\xFF", u"\u20ac\uf8f5"},
      {950, "\x81\xA1", u"\ueef7"},
      {950, "\xA0\x41", u"\uee1c"},  // 0x81-0xA0 lead too
      {932, "\x81\x60", u"\uff5e"},  // not glibc's wave dash U+301C
      {932, "\x82 A",
       u"\u30fb"
       u"A"},  // an undefined pair is one default unit
      {932, std::string("\x82\0A", 3), std::u16string(u"\u30fb\0A", 3)},
      {949, "\x81\x81\x41",
       u"\uac56"
       u"A"},
  };
  for (const Decoding& d : decodings)
    EXPECT_EQ(ToUnicode(d.page, d.bytes), d.units) << d.page << " " << Hex(d.bytes);
  struct Encoding {
    uint32_t page;
    std::u16string units;
    std::string bytes;
  };
  // Best fit replaces a character by a similar one, such as U+0100 by 'A' on 1252. In the last row
  // the two question marks arise differently: U+FF1F is a fullwidth question mark, U+4E00 has no
  // counterpart.
  const Encoding encodings[] = {
      {1252, u"\u0100\u0141\u0081", "AL\x81"},
      {936, u"\u00a2\u00a3", "\xA1\xE9\xA1\xEA"},
      {932, u"\u301c\u2014\u2016\u203e\u2212", "?????"},                 // glibc maps them, Windows does not
      {932, u"\u00a2\u00a3\u00ac\u00a5", "\x81\x91\x81\x92\x81\xCA\\"},  // best fit
      {1252, u"\uff1f\u4e00", "??"},
  };
  for (const Encoding& e : encodings) EXPECT_EQ(Hex(FromUnicode(e.page, e.units)), Hex(e.bytes)) << e.page;
}

TEST(CodePageTest, DocumentedExamples) {
  CQV_CodePage* western = GetCodePageObject(1252);
  ASSERT_NE(western, nullptr);
  ASSERT_NE(western->GetCodePage, nullptr);
  EXPECT_EQ(western->GetCodePage(), 1252u);
  EXPECT_EQ(Wide(western->ToUnicode(CQV_ByteString("\x80", 1))), u"\u20ac");
  EXPECT_EQ(Narrow(western->FromUnicode(CQV_WideString(u"\u20ac\u4e00"))), "\x80?");

  CQV_CodePage* japanese = GetCodePageObject(932);
  ASSERT_NE(japanese, nullptr);
  EXPECT_EQ(Wide(japanese->ToUnicode(CQV_ByteString("\x82\xA0", 2))), u"\u3042");
  // A lone lead byte gives no unit here, whereas MultiByteToWideChar answers U+30FB for a lead
  // byte at the end.
  EXPECT_EQ(Wide(japanese->ToUnicode(CQV_ByteString("\x82", 1))), u"");
  EXPECT_EQ(Narrow(japanese->FromUnicode(CQV_WideString(u"A\u3042"))), "A\x82\xA0");

  EXPECT_EQ(GetCodePageObject(437), nullptr);
  // UTF-8 has no object, although CodePageToUnicode and UnicodeToCodePage accept 65001.
  EXPECT_EQ(GetCodePageObject(65001), nullptr);
  ASSERT_NE(GetCodePageObject(0), nullptr);
  // Page 0 stands for the system page; its object carries a null GetCodePage, so callers have to
  // test that member before calling it.
  EXPECT_EQ(GetCodePageObject(0)->GetCodePage, nullptr);

  // 1201 is big-endian and 1200 little-endian: 'A' is 00 41 in the first and 41 00 in the second.
  EXPECT_EQ(ToUnicode(1201, std::string("\0A", 2)), u"A");
  EXPECT_EQ(ToUnicode(1200, std::string("A\0", 2)), u"A");
  int32_t consumed = 0;
  // Two bytes make a unit, so the third byte stays unread and consumed is 2.
  EXPECT_EQ(ToUnicode(1200, std::string("A\0B", 3), &consumed), u"A");
  EXPECT_EQ(consumed, 2);
  EXPECT_EQ(FromUnicode(1201, u"AB"), std::string("\0A\0B", 4));
  EXPECT_EQ(FromUnicode(1200, u"AB"), std::string("A\0B\0", 4));
}

TEST(CodePageTest, ObjectsRoundTripMixedText) {
  struct Case {
    uint32_t page;
    std::u16string text;
  };
  const Case cases[] = {
      {874, u"\u0e01\u0e02 abc \u20ac"},
      {932, u"\u65e5\u672c\u8a9e\uff71 x"},
      {936, u"\u4e2d\u6587 \u20ac"},
      {949, u"\ud55c\uad6d\uc5b4 z"},
      {950, u"\u4e2d\u6587 q"},
      {1250, u"\u0158\u00edcen\u00ed"},
      {1251, u"\u0416\u0438\u0437\u043d\u044c"},
      {1253, u"\u0391\u03b2\u03b3"},
      {1255, u"\u05e9\u05dc\u05d5\u05dd"},
  };
  for (const Case& c : cases) {
    CQV_CodePage* object = GetCodePageObject(c.page);
    ASSERT_NE(object, nullptr) << c.page;
    CQV_ByteString bytes = object->FromUnicode(CQV_WideString(c.text.c_str()));
    // None of the texts contains '?', so finding one means a character had no mapping. It cannot
    // be half of a two-byte character either, as trail bytes on these pages start at 0x40 or
    // above.
    EXPECT_EQ(bytes.Find('?'), -1) << c.page;
    EXPECT_EQ(Wide(object->ToUnicode(bytes)), c.text) << c.page;
  }
  EXPECT_TRUE(GetCodePageObject(936)->ToUnicode(CQV_ByteString()).IsEmpty());
  EXPECT_TRUE(GetCodePageObject(936)->FromUnicode(CQV_WideString()).IsEmpty());
}

TEST(CodePageTest, ConvertersStopWhenOutputIsFullAndRefuseBadArguments) {
  const uint8_t sjis[] = {'a', 0x82, 0xA0, 'b'};
  WCHAR units[4] = {};
  // unitCount is the room in units. With room for one, the call succeeds after 'a' and reports one
  // byte consumed, so a caller can go on from there.
  int32_t byteCount = 4, unitCount = 1;
  ASSERT_EQ(CodePageToUnicode(932, sjis, &byteCount, units, &unitCount), 1);
  EXPECT_EQ(byteCount, 1);
  EXPECT_EQ(unitCount, 1);
  // Both counts were overwritten by the call before. With room for two units, 'a' and the pair
  // fit: 1 + 2 = 3 bytes consumed.
  byteCount = 4, unitCount = 2;
  ASSERT_EQ(CodePageToUnicode(932, sjis, &byteCount, units, &unitCount), 1);
  EXPECT_EQ(byteCount, 3);
  EXPECT_EQ(units[1], 0x3042);

  const WCHAR text[] = {u'a', 0x3042, u'b'};
  uint8_t bytes[4] = {};
  unitCount = 3, byteCount = 2;  // the two-byte character does not fit whole
  ASSERT_EQ(UnicodeToCodePage(932, text, &unitCount, bytes, &byteCount), 1);
  EXPECT_EQ(unitCount, 1);
  EXPECT_EQ(byteCount, 1);

  // An unsupported page returns -1 and also zeroes both counts, so nonzero values go in to make
  // that visible.
  byteCount = 4, unitCount = 4;
  EXPECT_EQ(CodePageToUnicode(437, sjis, &byteCount, units, &unitCount), -1);
  EXPECT_EQ(byteCount, 0);
  EXPECT_EQ(unitCount, 0);
  EXPECT_EQ(CodePageToUnicode(932, sjis, nullptr, units, &unitCount), -1);
  EXPECT_EQ(UnicodeToCodePage(932, text, &unitCount, bytes, nullptr), -1);
  // A null source fails when a positive count promises data.
  byteCount = 5, unitCount = 4;
  EXPECT_EQ(CodePageToUnicode(932, nullptr, &byteCount, units, &unitCount), -1);
  byteCount = 0, unitCount = 4;
  EXPECT_EQ(CodePageToUnicode(932, sjis, &byteCount, units, &unitCount), 1);
  EXPECT_EQ(unitCount, 0);
  // A negative count is treated as empty input and succeeds; it does not mean a terminated string,
  // as -1 does for MultiByteToWideChar.
  byteCount = -3, unitCount = 4;
  EXPECT_EQ(CodePageToUnicode(1252, sjis, &byteCount, units, &unitCount), 1);
  EXPECT_EQ(byteCount, 0);
  EXPECT_EQ(unitCount, 0);
}

TEST(CodePageTest, UTF8ToUTF16StopsAtMalformedInput) {
  struct Case {
    const char* name;
    std::string bytes;
    std::u16string units;
    int32_t consumed;
  };
  // The consumed counts tell the outcomes apart. Stray bytes stop the conversion in front of them,
  // and a sequence cut off by the end is left unread (2 of 4 bytes). A lead followed by ASCII is
  // dropped but the letter is kept, and a complete sequence above U+10FFFF is skipped without
  // output. The overlong form of zero is accepted as U+0000.
  const Case cases[] = {
      {"stray continuation stops",
       "A\x80"
       "B",
       u"A", 1},
      {"FE stops",
       "A\xFE"
       "B",
       u"A", 1},
      {"FF stops", "\xFF", u"", 0},
      {"lead then ASCII abandons",
       "\xC3"
       "A",
       u"A", 2},
      {"truncated at end", "ab\xE2\x82", u"ab", 2},
      {"pair", "\xF0\x9F\x98\x80!", u"\U0001F600!", 5},
      {"beyond U+10FFFF gives nothing",
       "\xF4\x90\x80\x80"
       "c",
       u"c", 5},
      {"overlong zero", "\xC0\x80", std::u16string(1, u'\0'), 2},
  };
  for (const Case& c : cases) {
    int32_t consumed = 0;
    EXPECT_EQ(ToUnicode(65001, c.bytes, &consumed), c.units) << c.name;
    EXPECT_EQ(consumed, c.consumed) << c.name;
  }
  // A pair that does not fit whole is not split.
  const uint8_t emoji[] = {'x', 0xF0, 0x9F, 0x98, 0x80};
  // 'x' takes one of the two units, and the emoji would need two more, so its four bytes stay
  // unread.
  WCHAR units[2];
  int32_t byteCount = 5, unitCount = 2;
  ASSERT_EQ(UTF8ToUTF16(emoji, &byteCount, units, &unitCount), 1);
  EXPECT_EQ(unitCount, 1);
  EXPECT_EQ(byteCount, 1);
}

TEST(CodePageTest, UTF16ToUTF8WritesPairsAsOneSequence) {
  EXPECT_EQ(FromUnicode(65001, u"\xD83D\xDE00"), "\xF0\x9F\x98\x80");
  // In reversed order the surrogates do not form a pair, and each is written as its own three-byte
  // sequence.
  EXPECT_EQ(FromUnicode(65001, u"\xDE00\xD83D"), "\xED\xB8\x80\xED\xA0\xBD");  // lone surrogates
  std::u16string text = u"a\u00e9\u4e2d\U0001F600\U0010FFFF\uFFFF";
  std::string expected = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\xEF\xBF\xBF";
  // The same bytes as glibc's converter.
  iconv_t cd = iconv_open("UTF-8", "UTF-16LE");
  // iconv_open reports failure by the value -1, not by a null pointer.
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  // iconv counts bytes, hence two per unit.
  std::string input(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  char* in = input.data();
  size_t inLeft = input.size();
  char out[64];
  char* outPointer = out;
  size_t outLeft = sizeof(out);
  ASSERT_NE(iconv(cd, &in, &inLeft, &outPointer, &outLeft), static_cast<size_t>(-1));
  iconv_close(cd);
  // iconv lowers outLeft as it writes, so the difference is the output length: 1 + 2 + 3 + 4 + 4 +
  // 3 = 17 bytes.
  EXPECT_EQ(std::string(out, sizeof(out) - outLeft), expected);
  EXPECT_EQ(FromUnicode(65001, text), expected);
  EXPECT_EQ(ToUnicode(65001, expected), text);

  const WCHAR pair[] = {u'x', 0xD83D, 0xDE00};
  // 'x' and the pair need 1 + 4 = 5 bytes. With room for 4, only 'x' is written and the pair stays
  // unread as a whole.
  uint8_t bytes[4];
  int32_t unitCount = 3, byteCount = 4;
  ASSERT_EQ(UTF16ToUTF8(pair, &unitCount, bytes, &byteCount), 1);
  EXPECT_EQ(unitCount, 1);
  EXPECT_EQ(byteCount, 1);
}

TEST(CodePageTest, SwapUnitBytesInPlaceAndCopying) {
  WCHAR units[] = {0x1234, 0x00FF, 0};
  // A count of -1 swaps up to the terminating zero, so the array has to end with one.
  SwapUnitBytes(units, -1);
  EXPECT_EQ(units[0], 0x3412);
  EXPECT_EQ(units[1], 0xFF00);
  WCHAR copy[3] = {1, 1, 1};
  // Swapping the first unit again restores 0x1234, and the count of 1 must leave copy[1]
  // untouched.
  SwapUnitBytes(units, copy, 1);
  EXPECT_EQ(copy[0], 0x1234);
  EXPECT_EQ(copy[1], 1);
}

TEST(CodePageTest, DefaultObjectUsesSystemAnsiCodePage) {
#ifdef _WIN32
  GTEST_SKIP() << "the system code page is chosen through KTW_ACP, a setting of the Linux stand-in only";
#endif
  {
    // With the variable unset the system page is 1252. The braces end the guard's life before the
    // next one is made.
    ScopedAnsiCodePage acp(nullptr);
    EXPECT_EQ(GetACP(), 1252u);
    CQV_CodePage* system = GetCodePageObject(0);
    EXPECT_EQ(Wide(system->ToUnicode(CQV_ByteString("caf\xE9 \x80", 6))), u"caf\u00e9 \u20ac");
    EXPECT_EQ(Narrow(system->FromUnicode(CQV_WideString(u"caf\u00e9\u4e00"))), "caf\xE9?");
    EXPECT_TRUE(system->ToUnicode(CQV_ByteString()).IsEmpty());
  }
  {
    ScopedAnsiCodePage acp("932");
    EXPECT_EQ(GetACP(), 932u);
    CQV_CodePage* system = GetCodePageObject(0);
    EXPECT_EQ(Wide(system->ToUnicode(CQV_ByteString("\x82\xA0z", 3))), u"\u3042z");
    EXPECT_EQ(Narrow(system->FromUnicode(CQV_WideString(u"\u3042"))), "\x82\xA0");
  }
  {
    ScopedAnsiCodePage acp("437");  // not a page of this platform: the Western default stays
    EXPECT_EQ(GetACP(), 1252u);
  }
}

TEST(CodePageApiTest, WindowsArgumentConventions) {
#ifdef _WIN32
  GTEST_SKIP() << "checks the Linux stand-in's page set (Windows has 437) and a refusal of flags on "
                  "UTF-8 that Wine does not make";
#endif
  WCHAR units[8];
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", -1, nullptr, 0), 4);  // the terminator counts
  // Clears the error code so that an older one cannot satisfy the check after the failing call.
  SetLastError(0);
  // Three units do not fit into two, and the answer is 0, not a partial count; the runtime's own
  // converters would stop and succeed instead.
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", 3, units, 2), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", 0, units, 8), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(MultiByteToWideChar(437, 0, "abc", 3, units, 8), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(MultiByteToWideChar(1252, 0, nullptr, 3, units, 8), 0);

  // A lead byte takes any byte but zero as its trail: an undefined pair is one default unit,
  // and so is a lead byte at the end (U+30FB on 932).
  ASSERT_EQ(MultiByteToWideChar(932, 0,
                                "\x82"
                                "1\x82",
                                3, units, 8),
            2);
  EXPECT_EQ(std::u16string(units, 2), u"\u30fb\u30fb");

  char bytes[8];
  // Starts as TRUE so that the first check passes only if the call really writes FALSE.
  BOOL usedDefault = TRUE;
  ASSERT_EQ(WideCharToMultiByte(1252, 0, u"a\u20ac", 2, bytes, 8, nullptr, &usedDefault), 2);
  EXPECT_FALSE(usedDefault);
  ASSERT_EQ(WideCharToMultiByte(1252, 0, u"\u4e00", 1, bytes, 8, "*", &usedDefault), 1);
  EXPECT_EQ(bytes[0], '*');
  EXPECT_TRUE(usedDefault);
  // For UTF-8 the call must fail if the caller asks whether a default character was used.
  EXPECT_EQ(WideCharToMultiByte(65001, 0, u"a", 1, bytes, 8, nullptr, &usedDefault), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // The pair takes 4 bytes and the lone surrogate becomes U+FFFD in 3 more, 7 in all.
  // UnicodeToCodePage differs here: it writes a lone surrogate as it is.
  ASSERT_EQ(WideCharToMultiByte(65001, 0, u"\xD83D\xDE00\xD800", 3, bytes, 8, nullptr, nullptr), 7);
  EXPECT_EQ(std::string(bytes, 7), "\xF0\x9F\x98\x80\xEF\xBF\xBD");
}

// Windows decodes ill-formed UTF-8 with one U+FFFD per maximal ill-formed subpart, as Python's
// "replace" handler does; Python is the reference here.
TEST(CodePageApiTest, PlatformUTF8ReplacesLikePython) {
#ifdef _WIN32
  GTEST_SKIP() << "checks the Linux stand-in's UTF-8 decoder; Wine's replaces fewer ill-formed bytes than "
                  "Windows does";
#endif
  // For example, C0 80 yields two replacements since C0 cannot start a character, while the
  // cut-off E2 82 is one valid beginning and yields a single one.
  const std::string cases[] = {
      "\xC0\x80",
      "\xED\xA0\x80",
      "\xF4\x90\x80\x80",
      "\xE2\x82",
      "\xE2\x82"
      "A",
      "\xF0\x9F\x98",
      "\x80\x80",
      "\xFE\xFF",
      "\xC2\xA9\xA9",
      "\xF8\x88\x80\x80\x80",
      "\xE0\x9F\x80",
      "\xF0\x8F\xBF\xBF",
      "\xEF\xBF\xBF",
      "ok\xF0\x9F\x98\x80",
  };
  // The script uses single quotes only, because the shell command wraps it in double quotes. It
  // prints one line of UTF-16LE hex per argument, in the byte order of the units compared below.
  std::string script =
      "import sys\nfor h in sys.argv[1:]: "
      "print(bytes.fromhex(h).decode('utf-8','replace').encode('utf-16-le').hex())\n";
  std::string command = "/usr/bin/python3 -c \"" + script + "\"";
  // Without the quotes an empty input would vanish from the command line and shift the later
  // results by one.
  for (const std::string& c : cases) command += " " + (Hex(c).empty() ? std::string("''") : Hex(c));
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr) << "needs python3 (apt-get install python3)";
  std::vector<std::string> expected;
  char line[512];
  while (std::fgets(line, sizeof(line), pipe)) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    expected.push_back(text);
  }
  ASSERT_EQ(pclose(pipe), 0) << "python3 failed; needs /usr/bin/python3 (apt-get install python3)";
  // The loop below indexes cases by the number of lines read, so both counts must match first.
  ASSERT_EQ(expected.size(), sizeof(cases) / sizeof(cases[0]));
  for (size_t i = 0; i < expected.size(); ++i) {
    WCHAR units[32];
    int n = MultiByteToWideChar(CP_UTF8, 0, cases[i].data(), static_cast<int>(cases[i].size()), units, 32);
    std::string produced(reinterpret_cast<const char*>(units), static_cast<size_t>(n) * 2);
    EXPECT_EQ(Hex(produced), expected[i]) << "input " << Hex(cases[i]);
  }
}
