/*
 * Checks that a mark collection keeps one record per id and hands records out in id order through
 * a cursor that ends in null, and that new document marks start empty.
 */
#include "addin/command/shape_info_collection.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(ShapeInfoCollection, SameIdKeepsTheLaterRecordAndNextWalksInIdOrder) {
  CShapeInfoCollection marks;
  CShapeInfo first{u"first", 1, 2, 7};
  // With false the collection copies the record, so a local object is fine; with true it takes
  // over the object made with new.
  marks.Add(&first, false);
  marks.Add(new CShapeInfo{u"later", 3, 4, 7}, true);
  marks.Add(new CShapeInfo{u"low", 0, 0, 2}, true);
  // Ids 7, 7 and 2 leave two records.
  EXPECT_EQ(marks.Count(), 2u);
  std::shared_ptr<CShapeInfo> a = marks.Next();
  std::shared_ptr<CShapeInfo> b = marks.Next();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->m_sName, u"low");
  EXPECT_EQ(b->m_sName, u"later");
  EXPECT_EQ(marks.Next(), nullptr);
  EXPECT_EQ(first.m_sName, u"first");  // the copy was filed, not the caller's record

  marks.Remove(a);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(marks.Next()->m_sName, u"later");  // the cursor went back to the start
  marks.Clear();
  EXPECT_EQ(marks.Next(), nullptr);
}

TEST(ShapeInfoCollection, NewDocMarksStartEmptyAndUnmodified) {
  std::unique_ptr<DocMarks> marks(CreateDocMarks());
  ASSERT_TRUE(marks->m_spMarks);
  EXPECT_EQ(marks->m_spMarks->Count(), 0u);
  EXPECT_FALSE(marks->m_bModified);
}

}  // namespace
