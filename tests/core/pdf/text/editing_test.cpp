// Content and editing: the character limit, line breaks into sections, joins on delete and
// backspace, and range deletion across sections.
#include <gtest/gtest.h>

#include <climits>

#include "tests/core/pdf/text/variable_text_test_support.h"

namespace {

class EditingTest : public VariableTextTest {
 protected:
  void SetUp() override {
    VariableTextTest::SetUp();
    SetWidth(1000);
  }
  std::u16string Laid() {
    vt.RearrangeAll();
    return Text();
  }
  CPVT_Place Insert(const CPVT_Place& place, const std::u16string& text) {
    return vt.InsertText(place, text.c_str(), 0, nullptr, nullptr);
  }
};

TEST_F(EditingTest, CharacterLimitHoldsForEveryInsertion) {
  // Before Initialize there is no section to hold a character, and the place says so.
  EXPECT_EQ(vt.InsertWord(CPVT_Place(0, 0, -1), u'x', 0, nullptr), CPVT_Place(0, 0, -1));
  EXPECT_EQ(vt.GetTotalWords(), -1);
  vt.SetCharLimit(3);
  Lay(u"abcdef");
  EXPECT_EQ(Laid(), u"abc");
  const CPVT_Place end = vt.GetEndPlace();
  EXPECT_EQ(vt.InsertWord(end, u'x', 0, nullptr), end);
  EXPECT_EQ(Insert(end, u"xyz"), end);
  EXPECT_EQ(Laid(), u"abc");

  // A section break counts as a character.
  vt.SetMultiLine(true);
  Lay(u"a\nbc");
  EXPECT_EQ(Laid(), u"a\nb");
  EXPECT_EQ(vt.GetTotalWords(), 3);
  EXPECT_EQ(vt.InsertSection(CPVT_Place(0, 0, 0), nullptr, nullptr), CPVT_Place(0, 0, 0));

  // Room again after a deletion.
  const CPVT_Place after = vt.BackspaceWord(vt.GetEndPlace());
  EXPECT_EQ(vt.InsertWord(after, u'z', 0, nullptr), CPVT_Place(1, 0, 0));
  EXPECT_EQ(Laid(), u"a\nz");
}

TEST_F(EditingTest, LineBreaksMakeSectionsOnlyInMultiLineText) {
  struct Case {
    bool multiLine;
    std::u16string text, laid;
  } cases[] = {
      {true, u"a\r\nb", u"a\nb"}, {true, u"a\n\rb", u"a\nb"}, {true, u"a\n\nb", u"a\n\nb"},
      {false, u"a\r\nb", u"ab"},  {true, u"a\tb", u"a b"},
  };
  for (const Case& c : cases) {
    vt.ResetAll();
    vt.SetMultiLine(c.multiLine);
    Lay(c.text);
    EXPECT_EQ(Narrow(Laid()), Narrow(c.laid)) << Narrow(c.text);
  }
  vt.ResetAll();
  vt.SetMultiLine(false);
  Lay(u"ab");
  EXPECT_EQ(Insert(CPVT_Place(0, 0, 0), u"x\ny"), CPVT_Place(0, 0, 1));
  EXPECT_EQ(Laid(), u"axb");
}

TEST_F(EditingTest, InsertSectionSplitsAtThePlace) {
  vt.SetMultiLine(true);
  Lay(u"abc");
  EXPECT_EQ(vt.InsertSection(CPVT_Place(0, 0, 2), nullptr, nullptr), CPVT_Place(1, 0, -1));
  EXPECT_EQ(Narrow(Laid()), "abc\n");
  EXPECT_EQ(vt.InsertSection(CPVT_Place(0, 0, -1), nullptr, nullptr), CPVT_Place(1, 0, -1));
  EXPECT_EQ(Narrow(Laid()), "\nabc\n");
  EXPECT_EQ(Insert(CPVT_Place(1, 0, 0), u"x\r\ny"), CPVT_Place(2, 0, 0));
  EXPECT_EQ(Narrow(Laid()), "\nax\nybc\n");
}

TEST_F(EditingTest, BackspaceAndDeleteJoinSections) {
  vt.SetMultiLine(true);
  Lay(u"ab\ncd\n\nef");
  // Backspace at the start of a section joins it to the one before.
  EXPECT_EQ(vt.BackspaceWord(CPVT_Place(1, 0, -1)), CPVT_Place(0, 0, 1));
  EXPECT_EQ(Narrow(Laid()), "abcd\n\nef");
  // At the start of an empty section it deletes the section.
  EXPECT_EQ(vt.BackspaceWord(CPVT_Place(1, 0, -1)), CPVT_Place(0, 0, 3));
  EXPECT_EQ(Narrow(Laid()), "abcd\nef");
  // At the start of the text it does nothing.
  EXPECT_EQ(vt.BackspaceWord(CPVT_Place(0, 0, -1)), CPVT_Place(0, 0, -1));
  EXPECT_EQ(Narrow(Laid()), "abcd\nef");
  // Within a section it deletes the character before the place.
  EXPECT_EQ(vt.BackspaceWord(CPVT_Place(0, 0, 1)), CPVT_Place(0, 0, 0));
  EXPECT_EQ(Narrow(Laid()), "acd\nef");
  // Delete at the end of a section joins the next one; within a section it takes the next
  // character; at the end of the text it does nothing.
  EXPECT_EQ(vt.DeleteNextWord(CPVT_Place(0, 0, 2)), CPVT_Place(0, 0, 2));
  EXPECT_EQ(Narrow(Laid()), "acdef");
  EXPECT_EQ(vt.DeleteNextWord(CPVT_Place(0, 0, -1)), CPVT_Place(0, 0, -1));
  EXPECT_EQ(Narrow(Laid()), "cdef");
  vt.DeleteNextWord(vt.GetEndPlace());
  EXPECT_EQ(Narrow(Laid()), "cdef");
}

TEST_F(EditingTest, DeleteRangeAcrossSections) {
  vt.SetMultiLine(true);
  // From the middle of section 1 to the middle of section 3: one section of what is left.
  Lay(u"abc\ndef\nghi\njkl\nmno");
  EXPECT_EQ(vt.DeleteRange(CPVT_Range(CPVT_Place(3, 0, 0), CPVT_Place(1, 0, 0))), CPVT_Place(1, 0, 0));
  EXPECT_EQ(Narrow(Laid()), "abc\ndkl\nmno");
  // Ending exactly at the end of a section removes that section and keeps the next apart.
  Lay(u"abc\ndef\nghi\njkl\nmno");
  EXPECT_EQ(vt.DeleteRange(CPVT_Range(CPVT_Place(1, 0, 0), CPVT_Place(3, 0, 2))), CPVT_Place(1, 0, 0));
  EXPECT_EQ(Narrow(Laid()), "abc\nd\nmno");
  // Within one section.
  EXPECT_EQ(vt.DeleteRange(CPVT_Range(CPVT_Place(0, 0, -1), CPVT_Place(0, 0, 1))), CPVT_Place(0, 0, -1));
  EXPECT_EQ(Narrow(Laid()), "c\nd\nmno");
}

TEST_F(EditingTest, EditsBeforeTheNextLayoutKeepPlacesRight) {
  vt.SetMultiLine(true);
  Lay(u"ab\ncd\nef");
  // A new section in front shifts the later ones; their places say so before any layout.
  vt.InsertSection(CPVT_Place(0, 0, -1), nullptr, nullptr);
  EXPECT_EQ(vt.GetEndPlace(), CPVT_Place(3, 0, 1));
  EXPECT_EQ(vt.GetSectionEndPlace(CPVT_Place(2, 0, 0)), CPVT_Place(2, 0, 1));

  // Replacing the text twice without a layout between leaves only the second text.
  vt.SetText(u"x\ny\nz", 0, nullptr, nullptr);
  vt.SetText(u"q", 0, nullptr, nullptr);
  EXPECT_EQ(Narrow(Laid()), "q");

  // A range reaching far past the text touches only the sections there are.
  Lay(u"ab\ncd");
  EXPECT_EQ(vt.DeleteRange(CPVT_Range(CPVT_Place(0, 0, 0), CPVT_Place(INT32_MAX, 0, 0))),
            CPVT_Place(0, 0, 0));
  EXPECT_EQ(Narrow(Laid()), "a");
  EXPECT_EQ(vt.BackspaceWord(CPVT_Place(INT32_MAX, 0, 0)), CPVT_Place(INT32_MAX, 0, 0));
}

}  // namespace

