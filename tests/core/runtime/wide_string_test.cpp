/*
 * Checks the wide string class for what it returns and for when strings share, keep or replace
 * their record. RecordOf exposes the record pointer, so a test can tell an edit in place from one
 * in a new record, and an empty string with no record at all. Text and Bytes copy contents by
 * stored length, which makes a wrong length fail as well as wrong units. Conversions are compared
 * with the iconv command, whose big-endian output goes through FromUTF16BE to become a string
 * again.
 */
#include "core/runtime/wide_string.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "core/runtime/code_page.h"

namespace {

// Reads the string object itself as a pointer to its record. This holds just as long as that
// pointer is what the object starts with; a member or virtual table placed before it would break
// each record check below.
const CQV_StringRecord* RecordOf(const CQV_WideString& s) {
  return *reinterpret_cast<CQV_StringRecord* const*>(&s);
}

std::u16string Text(const CQV_WideString& s) {
  return std::u16string(s.c_str(), s.GetLength());
}

std::string Bytes(const CQV_ByteString& s) {
  return std::string(s.c_str(), s.GetLength());
}

// Runs iconv over the bytes and returns its output; fails the test when iconv is missing.
std::string Iconv(const std::string& input, const char* from, const char* to) {
  // The process id and this counter keep file names apart between parallel test processes and
  // between calls in one process.
  static int calls = 0;
  std::string base =
      testing::TempDir() + "ktw_iconv_" + std::to_string(getpid()) + "_" + std::to_string(++calls);
  {
    // The inner scope closes the file before the command runs; otherwise buffered bytes might not
    // be on disk yet.
    std::ofstream out(base + ".in", std::ios::binary);
    out << input;
  }
  std::string command =
      std::string("iconv -f ") + from + " -t " + to + " '" + base + ".in' > '" + base + ".out'";
  // A missing command and a failed conversion both give a nonzero status, so either one fails the
  // test and yields empty text.
  if (std::system(command.c_str()) != 0) {
    ADD_FAILURE() << "iconv failed or is missing (Debian package: libc-bin)";
    return {};
  }
  std::ifstream in(base + ".out", std::ios::binary);
  std::string output(std::istreambuf_iterator<char>(in), {});
  std::remove((base + ".in").c_str());
  std::remove((base + ".out").c_str());
  return output;
}

}  // namespace

TEST(WideString, ConstructionAndSharing) {
  CQV_WideString a(u"hello");
  CQV_WideString b = a;
  EXPECT_EQ(RecordOf(a), RecordOf(b));
  // Writing to one of two sharing strings must first give it a record of its own, so a keeps
  // "hello".
  b.SetAt(0, u'j');
  EXPECT_EQ(Text(a), u"hello");
  EXPECT_EQ(Text(b), u"jello");
  EXPECT_EQ(RecordOf(CQV_WideString(u"")), nullptr);
  EXPECT_EQ(RecordOf(CQV_WideString(static_cast<const WCHAR*>(nullptr))), nullptr);
  EXPECT_EQ(Text(CQV_WideString(u"abcdef", 3)), u"abc");
  EXPECT_EQ(Text(CQV_WideString(u'x')), u"x");
  EXPECT_EQ(Text(CQV_WideString(CQV_WideStringView(u"ab"), CQV_WideStringView(u"cd"))), u"abcd");
  CQV_WideString c;
  c += u'a';
  c += u"bc";
  // Source and target are the same string here, so the old units must stay readable until they are
  // copied. The result is 3 + 3 units, and the record is expected to be sized for exactly 6.
  c += c;
  EXPECT_EQ(Text(c), u"abcabc");
  EXPECT_EQ(RecordOf(c)->allocLength, 6);
}

// Empty text is found at the start position as long as that lies within the string: 2 gives 2, but
// 6 is past the length of 5 and gives -1. A string that is itself empty gives -1 even at 0.
TEST(WideString, FindDiffersFromByteStringOnEmptyText) {
  CQV_WideString s(u"abcde");
  EXPECT_EQ(s.Find(u"", 2), 2);
  EXPECT_EQ(s.Find(u"cd", 0), 2);
  EXPECT_EQ(s.Find(u"cd", 3), -1);
  EXPECT_EQ(s.Find(u"", 6), -1);
  EXPECT_EQ(s.Find(u'e', 4), 4);
  EXPECT_EQ(s.Find(u'e', 5), -1);
  EXPECT_EQ(CQV_WideString().Find(u"", 0), -1);
}

