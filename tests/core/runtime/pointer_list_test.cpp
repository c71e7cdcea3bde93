/*
 * Checks a doubly linked pointer list that takes its nodes from blocks of a fixed node count.
 * Positions are node pointers that stay valid while other nodes come and go. A block is requested
 * only when no free node is left, and the blocks go back once the list is empty. Contents compares
 * the links in both directions, so a test that calls it also checks the list's structure.
 */
#include "core/runtime/pointer_list.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/core/runtime/counting_allocator.h"

namespace {

std::vector<intptr_t> Contents(const CQV_PointerList& list) {
  std::vector<intptr_t> values;
  for (CQV_ListPosition p = list.GetHeadPosition(); p; p = CQV_PointerList::GetNext(p))
    values.push_back(reinterpret_cast<intptr_t>(CQV_PointerList::GetAt(p)));
  // The backward links must tell the same story.
  std::vector<intptr_t> backward;
  // Walks from the tail but inserts each value at the front, so an intact list gives the same
  // head-to-tail order as the first loop.
  for (CQV_ListPosition p = list.GetTailPosition(); p; p = CQV_PointerList::GetPrev(p))
    backward.insert(backward.begin(), reinterpret_cast<intptr_t>(CQV_PointerList::GetAt(p)));
  EXPECT_EQ(values, backward);
  EXPECT_EQ(static_cast<size_t>(list.GetCount()), values.size());
  return values;
}

// Turns a small number into a pointer value that serves only as a label. It is never dereferenced.
void* P(intptr_t v) {
  return reinterpret_cast<void*>(v);
}

}  // namespace

TEST(PointerListTest, AllocatesOneBlockPerBlockSizeNodesInAddressOrder) {
  CountingAllocator counter;
  CQV_PointerList list(10, counter.get());
  EXPECT_EQ(counter.allocations, 0);
  CQV_ListPosition first = list.AddTail(P(0));
  EXPECT_EQ(counter.allocations, 1);
  CQV_ListPosition previous = first;
  for (int i = 1; i < 10; ++i) {
    CQV_ListPosition p = list.AddTail(P(i));
    // Nodes of a fresh block are handed out in ascending address order, so the next position is
    // exactly one node further on.
    EXPECT_EQ(p, previous + 1);
    previous = p;
  }
  EXPECT_EQ(counter.allocations, 1);
  list.AddTail(P(10));
  EXPECT_EQ(counter.allocations, 2);
  EXPECT_EQ(Contents(list), (std::vector<intptr_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  list.RemoveAll();
  EXPECT_EQ(counter.live, 0);
}

TEST(PointerListTest, RemovingTheLastNodeFreesAllBlocks) {
  CountingAllocator counter;
  CQV_PointerList list(4, counter.get());
  CQV_ListPosition only = list.AddHead(P(7));
  EXPECT_EQ(counter.live, 1);
  list.RemoveAt(only);
  EXPECT_EQ(counter.live, 0);
  EXPECT_EQ(list.GetHeadPosition(), nullptr);
  EXPECT_EQ(list.GetTailPosition(), nullptr);
  list.AddHead(P(8));
  // The count is 2 because emptying the list gave its only block back, and the new node needs
  // another.
  EXPECT_EQ(counter.allocations, 2);
  EXPECT_EQ(Contents(list), (std::vector<intptr_t>{8}));
}

TEST(PointerListTest, InsertsAndRemovesInTheMiddleKeepingOtherPositions) {
  // Three nodes per block make the six insertions below spread over two blocks.
  CQV_PointerList list(3);
  CQV_ListPosition a = list.AddTail(P(1));
  CQV_ListPosition c = list.AddTail(P(3));
  CQV_ListPosition b = list.InsertAfter(a, P(2));
  CQV_ListPosition d = list.InsertAfter(c, P(4));
  EXPECT_EQ(list.GetTailPosition(), d);
  list.AddHead(P(0));
  // A null position means append at the tail.
  list.InsertAfter(nullptr, P(5));
  EXPECT_EQ(Contents(list), (std::vector<intptr_t>{0, 1, 2, 3, 4, 5}));
  list.RemoveAt(b);
  list.RemoveAt(list.GetHeadPosition());
  list.RemoveAt(list.GetTailPosition());
  EXPECT_EQ(Contents(list), (std::vector<intptr_t>{1, 3, 4}));
  // a and c were taken before the three removals and must still name the same elements.
  EXPECT_EQ(CQV_PointerList::GetAt(a), P(1));
  EXPECT_EQ(CQV_PointerList::GetNext(c), d);
  // Freed nodes are reused before a new block is taken.
  CQV_ListPosition reused = list.AddTail(P(6));
  EXPECT_TRUE(reused != nullptr);
  EXPECT_EQ(Contents(list), (std::vector<intptr_t>{1, 3, 4, 6}));
}

TEST(PointerListTest, FindIndexStaysInsideTheList) {
  CQV_PointerList list(2);
  EXPECT_EQ(list.FindIndex(0), nullptr);
  for (int i = 0; i < 5; ++i) list.AddTail(P(i * 10));
  EXPECT_EQ(list.FindIndex(0), list.GetHeadPosition());
  // Each value is ten times its index, so index 3 must give 30.
  EXPECT_EQ(CQV_PointerList::GetAt(list.FindIndex(3)), P(30));
  EXPECT_EQ(list.FindIndex(4), list.GetTailPosition());
  EXPECT_EQ(list.FindIndex(5), nullptr);
  EXPECT_EQ(list.FindIndex(-1), nullptr);
}

TEST(PointerListTest, HandsOutNoNodeWhenNoBlockCanBeAllocated) {
  CountingAllocator counter;
  CQV_PointerList list(2, counter.get());
  list.AddTail(P(1));
  list.AddTail(P(2));
  // The two nodes of the only block are in use, so the next AddTail must ask for memory. Setting
  // failAt to the current request count refuses just that request, and the same call succeeds when
  // repeated.
  counter.failAt = counter.requests;
  EXPECT_EQ(list.AddTail(P(3)), nullptr);
  EXPECT_EQ(Contents(list), (std::vector<intptr_t>{1, 2}));
  EXPECT_NE(list.AddTail(P(3)), nullptr);
  EXPECT_EQ(Contents(list), (std::vector<intptr_t>{1, 2, 3}));
}
