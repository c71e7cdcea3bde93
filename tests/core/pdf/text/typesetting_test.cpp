// Line breaking, alignment, comb cells and the automatic font size, with fixed metrics: at font
// size 10 a character is 5 wide (an ideograph 10), ascent 8, descent -2.
#include <gtest/gtest.h>

#include <cmath>

#include "core/pdf/text/typeset.h"
#include "tests/core/pdf/text/variable_text_test_support.h"

namespace {

constexpr char16_t kIdeographs[] = u"\u4E2D\u6587\u5B57";

class TypesettingTest : public VariableTextTest {
 protected:
  void SetUp() override {
    VariableTextTest::SetUp();
    provider.widths[u'W'] = 3000;
    for (const char16_t* c = kIdeographs; *c; ++c) provider.widths[*c] = 1000;
    provider.widths[0x3002] = 1000;
    vt.SetAutoWrap(true);
  }
};

struct WrapCase {
  const char* title;
  std::u16string text;
  float width;
  std::vector<std::u16string> lines;
};

TEST_F(TypesettingTest, BreaksLinesWhereTheRulesAllow) {
  const WrapCase cases[] = {
      {"wraps after the space", u"ab cd", 20, {u"ab ", u"cd"}},
      {"an over-wide character stands alone", u"aWb", 20, {u"a", u"W", u"b"}},
      {"a run without a break is cut where it overflows", u"abcdefghij", 20, {u"abcd", u"efgh", u"ij"}},
      {"a break may fall before an opening bracket", u"ab(cd", 20, {u"ab", u"(cd"}},
      {"never right after an opening bracket", u"a (bcde", 20, {u"a ", u"(bcd", u"e"}},
      {"a hyphen joins", u"xx a-bc", 25, {u"xx ", u"a-bc"}},
      {"a comma keeps to its word, the break comes after the space", u"ab, cd", 20, {u"ab, ", u"cd"}},
      {"a currency sign keeps to its digits", u"a $123", 20, {u"a ", u"$123"}},
      {"ideographs break between any two", kIdeographs, 20, {u"\u4E2D\u6587", u"\u5B57"}},
      {"the ideographic full stop keeps to its ideograph",
       u"\u4E2D\u6587\u3002",
       20,
       {u"\u4E2D", u"\u6587\u3002"}},
      // Right-to-left letters are laid out in their stored order, broken like any letters
      // without a class of their own: after a space, else where they overflow.
      {"Hebrew words wrap after the space",
       u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD",
       30,
       {u"\u05E9\u05DC\u05D5\u05DD ", u"\u05E2\u05D5\u05DC\u05DD"}},
      {"a Hebrew run without a space is cut",
       u"\u05E9\u05DC\u05D5\u05DD\u05E2\u05D5",
       20,
       {u"\u05E9\u05DC\u05D5\u05DD", u"\u05E2\u05D5"}},
  };
  for (const WrapCase& c : cases) {
    SetWidth(c.width);
    vt.ResetAll();
    Lay(c.text);
    EXPECT_EQ(Lines(), c.lines) << c.title;
  }
}

// Right-to-left text is neither reordered nor mirrored: its characters run left to right in
// the order they are stored, and right alignment only moves the line.
TEST_F(TypesettingTest, RightToLeftTextKeepsItsStoredOrder) {
  const std::u16string hebrew = u"\u05E9\u05DC\u05D5\u05DD";
  vt.SetAlignment(kPVTAlignRight);
  SetWidth(40);
  Lay(hebrew);
  const std::vector<LaidOutChar> chars = Chars();
  ASSERT_EQ(chars.size(), 4u);
  for (size_t i = 0; i < chars.size(); ++i) {
    EXPECT_EQ(chars[i].word, hebrew[i]);
    EXPECT_FLOAT_EQ(chars[i].x, 120 + 5 * static_cast<float>(i));
  }
}

TEST_F(TypesettingTest, WithoutAutoWrapEverySectionIsOneLine) {
  vt.SetAutoWrap(false);
  SetWidth(20);
  Lay(u"abcdefghij klmno");
  EXPECT_EQ(Lines(), std::vector<std::u16string>{u"abcdefghij klmno"});
}

TEST_F(TypesettingTest, CharacterClassesAndBreakRules) {
  struct Case {
    char16_t previous, current;
    bool breaks;
  } cases[] = {
      {u'a', u'b', false},     {u'1', u'a', false},     {u'a', u' ', false},    {u' ', u'a', true},
      {u'a', u',', false},     {u',', u'a', false},     {u'-', u'a', false},    {u'!', u'a', true},
      {u'$', u'1', false},     {u'a', u'$', true},      {u'a', 0x4E2D, true},   {0x4E2D, u'a', true},
      {0x4E2D, 0x3002, false}, {0x05D0, 0x05D1, false}, {0x3000, 0x05D0, true}, {0x2116, u'1', false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CanBreakBetween(c.previous, c.current), c.breaks)
        << std::hex << int(c.previous) << " " << int(c.current);
  EXPECT_TRUE(IsCJKChar(0x3005));
  EXPECT_FALSE(IsCJKChar(0x3001));
  EXPECT_TRUE(IsLatinChar(0xFF41));
  EXPECT_FALSE(IsLatinChar(0x0250));
}

TEST_F(TypesettingTest, AlignmentPlacesLinesInTheAvailableWidth) {
  struct Case {
    int32_t alignment;
    float firstX;
  } cases[] = {{kPVTAlignLeft, 100}, {kPVTAlignCenter, 105}, {kPVTAlignRight, 110}, {7, 100}};
  for (const Case& c : cases) {
    vt.ResetAll();
    vt.SetAlignment(c.alignment);
    SetWidth(20);
    Lay(u"ab");
    const std::vector<LaidOutChar> chars = Chars();
    ASSERT_EQ(chars.size(), 2u);
    EXPECT_FLOAT_EQ(chars[0].x, c.firstX) << c.alignment;
    EXPECT_FLOAT_EQ(chars[1].x, c.firstX + 5) << c.alignment;
    // The first baseline lies the ascent below the top.
    EXPECT_FLOAT_EQ(chars[0].y, 192);
  }
}

TEST_F(TypesettingTest, CombPutsEachCharacterInTheMiddleOfItsCell) {
  struct Case {
    int32_t alignment;
    float x[3];
  } cases[] = {{kPVTAlignLeft, {102.5f, 112.5f, 122.5f}},
               {kPVTAlignCenter, {112.5f, 122.5f, 132.5f}},
               {kPVTAlignRight, {122.5f, 132.5f, 142.5f}}};
  for (const Case& c : cases) {
    vt.ResetAll();
    vt.SetCombCells(5);
    vt.SetAlignment(c.alignment);
    SetWidth(50);
    Lay(u"abc");
    const std::vector<LaidOutChar> chars = Chars();
    ASSERT_EQ(chars.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(chars[i].x, c.x[i]) << c.alignment << " " << i;
    // The tail of each character but the last fills its cell.
    CPVT_WordRecord word;
    vt.GetIterator()->SetAt(CPVT_Place(0, 0, 0));
    ASSERT_TRUE(vt.GetIterator()->GetWord(word));
    EXPECT_FLOAT_EQ(word.fWidth, 10);
    vt.GetIterator()->SetAt(CPVT_Place(0, 0, 2));
    ASSERT_TRUE(vt.GetIterator()->GetWord(word));
    EXPECT_FLOAT_EQ(word.fWidth, 5);
  }
  // The cells limit the text.
  vt.ResetAll();
  Lay(u"abcdefg");
  EXPECT_EQ(vt.GetTotalWords(), 5);
}

TEST_F(TypesettingTest, AdvancesFollowPasswordScaleSpacingAndScript) {
  SetWidth(200);
  vt.SetPasswordChar(u'*');
  Lay(u"WWW");
  std::vector<LaidOutChar> chars = Chars();
  ASSERT_EQ(chars.size(), 3u);
  EXPECT_FLOAT_EQ(chars[2].x, 110);

  vt.ResetAll();
  vt.SetPasswordChar(0);
  vt.SetHorizontalScale(50);
  vt.SetCharSpacing(1);
  Lay(u"abc");
  chars = Chars();
  ASSERT_EQ(chars.size(), 3u);
  EXPECT_FLOAT_EQ(chars[1].x, 103);  // (5 + 1) * 50%
  EXPECT_FLOAT_EQ(chars[2].x, 106);

  // A superscript is measured at half its size but its line is as high as the full size.
  vt.ResetAll();
  vt.SetHorizontalScale(100);
  vt.SetCharSpacing(0);
  vt.SetRichText(true);
  vt.Initialize();
  CPVT_WordAttrs super;
  super.nFontIndex = 0;
  super.fFontSize = 20;
  super.nScriptType = kPVTScriptSuper;
  super.nHorzScale = 100;
  vt.SetText(u"ab", 0, nullptr, &super);
  vt.RearrangeAll();
  CPVT_WordRecord word;
  vt.GetIterator()->SetAt(CPVT_Place(0, 0, 0));
  ASSERT_TRUE(vt.GetIterator()->GetWord(word));
  EXPECT_FLOAT_EQ(word.fWidth, 5);
  CPVT_LineRecord line;
  ASSERT_TRUE(vt.GetIterator()->GetLine(line));
  EXPECT_FLOAT_EQ(line.fLineAscent, 16);
  EXPECT_FLOAT_EQ(line.ptLine.y, 184);
  EXPECT_FLOAT_EQ(word.ptWord.y, 184 + 8);  // raised by its own (half-size) ascent
}

TEST_F(TypesettingTest, EmptySectionHasLeadingPlusDefaultFontHeight) {
  SetWidth(50);
  vt.SetLineLeading(2);
  Lay(u"");
  const CQV_FloatRect content = vt.GetContentRect();
  EXPECT_FLOAT_EQ(content.top - content.bottom, 12);

  // Without a provider only the leading is left.
  vt.SetProvider(nullptr);
  vt.RearrangeAll();
  EXPECT_FLOAT_EQ(vt.GetContentRect().top - vt.GetContentRect().bottom, 2);
}

TEST_F(TypesettingTest, TotalWordsCountsSectionBreaks) {
  EXPECT_EQ(vt.GetTotalWords(), -1);
  vt.SetMultiLine(true);
  SetWidth(50);
  Lay(u"");
  EXPECT_EQ(vt.GetTotalWords(), 0);
  Lay(u"ab\nc");
  EXPECT_EQ(vt.GetTotalWords(), 4);
}

// The automatic size is the largest at which the text still fits: laid out at it, the text
// fits (the last bisection step may overshoot the exact size by a few thousandths), and at 1%
// more it does not.
void ExpectLargestFit(RIRE_VariableText& vt, float expected) {
  auto fits = [&vt]() {
    const CQV_FloatRect content = vt.GetContentRect();
    const CQV_FloatRect& layout = vt.GetLayoutRect();
    return content.right - content.left <= layout.right - layout.left + 0.05f &&
           content.top - content.bottom <= layout.top - layout.bottom + 0.05f;
  };
  vt.SetAutoFontSize(true);
  vt.RearrangeAll();
  const float size = vt.GetFontSize();
  EXPECT_NEAR(size, expected, 0.01);
  EXPECT_TRUE(fits()) << size;
  vt.SetAutoFontSize(false);
  vt.SetFontSize(size * 1.01f);
  vt.RearrangeAll();
  EXPECT_FALSE(fits()) << size;
}

TEST_F(TypesettingTest, AutomaticFontSizeIsTheLargestThatFits) {
  // Single line: "abcd" is 2 x size wide and size high, so 1000 x 100 takes 100.
  SetWidth(1000, 100);
  Lay(u"abcd");
  ExpectLargestFit(vt, 100);

  // Three lines in 30 points: 10 each.
  vt.ResetAll();
  vt.SetMultiLine(true);
  SetWidth(1000, 30);
  Lay(u"ab\ncd\nef");
  ExpectLargestFit(vt, 10);
}

TEST_F(TypesettingTest, AutomaticFontSizeLimits) {
  struct Case {
    const char* title;
    bool multiLine;
    float width, height;
    std::u16string text;
    float size;
  } cases[] = {
      {"single line stops at 144", false, 10000, 10000, u"a", 144},
      {"multi-line stops at 12", true, 10000, 10000, u"a", 12},
      {"what does not fit at 4 gets 4", false, 10, 100, u"abcdefghijklmnop", 4},
      {"a layout without width gets 0", false, 0, 100, u"a", 0},
  };
  for (const Case& c : cases) {
    vt.ResetAll();
    vt.SetMultiLine(c.multiLine);
    vt.SetAutoWrap(false);
    vt.SetAutoFontSize(true);
    SetWidth(c.width, c.height);
    Lay(c.text);
    EXPECT_FLOAT_EQ(vt.GetFontSize(), c.size) << c.title;
  }
}

}  // namespace