TEST(WideString, ReplaceInPlaceAndIntoNewRecord) {
  CQV_WideString s(u"abab");
  // A null replacement deletes each match. The emptied string must then compare equal to one that
  // was never filled, whichever side it stands on.
  EXPECT_EQ(s.Replace(u"ab", nullptr), 2);
  EXPECT_EQ(s.GetLength(), 0);
  EXPECT_TRUE(s.Equal(u""));
  EXPECT_EQ(s.Compare(CQV_WideString()), 0);
  EXPECT_EQ(CQV_WideString().Compare(s), 0);

  CQV_WideString grow(u"a-b-c");
  // The second string holds on to the old record, so the replacement has to build a new one; the
  // text grows from 5 to 9 units.
  CQV_WideString shared = grow;
  EXPECT_EQ(grow.Replace(u"-", u"<->"), 2);
  EXPECT_EQ(Text(grow), u"a<->b<->c");
  EXPECT_EQ(Text(shared), u"a-b-c");

  CQV_WideString roomy(u"xaxax");
  // The reserved room covers the growth from 5 to 9 units, so the replacement must work inside the
  // same record.
  roomy.Reserve(40);
  const CQV_StringRecord* record = RecordOf(roomy);
  EXPECT_EQ(roomy.Replace(u"a", u"AAA"), 2);
  EXPECT_EQ(RecordOf(roomy), record);
  EXPECT_EQ(Text(roomy), u"xAAAxAAAx");
  EXPECT_EQ(roomy.Replace(u"AAA", u"a"), 2);
  EXPECT_EQ(Text(roomy), u"xaxax");
  EXPECT_EQ(roomy.Replace(u"q", u"z"), 0);
  // An empty search text matches nothing and replaces nothing, unlike Find.
  EXPECT_EQ(roomy.Replace(u"", u"z"), 0);
}

// Compare gives -1, 0 or 1 and takes null as empty text. CompareNoCase gives the difference of the
// lowered units instead, so callers should rely on its sign alone.
TEST(WideString, CompareForms) {
  CQV_WideString empty;
  EXPECT_EQ(empty.Compare(u""), 0);
  EXPECT_EQ(empty.Compare(static_cast<const WCHAR*>(nullptr)), 0);
  EXPECT_EQ(empty.Compare(u"a"), -1);
  CQV_WideString ab(u"ab");
  EXPECT_EQ(ab.Compare(u"abc"), -1);
  EXPECT_EQ(ab.Compare(u"ab"), 0);
  EXPECT_EQ(ab.Compare(u"\xFF01"), -1);  // units unsigned
  EXPECT_EQ(ab.Compare(CQV_WideString(u"a")), 1);
  EXPECT_EQ(empty.Compare(ab), -1);
  EXPECT_EQ(ab.Compare(empty), 1);
  EXPECT_EQ(ab.CompareNoCase(u"AB"), 0);
  EXPECT_EQ(ab.CompareNoCase(u"AC"), 'b' - 'c');
  EXPECT_EQ(empty.CompareNoCase(nullptr), 0);
  EXPECT_EQ(empty.CompareNoCase(u"x"), -1);
  EXPECT_TRUE(ab == u"ab");
  EXPECT_TRUE(ab != CQV_WideString(u"AB"));
  EXPECT_TRUE(empty.Equal(CQV_WideStringView()));
}

// Delete and Insert return the new length. Positions out of range do no harm: Delete at 5 leaves
// the 4 units alone, and Insert at -1 puts the unit in front.
TEST(WideString, DeleteInsertAndExtraction) {
  CQV_WideString s(u"abcd");
  EXPECT_EQ(s.Delete(1, 2), 2);
  EXPECT_EQ(Text(s), u"ad");
  CQV_WideString t(u"abcd");
  EXPECT_EQ(t.Delete(5, 1), 4);
  EXPECT_EQ(t.Delete(2, 10), 2);  // cut at the end
  EXPECT_EQ(Text(t), u"ab");
  EXPECT_EQ(t.Insert(-1, u'x'), 3);
  EXPECT_EQ(Text(t), u"xab");
  EXPECT_EQ(Text(t.Mid(1)), u"ab");
  EXPECT_EQ(Text(t.Left(1)), u"x");
  EXPECT_EQ(Text(t.Right(1)), u"b");
  // Asking for more than the whole string shares the record instead of copying it.
  EXPECT_EQ(RecordOf(t.Right(9)), RecordOf(t));
  // Lowering covers the ASCII letters; U+00C9 stays as it is.
  CQV_WideString upper(u"ABC\u00C9z");
  upper.MakeLower();
  EXPECT_EQ(Text(upper), u"abc\u00C9z");
}

TEST(WideString, NumbersFromText) {
  struct {
    const char16_t* text;
    float expected;
  } floats[] = {{u"-12.5", -12.5f}, {u".5", 0.5f}, {u"7", 7.0f}, {u"+3.25", 3.25f}, {u"", 0.0f}};
  for (const auto& c : floats) {
    EXPECT_EQ(CQV_WideString(c.text).GetFloat(), c.expected);
    EXPECT_EQ(CQV_WideStringView(c.text).GetFloat(), c.expected);
  }
  EXPECT_EQ(CQV_WideString(u"-42x").GetInteger(), -42);
  EXPECT_EQ(CQV_WideString().GetInteger(), 0);
  EXPECT_EQ(CQV_WideStringView(u"17").GetInteger(), 17);
}

