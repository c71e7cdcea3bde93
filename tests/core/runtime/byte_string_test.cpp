/*
 * Checks CQV_ByteString from the outside by its text and from the inside by the CQV_StringRecord
 * it points to. Text copies the characters out by length, while RecordOf exposes the record so
 * that sharing, reference counts, reserved length and the null record of an empty string can be
 * asserted. The tests go from extraction, copying and searching through editing and buffer access
 * to Format and the number conversions. Several hand a string its own text, which works only if
 * the old characters are read before they are overwritten or released.
 */
#include "core/runtime/byte_string.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include <unistd.h>

#include "core/runtime/binary_buffer.h"
#include "core/runtime/memory_manager.h"

namespace {

// RecordOf reads the object's own bytes as a record pointer, so a second field or a virtual table
// would break that reading.
static_assert(sizeof(CQV_ByteString) == sizeof(void*), "a byte string is one pointer wide");

// The string's record, read through its single pointer field.
const CQV_StringRecord* RecordOf(const CQV_ByteString& s) {
  return *reinterpret_cast<CQV_StringRecord* const*>(&s);
}

// Built from the length rather than the terminator, so zero bytes inside the text are kept and a
// wrong length shows as a mismatch.
std::string Text(const CQV_ByteString& s) {
  return std::string(s.c_str(), s.GetLength());
}

}  // namespace

TEST(ByteString, ExtractionClampsAndSharesWholeString) {
  CQV_ByteString s("abcdef");
  EXPECT_EQ(Text(s.Mid(2, 100)), "cdef");
  // A start past the end (7) and a start equal to the length (6) both give an empty string, which
  // has no record.
  EXPECT_EQ(RecordOf(s.Mid(7, 1)), nullptr);
  EXPECT_EQ(RecordOf(s.Mid(6)), nullptr);
  // A negative start becomes 0 without shortening the count: Mid(-2, 2) still yields two
  // characters.
  EXPECT_EQ(Text(s.Mid(-2, 2)), "ab");
  EXPECT_EQ(RecordOf(s.Left(-3)), nullptr);
  EXPECT_EQ(Text(s.Left(2)), "ab");
  EXPECT_EQ(Text(s.Right(2)), "ef");
  // A range that covers the whole text hands back the same record instead of a copy, also when the
  // count exceeds the length, as in Right(10) on three characters below.
  EXPECT_EQ(RecordOf(s.Mid(0, 6)), RecordOf(s));
  CQV_ByteString abc("abc");
  EXPECT_EQ(RecordOf(abc.Right(10)), RecordOf(abc));
  EXPECT_EQ(RecordOf(abc.Left(3)), RecordOf(abc));
}

TEST(ByteString, CopiesShareUntilOneChanges) {
  CQV_ByteString a("hello");
  CQV_ByteString b = a;
  EXPECT_EQ(RecordOf(a), RecordOf(b));
  EXPECT_EQ(RecordOf(a)->refCount, 2);
  // The record has two holders here, so b needs its own copy before the write; otherwise a would
  // read "jello" too.
  b.SetAt(0, 'j');
  EXPECT_EQ(Text(a), "hello");
  EXPECT_EQ(Text(b), "jello");
  EXPECT_EQ(RecordOf(a)->refCount, 1);
  // a is the sole holder of its record now, so self-assignment must not drop that reference before
  // taking it again.
  a = a;
  EXPECT_EQ(Text(a), "hello");
  b.MakeLower();
  a += " World";
  a.MakeLower();
  EXPECT_EQ(Text(a), "hello world");
}

