// Places, stepping, indexes, hit-testing and the iterator over laid-out text. The text below
// lays out, in a 20-wide layout at 5 per character, as
//   section 0: "ab " / "cd"      section 1: (empty)      section 2: "efgh" / "ij"
#include <gtest/gtest.h>

#include "tests/core/pdf/text/variable_text_test_support.h"

namespace {

class PlacesTest : public VariableTextTest {
 protected:
  void SetUp() override {
    VariableTextTest::SetUp();
    vt.SetMultiLine(true);
    vt.SetAutoWrap(true);
    SetWidth(20);
    Lay(u"ab cd\n\nefghij");
  }
};

TEST_F(PlacesTest, IndexesAndPlacesRoundTrip) {
  ASSERT_EQ(Lines(), (std::vector<std::u16string>{u"ab ", u"cd", u"efgh", u"ij"}));
  EXPECT_EQ(vt.GetTotalWords(), 13);
  EXPECT_EQ(vt.PlaceToIndex(vt.GetBeginPlace()), 0);
  EXPECT_EQ(vt.IndexToPlace(vt.GetTotalWords()), vt.GetEndPlace());
  for (int32_t i = 0; i <= vt.GetTotalWords(); ++i) EXPECT_EQ(vt.PlaceToIndex(vt.IndexToPlace(i)), i) << i;
  // Both forms of a line start name the same index.
  EXPECT_EQ(vt.PlaceToIndex(CPVT_Place(0, 1, -1)), vt.PlaceToIndex(CPVT_Place(0, 0, 2)));
  // Out of range indexes clamp to the ends.
  EXPECT_EQ(vt.IndexToPlace(1000), vt.GetEndPlace());
  EXPECT_EQ(vt.PlaceToIndex(CPVT_Place(99, 0, 0)), vt.GetTotalWords());
}

TEST_F(PlacesTest, WalkingVisitsEveryCharacterAndEachLaterLineStart) {
  IPDF_VariableText_Iterator* it = vt.GetIterator();
  it->SetAt(vt.GetBeginPlace());
  int characters = 0;
  int lineStarts = 0;
  CPVT_Place previous = it->GetAt();
  while (it->NextWord()) {
    const CPVT_Place at = it->GetAt();
    EXPECT_LT(previous, at);
    CPVT_WordRecord word;
    if (at.nWordIndex < 0) {
      ++lineStarts;
      EXPECT_FALSE(it->GetWord(word));
    } else {
      EXPECT_TRUE(it->GetWord(word));
      ++characters;
    }
    previous = at;
  }
  EXPECT_EQ(it->GetAt(), vt.GetEndPlace());
  EXPECT_EQ(characters, 11);
  // Lines after the first: "cd", the empty section, "efgh", "ij".
  EXPECT_EQ(lineStarts, 4);
  EXPECT_FALSE(it->NextWord());
}

TEST_F(PlacesTest, LineStartsStepToThePreviousLineEnd) {
  EXPECT_EQ(vt.GetPrevPlace(CPVT_Place(0, 1, -1)), CPVT_Place(0, 0, 2));
  EXPECT_EQ(vt.AdjustLineStart(CPVT_Place(0, 1, -1), false), CPVT_Place(0, 1, 3));
  EXPECT_EQ(vt.AdjustLineStart(CPVT_Place(0, 1, -1), true), CPVT_Place(0, 0, 2));
  EXPECT_EQ(vt.GetNextPlace(CPVT_Place(0, 1, 4)), CPVT_Place(1, 0, -1));
  EXPECT_EQ(vt.GetLineEndPlace(CPVT_Place(2, 0, 1)), CPVT_Place(2, 0, 3));
  EXPECT_EQ(vt.GetSectionEndPlace(CPVT_Place(0, 0, 0)), CPVT_Place(0, 1, 4));
  CPVT_Place place(2, 0, 5);  // word 5 lies on the second line
  vt.NormalizePlace(place);
  EXPECT_EQ(place, CPVT_Place(2, 1, 5));
}

TEST_F(PlacesTest, PointsFindTheNearestCaret) {
  // Layout top-left is (100, 200); line 0 spans 0..10 below the top, its characters 5 wide.
  struct Case {
    const char* title;
    float x, y;
    CPVT_Place place;
  } cases[] = {
      {"above everything", 101, 250, CPVT_Place(0, 0, -1)},
      {"below everything", 101, 100, CPVT_Place(2, 1, 5)},
      {"left half of the first character", 101, 195, CPVT_Place(0, 0, -1)},
      {"right half of the first character", 103, 195, CPVT_Place(0, 0, 0)},
      {"beyond the end of a line", 150, 195, CPVT_Place(0, 0, 2)},
      {"just inside the tolerance above the top", 103, 200.00005f, CPVT_Place(0, 0, 0)},
      {"second line of the last section", 108, 155, CPVT_Place(2, 1, 5)},
  };
  for (const Case& c : cases) EXPECT_EQ(vt.PlaceFromPoint(CQV_FloatPoint(c.x, c.y)), c.place) << c.title;
}

TEST_F(PlacesTest, UpAndDownKeepTheColumnOnCentredText) {
  vt.ResetAll();
  vt.SetAlignment(kPVTAlignCenter);
  Lay(u"abc de\nfg");
  ASSERT_EQ(Lines(), (std::vector<std::u16string>{u"abc ", u"de", u"fg"}));
  // "de" and "fg" are centred: both start at x 105, so the caret after 'd' (at 110) lies
  // after 'b' above and after 'f' below, though section 1's rectangle starts 5 further right.
  const CQV_FloatPoint caret(110, 0);
  EXPECT_EQ(vt.GetUpPlace(CPVT_Place(0, 1, 4), caret), CPVT_Place(0, 0, 1));
  EXPECT_EQ(vt.GetDownPlace(CPVT_Place(0, 1, 4), caret), CPVT_Place(1, 0, 0));
  EXPECT_EQ(vt.GetUpPlace(CPVT_Place(0, 0, 1), caret), CPVT_Place(0, 0, 1));
  EXPECT_EQ(vt.GetDownPlace(CPVT_Place(1, 0, 0), caret), CPVT_Place(1, 0, 0));
}

TEST_F(PlacesTest, IteratorStopsAtTheEnds) {
  IPDF_VariableText_Iterator* it = vt.GetIterator();
  it->SetAt(CPVT_Place(0, 0, -1));
  EXPECT_FALSE(it->PrevLine());
  EXPECT_FALSE(it->PrevSection());
  EXPECT_EQ(it->GetAt(), CPVT_Place(0, 0, -1));
  EXPECT_FALSE(it->PrevWord());
  EXPECT_TRUE(it->NextLine());
  EXPECT_EQ(it->GetAt(), CPVT_Place(0, 1, -1));
  EXPECT_TRUE(it->NextLine());
  EXPECT_EQ(it->GetAt(), CPVT_Place(1, 0, -1));
  it->SetAt(CPVT_Place(2, 1, -1));
  EXPECT_FALSE(it->NextSection());
  EXPECT_FALSE(it->NextLine());
  EXPECT_EQ(it->GetAt(), CPVT_Place(2, 1, -1));
  EXPECT_TRUE(it->PrevLine());
  EXPECT_TRUE(it->PrevLine());
  EXPECT_EQ(it->GetAt(), CPVT_Place(1, 0, -1));

  CPVT_LineRecord line;
  it->SetAtIndex(8);  // after 'e'
  EXPECT_EQ(it->GetAt(), CPVT_Place(2, 0, 0));
  ASSERT_TRUE(it->GetLine(line));
  EXPECT_EQ(line.lineEnd, CPVT_Place(2, 0, 3));
  // Section 2 starts below two lines of 10 and the empty section's 10.
  CPVT_SectionRecord section;
  ASSERT_TRUE(it->GetSection(section));
  EXPECT_FLOAT_EQ(section.rcSection.top, 170);
  EXPECT_FLOAT_EQ(section.rcSection.bottom, 150);
  EXPECT_FLOAT_EQ(line.ptLine.y, 162);
  it->SetAt(CPVT_Place(7, 0, 0));
  EXPECT_FALSE(it->GetSection(section));
  EXPECT_FALSE(it->GetLine(line));
}

}  // namespace