// In this Format %s takes wide text and %S narrow text, while %ls and %hs name the width outright.
// A width or precision it refuses replaces the whole result with a message.
TEST(WideString, FormatUsesWideRules) {
  CQV_WideString s;
  s.Format(u"%s-%S-%d-%c-%ls-%hs", u"w", "n", 42, u'c', u"L", "h");
  EXPECT_EQ(Text(s), u"w-n-42-c-L-h");
  s.Format(u"%.3f|%I64d", 2.5, -7LL);
  EXPECT_EQ(Text(s), u"2.500|-7");
  s.Format(u"%200000d", 1);
  EXPECT_EQ(Text(s), u"Bad width");
  s.Format(u"%.*d", -1, 1);
  EXPECT_EQ(Text(s), u"Bad precision");
  s.Format(u"%.150e", 1.0);  // longer than its estimate of 150 units
  // One digit, the point, 150 decimals and "e+00" make 156 units.
  EXPECT_EQ(s.GetLength(), 156);
  s.Format(u"");
  EXPECT_EQ(RecordOf(s), nullptr);
  CQV_WideString own(u"dir");
  // The argument points into the string being formatted, so the old text must live until the new
  // one is complete.
  own.Format(u"%s\\%s", own.c_str(), u"file");
  EXPECT_EQ(Text(own), u"dir\\file");
}

TEST(WideString, Utf8RoundTripMatchesIconv) {
  const std::string utf8 = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
  CQV_WideString wide = CQV_WideString::UTF8Decode(CQV_ByteString(utf8.c_str()));
  std::string be = Iconv(utf8, "UTF-8", "UTF-16BE");
  ASSERT_EQ(be.size() % 2, 0u);
  CQV_WideString fromIconv = CQV_WideString::FromUTF16BE(reinterpret_cast<const uint8_t*>(be.data()),
                                                         static_cast<int32_t>(be.size() / 2));
  EXPECT_EQ(Text(wide), Text(fromIconv));
  // The emoji takes a surrogate pair, so five characters make 6 units.
  EXPECT_EQ(wide.GetLength(), 6);
  EXPECT_EQ(Bytes(wide.UTF8Encode()), utf8);
  EXPECT_EQ(Text(CQV_WideString::FromUTF8(utf8.c_str())), Text(wide));
  EXPECT_EQ(CQV_WideString::FromUTF8(nullptr).GetLength(), 0);
  EXPECT_EQ(CQV_WideString().UTF8Encode().GetLength(), 0);
}

// A count of -1 reads up to the zero unit, so both calls stop after "AB". The count is in units,
// not bytes.
TEST(WideString, FromUTF16BEReadsHighByteFirst) {
  const uint8_t bytes[] = {0x00, 0x41, 0x00, 0x42, 0x00, 0x00};
  EXPECT_EQ(Text(CQV_WideString::FromUTF16BE(bytes, 2)), u"AB");
  EXPECT_EQ(Text(CQV_WideString::FromUTF16BE(bytes, -1)), u"AB");
  EXPECT_EQ(CQV_WideString::FromUTF16BE(nullptr, 4).GetLength(), 0);
  EXPECT_EQ(CQV_WideString::FromUTF16BE(bytes, 0).GetLength(), 0);
}

TEST(WideString, CodePageConversionsMatchIconv) {
  CQV_CodePage* cp1252 = GetCodePageObject(1252);
  ASSERT_NE(cp1252, nullptr);
  // Bytes 80, 93 and 94 are the euro sign and curly quotes in this code page but control codes in
  // Latin-1, so a plain widening of bytes would fail.
  const std::string bytes = "caf\xE9 \x80 \x93q\x94";
  CQV_WideString wide = CQV_WideString::FromLocal(CQV_ByteString(bytes.c_str()), cp1252);
  std::string be = Iconv(bytes, "CP1252", "UTF-16BE");
  EXPECT_EQ(Text(wide), Text(CQV_WideString::FromUTF16BE(reinterpret_cast<const uint8_t*>(be.data()),
                                                         static_cast<int32_t>(be.size() / 2))));
  EXPECT_EQ(Bytes(CQV_ByteString::FromUnicode(wide, cp1252)), bytes);
  // A character the code page lacks becomes a question mark.
  EXPECT_EQ(Bytes(CQV_ByteString::FromUnicode(CQV_WideString(u"\u4E00"), cp1252)), "?");
  // The default code page, through the platform; ASCII is the same in every ANSI page.
  EXPECT_EQ(Text(CQV_WideString::FromLocal("plain", -1)), u"plain");
  EXPECT_EQ(Bytes(CQV_ByteString(u"plain")), "plain");
}

// Trimming has to shorten the stored length and move the terminator, so both are checked. An empty
// set of characters trims nothing. Set and Empty are given the same null allocator.
TEST(WideString, OwnedTextTrimsRight) {
  CQV_OwnedWideText owned;
  owned.Set(CQV_WideStringView(u"value \t "), nullptr);
  ASSERT_NE(owned.m_pText, nullptr);
  owned.TrimRight(u" \t");
  EXPECT_EQ(std::u16string(owned.m_pText), u"value");
  EXPECT_EQ(owned.m_Length, 5);
  owned.TrimRight(u"");
  EXPECT_EQ(owned.m_Length, 5);
  owned.Empty(nullptr);
  EXPECT_EQ(owned.m_pText, nullptr);
}