TEST(ByteString, EmptyResultsOwnNoRecord) {
  CQV_ByteString s("x");
  s = "";
  EXPECT_EQ(RecordOf(s), nullptr);
  EXPECT_EQ(RecordOf(CQV_ByteString(static_cast<const uint8_t*>(nullptr), 5)), nullptr);
  EXPECT_EQ(RecordOf(CQV_ByteString("abc", 0)), nullptr);
  EXPECT_STREQ(CQV_ByteString().c_str(), "");
  CQV_ByteString a("aaa");
  EXPECT_EQ(a.Replace("a", ""), 3);
  EXPECT_EQ(RecordOf(a), nullptr);
  CQV_ByteString r("rrr");
  EXPECT_EQ(r.Remove('r'), 3);
  EXPECT_EQ(RecordOf(r), nullptr);
}

TEST(ByteString, HoldsBinaryDataWithZeroBytes) {
  const uint8_t bytes[] = {'a', 0, 'b', 0, 'c'};
  CQV_ByteString s(bytes, 5);
  EXPECT_EQ(s.GetLength(), 5);
  EXPECT_EQ(s.Find('c'), -1);  // the byte search stops at a zero byte
  EXPECT_EQ(s.Find(CQV_ByteStringView("c")), 4);
  // The view needs its explicit length of 2, because a C string starting with a zero byte would be
  // empty.
  EXPECT_EQ(s.Find(CQV_ByteStringView("\0b", 2)), 1);
  EXPECT_EQ(s.ReverseFind(0), 3);
  EXPECT_TRUE(s.Equal(CQV_ByteStringView(bytes, 5)));
  // Equality counts the length: 5 bytes against 1 differ, although a C string comparison would
  // stop at the first zero and call them equal.
  EXPECT_FALSE(s.Equal(CQV_ByteStringView("a")));
}

TEST(ByteString, SearchAndCompare) {
  CQV_ByteString s("abcabc");
  EXPECT_EQ(s.Find('c', 3), 5);
  EXPECT_EQ(s.Find('c', 6), -1);
  EXPECT_EQ(s.Find(CQV_ByteStringView("bc"), 2), 4);
  // An empty search text is reported as not found, not as a match at the start position.
  EXPECT_EQ(s.Find(CQV_ByteStringView(""), 0), -1);
  EXPECT_EQ(s.Find(CQV_ByteStringView("abcabcx"), 0), -1);
  EXPECT_EQ(s.ReverseFind('a'), 3);
  EXPECT_EQ(CQV_ByteString("ab").Compare("abc"), -1);
  EXPECT_EQ(CQV_ByteString("b").Compare("abc"), 1);
  EXPECT_EQ(CQV_ByteString("\xE1").Compare("a"), 1);  // unsigned bytes
  EXPECT_EQ(CQV_ByteString().Compare("a"), -1);
  EXPECT_EQ(CQV_ByteString().Compare(""), 0);
  EXPECT_TRUE(CQV_ByteString("PdF").EqualNoCase("pDf"));
  EXPECT_FALSE(CQV_ByteString("PdF").EqualNoCase("pDfx"));
  EXPECT_TRUE(CQV_ByteString() == CQV_ByteString(""));
  EXPECT_TRUE(CQV_ByteString("key") == "key");
  EXPECT_TRUE(CQV_ByteString("key").Equal("key"));
  EXPECT_TRUE(CQV_ByteString("key") != CQV_ByteStringView("kez"));
  EXPECT_TRUE(CQV_ByteString("a") < CQV_ByteString("ab"));
}

TEST(ByteString, GetIDReadsBigEndianAndZeroFills) {
  // The byte at the index lands in the top eight bits and positions past the end count as zero:
  // from index 2 of "ABC" just 'C' (0x43) is left, giving 0x43000000.
  EXPECT_EQ(CQV_ByteString("ABC").GetID(2), 0x43000000u);
  EXPECT_EQ(CQV_ByteString("ABCD").GetID(0), 0x41424344u);
  EXPECT_EQ(CQV_ByteString("ABCD").GetID(1), 0x42434400u);
  EXPECT_EQ(CQV_ByteString("ABCD").GetID(4), 0u);
  EXPECT_EQ(CQV_ByteString().GetID(0), 0u);
}

