#include "core/pdf/document/number_tree.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"

namespace {

RIRE_Dictionary* Leaf(const std::vector<int>& keys, bool limits) {
  RIRE_Dictionary* leaf = RIRE_Dictionary::Create();
  RIRE_Array* nums = RIRE_Array::Create();
  for (int key : keys) {
    nums->AppendInteger(key);
    nums->AppendInteger(key * 10);
  }
  leaf->SetAt("Nums", nums);
  if (limits) {
    RIRE_Array* range = RIRE_Array::Create();
    range->AppendInteger(keys.front());
    range->AppendInteger(keys.back());
    leaf->SetAt("Limits", range);
  }
  return leaf;
}

RIRE_Dictionary* Holder(RIRE_Dictionary* root) {
  RIRE_Dictionary* holder = RIRE_Dictionary::Create();
  holder->SetAt("ParentTree", root);
  return holder;
}

std::vector<int> Limits(RIRE_Dictionary* node) {
  RIRE_Array* limits = node->GetArray("Limits");
  return limits ? std::vector<int>{limits->GetInteger(0), limits->GetInteger(1)} : std::vector<int>{};
}

TEST(NumberTree, LooksUpThroughKidsByLimits) {
  RIRE_Dictionary* root = RIRE_Dictionary::Create();
  RIRE_Array* kids = RIRE_Array::Create();
  kids->Append(Leaf({1, 2, 4}, true));
  kids->Append(Leaf({5, 7, 9}, true));
  root->SetAt("Kids", kids);
  RIRE_Dictionary* holder = Holder(root);
  RIRE_NumTreeView tree(holder, "ParentTree");
  struct Case {
    int key;
    int expected;  // -1: absent
  } cases[] = {{1, 10}, {4, 40}, {7, 70}, {9, 90}, {3, -1}, {6, -1}, {0, -1}, {10, -1}};
  for (const Case& c : cases) {
    RIRE_Object* value = tree.Lookup(c.key);
    if (c.expected < 0) {
      EXPECT_EQ(value, nullptr) << c.key;
    } else {
      ASSERT_NE(value, nullptr) << c.key;
      EXPECT_EQ(value->GetInteger(), c.expected);
    }
  }
  RIRE_NumTreeView none(holder, "Missing");
  EXPECT_EQ(none.Lookup(1), nullptr);
  EXPECT_EQ(none.Remove(1), 0);
  RIRE_Object::Release(holder);
}

TEST(NumberTree, RemoveRepairsLimitsAndDropsEmptiedTree) {
  RIRE_Dictionary* root = RIRE_Dictionary::Create();
  RIRE_Array* kids = RIRE_Array::Create();
  RIRE_Dictionary* leaf = Leaf({1, 5, 9}, true);
  kids->Append(leaf);
  root->SetAt("Kids", kids);
  RIRE_Dictionary* holder = Holder(root);
  RIRE_NumTreeView tree(holder, "ParentTree");
  EXPECT_EQ(tree.Remove(4), 0);
  ASSERT_EQ(tree.Remove(9), 1);
  EXPECT_EQ(Limits(leaf), (std::vector<int>{1, 5}));
  ASSERT_EQ(tree.Remove(1), 1);
  EXPECT_EQ(Limits(leaf), (std::vector<int>{5, 5}));
  EXPECT_EQ(tree.Lookup(5)->GetInteger(), 50);
  ASSERT_EQ(tree.Remove(5), 1);
  EXPECT_FALSE(holder->HasKey("ParentTree"));
  RIRE_Object::Release(holder);

  RIRE_Dictionary* single = Holder(Leaf({3}, false));
  RIRE_NumTreeView one(single, "ParentTree");
  ASSERT_EQ(one.Remove(3), 1);
  EXPECT_FALSE(single->HasKey("ParentTree"));
  RIRE_Object::Release(single);
}

TEST(NumberTree, DepthIsBoundedAndBadKidsEndTheSearch) {
  // 40 levels of single kids over a leaf holding key 1.
  RIRE_Dictionary* node = Leaf({1}, true);
  for (int i = 0; i < 40; ++i) {
    RIRE_Dictionary* parent = RIRE_Dictionary::Create();
    RIRE_Array* kids = RIRE_Array::Create();
    kids->Append(node);
    parent->SetAt("Kids", kids);
    node = parent;
  }
  RIRE_Dictionary* deep = Holder(node);
  EXPECT_EQ(RIRE_NumTreeView(deep, "ParentTree").Lookup(1), nullptr);
  RIRE_Object::Release(deep);

  RIRE_Dictionary* root = RIRE_Dictionary::Create();
  RIRE_Array* range = RIRE_Array::Create();
  range->AppendInteger(5);
  range->AppendInteger(9);
  root->SetAt("Limits", range);
  RIRE_Array* kids = RIRE_Array::Create();
  kids->AppendInteger(1);
  kids->Append(Leaf({5, 9}, true));
  root->SetAt("Kids", kids);
  RIRE_Dictionary* holder = Holder(root);
  RIRE_NumTreeView tree(holder, "ParentTree");
  EXPECT_EQ(tree.Remove(2), 0);
  EXPECT_EQ(tree.Lookup(9)->GetInteger(), 90);
  RIRE_Object::Release(holder);
}

}  // namespace
