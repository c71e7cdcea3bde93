/*
 * Tests the lowest layer of the parser: splitting bytes into words, reading string bodies,
 * searching for keywords and fetching bytes through the read buffer. Most tests put a short text
 * under a parser, call one of its functions and compare both the result and the position, since
 * the next call continues from there. A string takes two calls in a fixed order: the word reader
 * consumes the opening bracket, then the matching string reader takes the body. Small buffer sizes
 * force refills in the middle of words, and a source that refuses reads shows that failures are
 * reported and differ from a normal end of file.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/pdf/document/syntax_parser.h"
#include "tests/core/pdf/document/syntax_parser_test_support.h"

namespace {

// The file must be declared before the parser, because members are built in that order and the
// parser reads from the file until it is destroyed. A small buffer size makes refills frequent.
struct ParserOver {
  explicit ParserOver(const std::string& bytes, uint32_t bufferSize = kDefaultFileBufferSize)
      : file(bytes), parser(bufferSize) {
    parser.InitParser(file.Get(), 0, nullptr);
  }
  TestMemoryFile file;
  RIRE_SyntaxParser parser;
};

std::string Str(const CQV_ByteString& s) {
  return std::string(s.c_str(), s.GetLength());
}

std::vector<std::string> Words(const std::string& text, std::vector<bool>* numbers = nullptr) {
  ParserOver p(text);
  std::vector<std::string> words;
  for (;;) {
    bool isNumber = false;
    CQV_ByteString w = p.parser.NextWord(isNumber);
    // An empty word marks the end of the text.
    if (w.IsEmpty()) break;
    words.push_back(Str(w));
    if (numbers) numbers->push_back(isNumber);
  }
  return words;
}

TEST(SyntaxParserTokens, CharacterClassesFollowTheTable) {
  EXPECT_TRUE(PDF_IsWhitespace(0x80));
  EXPECT_TRUE(PDF_IsWhitespace(0xFF));
  EXPECT_TRUE(PDF_IsWhitespace(0x00));
  // The vertical tab is a regular character, so it does not separate words.
  EXPECT_TRUE(PDF_IsRegular(0x0B));
  EXPECT_TRUE(PDF_IsNumeric('+'));
  EXPECT_TRUE(PDF_IsNumeric('.'));
  EXPECT_TRUE(PDF_IsDelimiter('{'));
  EXPECT_TRUE(PDF_IsRegular('#'));
  int counts[4] = {};
  for (int b = 0; b < 256; ++b) {
    switch (PDF_CharClass(static_cast<uint8_t>(b))) {
      case 'W':
        ++counts[0];
        break;
      case 'D':
        ++counts[1];
        break;
      case 'N':
        ++counts[2];
        break;
      case 'R':
        ++counts[3];
        break;
      default:
        FAIL() << "byte " << b;
    }
  }
  EXPECT_EQ(counts[0], 8);
  EXPECT_EQ(counts[1], 10);
  // Ten digits plus the signs and the point.
  EXPECT_EQ(counts[2], 13);
  // The other three classes take 8 + 10 + 13 = 31 bytes, and together the four cover all 256
  // values once.
  EXPECT_EQ(counts[3], 256 - 31);
}

TEST(SyntaxParserTokens, WordsSplitAndClassifyNumbers) {
  struct Case {
    std::string text;
    std::vector<std::string> words;
    // One flag per word. A word counts as a number when all its characters are numeric, so "1.2.3"
    // and a lone "+" do, while "1e5" does not. Names keep their slash and #20 is not decoded at
    // this level.
    std::vector<bool> numbers;
  } cases[] = {
      {"1.2.3 + - +.5 1e5 0x10", {"1.2.3", "+", "-", "+.5", "1e5", "0x10"}, {1, 1, 1, 1, 0, 0}},
      {"/A#20B%c rest\nx", {"/A#20B", "x"}, {0, 0}},
      {"<<>>", {"<<", ">>"}, {0, 0}},
      {"]", {"]"}, {0}},
      {"a\x80"
       "b\xFF"
       "c",
       {"a", "b", "c"},
       {0, 0, 0}},
      {"a\x0B"
       "b",
       {"a\x0B"
        "b"},
       {0}},
      {"12 0 R", {"12", "0", "R"}, {1, 1, 0}},
      {"/Name/Other(x", {"/Name", "/Other", "(", "x"}, {0, 0, 0, 0}},
      {"% only a comment", {}, {}},
  };
  for (const Case& c : cases) {
    std::vector<bool> numbers;
    EXPECT_EQ(Words(c.text, &numbers), c.words) << c.text;
    EXPECT_EQ(numbers, c.numbers) << c.text;
  }
}

// The scanner takes runs of bytes straight from the read buffer; words that straddle a refill,
// with a header offset in front, must come out as with a buffer that holds the whole file.
TEST(SyntaxParserTokens, WordsAreTheSameWhateverTheReadBufferSize) {
  const std::string text =
      "junk%PDF 12 0 R /Type/Page%comment\r\n<< /K [1.5 -2 +.5] >> (a\\(b\\)c) <41 42> " +
      std::string(300, 'x') + " /" + std::string(270, 'n') + "#20 endobj \x80z\x0B1 true";
  auto scan = [&](uint32_t bufferSize) {
    TestMemoryFile file(text);
    RIRE_SyntaxParser parser(bufferSize);
    // The 8 bytes of "junk%PDF" are the header offset, so positions count from the space after
    // them and "12" ends at 3.
    parser.InitParser(file.Get(), 8, nullptr);
    std::vector<std::string> out;
    for (;;) {
      bool isNumber = false;
      const CQV_ByteString word = parser.NextWord(isNumber);
      if (word.IsEmpty()) break;
      // The entry records word, number flag and position together, so a difference in any of them
      // at a refill makes the comparison fail.
      std::string entry = Str(word) + (isNumber ? "#n@" : "@") + std::to_string(parser.GetPosition());
      // String bodies are read at once; otherwise their contents would be split into words.
      if (word == "(") entry += "=" + Str(parser.ReadLiteralString());
      if (word == "<") entry += "=" + Str(parser.ReadHexString());
      out.push_back(entry);
    }
    return out;
  };
  const std::vector<std::string> whole = scan(4096);
  ASSERT_EQ(whole.size(), 20u);
  EXPECT_EQ(whole[0], "12#n@3");
  // Size 1 refills for each byte, and 255 to 257 lie around the longest word that is kept.
  for (uint32_t size : {1u, 2u, 3u, 7u, 64u, 255u, 256u, 257u, 512u}) EXPECT_EQ(scan(size), whole) << size;
}

TEST(SyntaxParserTokens, LongWordsAreTruncatedAndConsumed) {
  const std::string longName = "/" + std::string(300, 'a');
  std::vector<std::string> words = Words(longName + " next");
  ASSERT_EQ(words.size(), 2u);
  // Of the 301 characters 256 are kept, slash included. The other 45 are consumed too, or they
  // would come back as a word of their own before "next".
  EXPECT_EQ(words[0].size(), 256u);
  EXPECT_EQ(words[1], "next");
}

TEST(SyntaxParserTokens, HexWordThenBodyAndHexStrings) {
  struct Case {
    std::string text;
    // Spaces and the invalid G are skipped. An odd last digit is completed with 0, so <414> gives
    // 41 and 40, which is "A@". A missing bracket ends the string at the end of the text.
    std::string bytes;
  } cases[] = {
      {"<a1>", "\xA1"}, {"<41 4 2>", "AB"}, {"<414>", "A@"}, {"<4G1>", "A"}, {"<", ""}, {"<41", "A"},
  };
  for (const Case& c : cases) {
    ParserOver p(c.text);
    EXPECT_EQ(Str(p.parser.NextKeyword()), "<");
    EXPECT_EQ(Str(p.parser.ReadHexString()), c.bytes) << c.text;
  }
}

TEST(SyntaxParserTokens, LiteralStringEscapes) {
  struct Case {
    std::string text;
    // An octal escape takes at most three digits, so \1012 is "A" followed by "2", and \777 is
    // 511, of which the low byte 0xFF remains. A backslash before an unknown letter is dropped,
    // and one before a line end removes both.
    std::string bytes;
  } cases[] = {
      {"(a\\)b)", "a)b"},
      {"(a(b)c)", "a(b)c"},
      {"(\\101\\1012)", "AA2"},
      {"(\\777)", "\xFF"},
      {"(\\q)", "q"},
      {"(a\\\r\nb)", "ab"},
      {"(a\\\nb)", "ab"},
      {"(a\\\rb)", "ab"},
      {"(\\n\\r\\t\\b\\f)", "\n\r\t\b\f"},
      {"(\\1x)", "\x01x"},
      {"(\\12)", "\x0A"},
      {"(unterminated", "unterminated"},
      {"(", ""},
      // Unescaped ends of line are one LF each in the value, whatever the file wrote.
      {"(a\rb)", "a\nb"},
      {"(a\r\nb)", "a\nb"},
      {"(a\nb)", "a\nb"},
      {"(a\r\r\nb)", "a\n\nb"},
      {"(a\n\rb)", "a\n\nb"},
      {"(a\r)", "a\n"},
      {"(a\r\\rb)", "a\n\rb"},
  };
  for (const Case& c : cases) {
    ParserOver p(c.text);
    EXPECT_EQ(Str(p.parser.NextKeyword()), "(");
    EXPECT_EQ(Str(p.parser.ReadLiteralString()), c.bytes) << c.text;
  }
}

TEST(SyntaxParserTokens, BackwardSearchFindsKeywordEndingAtEndOfFile) {
  const std::string text = "xx startxref\n123\n%%EOF\nstartxref";
  // With 4 bytes the buffer is shorter than the keyword, so a match has to be put together across
  // refills.
  for (uint32_t bufferSize : {4u, 512u}) {
    ParserOver p(text, bufferSize);
    p.parser.SetPosition(static_cast<int64_t>(text.size()) - 1);
    ASSERT_TRUE(p.parser.SearchKeyword("startxref", true, false, 4096));
    // The text has 32 bytes, and the later of the two matches, at 23, must be found although it
    // ends on the last byte.
    EXPECT_EQ(p.parser.GetPosition(), static_cast<int64_t>(text.size()) - 9);
  }
}

TEST(SyntaxParserTokens, WholeWordSearchSkipsEndstream) {
  const std::string text = "endstream xstream stream";
  ParserOver p(text);
  ASSERT_TRUE(p.parser.SearchKeyword("stream", true, true, 0));
  // As a whole word the match is the last one, at 18; the plain search below already stops inside
  // "endstream".
  EXPECT_EQ(p.parser.GetPosition(), static_cast<int64_t>(text.rfind("stream")));
  ParserOver q(text);
  ASSERT_TRUE(q.parser.SearchKeyword("stream", false, true, 0));
  EXPECT_EQ(q.parser.GetPosition(), 3);
}

TEST(SyntaxParserTokens, SearchWindowAndFailureKeepPosition) {
  ParserOver p("0123456789 key");
  p.parser.SetPosition(2);
  // The window covers bytes 2 to 6 and "key" begins at 11. A limit of 0 searches to the end.
  EXPECT_FALSE(p.parser.SearchKeyword("key", true, true, 5));
  EXPECT_EQ(p.parser.GetPosition(), 2);
  EXPECT_TRUE(p.parser.SearchKeyword("key", true, true, 0));
  EXPECT_EQ(p.parser.GetPosition(), 11);
}

TEST(SyntaxParserTokens, SearchAnyKeywordGivesIndexWithoutMoving) {
  ParserOver p("aaa endobj stream");
  // Keywords are separated by zero bytes. Taking one off the size drops the terminator and keeps
  // the inner zero.
  const char list[] = "stream\0endobj";
  // The index is that of the keyword met first in the text: endobj at 4 comes before stream at 11,
  // although it is second in the list.
  EXPECT_EQ(p.parser.SearchAnyKeyword(CQV_ByteStringView(list, sizeof(list) - 1), true, 0), 1);
  EXPECT_EQ(p.parser.GetPosition(), 0);
  EXPECT_EQ(p.parser.SearchAnyKeyword(CQV_ByteStringView(list, sizeof(list) - 1), true, 5), -1);
  EXPECT_EQ(p.parser.SearchAnyKeyword(CQV_ByteStringView(), true, 0), -1);
}

TEST(SyntaxParserTokens, FindKeywordOffsetNeedsWhitespaceAfter) {
  ParserOver p("abc endstreamX endstream\nrest");
  // The match at 4 is followed by X and does not count. The next begins at 15, and the position
  // moves behind it, to 24.
  EXPECT_EQ(p.parser.FindKeywordOffset("endstream", 0), 15);
  EXPECT_EQ(p.parser.GetPosition(), 24);
  ParserOver q("abc endstream");
  // The end of the file does not stand in for the whitespace.
  EXPECT_EQ(q.parser.FindKeywordOffset("endstream", 0), -1);
  ParserOver r("abcdef endstream ");
  EXPECT_EQ(r.parser.FindKeywordOffset("endstream", 5), -1);
}

TEST(SyntaxParserTokens, SkipHelpers) {
  ParserOver p("line one\r\nsecond\rthird");
  p.parser.SkipToNextLine();
  // CR and LF together are one line end, and a CR alone also ends a line, as the second call
  // shows.
  EXPECT_EQ(p.parser.GetPosition(), 10);
  p.parser.SkipToNextLine();
  EXPECT_EQ(p.parser.GetPosition(), 17);
  ParserOver q("  % comment\n\t x");
  q.parser.SkipWhitespaceAndComments();
  EXPECT_EQ(q.parser.GetPosition(), 14);
}

TEST(SyntaxParserTokens, EmptyFileAndEndFailWithoutReadError) {
  ParserOver p("");
  uint8_t byte = 0;
  EXPECT_FALSE(p.parser.ReadNextByte(byte));
  EXPECT_TRUE(p.parser.NextKeyword().IsEmpty());
  // Reaching the end makes the call fail but is not recorded as a read error.
  EXPECT_EQ(p.parser.GetReadError(), 0);
  ParserOver q("ab");
  q.parser.SetPosition(2);
  EXPECT_FALSE(q.parser.ReadNextByte(byte));
  EXPECT_FALSE(q.parser.ReadByteAtBackward(2, byte));
  EXPECT_FALSE(q.parser.ReadByteAtBackward(-1, byte));
  EXPECT_EQ(q.parser.GetReadError(), 0);
}

TEST(SyntaxParserTokens, HeaderOffsetShiftsPositions) {
  TestMemoryFile file("junk%PDF-1.7 word");
  RIRE_SyntaxParser parser;
  parser.InitParser(file.Get(), 4, nullptr);
  uint8_t byte = 0;
  ASSERT_TRUE(parser.ReadByteAt(0, byte));
  EXPECT_EQ(byte, '%');
  // Position 9 after the header offset of 4 is byte 13 of the file, where "word" begins.
  parser.SetPosition(9);
  EXPECT_EQ(Str(parser.NextKeyword()), "word");
}

TEST(SyntaxParserTokens, FailedReadsSetErrorAndNeverHandOutStaleBytes) {
  std::string bytes(2000, 'x');
  TestFailingFile file(bytes, 1000);
  RIRE_SyntaxParser parser(64);
  parser.InitParser(&file, 0, nullptr);
  uint8_t byte = 0;
  ASSERT_TRUE(parser.ReadByteAt(10, byte));
  EXPECT_FALSE(parser.ReadByteAt(1500, byte));
  EXPECT_EQ(parser.GetReadError(), kSyntaxReadError);
  // The failed refill must not leave the old window looking valid for the new offset.
  EXPECT_FALSE(parser.ReadByteAt(1500, byte));

  uint8_t block[16];
  // A fill pattern other than zero, so that the zeros checked below prove that the failed read
  // cleared the block.
  std::memset(block, 0xAA, sizeof block);
  parser.SetPosition(995);
  // Bytes 995 to 1010 cross the point at which the source begins to fail. The call yields no
  // partial data and leaves the position alone.
  EXPECT_FALSE(parser.ReadBlock(block, sizeof block));
  EXPECT_EQ(parser.GetPosition(), 995);
  for (uint8_t b : block) EXPECT_EQ(b, 0);
}

TEST(SyntaxParserTokens, FailedPrefetchIsNotServedFromTheBuffer) {
  // With 0 as the failure point no byte can be read, so nothing in the buffer may be taken for
  // file data.
  TestFailingFile file(std::string(100, 'x'), 0);
  RIRE_SyntaxParser parser;
  parser.InitParser(&file, 0, nullptr);
  uint8_t byte = 0;
  EXPECT_FALSE(parser.ReadNextByte(byte));
  EXPECT_EQ(parser.GetReadError(), kSyntaxReadError);
}

TEST(SyntaxParserTokens, NextIntegerReadsNumericWordsOnly) {
  ParserOver p("42 -7 abc 9999999999");
  EXPECT_EQ(p.parser.NextInteger(), 42);
  EXPECT_EQ(p.parser.NextInteger(), -7);
  // A word that is not numeric gives 0 and is still consumed, so the next call reaches the large
  // value, which needs 64 bits.
  EXPECT_EQ(p.parser.NextInteger(), 0);
  EXPECT_EQ(p.parser.NextInteger64(), 9999999999LL);
}

}  // namespace