TEST(ByteString, EditingOperations) {
  CQV_ByteString s("aaaa");
  // Matches do not overlap: the search resumes behind a match, so "aaaa" holds two "aa", not
  // three.
  EXPECT_EQ(s.Replace("aa", "b"), 2);
  EXPECT_EQ(Text(s), "bb");
  CQV_ByteString t("a.b.c");
  EXPECT_EQ(t.Replace(".", "--"), 2);
  EXPECT_EQ(Text(t), "a--b--c");
  EXPECT_EQ(t.Replace("zz", "y"), 0);

  // Positions outside the text are clamped to its ends: -5 inserts in front and 9 appends.
  struct {
    int32_t index;
    const char* expected;
  } inserts[] = {{-5, "xab"}, {9, "abx"}, {1, "axb"}};
  for (const auto& c : inserts) {
    CQV_ByteString ab("ab");
    EXPECT_EQ(ab.Insert(c.index, 'x'), 3);
    EXPECT_EQ(Text(ab), c.expected);
  }
  CQV_ByteString e;
  EXPECT_EQ(e.Insert(0, 'q'), 1);
  EXPECT_EQ(Text(e), "q");

  CQV_ByteString r("a-b-c");
  // The second holder forces Remove to edit a separate copy, which the last check confirms.
  CQV_ByteString shared = r;
  EXPECT_EQ(r.Remove('-'), 2);
  EXPECT_EQ(Text(r), "abc");
  EXPECT_EQ(Text(shared), "a-b-c");
}

TEST(ByteString, AppendGrowsExactlyAndInPlaceWithRoom) {
  CQV_ByteString s("ab");
  s += 'c';
  EXPECT_EQ(RecordOf(s)->allocLength, 3);
  // Reserves room for 10 characters while keeping the text and its length of 3. The next two
  // appends reach 7 characters, so the record must stay the same one.
  char* buffer = s.GetBuffer(10);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(s.GetLength(), 3);
  const CQV_StringRecord* record = RecordOf(s);
  s += "def";
  s += CQV_ByteString("g");
  EXPECT_EQ(RecordOf(s), record);  // in place: room was there
  EXPECT_EQ(Text(s), "abcdefg");
  // The source is the string's own buffer, and the 14 resulting characters exceed the 10 asked for
  // above.
  s += s;
  EXPECT_EQ(Text(s), "abcdefgabcdefg");
  s = s.c_str() + 7;  // assigning from its own text
  EXPECT_EQ(Text(s), "abcdefg");
  EXPECT_EQ(Text(CQV_ByteString("x") + "y"), "xy");
  EXPECT_EQ(Text("x" + CQV_ByteString("y")), "xy");
  EXPECT_EQ(Text(CQV_ByteString("x") + static_cast<const char*>(nullptr)), "x");
  EXPECT_EQ(Text(CQV_ByteString(CQV_ByteStringView("ab"), CQV_ByteStringView("cd"))), "abcd");
}

TEST(ByteString, GetBufferAndReleaseBuffer) {
  CQV_ByteString s;
  EXPECT_EQ(s.GetBuffer(0), nullptr);
  char* p = s.GetBuffer(8);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(s.GetLength(), 0);
  // The size 9 is the 8 characters asked for plus the terminator.
  std::snprintf(p, 9, "12345");
  // Without an argument the new length is found from the terminator, here 5; an explicit length,
  // as in the later calls, cuts the text there.
  s.ReleaseBuffer();
  EXPECT_EQ(Text(s), "12345");
  s.GetBuffer(8);
  s.ReleaseBuffer(2);
  EXPECT_EQ(Text(s), "12");
  s.ReleaseBuffer(0);
  EXPECT_EQ(RecordOf(s), nullptr);
}

