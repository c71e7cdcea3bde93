/*
 * Checks how mark records are keyed, filed, walked and pruned. A mark is identified by its shape
 * id together with its sheet id, while the older single-number key can be the same for two
 * different pairs. The collection has one built-in cursor, which Reset puts at the start and a
 * removal puts at the end. Pruning compares a document's marks with those found on its sheets by
 * the same pair, whatever their names.
 */
#include "addin/redaction/shape_info_collection.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The id is shifted left by the number of decimal digits in the sheet id, then the sheet id is
// added. 5 and 12 give 5 * 100 + 12 = 512. A minus sign is no digit: 3 and -12 give 300 - 12 =
// 288.
TEST(ShapeKey, LegacyValueFollowsTheDigitsOfTheSheetId) {
  struct {
    int32_t id, sheet, key;
  } cases[] = {{5, 12, 512}, {7, 3, 73}, {4, -1, 39}, {12, 3, 123}, {1, 23, 123}, {3, -12, 288}, {0, 0, 0}};
  for (const auto& c : cases) EXPECT_EQ(MakeShapeKey(c.id, c.sheet), c.key) << c.id << "," << c.sheet;
}

TEST(ShapeInfoCollection, PairsThatShareTheLegacyKeyStayTwoMarks) {
  CShapeInfoCollection marks;
  marks.Add(new CShapeInfo(u"a", 12, 3), true);
  marks.Add(new CShapeInfo(u"b", 1, 23), true);
  EXPECT_EQ(marks.Count(), 2u);
  EXPECT_TRUE(marks.ContainsMark(12, 3));
  EXPECT_TRUE(marks.ContainsMark(1, 23));
  EXPECT_FALSE(marks.ContainsMark(123, 0));
  marks.RemoveMark(12, 3);
  EXPECT_FALSE(marks.ContainsMark(12, 3));
  EXPECT_TRUE(marks.ContainsMark(1, 23));
}

TEST(ShapeInfoCollection, SamePairKeepsTheLaterRecordAndWalksInKeyOrder) {
  CShapeInfoCollection marks;
  EXPECT_EQ(marks.GetNext(), nullptr);  // a new collection's cursor stands at the end
  EXPECT_FALSE(marks.Reset());
  CShapeInfo first(u"first", 7, 1);
  // false files a copy, which a record on the stack needs; the records made with new are handed
  // over with true.
  marks.Add(&first, false);
  marks.Add(new CShapeInfo(u"later", 7, 1), true);
  marks.Add(new CShapeInfo(u"low", 2, 1), true);
  EXPECT_EQ(marks.Count(), 2u);
  ASSERT_TRUE(marks.Reset());
  std::shared_ptr<CShapeInfo> a = marks.GetNext();
  std::shared_ptr<CShapeInfo> b = marks.GetNext();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->name, u"low");
  EXPECT_EQ(b->name, u"later");
  EXPECT_EQ(marks.GetNext(), nullptr);
  EXPECT_EQ(first.name, u"first");  // the copy was filed, not the caller's record

  marks.Remove(a);
  EXPECT_EQ(marks.GetNext(), nullptr);  // a change ends the walk
  ASSERT_TRUE(marks.Reset());
  EXPECT_EQ(marks.GetNext()->name, u"later");
  marks.Clear();
  EXPECT_FALSE(marks.Reset());
}

TEST(ShapeInfoCollection, PruneKeepsExactlyTheMarksWithARectangle) {
  DocMarks entry;
  EXPECT_EQ(entry.m_spMarks->Count(), 0u);
  entry.m_spMarks->Add(new CShapeInfo(u"kept", 1025, 1), true);
  entry.m_spMarks->Add(new CShapeInfo(u"gone", 1026, 1), true);
  entry.m_spMarks->Add(new CShapeInfo(u"other sheet", 1025, 2), true);
  CShapeInfoCollection current;
  current.Add(new CShapeInfo(u"Rectangle 1", 1025, 1), true);
  current.Add(new CShapeInfo(u"Rectangle 9", 1025, 12), true);
  // Shape 1025 is known on sheets 1 and 12, so the record for sheet 2 goes, as does 1026.
  PruneDocMarks(&entry, &current);
  EXPECT_EQ(entry.m_spMarks->Count(), 1u);
  EXPECT_TRUE(entry.m_spMarks->ContainsMark(1025, 1));
  PruneDocMarks(&entry, nullptr);  // nothing known about the sheets: nothing pruned
  EXPECT_EQ(entry.m_spMarks->Count(), 1u);
  EXPECT_EQ(SubtractMarks(*entry.m_spMarks, nullptr)->Count(), 0u);
}

}  // namespace
