/*
 * Feeds short literal strings to a scanner and checks the words or tokens that come back. Both
 * read calls move one shared position forward, so the order of the calls in a test is part of what
 * it checks. SeekToOperands moves that position back to where an operator's operands begin, and
 * the next ReadWord then returns the first of them.
 */
#include "core/pdf/document/word_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(WordScanner, TokensAndTheirTypes) {
  // The comment is skipped up to its line end, the name keeps #20 undecoded, and 3a is a plain
  // word because a leading digit alone does not make a number.
  const std::string text = "  % comment\n/Na#20me << 12.5 3a ( /End";
  RIRE_WordScanner scanner(CQV_ByteStringView(text.c_str()));
  struct Token {
    std::string text;
    int32_t type;
  };
  const std::vector<Token> expected = {{"/Na#20me", kWordTokenName}, {"<<", kWordTokenDelimiter},
                                       {"12.5", kWordTokenNumber},   {"3a", kWordTokenWord},
                                       {"(", kWordTokenDelimiter},   {"/End", kWordTokenName}};
  for (const Token& token : expected) {
    const uint8_t* start = nullptr;
    uint32_t length = 0;
    int32_t type = -1;
    scanner.ReadToken(start, length, type);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(start), length), token.text);
    EXPECT_EQ(type, token.type) << token.text;
  }
  const uint8_t* start = nullptr;
  // The 7s show that ReadToken overwrites both outputs at the end of the text.
  uint32_t length = 7;
  int32_t type = 7;
  scanner.ReadToken(start, length, type);
  EXPECT_EQ(type, kWordTokenNone);
  EXPECT_EQ(length, 0u);
}

TEST(WordScanner, WordsKeepStringsWholeAndOperandsAreFound) {
  const std::string text = "(a(b)c\\)d) <41 42> {x} ";
  RIRE_WordScanner words(CQV_ByteStringView(text.c_str()));
  auto next = [&]() {
    const CQV_ByteStringView word = words.ReadWord();
    return std::string(word.GetChars(), static_cast<size_t>(word.GetLength()));
  };
  EXPECT_EQ(next(), "(a(b)c\\)d)");
  EXPECT_EQ(next(), "<41 42>");
  EXPECT_EQ(next(), "{");
  EXPECT_EQ(next(), "x");
  EXPECT_EQ(next(), "}");
  EXPECT_EQ(next(), "");

  const std::string da = "0 g /Helv 12 Tf 1 0 0 rg";
  RIRE_WordScanner seek(CQV_ByteStringView(da.c_str()));
  ASSERT_TRUE(seek.SeekToOperands("Tf", 2));
  const CQV_ByteStringView name = seek.ReadWord();
  EXPECT_EQ(std::string(name.GetChars(), static_cast<size_t>(name.GetLength())), "/Helv");
  RIRE_WordScanner early(CQV_ByteStringView("Tf 1 Tf"));
  ASSERT_TRUE(early.SeekToOperands("Tf", 2));  // the first Tf has too few words before it
  // The two words before the second Tf are "Tf" and "1", so the scanner goes back to byte 0.
  EXPECT_EQ(early.GetPosition(), 0u);
  RIRE_WordScanner missing(CQV_ByteStringView("1 2 Td"));
  EXPECT_FALSE(missing.SeekToOperands("Tf", 2));
}

}  // namespace