TEST(ByteString, LoadAndAssignFromBinaryBuffer) {
  CQV_BinaryBuffer buffer;
  ASSERT_TRUE(buffer.AppendBlock("\x01\x00\x02", 3));
  CQV_ByteString s;
  s = buffer;
  EXPECT_EQ(s.GetLength(), 3);
  EXPECT_EQ(s[2], 2);
  s.Load(s.GetPtr() + 1, 2);  // its own bytes
  EXPECT_EQ(s.GetLength(), 2);
  EXPECT_EQ(s[1], 2);
  s.Load(nullptr, 0);
  EXPECT_EQ(RecordOf(s), nullptr);
}

TEST(ByteString, OwnedTextCopiesAndTerminates) {
  CQV_OwnedByteText owned;
  owned.Set(CQV_ByteStringView("name"), nullptr);
  ASSERT_NE(owned.m_pText, nullptr);
  EXPECT_EQ(owned.m_Length, 4);
  EXPECT_STREQ(reinterpret_cast<char*>(owned.m_pText), "name");
  owned.Set(CQV_ByteStringView(), CoreMemGetManager() ? &CoreMemGetManager()->allocator : nullptr);
  EXPECT_EQ(owned.m_pText, nullptr);
  owned.Empty(nullptr);
}

TEST(ByteString, FormatReservesTheEstimate) {
  CQV_ByteString s;
  s.Format("%d", 5);
  EXPECT_EQ(Text(s), "5");
  EXPECT_EQ(RecordOf(s)->allocLength, 64);
  CQV_ByteString t;
  t.Format("ab%d", 5);
  EXPECT_EQ(Text(t), "ab5");
  // The literal "ab" in front of the same "%d" raises the reservation from 64 to 71.
  EXPECT_EQ(RecordOf(t)->allocLength, 4 + 3 + 32 + 32);
  CQV_ByteString u;
  // The precision cuts "xyz" to "xy" before the width pads it on the left to five characters.
  u.Format("%s|%5.2s|%c", "text", "xyz", 'q');
  EXPECT_EQ(Text(u), "text|   xy|q");
}

TEST(ByteString, FormatMayReadItsOwnText) {
  CQV_ByteString s("dir");
  // The argument points into the record being replaced, so the result has to be complete before
  // that record is given up.
  s.Format("%s/%s", s.c_str(), "file");
  EXPECT_EQ(Text(s), "dir/file");
  CQV_ByteString f("%s+%d");
  f.Format(f.c_str(), "n", 1);
  EXPECT_EQ(Text(f), "n+1");
}

TEST(ByteString, FormatBadWidthOrPrecisionGivesMessage) {
  CQV_ByteString s;
  s.Format("%200000d", 1);
  EXPECT_EQ(Text(s), "Bad width");
  // Standard printf takes a negative '*' width as left alignment and a negative precision as
  // absent; here both are refused, and the message becomes the text.
  s.Format("%*d", -1, 1);
  EXPECT_EQ(Text(s), "Bad width");
  s.Format("%.200000f", 1.0);
  EXPECT_EQ(Text(s), "Bad precision");
  s.Format("%.*s", -1, "x");
  EXPECT_EQ(Text(s), "Bad precision");
}

TEST(ByteString, FormatKeepsTextsLongerThanTheEstimate) {
  char expected[512];
  // "%f" writes 301 digits, a point and 6 decimals for this value, 308 characters in all.
  std::snprintf(expected, sizeof(expected), "%f", 1e300);
  CQV_ByteString s;
  s.Format("%f", 1e300);
  EXPECT_EQ(Text(s), expected);
  std::snprintf(expected, sizeof(expected), "%#.200g", 1e300);
  s.Format("%#.200g", 1e300);
  EXPECT_EQ(Text(s), expected);
}

TEST(ByteString, FormatEstimateFollowsSixtyFourBitArguments) {
  CQV_ByteString s;
  // The trailing "%s" guards the argument walk: had a 64-bit value been stepped over with the
  // wrong size, its pointer would be misread.
  s.Format("%lld %I64u %s", -5LL, 6ULL, "end");
  EXPECT_EQ(Text(s), "-5 6 end");
  s.Format("%S|%ls|%hs", u"wide", u"w2", "narrow");
  EXPECT_EQ(Text(s), "wide|w2|narrow");
}