namespace {

// Places come from callers, so any of their indexes may sit at either end of the integer range;
// the sanitizers' build of this test proves no step past it is taken.
TEST_F(EditingTest, PlacesAtTheEndsOfTheIntegerRangeAreSafe) {
  vt.SetMultiLine(true);
  Lay(u"ab\ncd");
  const CPVT_Place far(0, 0, INT32_MAX);
  EXPECT_EQ(vt.InsertWord(far, u'x', 0, nullptr), far);
  vt.InsertSection(far, nullptr, nullptr);
  EXPECT_EQ(Narrow(Laid()), "ab\n\ncd");
  vt.DeleteNextWord(CPVT_Place(1, 0, INT32_MAX));
  EXPECT_EQ(Narrow(Laid()), "ab\ncd");
  vt.DeleteRange(CPVT_Range(CPVT_Place(0, 0, INT32_MAX), CPVT_Place(0, 0, INT32_MAX)));
  EXPECT_EQ(Narrow(Laid()), "ab\ncd");
  const CQV_FloatPoint point(100, 0);
  EXPECT_EQ(vt.GetUpPlace(CPVT_Place(1, INT32_MIN, 0), point), CPVT_Place(0, 0, -1));
  EXPECT_EQ(vt.GetDownPlace(CPVT_Place(0, INT32_MAX, 0), point), CPVT_Place(1, 0, -1));
  EXPECT_EQ(vt.GetNextPlace(CPVT_Place(0, 0, INT32_MAX)), CPVT_Place(1, 0, -1));
  EXPECT_EQ(vt.GetPrevPlace(CPVT_Place(0, 0, INT32_MIN)), CPVT_Place(0, 0, -1));
}

}  // namespace