// A locale with ',' as decimal separator is made with localedef into a private folder.
TEST(ByteString, FormatUsesPointWhateverTheProcessLocale) {
#ifdef _WIN32
  GTEST_SKIP() << "the ',' locale is made with glibc's localedef, a Linux-only tool";
#endif
  std::string folder = testing::TempDir() + "ktw_locales_" + std::to_string(getpid());
  std::string command =
      "mkdir -p '" + folder + "' && localedef -i de_DE -f UTF-8 '" + folder + "/de_DE.UTF-8' >/dev/null 2>&1";
  // The exit status is ignored because the setlocale check below decides whether the locale is
  // usable.
  int rc = std::system(command.c_str());
  (void)rc;
  setenv("LOCPATH", folder.c_str(), 1);
  ASSERT_NE(setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr)
      << "needs localedef and the de_DE locale source (Debian package: locales)";
  char check[16];
  std::snprintf(check, sizeof(check), "%.2f", 1.5);
  EXPECT_STREQ(check, "1,50");  // the process locale really uses ','
  CQV_ByteString s;
  s.Format("%.2f %g", 1.5, 0.25);
  // The locale and LOCPATH belong to the whole process, so they are restored before the result is
  // checked.
  setlocale(LC_NUMERIC, "C");
  unsetenv("LOCPATH");
  rc = std::system(("rm -rf '" + folder + "'").c_str());
  EXPECT_EQ(Text(s), "1.50 0.25");
}

TEST(ByteString, IntegerToTextFlags) {
  // As the rows show, bit 1 selects signed reading, bit 2 hexadecimal and bit 4 capital letters:
  // -1 gives "-1", "ffffffff" with 2 and "FFFFFFFF" with 2 + 4.
  struct {
    int32_t value;
    uint32_t flags;
    const char* expected;
  } cases[] = {
      {-1, 1, "-1"}, {-1, 0, "4294967295"},         {-1, 2, "ffffffff"}, {-1, 6, "FFFFFFFF"},
      {0, 1, "0"},   {INT32_MIN, 1, "-2147483648"}, {255, 2, "ff"},      {1234, 1, "1234"},
  };
  for (const auto& c : cases) {
    char buffer[16];
    int32_t n = IntegerToText(buffer, c.value, c.flags);
    EXPECT_EQ(std::string(buffer, n), c.expected) << c.value << " flags " << c.flags;
  }
  EXPECT_EQ(Text(CQV_ByteString::FormatInteger(-42, 1)), "-42");
}

TEST(ByteString, FloatToTextShortestWithLimitedDecimals) {
  // Results keep about six significant digits (123456.7 gives "123457"), values too small for the
  // decimals lose their sign as well, and values beyond the 32-bit range saturate.
  struct {
    float value;
    const char* expected;
  } cases[] = {
      {1.5f, "1.5"},
      {0.1f, "0.1"},
      {12.345f, "12.345"},
      {0.000001f, "0.000001"},
      {0.0000001f, "0"},
      {-0.25f, "-0.25"},
      {123456.7f, "123457"},
      {99999.4f, "99999.4"},
      {1.0f / 3.0f, "0.333333"},
      {100.123456f, "100.123"},
      {3e9f, "2147483647"},
      {0.0f, "0"},
      {-0.0000001f, "0"},
      {-7.0f, "-7"},
      {std::numeric_limits<float>::infinity(), "2147483647"},
      {-std::numeric_limits<float>::infinity(), "-2147483647"},
      {std::numeric_limits<float>::quiet_NaN(), "0"},
  };
  for (const auto& c : cases) {
    char buffer[16];
    int32_t n = FloatToText(c.value, buffer);
    EXPECT_EQ(std::string(buffer, n), c.expected) << c.value;
  }
  EXPECT_EQ(Text(CQV_ByteString::FormatFloat(2.5f)), "2.5");
}
